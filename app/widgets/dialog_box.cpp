#include "widgets/dialog_box.h"

#include "widgets/metrics.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace widgets {

DialogBox::DialogBox(const QString& title, QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("dialogBox"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  title_ = plainLabel(title);
  title_->setWordWrap(true);
  setTextRole(title_, TextRole::headlineSmall);
  title_->setAccessibleName(title);
  column->addWidget(title_);
  body_ = new QVBoxLayout;
  body_->setContentsMargins(0, 0, 0, 0);
  body_->setSpacing(12);
  column->addLayout(body_);
  buttons_ = new QHBoxLayout;
  buttons_->setContentsMargins(0, 8, 0, 0);
  buttons_->setSpacing(8);
  buttons_->addStretch(1);
  column->addLayout(buttons_);
}

QSize DialogBox::sizeHint() const {
  // Wrapped texts would make a narrow column; a dialog starts at a
  // comfortable width and the layer limits it to the window.
  const QSize hint = QFrame::sizeHint();
  const QMargins margins = layout()->contentsMargins();
  const int wanted = contentWidth_ > 0
                         ? Metrics::of(this).px(contentWidth_) + margins.left() + margins.right()
                         : 0;
  const int width = std::max({hint.width(), 400, wanted});
  return {width, hasHeightForWidth() ? heightForWidth(width) : hint.height()};
}

void DialogBox::setContentWidth(double logical) {
  contentWidth_ = logical;
  updateGeometry();
}

void DialogBox::setDefaultButton(QPushButton* button) { default_ = button; }

void DialogBox::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && default_ &&
      default_->isVisible() && default_->isEnabled()) {
    event->accept();
    default_->click();
    return;
  }
  QFrame::keyPressEvent(event);
}

QLabel* DialogBox::addMessage(const QString& text) {
  QLabel* message = plainLabel(text);
  message->setWordWrap(true);
  message->setProperty("muted", true);
  body_->addWidget(message);
  return message;
}

void DialogBox::addContent(QWidget* content) { body_->addWidget(content); }

QPushButton* DialogBox::addButton(const QString& text, ButtonVariant variant) {
  QPushButton* button = makeButton(text, variant);
  buttons_->addWidget(button);
  return button;
}

QPushButton* DialogBox::addLeadingButton(const QString& text, ButtonVariant variant) {
  QPushButton* button = makeButton(text, variant);
  // Before the stretch that pushes the other buttons to the end.
  buttons_->insertWidget(leading_++, button);
  return button;
}

QPushButton* DialogBox::makeButton(const QString& text, ButtonVariant variant) {
  auto* button = new QPushButton(this);
  setButtonText(button, text);
  setVariant(button, variant);
  // Enter presses the button that has focus, and only that one.
  button->setAutoDefault(true);
  return button;
}

}  // namespace widgets
