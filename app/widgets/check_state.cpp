/*
 * A dynamic property on the button marks the changes the program makes, and the toggled handler
 * returns early while it is set. This works because setChecked emits toggled before it returns,
 * inside the marked stretch. A person's toggle runs asked first, then shown.
 */
#include "widgets/check_state.h"

#include <QAbstractButton>
#include <QPointer>

namespace widgets {

namespace {
// Set on the button while the program changes its state.
constexpr char kShowing[] = "_daybern_showingCheck";
}  // namespace

void setShownChecked(QAbstractButton* button, bool on) {
  if (!button || button->isChecked() == on) return;
  const bool outer = button->property(kShowing).toBool();
  button->setProperty(kShowing, true);
  button->setChecked(on);
  // A nested call, made from asked, leaves the mark for the handler to clear.
  if (!outer) button->setProperty(kShowing, QVariant());
}

void actOnCheck(QAbstractButton* button, std::function<void(bool on)> asked,
                std::function<bool()> shown) {
  button->setCheckable(true);
  QObject::connect(button, &QAbstractButton::toggled, button,
                   [button, asked = std::move(asked), shown = std::move(shown)](bool on) {
                     if (button->property(kShowing).toBool()) return;
                     const QPointer<QAbstractButton> guard(button);
                     // What the owner sets while it answers is its own.
                     button->setProperty(kShowing, true);
                     if (asked) asked(on);
                     // asked may have deleted the button.
                     if (!guard) return;
                     guard->setProperty(kShowing, QVariant());
                     if (shown) setShownChecked(guard, shown());
                   });
}

}  // namespace widgets
