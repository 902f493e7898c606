#include "platform/app_lifecycle.h"

#include <QGuiApplication>
#include <QWindow>

namespace platform {

namespace {

bool anyWindowVisible() {
  const auto windows = QGuiApplication::topLevelWindows();
  for (const QWindow* window : windows) {
    if (window->isVisible() && window->visibility() != QWindow::Minimized) return true;
  }
  return false;
}

}  // namespace

QtAppLifecycle::QtAppLifecycle() {
  // A console tool or a unit test has no lifecycle to follow (qGuiApp is a
  // plain cast, so ask Qt's type system).
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return;
  connect(app, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) { handleState(state, anyWindowVisible()); });
  // Closing the window ends the loop: one last chance to write what is in memory.
  connect(app, &QCoreApplication::aboutToQuit, this, &QtAppLifecycle::handleQuit);
}

std::optional<LifecycleEvent> QtAppLifecycle::eventFor(Qt::ApplicationState state,
                                                       bool windowVisible) {
  switch (state) {
    case Qt::ApplicationActive:
      return LifecycleEvent::resumed;
    case Qt::ApplicationInactive:
      // Another application has the focus; ours is hidden only when no window shows.
      if (!windowVisible) return LifecycleEvent::hidden;
      return std::nullopt;
    case Qt::ApplicationHidden:
      return LifecycleEvent::hidden;
    case Qt::ApplicationSuspended:
      return LifecycleEvent::paused;
  }
  return std::nullopt;
}

void QtAppLifecycle::handleState(Qt::ApplicationState state, bool windowVisible) {
  const auto event = eventFor(state, windowVisible);
  if (!event || event == last_) return;
  last_ = event;
  events_.add(*event);
}

void QtAppLifecycle::handleQuit() {
  if (last_ == LifecycleEvent::paused) return;
  last_ = LifecycleEvent::paused;
  events_.add(LifecycleEvent::paused);
}

}  // namespace platform
