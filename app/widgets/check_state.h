#pragma once
// A checkable control acts on its state, whichever way the state changed: a
// click, Space on the focused control and an assistive tool's toggle (which
// sets the state without any click) all reach one handler. The owner holds
// what the control means: the handler is told the state asked for, and
// afterwards the control shows the owner's answer, so a change the owner
// refuses is undone at once and nothing looks changed while nothing
// happened.
//
//   widgets::actOnCheck(box_, [this](bool on) { setAllDay(on); },
//                       [this] { return allDay_; });
//
// Not for buttons of an exclusive QButtonGroup (the group itself keeps the
// checked one from going off; act on `toggled(true)` there).

#include <functional>

class QAbstractButton;

namespace widgets {

// asked(on) runs for every change of the button's state but the program's
// own (setShownChecked); then the button shows shown() when given (the
// state asked for stays otherwise: the button is the value).
void actOnCheck(QAbstractButton* button, std::function<void(bool on)> asked,
                std::function<bool()> shown = {});
// The program's own change of what the button shows; asked does not run.
void setShownChecked(QAbstractButton* button, bool on);

}  // namespace widgets
