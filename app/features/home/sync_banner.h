#pragma once
// The bar above everything the window shows while a user is signed in: it
// says when the server cannot be reached (at once, with the count of unsent
// changes), when the server answers but sync fails (with the reason), when
// changes have waited 3 seconds online to be sent and, before all of these,
// while the changes cannot be written to the disk (with the reason), and
// shows every message about a change the server rejected as a floating
// message. Signed out it shows nothing and listens to nothing.
//
// It lies over the top edge of its parent (above its siblings). The room it
// takes in the parent's layout is the height of its space (setSpace), which
// it sets: the page below moves down when the bar comes and up when it goes,
// over 200 ms (at once with animations off), but never while the pointer is
// on that page, where the next click would meet another control than the
// one aimed at. Meanwhile the bar lies over the page's top (or its room
// stays empty), and the room follows once the pointer is on the bar or out
// of the window. A hidden bar is hidden to assistive tools too.

#include "data/sync_status.h"
#include "platform/clock.h"
#include "platform/providers.h"
#include "platform/subscription.h"

#include <QFrame>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QVariantAnimation;

namespace features {

class SyncBanner final : public QWidget {
  Q_OBJECT

 public:
  // Unsent changes are announced after they waited this long online.
  static constexpr qint64 pendingDelayMs = 3000;
  static constexpr int slideMs = 200;
  // How often a move of the page waiting for the pointer looks again.
  static constexpr qint64 pointerCheckMs = 200;

  explicit SyncBanner(platform::ProviderContainer& container, QWidget* parent = nullptr);
  ~SyncBanner() override;

  // The widget of the parent's layout whose height is the room the bar
  // takes; it lies at the top of what the bar covers.
  void setSpace(QWidget* space);
  QWidget* space() const { return space_; }
  // The room the bar should take now (0 while hidden).
  int wantedRoom() const;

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
  // Over the top of the parent, as wide as it.
  void place();
  // Gives the space the room wanted, unless the pointer is on the page.
  void follow();
  bool pointerOnPage() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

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
  QPointer<QWidget> space_;
  QVariantAnimation* slide_;
  std::unique_ptr<platform::Timer> pointerTimer_;
};

}  // namespace features
