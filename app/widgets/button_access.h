#pragma once
// What every button gives the keyboard and assistive tools, whatever its
// screen (the theme installs one for the whole application):
// - Enter on a focused button that is no toggle presses it, as Space does
//   (Qt leaves Enter to a dialog's default button); a button that opens a
//   menu opens it.
// - A tool button that opens its menu on a press (Qt's instant popup, the
//   kit's MenuButton, the "⋮" and "•••" buttons) opens it for an assistive
//   tool's "show menu" and press actions too: Qt offers "show menu" for
//   such a button and then does nothing.

#include <QObject>

class QWidget;

namespace widgets {

// The arrow keys move the focus among the buttons of group (a row of
// segments, its direct children) and no further: past the last or the first
// they stay, where Qt would go on to the next control.
void keepArrowsInGroup(QWidget* group);

class ButtonAccess final : public QObject {
  Q_OBJECT

 public:
  explicit ButtonAccess(QObject* parent = nullptr);
  ~ButtonAccess() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace widgets
