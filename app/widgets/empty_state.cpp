/*
 * Shows a centred placeholder with an icon, a title, an optional body and an optional action
 * button. The constructor stacks them between two equal stretches, which keep the column in the
 * middle vertically. Texts can be replaced later, and the icon is drawn again when the palette
 * changes.
 */
#include "widgets/empty_state.h"

#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/safe_text.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace widgets {

EmptyState::EmptyState(QString icon, QString title, QString body, QAbstractButton* action,
                       QWidget* parent)
    : QWidget(parent), icon_(std::move(icon)), action_(action) {
  setObjectName(QStringLiteral("emptyState"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 24, 24, 24);
  outer->addStretch(1);
  auto* column = new QVBoxLayout;
  column->setSpacing(12);
  iconLabel_ = new QLabel;
  iconLabel_->setAlignment(Qt::AlignCenter);
  iconLabel_->setObjectName(QStringLiteral("emptyStateIcon"));
  column->addWidget(iconLabel_, 0, Qt::AlignHCenter);
  title_ = plainLabel(title);
  title_->setWordWrap(true);
  title_->setAlignment(Qt::AlignCenter);
  setTextRole(title_, TextRole::titleMedium);
  column->addWidget(title_);
  body_ = plainLabel(body);
  body_->setWordWrap(true);
  body_->setAlignment(Qt::AlignCenter);
  body_->setProperty("muted", true);
  body_->setVisible(!body.isEmpty());
  column->addWidget(body_);
  // The action may be null. Adding it to the layout makes it a child of this widget, which then
  // deletes it.
  if (action_) column->addWidget(action_, 0, Qt::AlignHCenter);
  outer->addLayout(column);
  outer->addStretch(1);
  refreshIcon();
}

QString EmptyState::title() const { return title_->text(); }

// isHidden reports the body's own flag; isVisible would also be false while the window is not yet
// shown.
QString EmptyState::body() const { return body_->isHidden() ? QString() : body_->text(); }

void EmptyState::setTexts(const QString& title, const QString& body) {
  setPlainText(title_, title);
  setPlainText(body_, body);
  body_->setVisible(!body.isEmpty());
}

void EmptyState::changeEvent(QEvent* event) {
  // The icon's colour is fixed in its pixmap, so a new palette needs a new pixmap.
  if (event->type() == QEvent::PaletteChange) refreshIcon();
  QWidget::changeEvent(event);
}

void EmptyState::refreshIcon() {
  // Large and muted: the on-surface-variant colour.
  const int side = Metrics::of(this).px(64);
  iconLabel_->setFixedSize(side, side);
  iconLabel_->setPixmap(
      iconPixmap(icon_, palette().color(QPalette::PlaceholderText), side, devicePixelRatioF()));
}

}  // namespace widgets
