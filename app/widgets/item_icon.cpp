/*
 * Maps stored icon keys to glyph names and paints the tile: a rounded square in the item's colour
 * with the glyph over it. paintItemIcon() does the whole drawing, taking the glyph from the table
 * and black or white from the fill's luminance. The ItemIcon widget only holds a key, a colour and
 * a size and calls it from its paint event, so both ways of drawing look alike.
 */
#include "widgets/item_icon.h"

#include "widgets/icons.h"
#include "widgets/item_color.h"
#include "widgets/metrics.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace widgets {

namespace {

// The left column is what find() compares, the right one only what is drawn. The first row doubles
// as the fallback of itemIconGlyph(), so the folder has to stay there.
constexpr ItemIconEntry kTable[] = {
    {"folder", "folder"},
    {"home", "home"},
    {"work", "work"},
    {"build", "handyman"},
    {"school", "school"},
    {"family", "family_restroom"},
    {"heart", "favorite"},
    {"star", "star"},
    {"flag", "flag"},
    {"idea", "lightbulb"},
    {"money", "payments"},
    {"cart", "shopping_cart"},
    {"travel", "flight_takeoff"},
    {"car", "directions_car"},
    {"sport", "fitness_center"},
    {"health", "local_hospital"},
    {"food", "restaurant"},
    {"pets", "pets"},
    {"garden", "yard"},
    {"music", "music_note"},
    {"photo", "photo_camera"},
    {"book", "menu_book"},
    {"code", "code"},
    {"chart", "insert_chart"},
    {"event", "event"},
    {"list", "checklist"},
    {"note", "sticky_note_2"},
    {"chat", "forum"},
    {"people", "groups"},
    {"rocket", "rocket_launch"},
};

// An exact, case-sensitive match; the pointer leads into the static table and stays valid.
const ItemIconEntry* find(const QString& key) {
  for (const ItemIconEntry& entry : kTable) {
    if (key == QLatin1String(entry.key)) return &entry;
  }
  return nullptr;
}

// The sRGB relative luminance (WCAG), 0 to 1.
double luminanceOf(const QColor& color) {
  // Undoes the sRGB gamma before the channels are weighed: a channel of 0.5 counts as about 0.21.
  const auto linear = [](double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  const QColor rgb = color.toRgb();
  return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

}  // namespace

std::span<const ItemIconEntry> itemIconTable() { return kTable; }

QString itemIconGlyph(const std::optional<QString>& key) {
  // An absent key and one the table lacks both end as null here and share the fallback.
  const ItemIconEntry* entry = key ? find(*key) : nullptr;
  return QLatin1String(entry ? entry->glyph : kTable[0].glyph);
}

bool isItemIconKey(const QString& key) { return find(key) != nullptr; }

QColor itemIconGlyphColor(const QColor& fill) {
  // Pure yellow has a luminance of about 0.93 and gets the black glyph; pure red, at 0.21, gets
  // the white one. The fill's alpha is not considered.
  if (luminanceOf(fill) > 0.55) {
    QColor black(Qt::black);
    black.setAlphaF(0.87f);
    return black;
  }
  return QColor(Qt::white);
}

void paintItemIcon(QPainter& painter, const QRectF& rect, const std::optional<QString>& key,
                   qint64 argb) {
  const double side = std::min(rect.width(), rect.height());
  const QRectF tile(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
  const QColor fill = itemColor(argb);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(tile, side * 0.28, side * 0.28);
  // For a tile of side 50 the corners have radius 14 and the glyph is 29 wide, centred, so both
  // grow with the tile.
  const double glyph = side * 0.58;
  const QRectF glyphRect(tile.center().x() - glyph / 2, tile.center().y() - glyph / 2, glyph,
                         glyph);
  paintIcon(painter, glyphRect, itemIconGlyph(key), itemIconGlyphColor(fill));
  painter.restore();
}

ItemIcon::ItemIcon(std::optional<QString> icon, qint64 color, double size, QWidget* parent)
    : QWidget(parent), icon_(std::move(icon)), color_(color), size_(size) {
  // The fixed policy holds the widget at its square size hint in a layout.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TranslucentBackground);
}

void ItemIcon::setIcon(std::optional<QString> icon) {
  icon_ = std::move(icon);
  // A repaint is enough, as the size depends on neither the key nor the colour.
  update();
}

void ItemIcon::setColor(qint64 color) {
  color_ = color;
  update();
}

QSize ItemIcon::sizeHint() const {
  // Worked out at each call, so the hint follows the current interface scale.
  const int side = Metrics::of(this).px(size_);
  return {side, side};
}

void ItemIcon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintItemIcon(painter, QRectF(rect()), icon_, color_);
}

}  // namespace widgets
