#pragma once
// Icons are glyphs of the Material Icons font (the filled set, embedded from
// Debian's fonts-material-design-icons-iconfont), picked by ligature name
// ("calendar_today", "check_circle") and tinted with one colour. Pixmaps are
// drawn at the device-pixel ratio asked for and cached by name, colour, size
// and ratio.
//
// An icon tinted with a role of the colour scheme takes that role's colour
// of the scheme in use whenever it is drawn, so it follows every change of
// the appearance; a colour given as such counts as the role whose colour it
// is in the current scheme (see roleOf), any other colour stays fixed.

#include "widgets/scheme_roles.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;
class QWidget;

namespace widgets {

// The family of the embedded icon font, loaded on first use; empty when it
// could not be loaded (icons then draw nothing).
QString iconFontFamily();

// Whether the font has a ligature glyph for the name (a name it lacks would
// draw its letters instead).
bool hasIconGlyph(const QString& name);

// The glyph of name in colour, logicalSize × logicalSize device-independent
// pixels, drawn at devicePixelRatio (the pixmap carries that ratio). Cached.
QPixmap iconPixmap(const QString& name, const QColor& color, int logicalSize,
                   qreal devicePixelRatio = 1.0);

// The same as an icon that draws sharp at any size and ratio Qt asks for; its
// disabled form is the colour at 38 % opacity.
QIcon icon(const QString& name, const QColor& color);
QIcon icon(const QString& name, SchemeRole role, double alpha = 1.0);
// The icon of a checkable choice (a segment, a chip): off in the off role,
// checked in the on role, the label colours of the two states.
QIcon choiceIcon(const QString& name, SchemeRole off = &core::ColorScheme::onSurface,
                 SchemeRole on = &core::ColorScheme::onSecondaryContainer);

// For a change of the appearance: shown drawn again if it is an icon's pixmap
// (from iconPixmap), in its colour carried from one scheme to the other and
// its side times sizeRatio; a null pixmap when it is not an icon's.
QPixmap redrawnIconPixmap(const QPixmap& shown, const core::ColorScheme& from,
                          const core::ColorScheme& to, double sizeRatio);

// Draws the glyph into rect (its shorter side is the glyph's size).
void paintIcon(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color);

}  // namespace widgets
