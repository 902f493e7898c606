#pragma once
// The scrolling column of an editor or a dialog: a vertical scroll area
// whose size hint is the whole height of its content at the width it gets
// (a plain QScrollArea stops at 24 lines and keeps its first answer), and
// that tells its parents whenever the content grows or shrinks. So a dialog
// grows with its content up to the limit of the modal layer and scrolls
// only beyond it, with the theme's thin scroll bar, over the card behind it
// (neither the viewport nor the content fills its background).
//
//   auto* scroll = new widgets::ContentScrollArea;
//   scroll->setWidget(content);

#include <QPointer>
#include <QScrollArea>

namespace widgets {

class ContentScrollArea : public QScrollArea {
  Q_OBJECT

 public:
  explicit ContentScrollArea(QWidget* parent = nullptr);

  // The content's whole height at the width the area has (at the content's
  // own width before it has one). Not a height-for-width: a vertical layout
  // would make that the area's least height, and it could never scroll.
  QSize sizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void watch();
  QPointer<QWidget> watched_;
};

// Lets the background of what holds a scroll area show through it and its
// content: neither fills its own, whatever the palette and the style sheet.
void makeTransparent(QScrollArea* area);

}  // namespace widgets
