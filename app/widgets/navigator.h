#pragma once
// A stack of pages over a root page. push() shows a page (taking ownership)
// and answers with its result when it closes (closeWith / dismiss, or a pop,
// which answers nothing). Escape, Alt+Left and the mouse's back button pop
// the top page. A page may hold its leaving back (guardLeave): then every
// back request asks the page, which closes itself when it is done.

#include "widgets/jobs.h"
#include "widgets/route.h"

#include <QPointer>
#include <QWidget>

#include <any>
#include <functional>
#include <optional>
#include <vector>

class QStackedLayout;

namespace widgets {

class Navigator : public QWidget {
  Q_OBJECT

 public:
  explicit Navigator(QWidget* root = nullptr, QWidget* parent = nullptr);
  ~Navigator() override;

  // The nearest navigator that holds widget; null when none.
  static Navigator* of(const QWidget* widget);

  // Replaces the root page (the old one is deleted); pushed pages stay.
  void setRoot(QWidget* root);
  // The parent to make a root under, so that setRoot does not move it:
  // moving a built tree into another parent restyles every widget in it.
  QWidget* rootParent() const;
  QWidget* root() const { return root_; }

  QCoro::Task<std::optional<std::any>> push(QWidget* page);
  template <typename T>
  QCoro::Task<std::optional<T>> pushAs(QWidget* page) {
    return detail::answerAs<T>(push(page));
  }
  // push() for a page whose answer nobody waits for.
  void open(QWidget* page);
  // From now on a request to leave page (pop, Escape, Alt+Left, the mouse's
  // back button) calls request instead of closing it; the page closes itself
  // with dismiss() or closeWith(). clear() still closes it at once.
  void guardLeave(QWidget* page, std::function<void()> request);
  // The top page answers nothing (or is asked, when guarded); false at the root.
  bool pop();
  // Every pushed page answers nothing.
  void clear();
  // Pushed pages (0 at the root).
  int depth() const;
  // The page shown (the root at depth 0).
  QWidget* currentPage() const;

 signals:
  void depthChanged(int depth);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool routeAbove(const QWidget* widget) const;
  friend class NavigatorRoute;
  void removeRoute(Route* route);

  QStackedLayout* stack_;
  QPointer<QWidget> root_;
  std::vector<QPointer<Route>> routes_;
  Jobs jobs_{this};
};

}  // namespace widgets
