#pragma once
// The background of one area behind a view. The root view wraps every route
// in the backdrop of "app"; the home shell wraps each section in the backdrop
// of the section's area. BackgroundPreview paints a style alone (the
// backdrop's bottom layer, and the appearance screens' thumbnails).
//
// Pictures are decoded once per picture (shared bytes), not on every paint;
// a picture that does not decode paints like a picture that has not arrived.

#include "core/color_scheme.h"
#include "state/appearance.h"

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace platform {
class ProviderContainer;
}

namespace widgets {

// sRGB relative luminance of an ARGB colour (alpha ignored), 0..1.
double relativeLuminance(QRgb argb);

// The opacity of the surface colour over a background, as painted (0..1): in
// a dark theme a light colour or gradient (luminance above 0.4) is dimmed to
// at least 0.75; otherwise the style's veil. A stored veil outside 0..1
// paints clamped.
double effectiveVeil(const state::BackgroundStyle& style, core::Brightness brightness);

// The decoded picture of bytes; a null image when they do not decode. Kept
// in a small cache keyed by the bytes' shared data.
QImage decodedPicture(const QByteArray& bytes);

// Paints style into rect: none the surface, a colour, a top-left to
// bottom-right gradient, or the picture scaled to cover and centred (the
// highest surface-container colour while there is no picture, or it does
// not decode). No veil.
void paintBackground(QPainter& painter, const QRectF& rect, const state::BackgroundStyle& style,
                     const QByteArray& picture, const core::ColorScheme& scheme);

// A thumbnail of a style: the background in a rounded box with the scheme's
// outline round it, so that a style as plain as the surface (none) still
// reads as a box on any row, hovered or not.
class BackgroundPreview : public QWidget {
  Q_OBJECT

 public:
  explicit BackgroundPreview(QWidget* parent = nullptr);
  BackgroundPreview(const state::BackgroundStyle& style, const QByteArray& picture,
                    QWidget* parent = nullptr);

  void setBackground(const state::BackgroundStyle& style, const QByteArray& picture);
  const state::BackgroundStyle& style() const { return style_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  state::BackgroundStyle style_;
  QByteArray picture_;
};

// Paints the area's background under its child (laid out to fill it); the
// child should be see-through (pages are while any area has a background).
class Backdrop : public QWidget {
  Q_OBJECT

 public:
  // Follows the appearance of container; takes ownership of child (may be
  // null and set later).
  Backdrop(QString area, QWidget* child, platform::ProviderContainer& container,
           QWidget* parent = nullptr);
  // Shows the given appearance until setAppearance is called again (previews).
  Backdrop(QString area, QWidget* child, const state::Appearance& appearance,
           QWidget* parent = nullptr);

  const QString& area() const { return area_; }
  QWidget* child() const { return child_; }
  void setChild(QWidget* child);
  void setAppearance(const state::Appearance& appearance);
  // Whether it paints anything (kind not none, or "app" under another
  // area's background).
  bool paintsBackground() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void init(QWidget* child);
  QString area_;
  QWidget* child_ = nullptr;
  state::BackgroundStyle style_;
  QByteArray picture_;
  bool hasAnyBackground_ = false;
  QPixmap cache_;  // the painted background at the current size and scheme
};

}  // namespace widgets
