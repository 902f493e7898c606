#pragma once
// The window's modal layer: dialogs, bottom sheets and full-screen dialogs
// over a scrim. Escape and a tap outside the content dismiss (answer
// nothing) unless the options forbid it; focus stays inside the top route and
// goes back where it was when it closes. The content closes its route with
// closeWith(content, result) or dismiss(content) (widgets/route.h).
//
//   auto* editor = new MyEditor;
//   auto result = co_await ModalLayer::of(this)->openAs<MyResult>(editor, {.owner = this});

#include "widgets/route.h"

#include <QObject>
#include <QPointer>

#include <any>
#include <optional>
#include <vector>

namespace widgets {

enum class ModalPlacement {
  dialog,       // centred card
  bottomSheet,  // card on the bottom edge
  fullScreen,   // covers the window (a full-screen dialog page)
};

struct ModalOptions {
  ModalPlacement placement = ModalPlacement::dialog;
  // Escape and a tap outside answer nothing (full-screen: Escape, Alt+Left
  // and the mouse's back button).
  bool dismissible = true;
  // Logical pixels; 0 is no limit. Full-screen ignores both.
  double maxWidth = 560;
  double maxHeightFraction = 0.9;
  // The card takes the whole width it may have instead of its content's.
  bool fillWidth = false;
  // The route answers nothing when this widget goes away.
  QWidget* owner = nullptr;
};

class ModalLayer : public QObject {
  Q_OBJECT

 public:
  // The layer of widget's window, made on first use.
  static ModalLayer* of(QWidget* widget);

  // Shows content (taking ownership) and answers with its route's result.
  QCoro::Task<std::optional<std::any>> open(QWidget* content, ModalOptions options = {});
  template <typename T>
  QCoro::Task<std::optional<T>> openAs(QWidget* content, ModalOptions options = {}) {
    return detail::answerAs<T>(open(content, options));
  }

  // The open routes, bottom first.
  std::vector<Route*> routes() const;
  Route* top() const;
  int count() const;
  // Every open route answers nothing (a user change closes everything).
  void dismissAll();

 private:
  explicit ModalLayer(QWidget* window);
  QWidget* window_;
  std::vector<QPointer<Route>> routes_;
  friend class ModalRoute;
};

}  // namespace widgets
