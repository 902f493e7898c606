#include "widgets/flow_layout.h"

#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace widgets {

FlowLayout::FlowLayout(QWidget* parent, int hSpacing, int vSpacing)
    : QLayout(parent), hSpacing_(hSpacing), vSpacing_(vSpacing) {
  setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const { return place(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
  // One row of everything; the parent's width then wraps it.
  int width = 0;
  int height = 0;
  for (const QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    width += (width > 0 ? hSpacing_ : 0) + hint.width();
    height = std::max(height, hint.height());
  }
  const QMargins m = contentsMargins();
  return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  place(rect, true);
}

int FlowLayout::place(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  int x = area.x();
  int y = area.y();
  int rowHeight = 0;
  // The items of the row being filled: each is set in the middle of its
  // row's height once the row is known, so a button beside a shorter label
  // lines up with it.
  std::vector<std::pair<QLayoutItem*, QRect>> row;
  const auto endRow = [&] {
    if (apply) {
      for (auto& [item, box] : row) {
        box.moveTop(y + (rowHeight - box.height()) / 2);
        item->setGeometry(box);
      }
    }
    row.clear();
  };
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    QSize hint = item->sizeHint();
    // An item wider than the whole row gets the row (it may wrap or stack
    // its own content there) rather than standing out of it.
    if (hint.width() > area.width()) {
      hint.setWidth(std::max(item->minimumSize().width(), area.width()));
      if (item->hasHeightForWidth()) hint.setHeight(item->heightForWidth(hint.width()));
    }
    if (x > area.x() && x + hint.width() > area.right() + 1) {
      endRow();
      x = area.x();
      y += rowHeight + vSpacing_;
      rowHeight = 0;
    }
    row.emplace_back(item, QRect(QPoint(x, y), hint));
    x += hint.width() + hSpacing_;
    rowHeight = std::max(rowHeight, hint.height());
  }
  endRow();
  const QMargins m = contentsMargins();
  return y + rowHeight - rect.y() + m.bottom();
}

}  // namespace widgets
