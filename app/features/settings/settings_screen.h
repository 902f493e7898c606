#pragma once
// The settings section of the home shell: four tabs (general, calendar,
// notifications, account) of rows that show a provider's value and write at
// once; the profile, the appearance, the link with Alice, the export, the
// about page and the sign-out.

#include "widgets/jobs.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QTabWidget;

namespace platform {
class ProviderContainer;
}

namespace features {

class ScrollList;

class SettingsScreen : public QWidget {
  Q_OBJECT

 public:
  explicit SettingsScreen(platform::ProviderContainer& container, QWidget* parent = nullptr);

  QTabWidget* tabs() const { return tabs_; }

 private:
  ScrollList* generalTab();
  ScrollList* calendarTab();
  ScrollList* notificationsTab();
  ScrollList* accountTab();
  void openPage(QWidget* page);
  widgets::Job editName();
  widgets::Job signOut();

  platform::ProviderContainer& container_;
  bool demo_;
  QTabWidget* tabs_;
  widgets::Jobs jobs_{this};
};

}  // namespace features
