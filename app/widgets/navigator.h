#pragma once
// A stack of pages over a root page. push() shows a page (taking ownership)
// and answers with its result when it closes (closeWith / dismiss, or a pop,
// which answers nothing). Escape, Alt+Left and the mouse's back button pop
// the top page.

#include "widgets/route.h"

#include <QPointer>
#include <QWidget>

#include <any>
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
  QWidget* root() const { return root_; }

  QCoro::Task<std::optional<std::any>> push(QWidget* page);
  template <typename T>
  QCoro::Task<std::optional<T>> pushAs(QWidget* page) {
    return detail::answerAs<T>(push(page));
  }
  // The top page answers nothing; false at the root.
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
};

}  // namespace widgets
