/*
 * Keeps a title over the limit in whole_ while the field holds a read-only start of it. Whether
 * whole_ has a value decides what text() returns and whether the button shows, and showWhole()
 * ends that state by moving the title into the field.
 */
#include "widgets/held_title.h"

#include "l10n/l10n.h"
#include "widgets/elided_label.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"

#include <QLineEdit>
#include <QToolButton>

namespace widgets {

HeldTitle::HeldTitle(QLineEdit* field, const QString& title, int limit)
    : QObject(field), field_(field), limit_(limit), button_(new QToolButton) {
  button_->setObjectName(QStringLiteral("fullTitleButton"));
  setButtonText(button_, l10n::tr("Весь заголовок"));
  setToolTipText(button_, l10n::tr("Заголовок длиннее поля: показано его начало"));
  setVariant(button_, ButtonVariant::text);
  connect(button_, &QToolButton::clicked, this, [this] { showWhole(); });
  setTitle(title);
}

HeldTitle::~HeldTitle() {
  // Once placed, the button belongs to its parent, which may have deleted it already; the QPointer
  // is null then.
  if (button_ && !button_->parent()) delete button_.data();
}

void HeldTitle::setTitle(const QString& title) {
  if (title.size() <= limit_) {
    whole_.reset();
    field_->setText(title);
    field_->setReadOnly(false);
    field_->setAccessibleDescription(QString());
  } else {
    whole_ = title;
    field_->setText(textStart(title, limit_));
    field_->setCursorPosition(0);
    field_->setReadOnly(true);
    field_->setAccessibleDescription(l10n::tr("Заголовок длиннее поля: показано его начало"));
  }
  if (!holding()) {
    button_->hide();
  } else if (button_->parentWidget()) {
    // Without a parent, show() would open the button as a window of its own.
    button_->show();
  } else {
    // Shown with the row it is placed in.
    button_->setAttribute(Qt::WA_WState_ExplicitShowHide, false);
  }
}

QString HeldTitle::text() const { return whole_ ? *whole_ : field_->text(); }

void HeldTitle::showWhole() {
  if (!whole_) return;
  // Copied out first, as reset() destroys the held string.
  const QString whole = *whole_;
  whole_.reset();
  field_->setText(whole);
  field_->setReadOnly(false);
  field_->setAccessibleDescription(QString());
  field_->setCursorPosition(0);
  button_->hide();
  field_->setFocus(Qt::OtherFocusReason);
}

}  // namespace widgets
