#pragma once
// The page "Алиса": the state of the link with the Alice skill as the
// service reports it, unlinking, the two options the skill reads from the
// settings map, how to link the skill and what to say to it. It keeps no
// state of its own: the status is aliceStatusProvider, the options are
// settings. Pulling the list down past its top, or F5, reads the status again.

#include "widgets/jobs.h"
#include "widgets/press_tracker.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QStackedLayout;

namespace platform {
class ProviderContainer;
}

namespace widgets {
class EmptyState;
}

namespace features {

class ScrollList;

// A pop-up menu button showing the label of its value; the menu lists the
// options as checked items and opens on the current one.
class AliceChoice final : public QToolButton {
  Q_OBJECT

 public:
  AliceChoice(int value, std::vector<int> options, std::function<QString(int)> label,
              const QString& tooltip, std::function<void(int)> onSelected,
              QWidget* parent = nullptr);
  int value() const { return value_; }
  void setValue(int value);
  // Chooses the option as a tap on its menu item would.
  void choose(int option);

 private:
  void fillMenu();

  int value_;
  std::vector<int> options_;
  std::function<QString(int)> label_;
  std::function<void(int)> onSelected_;
};

class AliceScreen final : public QWidget {
  Q_OBJECT

 public:
  explicit AliceScreen(platform::ProviderContainer& container, QWidget* parent = nullptr);
  ~AliceScreen() override;

  enum class Showing { loading, error, data };
  Showing showing() const { return showing_; }
  widgets::EmptyState* errorView() const { return error_; }
  ScrollList* list() const { return list_; }
  // Reads the status again (pull-to-refresh, F5, "Повторить").
  void reload();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void rebuild();
  QWidget* statusCard();
  widgets::Job unlink();

  platform::ProviderContainer& container_;
  QStackedLayout* stack_;
  QWidget* loading_;
  widgets::EmptyState* error_;
  ScrollList* list_;
  Showing showing_ = Showing::loading;
  double pull_ = 0;
  widgets::PressTracker pullPress_;
  widgets::Jobs jobs_{this};
};

}  // namespace features
