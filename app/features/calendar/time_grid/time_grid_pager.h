#pragma once
// A horizontal pager of the time grid: pages one viewport wide, numbered
// from kFirstPage, built by a factory only while they are in view. The
// columns' pager takes the user's drags (which snap to a page) and
// sideways wheel steps; the header and strip pagers follow its pixel
// offset. Animations run on Qt's animation framework.

#include <QEasingCurve>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QVariantAnimation;

namespace features::calendar::detail {

class TimeGridPager final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kFirstPage = 100000;
  static constexpr int kShowMs = 300;
  static constexpr int kSnapMs = 250;
  // A drag of more than this share of a page goes on to the next one.
  static constexpr double kFlingShare = 0.15;
  using PageFactory = std::function<QWidget*(int page)>;

  explicit TimeGridPager(PageFactory factory, QWidget* parent = nullptr);

  // In pages; page() is the nearest whole one.
  double position() const { return position_; }
  int page() const;
  // The page it ends on: the animation's end while one runs, else page().
  int targetPage() const;
  bool isAnimating() const;

  // No animation; stops a running one.
  void jumpTo(double position);
  // 300 ms ease-out unless told otherwise.
  void animateTo(int page, int ms = kShowMs);
  // The user's drag, in pixels (a drag to the left moves on), and its end.
  void dragBy(double dx);
  void endDrag();
  // Builds the pages in view again (their days changed).
  void rebuild();
  // Whether the pager takes sideways wheel steps.
  void setWheelPaging(bool on) { wheelPaging_ = on; }

  QWidget* pageWidget(int page) const;
  std::vector<QWidget*> pages() const;

  // Ease-out: a cubic Bézier from (0, 0) to (1, 1) with control points (0, 0)
  // and (0.58, 1), so it leaves at full speed and settles slowly.
  static QEasingCurve easeOut();

 signals:
  void positionChanged(double position);
  // The nearest whole page changed; byUser for drags, snaps and wheel steps.
  void pageChanged(int page, bool byUser);
  // An animation set out for page (after a swipe or the wheel: byUser).
  void heading(int page, bool byUser);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void setPosition(double position, bool byUser);
  void animate(double to, int ms, bool byUser);
  void layoutPages();

  PageFactory factory_;
  double position_ = kFirstPage;
  int reported_ = kFirstPage;
  std::map<int, QWidget*> pages_;
  QVariantAnimation* animation_ = nullptr;
  bool animationByUser_ = false;
  bool dragging_ = false;
  double dragFrom_ = kFirstPage;
  bool wheelPaging_ = false;
  int wheelRest_ = 0;
};

}  // namespace features::calendar::detail
