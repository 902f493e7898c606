#include "widgets/content_scroll_area.h"

#include "widgets/theme.h"

#include <QEvent>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

namespace widgets {

ContentScrollArea::ContentScrollArea(QWidget* parent) : QScrollArea(parent) {
  setObjectName(QStringLiteral("contentScroll"));
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The theme's thin bar: Qt's own has arrows and runs into a dialog's
  // rounded corner.
  setStyleProperty(verticalScrollBar(), "thin", true);
}

QSize ContentScrollArea::sizeHint() const {
  const QWidget* content = widget();
  if (!content) return QScrollArea::sizeHint();
  const int frame = 2 * frameWidth();
  const QSize hint = content->sizeHint().expandedTo(content->minimumSizeHint());
  int height = hint.height();
  if (content->hasHeightForWidth()) {
    const int inner =
        testAttribute(Qt::WA_Resized) && width() > frame ? width() - frame : hint.width();
    height = std::max(content->heightForWidth(inner), content->minimumSizeHint().height());
  }
  return {hint.width() + frame, height + frame};
}

void ContentScrollArea::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  // Wrapped content is taller when narrower.
  if (event->size().width() != event->oldSize().width() && widget() &&
      widget()->hasHeightForWidth()) {
    updateGeometry();
  }
}

void ContentScrollArea::watch() {
  QWidget* content = widget();
  if (content == watched_) return;
  if (watched_) watched_->removeEventFilter(this);
  watched_ = content;
  if (!watched_) return;
  watched_->installEventFilter(this);
  // The card under a dialog or editor shows through the content, whose own
  // fill (which setWidget turns on) would square off the card's rounded
  // corners.
  watched_->setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
}

bool ContentScrollArea::eventFilter(QObject* watched, QEvent* event) {
  // The content's layout changed: the hint may have too, and whoever sized
  // this area (a dialog's card) asks again.
  if (watched == watched_ && event->type() == QEvent::LayoutRequest) updateGeometry();
  return QScrollArea::eventFilter(watched, event);
}

bool ContentScrollArea::event(QEvent* event) {
  if (event->type() == QEvent::ChildAdded || event->type() == QEvent::Polish ||
      event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest) {
    watch();
  }
  return QScrollArea::event(event);
}

void makeTransparent(QScrollArea* area) {
  area->setFrameShape(QFrame::NoFrame);
  area->setStyleSheet(
      QStringLiteral("QScrollArea, QWidget#qt_scrollarea_viewport, QWidget#scrollContent"
                     " { background: transparent; }"));
  area->viewport()->setAutoFillBackground(false);
  if (QWidget* content = area->widget()) {
    content->setObjectName(QStringLiteral("scrollContent"));
    content->setAutoFillBackground(false);
  }
}

}  // namespace widgets
