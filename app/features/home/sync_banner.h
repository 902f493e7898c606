#pragma once
// The bar above everything the window shows while a user is signed in: it
// says when the server cannot be reached (at once, with the count of unsent
// changes), when the server answers but sync fails (with the reason), when
// changes have waited 3 seconds online to be sent and, before all of these,
// while the changes cannot be written to the disk (with the reason), and
// shows every message about a change the server rejected as a floating
// message. It slides in and out over 200 ms (at once with animations off).
// Signed out it shows nothing and listens to nothing.

#include "data/sync_status.h"
#include "platform/clock.h"
#include "platform/providers.h"
#include "platform/subscription.h"

#include <QFrame>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QPropertyAnimation;

namespace features {

class SyncBanner final : public QWidget {
  Q_OBJECT

 public:
  // Unsent changes are announced after they waited this long online.
  static constexpr qint64 pendingDelayMs = 3000;
  static constexpr int slideMs = 200;

  explicit SyncBanner(platform::ProviderContainer& container, QWidget* parent = nullptr);
  ~SyncBanner() override;

  // What the bar shows now (shown() false: the slot is empty).
  bool shown() const { return shown_; }
  data::SyncStatus status() const { return status_; }
  QString text() const;
  // The pill's text; empty without one.
  QString pillText() const;
  QWidget* bar() const { return bar_; }

 private:
  void userChanged();
  void startListening();
  void stopListening();
  void track(const data::SyncStatus& status);
  void update();
  // The bar's height at the banner's width: a narrow window wraps the text.
  int barHeight() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  platform::ProviderContainer& container_;
  std::shared_ptr<platform::TimerFactory> timers_;
  std::vector<platform::Subscription> listeners_;
  std::unique_ptr<platform::Timer> pendingTimer_;  // kept once fired, until forgotten
  bool showPending_ = false;
  bool signedIn_ = false;
  bool shown_ = false;
  data::SyncStatus status_;
  QFrame* bar_;
  QLabel* icon_;
  QLabel* text_;
  QLabel* pill_;
  QPropertyAnimation* slide_;
};

}  // namespace features
