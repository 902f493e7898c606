/*
 * Draws glyphs by name straight to a painter, into cached pixmaps, or through an icon engine that
 * works out its tint at each draw. All of these end in paintIcon(), which draws nothing without
 * the font. iconPixmap() also notes what each new pixmap was drawn from, under the pixmap's cache
 * key, and redrawnIconPixmap() looks that note up to draw the same glyph for another scheme or
 * size. The notes are one static table without a lock, so they belong to the GUI thread, as
 * QPixmap does.
 */
#include "widgets/icons.h"

#include "widgets/theme.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QRawFont>
#include <QTextLayout>

#include <cmath>
#include <optional>

namespace widgets {

namespace {

QFont glyphFont(qreal pixelSize) {
  QFont font(iconFontFamily());
  // setPixelSize() takes only whole sizes above zero: 17.4 becomes 17 and 0.3 becomes 1.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
  // Without merging, a glyph the icon font lacks is not borrowed from another font, which
  // hasIconGlyph() relies on.
  font.setStyleStrategy(QFont::NoFontMerging);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

QColor disabledColor(QColor color) {
  // Scales the opacity the colour already has: 0.5 becomes 0.19, not 0.38.
  color.setAlphaF(color.alphaF() * 0.38f);
  return color;
}

// A fixed colour, or a role of the scheme in use at an opacity.
struct Tint {
  QColor fixed;
  std::optional<RoleTint> role;

  // The role is looked up once, in the scheme in use when the icon is made; if none matches, role
  // stays empty and color() answers the fixed colour.
  static Tint of(const QColor& color) { return {color, roleOf(color, Theme::scheme())}; }
  static Tint of(SchemeRole role, double alpha) { return {QColor(), RoleTint{role, alpha}}; }
  QColor color() const {
    // role->role points to a member of the scheme, so the colour is read from the current scheme
    // at each call and an existing icon follows a change of theme.
    return role ? roleColor(Theme::scheme().*(role->role), role->alpha) : fixed;
  }
};

class GlyphIconEngine final : public QIconEngine {
 public:
  GlyphIconEngine(QString name, Tint off, std::optional<Tint> on = std::nullopt)
      : name_(std::move(name)), off_(std::move(off)), on_(std::move(on)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    paintIcon(*painter, rect, name_, colorFor(mode, state));
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                       qreal scale) override {
    // Qt asks in device pixels times scale for high-ratio screens.
    const int side = std::min(size.width(), size.height());
    const qreal ratio = scale > 0 ? scale : 1.0;
    // iconPixmap() takes the logical side and multiplies by the ratio itself, so the ratio is
    // divided out first: 48 at ratio 2 asks for side 24, drawn 48 device pixels wide.
    return iconPixmap(name_, colorFor(mode, state), static_cast<int>(std::lround(side / ratio)),
                      ratio);
  }
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    const int side = std::min(size.width(), size.height());
    return {side, side};
  }
  QIconEngine* clone() const override { return new GlyphIconEngine(name_, off_, on_); }
  QString key() const override { return QStringLiteral("daybern-glyph"); }

 private:
  QColor colorFor(QIcon::Mode mode, QIcon::State state) const {
    // An icon made without an on tint looks the same checked and unchecked.
    const QColor color = (state == QIcon::On && on_ ? *on_ : off_).color();
    return mode == QIcon::Disabled ? disabledColor(color) : color;
  }

  QString name_;
  Tint off_;
  std::optional<Tint> on_;
};

// What each icon pixmap was drawn from, by the pixmap's cache key, so that a
// label showing one can be given the pixmap of the next look.
struct DrawnIcon {
  QString name;
  QColor color;
  int side;
  qreal ratio;
};

QHash<qint64, DrawnIcon>& drawnIcons() {
  static QHash<qint64, DrawnIcon> drawn;
  return drawn;
}

}  // namespace

QString iconFontFamily() {
  // The static runs the load once, so a failure is kept too: the warning appears a single time and
  // later calls get the empty name.
  static const QString family = [] {
    const int id = QFontDatabase::addApplicationFont(
        QStringLiteral(":/daybern/fonts/MaterialIcons-Regular.ttf"));
    if (id < 0) {
      qWarning("Иконки: шрифт не загружен");
      return QString();
    }
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.front();
  }();
  return family;
}

bool hasIconGlyph(const QString& name) {
  if (iconFontFamily().isEmpty() || name.isEmpty()) return false;
  QTextLayout layout(name, glyphFont(48));
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const QList<QGlyphRun> runs = layout.glyphRuns();
  // No run, or several, means the name was not shaped as one piece of this font.
  if (runs.size() != 1) return false;
  const QList<quint32> glyphs = runs.front().glyphIndexes();
  // A ligature turns the whole name into one glyph that is not "missing" (0).
  return glyphs.size() == 1 && glyphs.front() != 0;
}

void paintIcon(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color) {
  const qreal side = std::min(rect.width(), rect.height());
  if (side <= 0 || iconFontFamily().isEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(glyphFont(side));
  painter.setPen(color);
  // The glyph's square is centred on the longer side: a 40 by 24 rect gives a square of 24 with 8
  // free at the left and right.
  const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
  painter.drawText(square, Qt::AlignCenter, name);
  painter.restore();
}

QPixmap iconPixmap(const QString& name, const QColor& color, int logicalSize,
                   qreal devicePixelRatio) {
  const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
  const int side = std::max(1, logicalSize);
  // rgba() puts the opacity into the key, so one colour at two opacities makes two entries.
  const QString key = QStringLiteral("daybern-icon:%1:%2:%3:%4")
                          .arg(name)
                          .arg(color.rgba(), 8, 16, QLatin1Char('0'))
                          .arg(side)
                          .arg(ratio);
  QPixmap pixmap;
  if (QPixmapCache::find(key, &pixmap)) return pixmap;
  // Rounded up so that the glyph is not cut: side 15 at ratio 1.5 needs 22.5 pixels and gets 23.
  const int devicePixels = static_cast<int>(std::ceil(side * ratio));
  pixmap = QPixmap(devicePixels, devicePixels);
  pixmap.fill(Qt::transparent);
  {
    // The inner block ends the painter before the pixmap is changed further and shared with the
    // cache.
    QPainter painter(&pixmap);
    paintIcon(painter, QRectF(0, 0, devicePixels, devicePixels), name, color);
  }
  // Set only after painting: with the ratio already on the pixmap, the painter would scale its
  // coordinates and the device-pixel rect above would be too large.
  pixmap.setDevicePixelRatio(ratio);
  QPixmapCache::insert(key, pixmap);
  QHash<qint64, DrawnIcon>& drawn = drawnIcons();
  // Each entry is a few words; the cache hands out the same pixmap again, so
  // only pixmaps drawn anew add one.
  if (drawn.size() > 20000) drawn.clear();
  // The cache key is read after the last change to the pixmap, because a change gives a pixmap a
  // new key and the lookup would then miss.
  drawn.insert(pixmap.cacheKey(), DrawnIcon{name, color, side, ratio});
  return pixmap;
}

QIcon icon(const QString& name, const QColor& color) {
  // QIcon takes ownership of the engine.
  return QIcon(new GlyphIconEngine(name, Tint::of(color)));
}

QIcon icon(const QString& name, SchemeRole role, double alpha) {
  return QIcon(new GlyphIconEngine(name, Tint::of(role, alpha)));
}

QIcon choiceIcon(const QString& name, SchemeRole off, SchemeRole on) {
  return QIcon(new GlyphIconEngine(name, Tint::of(off, 1.0), Tint::of(on, 1.0)));
}

QPixmap redrawnIconPixmap(const QPixmap& shown, const core::ColorScheme& from,
                          const core::ColorScheme& to, double sizeRatio) {
  const auto found = drawnIcons().constFind(shown.cacheKey());
  if (found == drawnIcons().constEnd()) return QPixmap();
  const DrawnIcon drawn = found.value();
  // The logical side is scaled and the ratio kept: side 24 with sizeRatio 1.25 gives 30. At least
  // 1 remains.
  const int side = std::max(1, static_cast<int>(std::lround(drawn.side * sizeRatio)));
  return iconPixmap(drawn.name, carryColor(drawn.color, from, to), side, drawn.ratio);
}

}  // namespace widgets
