/*
 * Lays the application's look over Fusion: check marks, radio buttons, focus rings, tab arrows,
 * plain drop-downs and sliders are drawn in the scheme's colours, and what is not handled goes to
 * the base style. The virtual methods choose the element and call the free functions above them,
 * which keep no state and read scheme and scale at each call. A plain drop-down needs several
 * methods to agree: sizeFromContents() reserves its room, subControlRect() divides it, and
 * drawComplexControl() and drawControl() paint the box and the text.
 */
#include "widgets/kit_style.h"

#include "widgets/elided_label.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/theme.h"

#include <QComboBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace widgets {

namespace {

// Picks the metrics that pixelMetric() multiplies by the interface scale. One that is not listed
// keeps the base style's value at each scale, so a new metric that should grow has to be added
// here.
bool scales(QStyle::PixelMetric metric) {
  switch (metric) {
    case QStyle::PM_ButtonIconSize:
    case QStyle::PM_SmallIconSize:
    case QStyle::PM_LargeIconSize:
    case QStyle::PM_ToolBarIconSize:
    case QStyle::PM_TabBarIconSize:
    case QStyle::PM_ListViewIconSize:
    case QStyle::PM_IconViewIconSize:
    case QStyle::PM_MessageBoxIconSize:
    case QStyle::PM_IndicatorWidth:
    case QStyle::PM_IndicatorHeight:
    case QStyle::PM_ExclusiveIndicatorWidth:
    case QStyle::PM_ExclusiveIndicatorHeight:
    case QStyle::PM_CheckBoxLabelSpacing:
    case QStyle::PM_RadioButtonLabelSpacing:
    case QStyle::PM_LayoutLeftMargin:
    case QStyle::PM_LayoutTopMargin:
    case QStyle::PM_LayoutRightMargin:
    case QStyle::PM_LayoutBottomMargin:
    case QStyle::PM_LayoutHorizontalSpacing:
    case QStyle::PM_LayoutVerticalSpacing:
    case QStyle::PM_ScrollBarExtent:
    case QStyle::PM_ScrollBarSliderMin:
    case QStyle::PM_SliderThickness:
    case QStyle::PM_SliderLength:
    case QStyle::PM_SliderControlThickness:
      return true;
    default:
      return false;
  }
}

int scaled(int value, const QWidget* widget) {
  // Zero and negative values pass unchanged, because a style answers -1 for a spacing to say that
  // it has no single value; scaling would turn that into a different number.
  if (value <= 0) return value;
  const double scale = Metrics::of(widget).uiScale();
  // 16 at a scale of 1.25 becomes 20; halves round away from zero.
  return scale == 1.0 ? value : static_cast<int>(std::lround(value * scale));
}

// A check box: a rounded square with the on-surface-variant outline, filled
// with the primary colour and an on-primary tick when checked (a bar when
// partly checked); disabled in the on-surface colour at 38 %.
void drawCheck(const QStyleOption* option, QPainter* painter, const QWidget* widget) {
  const core::ColorScheme& s = Theme::scheme(widget);
  const bool enabled = option->state & QStyle::State_Enabled;
  const bool on = option->state & QStyle::State_On;
  const bool partly = option->state & QStyle::State_NoChange;
  const double unit = Metrics::of(widget).uiScale();
  const QRectF area(option->rect);
  const double side = std::min(area.width(), area.height());
  // Two logical pixels, but not below one, so the outline stays visible at small scales.
  const double stroke = std::max(1.0, 2.0 * unit);
  // The pen is centred on the path, so the box is drawn in by half a stroke on each side: an area
  // of 18 with a stroke of 2 gives a box of 16 whose outline just reaches the edges.
  const QRectF box(area.center().x() - side / 2 + stroke / 2,
                   area.center().y() - side / 2 + stroke / 2, side - stroke, side - stroke);
  const double radius = 2.0 * unit;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  if (on || partly) {
    const QColor fill = enabled ? roleColor(s.primary) : roleColor(s.onSurface, 0.38);
    // The outline is drawn in the fill's colour too, which keeps a filled box as large outside as
    // an empty one.
    painter->setPen(QPen(fill, stroke));
    painter->setBrush(fill);
    painter->drawRoundedRect(box, radius, radius);
    painter->setPen(QPen(enabled ? roleColor(s.onPrimary) : roleColor(s.surface), stroke,
                         Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    // Tested before the tick, so a box with both state flags set shows the bar.
    if (partly) {
      painter->drawLine(QPointF(box.left() + box.width() * 0.25, box.center().y()),
                        QPointF(box.right() - box.width() * 0.25, box.center().y()));
    } else {
      QPainterPath tick;
      // The tick's three points are fractions of the box and grow with it: in a box of 16 they lie
      // at about (3.5, 8.3), (6.7, 11.5) and (12.5, 4.8).
      tick.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
      tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
      tick.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.30);
      painter->drawPath(tick);
    }
  } else {
    painter->setPen(
        QPen(enabled ? roleColor(s.onSurfaceVariant) : roleColor(s.onSurface, 0.38), stroke));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(box, radius, radius);
  }
  painter->restore();
}

// A radio button: a ring in the on-surface-variant colour, primary with a
// dot when chosen.
void drawRadio(const QStyleOption* option, QPainter* painter, const QWidget* widget) {
  const core::ColorScheme& s = Theme::scheme(widget);
  const bool enabled = option->state & QStyle::State_Enabled;
  const bool on = option->state & QStyle::State_On;
  const double unit = Metrics::of(widget).uiScale();
  const QRectF area(option->rect);
  const double side = std::min(area.width(), area.height());
  const double stroke = std::max(1.0, 2.0 * unit);
  const QRectF ring(area.center().x() - side / 2 + stroke / 2,
                    area.center().y() - side / 2 + stroke / 2, side - stroke, side - stroke);
  // Disabled is tested first, so a chosen but disabled button has both its ring and its dot in the
  // muted colour.
  const QColor ink = !enabled ? roleColor(s.onSurface, 0.38)
                     : on     ? roleColor(s.primary)
                              : roleColor(s.onSurfaceVariant);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(QPen(ink, stroke));
  painter->setBrush(Qt::NoBrush);
  painter->drawEllipse(ring);
  if (on) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(ink);
    // A quarter of the ring's width comes off each side, which leaves a dot of half the diameter:
    // 8 in a ring of 16.
    const double dot = ring.width() * 0.25;
    painter->drawEllipse(ring.adjusted(dot, dot, -dot, -dot));
  }
  painter->restore();
}

// Focus: a ring in the primary colour that follows the control's shape. A
// push button draws its own ring (its border, in the style sheet), so the
// rectangle Fusion would draw inside it is left out; a round or pill-shaped
// tool button gets a pill, anything else a rounded ring round what it
// marks.
// A button's or drop-down's ring shows for the keyboard's focus only (the
// theme's ButtonAccess keeps the property).
bool keyboardFocused(const QWidget* widget) {
  // No widget, or a widget on which the property was never set, counts as not focused by the
  // keyboard.
  return widget && widget->property("keyboardFocus").toBool();
}

void drawFocus(const QStyleOption* option, QPainter* painter, const QWidget* widget) {
  if (qobject_cast<const QPushButton*>(widget)) return;
  // Check boxes and radio buttons are QAbstractButtons as well, so this test holds back their ring
  // after a mouse click too.
  if ((qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QComboBox*>(widget)) &&
      !keyboardFocused(widget)) {
    return;
  }
  const double unit = Metrics::of(widget).uiScale();
  const double stroke = std::max(1.0, 2.0 * unit);
  QRectF ring(option->rect);
  double radius = 4.0 * unit;
  if (qobject_cast<const QToolButton*>(widget)) {
    // A tool button's ring goes round the whole widget instead of the rectangle in the option.
    // Half the shorter side as radius makes a circle of a 40 by 40 button and a pill of an 80 by
    // 40 one.
    ring = QRectF(widget->rect());
    radius = std::min(ring.height(), ring.width()) / 2.0;
  }
  // Drawn in by half a stroke so that the ring stays inside the rectangle and is not clipped at
  // the widget's edge.
  ring.adjust(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(QPen(roleColor(Theme::scheme(widget).primary), stroke));
  painter->setBrush(Qt::NoBrush);
  painter->drawRoundedRect(ring, radius, radius);
  painter->restore();
}

// The scroll arrows of a tab bar: Qt's own are the style's black
// triangles on a bevelled button. The kit's are chevrons in the muted role
// on the surface (with the hover layer), which also hides the tab that
// scrolls under them.
bool isTabArrow(const QWidget* widget) {
  // Recognised by its direct parent, so a tool button that other code places straight into a tab
  // bar takes this look as well. A true answer also means that widget is not null, which
  // drawTabArrow() needs.
  return qobject_cast<const QToolButton*>(widget) && widget->parentWidget() &&
         qobject_cast<const QTabBar*>(widget->parentWidget());
}

void drawTabArrowPanel(const QStyleOption* option, QPainter* painter, const QWidget* widget) {
  const core::ColorScheme& s = Theme::scheme(widget);
  painter->fillRect(option->rect, roleColor(s.surface));
  // The layer lies over the surface just painted and is left out while the arrow is disabled;
  // pressed, at 0.12, wins over hovered, at 0.08.
  if (option->state & QStyle::State_Enabled &&
      option->state & (QStyle::State_MouseOver | QStyle::State_Sunken)) {
    const double layer = option->state & QStyle::State_Sunken ? 0.12 : 0.08;
    painter->fillRect(option->rect, roleColor(s.onSurface, layer));
  }
}

// An arrow of the icon font centred in area, at most the icon size: in the
// muted role, or the disabled colour.
void paintArrowGlyph(QPainter* painter, const QRect& area, const char* glyph, bool enabled,
                     const QWidget* widget) {
  const core::ColorScheme& s = Theme::scheme(widget);
  const QColor ink = enabled ? roleColor(s.onSurfaceVariant) : roleColor(s.onSurface, 0.38);
  // The smallest of the three: a 32 by 40 area at scale 1 gives 24, and a 16 by 40 one gives 16.
  const int side = std::min({area.width(), area.height(), Metrics::of(widget).px(24)});
  // QRect::center() answers a whole pixel, and the 0.5 moves to that pixel's middle: an area 33
  // wide starting at 0 has its centre at 16, and 16.5 is its true middle.
  const QRectF box(area.center().x() - side / 2.0 + 0.5, area.center().y() - side / 2.0 + 0.5, side,
                   side);
  paintIcon(*painter, box, QString::fromLatin1(glyph), ink);
}

void drawTabArrow(QStyle::PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                  const QWidget* widget) {
  const char* glyph = element == QStyle::PE_IndicatorArrowLeft    ? "chevron_left"
                      : element == QStyle::PE_IndicatorArrowRight ? "chevron_right"
                      : element == QStyle::PE_IndicatorArrowUp    ? "expand_less"
                                                                  : "expand_more";
  // Centred in the whole button, like the panel behind it, and not in the rectangle of the option.
  paintArrowGlyph(painter, widget->rect(), glyph, option->state & QStyle::State_Enabled, widget);
}

// A drop-down that is not editable: the filled box, the hover layer, the
// indicator line and the chevron. Its text is drawn as CE_ComboBoxLabel.
bool isPlainCombo(const QStyleOption* option) {
  // False also when the option is not a combo box's, since the cast then gives null. Each combo
  // box branch of the style starts with this test, so an editable drop-down is measured and drawn
  // by the base style throughout.
  const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
  return combo && !combo->editable;
}

// The padding and the arrow's width are used for the size as well as for the parts; separate
// numbers there would cut the text or leave a gap.
int comboPadding(const QWidget* widget) { return Metrics::of(widget).px(12); }
int comboArrowWidth(const QWidget* widget) { return Metrics::of(widget).px(32); }

void drawCombo(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) {
  const core::ColorScheme& s = Theme::scheme(widget);
  const bool enabled = option->state & QStyle::State_Enabled;
  // A disabled box is not treated as focused, whatever its state flags say.
  const bool focused = enabled && (option->state & QStyle::State_HasFocus);
  const double unit = Metrics::of(widget).uiScale();
  const QRectF box(option->rect);
  const double radius = 4.0 * unit;
  QPainterPath shape;
  // The outline runs from the bottom left round to the bottom right. The two top corners are
  // curves that bend towards the corner point, and the bottom stays square for the indicator line.
  shape.moveTo(box.bottomLeft());
  shape.lineTo(box.left(), box.top() + radius);
  shape.quadTo(box.topLeft(), QPointF(box.left() + radius, box.top()));
  shape.lineTo(box.right() - radius, box.top());
  shape.quadTo(box.topRight(), QPointF(box.right(), box.top() + radius));
  shape.lineTo(box.bottomRight());
  shape.closeSubpath();
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);
  painter->setBrush(enabled ? roleColor(s.surfaceContainerHighest) : roleColor(s.onSurface, 0.04));
  painter->drawPath(shape);
  // QComboBox sets State_On while its list is open; that gives the stronger layer and wins over
  // hovering.
  if (enabled && (option->state & (QStyle::State_MouseOver | QStyle::State_On))) {
    painter->setBrush(roleColor(s.onSurface, option->state & QStyle::State_On ? 0.12 : 0.08));
    painter->drawPath(shape);
  }
  const double line = focused ? std::max(2.0, 2.0 * unit) : 1.0;
  const QColor lineColor = !enabled  ? roleColor(s.onSurface, 0.38)
                           : focused ? roleColor(s.primary)
                                     : roleColor(s.onSurfaceVariant);
  // The line grows upwards from the bottom edge, so gaining the focus thickens it without changing
  // the size of the box.
  painter->fillRect(QRectF(box.left(), box.bottom() - line, box.width(), line), lineColor);
  if (focused && keyboardFocused(widget)) {
    // The keyboard's ring round the whole box, as round the other controls.
    const double ring = std::max(2.0, 2.0 * unit);
    painter->setPen(QPen(roleColor(s.primary), ring));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(box.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2), radius,
                             radius);
    painter->setPen(Qt::NoPen);
  }
  // Asks the widget's own style, which may be a style sheet's wrapper round this one, for the
  // place of the arrow. Without a widget the chevron is centred in the whole box.
  const QRect area = widget ? widget->style()->subControlRect(QStyle::CC_ComboBox, option,
                                                              QStyle::SC_ComboBoxArrow, widget)
                            : option->rect;
  paintArrowGlyph(painter, area, "expand_more", enabled, widget);
  painter->restore();
}

// The small arrow Fusion puts in the corner of a tool button that opens a
// menu on a press: the kit's buttons show their menu by their icon (⋮, •••)
// or a chevron of their own, and the corner arrow would lie over either.
bool isMenuMark(const QStyleOption* option) {
  // A button with a separate menu part has MenuButtonPopup set and is not matched, so its arrow is
  // still drawn.
  const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option);
  return tool && (tool->features & QStyleOptionToolButton::HasMenu) &&
         !(tool->features & QStyleOptionToolButton::MenuButtonPopup);
}

// A slider: a track in the outline colour with the part up to the handle
// in the primary colour, and a primary round handle, so that track and
// handle stand out from the surface in both themes.
void drawSlider(const QStyle* style, const QStyleOptionComplex* complex, QPainter* painter,
                const QWidget* widget) {
  // The cast is not checked here: drawComplexControl() has made sure of the option's type before
  // the call.
  const auto* option = qstyleoption_cast<const QStyleOptionSlider*>(complex);
  const core::ColorScheme& s = Theme::scheme(widget);
  const bool enabled = option->state & QStyle::State_Enabled;
  const bool horizontal = option->orientation == Qt::Horizontal;
  // Groove and handle are where the style's geometry puts them; this function changes only how
  // they look.
  const QRectF groove =
      style->subControlRect(QStyle::CC_Slider, option, QStyle::SC_SliderGroove, widget);
  const QRectF handle =
      style->subControlRect(QStyle::CC_Slider, option, QStyle::SC_SliderHandle, widget);
  const double unit = Metrics::of(widget).uiScale();
  const double thickness = 4.0 * unit;
  const double side = std::min(handle.width(), handle.height());
  const QPointF middle = handle.center();
  // The track is a strip of 4 logical pixels along the middle of the groove, however thick the
  // groove itself is.
  QRectF track =
      horizontal
          ? QRectF(groove.left(), groove.center().y() - thickness / 2, groove.width(), thickness)
          : QRectF(groove.center().x() - thickness / 2, groove.top(), thickness, groove.height());
  // Starts as a copy of the track, and then one end moves to the handle's middle. Painted over the
  // track with the same thickness and rounding, it covers that part exactly.
  QRectF done = track;
  const bool upsideDown =
      option->upsideDown != (horizontal && option->direction == Qt::RightToLeft);
  if (horizontal) {
    if (upsideDown) {
      done.setLeft(middle.x());
    } else {
      done.setRight(middle.x());
    }
  } else if (upsideDown) {
    done.setBottom(middle.y());
  } else {
    done.setTop(middle.y());
  }
  const QColor rest = enabled ? roleColor(s.outline) : roleColor(s.onSurface, 0.12);
  const QColor ink = enabled ? roleColor(s.primary) : roleColor(s.onSurface, 0.38);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);
  painter->setBrush(rest);
  painter->drawRoundedRect(track, thickness / 2, thickness / 2);
  painter->setBrush(ink);
  painter->drawRoundedRect(done, thickness / 2, thickness / 2);
  // A square of the handle's shorter side round its middle, so the knob is a circle even where the
  // handle's rectangle is not square.
  const QRectF knob(middle.x() - side / 2, middle.y() - side / 2, side, side);
  if (option->state & QStyle::State_HasFocus) {
    // The focus: a halo of the primary colour round the handle.
    painter->setBrush(roleColor(s.primary, 0.24));
    // Three logical pixels wider than the knob on each side. It is painted before the knob, which
    // then covers its middle.
    painter->drawEllipse(knob.adjusted(-3 * unit, -3 * unit, 3 * unit, 3 * unit));
  }
  painter->setBrush(ink);
  painter->drawEllipse(knob);
  painter->restore();
}

}  // namespace

// QProxyStyle takes ownership of the Fusion style. Naming the base keeps the parts that are not
// redrawn the same whatever the desktop's own style is.
KitStyle::KitStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {
  setObjectName(QStringLiteral("daybernKitStyle"));
}

int KitStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                          const QWidget* widget) const {
  // Room for a chevron at the icon size (Qt's arrows are narrow slivers).
  if (metric == PM_TabBarScrollButtonWidth) return Metrics::of(widget).px(32);
  // The base value is taken first and then scaled. The scroll button's width above returns early
  // because px() has already applied the scale to it.
  const int value = QProxyStyle::pixelMetric(metric, option, widget);
  return scales(metric) ? scaled(value, widget) : value;
}

int KitStyle::layoutSpacing(QSizePolicy::ControlType first, QSizePolicy::ControlType second,
                            Qt::Orientation orientation, const QStyleOption* option,
                            const QWidget* widget) const {
  // A layout asks here for the gap between two kinds of control when the style has no uniform
  // spacing, so these gaps have to grow like the metrics do.
  return scaled(QProxyStyle::layoutSpacing(first, second, orientation, option, widget), widget);
}

void KitStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                             QPainter* painter, const QWidget* widget) const {
  // A case that has drawn its element returns; one that breaks out leaves the element to the base
  // style after the switch.
  switch (element) {
    case PE_IndicatorCheckBox:
    case PE_IndicatorItemViewItemCheck:
      drawCheck(option, painter, widget);
      return;
    case PE_IndicatorRadioButton:
      drawRadio(option, painter, widget);
      return;
    case PE_FrameFocusRect:
      drawFocus(option, painter, widget);
      return;
    case PE_PanelButtonTool:
    case PE_PanelButtonBevel:
      // Tool buttons elsewhere keep the panel of the base style; only the scroll buttons of a tab
      // bar are replaced.
      if (isTabArrow(widget)) {
        drawTabArrowPanel(option, painter, widget);
        return;
      }
      break;
    case PE_IndicatorArrowLeft:
    case PE_IndicatorArrowRight:
    case PE_IndicatorArrowUp:
    case PE_IndicatorArrowDown:
      if (isTabArrow(widget)) {
        drawTabArrow(element, option, painter, widget);
        return;
      }
      // Returning without drawing is what removes the corner arrow. Other down arrows go on to the
      // base style.
      if (element == PE_IndicatorArrowDown && isMenuMark(option)) return;
      break;
    default:
      break;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void KitStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                  QPainter* painter, const QWidget* widget) const {
  if (control == CC_ComboBox && isPlainCombo(option)) {
    drawCombo(option, painter, widget);
    return;
  }
  // The option's type is tested here for drawSlider(), which relies on it. While there is no
  // current theme, the base style draws the slider.
  if (control == CC_Slider && qstyleoption_cast<const QStyleOptionSlider*>(option) &&
      Theme::current()) {
    drawSlider(this, option, painter, widget);
    return;
  }
  QProxyStyle::drawComplexControl(control, option, painter, widget);
}

void KitStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const {
  if (element == CE_ComboBoxLabel && isPlainCombo(option)) {
    const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    const QStyle* style = widget ? widget->style() : this;
    // The text's room comes from subControlRect(), which has already taken off the padding and the
    // arrow, so the text cannot run under the chevron.
    QRect field = style->subControlRect(CC_ComboBox, combo, SC_ComboBoxEditField, widget);
    painter->save();
    if (!combo->currentIcon.isNull()) {
      const QIcon::Mode mode = combo->state & State_Enabled ? QIcon::Normal : QIcon::Disabled;
      const QSize icon = combo->iconSize;
      const QRect iconRect(field.left(), field.center().y() - icon.height() / 2, icon.width(),
                           icon.height());
      combo->currentIcon.paint(painter, visualRect(combo->direction, field, iconRect),
                               Qt::AlignCenter, mode);
      // right() is the last pixel inside the icon, hence the 1. At scale 1, a field starting at 12
      // with an icon 18 wide has right() at 29, and the text starts at 38.
      field.setLeft(iconRect.right() + 1 + Metrics::of(widget).px(8));
    }
    // Shortened to the width that is left after the icon, so this has to follow the change to
    // field above.
    const QString text =
        widgets::elidedText(combo->fontMetrics, combo->currentText, Qt::ElideRight, field.width());
    // The colour comes from the option's palette and not from the scheme, so a palette set on one
    // drop-down still colours its text.
    painter->setPen(
        combo->palette.color(combo->state & State_Enabled ? QPalette::Active : QPalette::Disabled,
                             QPalette::ButtonText));
    painter->drawText(visualRect(combo->direction, combo->rect, field),
                      Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
    painter->restore();
    return;
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

QRect KitStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                               SubControl subControl, const QWidget* widget) const {
  if (control == CC_ComboBox && isPlainCombo(option)) {
    const QRect r = option->rect;
    const int arrow = comboArrowWidth(widget);
    const int pad = comboPadding(widget);
    // Arrow and text field meet without a gap. At scale 1 a box 200 wide gives the text 156 pixels
    // from 12, up to 167, and the arrow 32 pixels from 168, up to 199.
    switch (subControl) {
      case SC_ComboBoxArrow:
        return visualRect(option->direction, r,
                          QRect(r.right() - arrow + 1, r.top(), arrow, r.height()));
      case SC_ComboBoxEditField:
        return visualRect(option->direction, r,
                          QRect(r.left() + pad, r.top(), r.width() - pad - arrow, r.height()));
      case SC_ComboBoxFrame:
      case SC_ComboBoxListBoxPopup:
        return r;
      default:
        break;
    }
  }
  return QProxyStyle::subControlRect(control, option, subControl, widget);
}

QSize KitStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                 const QSize& contents, const QWidget* widget) const {
  if (type == CT_ComboBox && isPlainCombo(option)) {
    // As tall as a text field: the text and 8 px above and below it.
    const int vertical = Metrics::of(widget).px(8);
    // Adds what subControlRect() takes away, so the field is as wide as the contents again: 100 by
    // 20 at scale 1 becomes 144 by 36, and 144 less 12 and 32 is 100.
    return QSize(contents.width() + comboPadding(widget) + comboArrowWidth(widget),
                 contents.height() + 2 * vertical);
  }
  return QProxyStyle::sizeFromContents(type, option, contents, widget);
}

}  // namespace widgets
