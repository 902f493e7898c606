#pragma once
// The icon of a project or a note: a rounded square in the item's colour with
// the glyph of its icon key in the middle, near-black on light fills and
// white on dark ones. The keys are a fixed table (what records store and the
// service keeps); an absent or unknown key draws the folder.

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>
#include <span>

class QPainter;
class QRectF;

namespace widgets {

struct ItemIconEntry {
  const char* key;    // stored in the record
  const char* glyph;  // the icon font's ligature name
};

// The 30 keys in the order the picker shows them; "folder" first.
std::span<const ItemIconEntry> itemIconTable();
// The glyph of a key; the folder's for an absent or unknown one.
QString itemIconGlyph(const std::optional<QString>& key);
// Whether the key is in the table.
bool isItemIconKey(const QString& key);

// Black at 87 % opacity on fills lighter than 0.55, else white.
QColor itemIconGlyphColor(const QColor& fill);

// Draws the tile into rect (a square: corner radius 0.28 of its side, glyph at
// 0.58 of it), for delegates as well as the widget.
void paintItemIcon(QPainter& painter, const QRectF& rect, const std::optional<QString>& key,
                   qint64 argb);

class ItemIcon : public QWidget {
  Q_OBJECT

 public:
  // size in logical pixels (times the interface scale on screen).
  ItemIcon(std::optional<QString> icon, qint64 color, double size, QWidget* parent = nullptr);

  const std::optional<QString>& icon() const { return icon_; }
  qint64 color() const { return color_; }
  double tileSize() const { return size_; }
  void setIcon(std::optional<QString> icon);
  void setColor(qint64 color);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<QString> icon_;
  qint64 color_;
  double size_;
};

}  // namespace widgets
