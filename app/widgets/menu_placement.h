#pragma once
// Menus stay inside the window they open from: Qt keeps a menu on the
// screen, but a menu opened at the window's right or bottom edge would hang
// outside the window. The theme installs one keeper for the application.

#include <QObject>

class QMenu;

namespace widgets {

class MenuPlacement final : public QObject {
  Q_OBJECT

 public:
  explicit MenuPlacement(QObject* parent = nullptr);
  ~MenuPlacement() override;

  // Moves menu, as it is placed now, into the window of the widget it
  // belongs to (as much of it as fits, its top left corner first).
  static void keepInWindow(QMenu* menu);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace widgets
