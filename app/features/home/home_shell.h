#pragma once
// The main window of a signed-in user: five sections (calendar, tasks,
// notes, projects, settings), each built under its own background the first
// time it is selected (or opened into) and kept alive from then on, and the way between them by the
// window's size class (a bar on compact windows, a rail on medium ones, a side menu with the
// projects on expanded ones; decided on the width divided by the interface scale). Ctrl+1 to Ctrl+5
// choose a section. The selected section lives in the container, so a rebuilt shell (a new
// language, a new user) opens on it.

#include "core/screen_size.h"
#include "platform/providers.h"

#include <QString>
#include <QWidget>

class QStackedWidget;

namespace features {

class NavStrip;
class SideMenu;

class HomeShell : public QWidget {
  Q_OBJECT

 public:
  HomeShell(platform::ProviderContainer& container, QString userId, QWidget* parent = nullptr);
  ~HomeShell() override;

  const QString& userId() const { return userId_; }
  int currentIndex() const { return index_; }
  // The one way the section changes. Choosing Projects while Projects shows
  // an open project returns to the project list.
  void select(int index);

  // Which navigation shows.
  core::ScreenSize layoutSize() const { return layoutSize_; }
  QStackedWidget* sections() const { return stack_; }
  // The section's page, inside its background; null until the section was
  // first selected.
  QWidget* sectionPage(int index) const { return pages_[index]; }
  NavStrip* bar() const { return bar_; }
  NavStrip* rail() const { return rail_; }
  SideMenu* sideMenu() const { return menu_; }

 signals:
  void sectionChanged(int index);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void updateLayout();
  // The page of section index, made now if it was never shown.
  QWidget* buildSection(int index);
  void setOpenProject(std::optional<QString> projectId);

  platform::ProviderContainer& container_;
  QString userId_;
  int index_ = 0;
  core::ScreenSize layoutSize_ = core::ScreenSize::compact;
  QStackedWidget* stack_;
  QWidget* slots_[5] = {};
  QWidget* pages_[5] = {};
  NavStrip* bar_;
  NavStrip* rail_;
  SideMenu* menu_;
  QWidget* divider_;
};

}  // namespace features
