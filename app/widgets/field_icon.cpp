#include "widgets/field_icon.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>

namespace widgets {

namespace {

// Draws the picture over the field once the field has drawn itself, in the
// place and size QLineEdit gives a leading action's button.
class LeadingIconPainter final : public QObject {
 public:
  explicit LeadingIconPainter(QLineEdit* field) : QObject(field), field_(field) {
    setObjectName(QStringLiteral("kitLeadingIcon"));
    field->installEventFilter(this);
  }

  void setIcon(const QIcon& icon) {
    icon_ = icon;
    place();
    field_->update();
  }

  // The icon's side, the margin before its place and that place's size.
  struct Parts {
    int side, margin, width, height;
  };
  Parts parts() const {
    const int side = field_->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, field_);
    return {side, side / 4, side + 6, side + 2};
  }

  void place() {
    QMargins margins = field_->textMargins();
    margins.setLeft(margins.left() - added_);
    const Parts p = parts();
    added_ = icon_.isNull() ? 0 : p.margin + p.width;
    margins.setLeft(margins.left() + added_);
    field_->setTextMargins(margins);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != field_) return false;
    if (event->type() == QEvent::StyleChange) place();
    if (event->type() != QEvent::Paint || icon_.isNull()) return false;
    // The field first, then the picture over its padding.
    field_->event(event);
    const Parts p = parts();
    const QRect place(p.margin, (field_->height() - p.height) / 2, p.width, p.height);
    QRect box(0, 0, p.side, p.side);
    box.moveCenter(place.center());
    QPainter painter(field_);
    icon_.paint(&painter, box, Qt::AlignCenter,
                field_->isEnabled() ? QIcon::Normal : QIcon::Disabled);
    return true;
  }

 private:
  QLineEdit* field_;
  QIcon icon_;
  int added_ = 0;  // what this added to the field's left text margin
};

}  // namespace

void setLeadingIcon(QLineEdit* field, const QIcon& icon) {
  // Only this file names a child so.
  QObject* found =
      field->findChild<QObject*>(QStringLiteral("kitLeadingIcon"), Qt::FindDirectChildrenOnly);
  auto* painter = found ? static_cast<LeadingIconPainter*>(found) : new LeadingIconPainter(field);
  painter->setIcon(icon);
}

}  // namespace widgets
