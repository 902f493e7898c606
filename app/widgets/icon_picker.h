#pragma once
// The choice of an item icon and its colour: a grid of the table's keys (and,
// where an item may have none, "Без значка"), the heading "Фон значка" and the
// shared colour palette. The picker keeps nothing: the caller stores what it
// receives and gives it back with setState(). pickItemIcon() wraps it in a
// dialog with its own copy of the pair.

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;

namespace widgets {

class ColorPicker;
class FlowLayout;

class IconPicker final : public QWidget {
  Q_OBJECT

 public:
  using OnIcon = std::function<void(std::optional<QString>)>;
  using OnColor = std::function<void(qint64)>;

  IconPicker(std::optional<QString> icon, qint64 color, OnIcon onIcon, OnColor onColor,
             bool allowNone, QWidget* parent = nullptr);

  void setState(std::optional<QString> icon, qint64 color);
  const std::optional<QString>& icon() const { return icon_; }
  qint64 color() const { return color_; }

  // The cells in grid order: "iconCell_none" (with allowNone), then
  // "iconCell_<key>" for each key of the table.
  QList<QAbstractButton*> cells() const { return cells_; }
  // The framed cell; null when none is (an unknown key).
  QAbstractButton* chosenCell() const;
  ColorPicker* colorPicker() const { return colors_; }

 private:
  void refresh();

  std::optional<QString> icon_;
  qint64 color_;
  OnIcon onIcon_;
  OnColor onColor_;
  bool allowNone_;
  QList<QAbstractButton*> cells_;
  ColorPicker* colors_ = nullptr;
};

struct ItemIconChoice {
  std::optional<QString> icon;  // nothing: no icon
  qint64 color = 0;
  bool operator==(const ItemIconChoice&) const = default;
};

// The dialog "Значок" over an IconPicker with "Без значка": "Готово" answers the
// pair, "Отмена" or a tap outside nothing.
QCoro::Task<std::optional<ItemIconChoice>> pickItemIcon(QWidget* parent, qint64 color,
                                                        std::optional<QString> icon);

}  // namespace widgets
