/*
 * Carries living widgets from one look to another in place, without building them again.
 * carryWidgetsOver() walks the application's widgets, scales the sizes and fonts set on them and
 * exchanges the old scheme's colours for the new one's. Layout changes are only planned during the
 * walk and applied after it, because a nested layout's spacing can be read from its parent.
 * Spacings and margins equal to the style's own are left to the style. The walk must run while the
 * widgets still answer with the old metrics, since it skips those whose metrics differ from them.
 */
#include "widgets/restyle.h"

#include "widgets/icons.h"
#include "widgets/scheme_roles.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QRegularExpression>
#include <QStyle>
#include <QVariant>

#include <cmath>
#include <optional>
#include <vector>

namespace widgets {

namespace {

// A size carried by a ratio of scales. A widget's own sizes remember the
// value they stand for at scale 1, so that going back and forth between
// scales does not drift by rounding; the memory counts only while the size
// is still the one this pass gave it.
class Scaler {
 public:
  // from must not be zero: ratio() and carry() divide by it.
  Scaler(double from, double to) : from_(from), to_(to) {}
  bool changes() const { return from_ != to_; }
  double ratio() const { return to_ / from_; }

  // Scales px and keeps on the owner, under key, the result and its value at scale 1. A 3 carried
  // from 1 to 1.5 becomes 5 and keeps (5, 3); going on from 1.5 to 2 it finds its 5, takes the 3
  // and gives 6, where 5 / 1.5 * 2 would have rounded to 7. Each measure of an owner needs a key
  // of its own.
  int carry(QObject* owner, const char* key, int px) const {
    // Zero and negative sizes mean none or not set, and stay so.
    if (px <= 0) return px;
    double unit = px / from_;
    const QVariant kept = owner ? owner->property(key) : QVariant();
    if (kept.isValid()) {
      const QPointF memory = kept.toPointF();
      if (static_cast<int>(memory.x()) == px) unit = memory.y();
    }
    // A size that was there never rounds away to nothing.
    const int next = std::max(1, static_cast<int>(std::lround(unit * to_)));
    if (owner) owner->setProperty(key, QPointF(next, unit));
    return next;
  }
  // For sizes with no QObject to keep the memory on, such as spacers; these are rounded from their
  // present value each time.
  int carry(int px) const { return carry(nullptr, nullptr, px); }
  double carryF(double value) const { return value * ratio(); }

 private:
  double from_;
  double to_;
};

constexpr int kUnlimited = QWIDGETSIZE_MAX;

// Scales the minimum and maximum sizes of child widgets; windows keep theirs.
void carryConstraints(QWidget* w, const Scaler& ui) {
  if (w->isWindow()) return;
  const QSize min = w->minimumSize();
  const QSize max = w->maximumSize();
  const QSize nextMin(ui.carry(w, "_daybern_minW", min.width()),
                      ui.carry(w, "_daybern_minH", min.height()));
  // A side at Qt's largest size has no limit. Scaling it down would turn that into a real limit,
  // so it is passed through.
  const QSize nextMax(
      max.width() >= kUnlimited ? max.width() : ui.carry(w, "_daybern_maxW", max.width()),
      max.height() >= kUnlimited ? max.height() : ui.carry(w, "_daybern_maxH", max.height()));
  if (nextMin != min) w->setMinimumSize(nextMin);
  if (nextMax != max) w->setMaximumSize(nextMax);
}

// An icon size that is the style's own follows the style (whose metrics
// scale); any other is carried.
QSize carriedIconSize(QWidget* w, QSize size, QStyle::PixelMetric metric, const Scaler& ui) {
  // An invalid size is not set, so there is nothing to carry.
  if (!size.isValid()) return size;
  const int own = w->style()->pixelMetric(metric, nullptr, w);
  // The style's own size is worked out from the ratio alone and leaves no memory on the widget: 20
  // at a ratio of 1.25 gives 25.
  if (size == QSize(own, own)) {
    const int next = static_cast<int>(std::lround(ui.carryF(own)));
    return {next, next};
  }
  return {ui.carry(w, "_daybern_iconW", size.width()),
          ui.carry(w, "_daybern_iconH", size.height())};
}

void carryFont(QWidget* w, const Scaler& fonts) {
  // A font that is only inherited is left alone: setting it here would cut the widget off from
  // later changes of its parent's font.
  if (!w->testAttribute(Qt::WA_SetFont)) return;
  QFont font = w->font();
  // A font is sized either in pixels or in points, and the other size reads as -1. Points may be
  // fractions, so they need no memory against rounding.
  if (font.pixelSize() > 0) {
    font.setPixelSize(fonts.carry(w, "_daybern_fontPx", font.pixelSize()));
  } else if (font.pointSizeF() > 0) {
    font.setPointSizeF(fonts.carryF(font.pointSizeF()));
  } else {
    return;
  }
  if (font != w->font()) w->setFont(font);
}

void carryPalette(QWidget* w, const core::ColorScheme& from, const core::ColorScheme& to) {
  // Widgets without a palette of their own take the new colours from their parent or the
  // application.
  if (!w->testAttribute(Qt::WA_SetPalette)) return;
  QPalette palette = w->palette();
  bool changed = false;
  for (int g = 0; g < QPalette::NColorGroups; ++g) {
    const auto group = static_cast<QPalette::ColorGroup>(g);
    for (int r = 0; r < QPalette::NColorRoles; ++r) {
      const auto role = static_cast<QPalette::ColorRole>(r);
      // What the widget inherits is carried too: the same colour as the new
      // application palette's.
      const QBrush brush = palette.brush(group, role);
      // Gradients, textures and empty brushes are not one plain colour and stay as they are.
      if (brush.style() != Qt::SolidPattern) continue;
      const QColor carried = carryColor(brush.color(), from, to);
      // setColor() marks a role as the widget's own, so a role whose colour stays the same is not
      // touched and can go on inheriting.
      if (carried == brush.color()) continue;
      palette.setColor(group, role, carried);
      changed = true;
    }
  }
  if (changed) w->setPalette(palette);
}

// The colours of a widget's own style sheet: #rrggbb, #aarrggbb, rgb() and
// rgba() (the alpha kept as written).
QString carryStyleSheet(const QString& css, const core::ColorScheme& from,
                        const core::ColorScheme& to) {
  // Group 1 holds the digits of a hex colour, groups 2 to 4 the red, green and blue of the written
  // form, and group 5 the comma or bracket after the blue. For rgba(17, 34, 51, 0.5) the match
  // ends at the comma after 51, so the alpha is copied with the text that follows.
  static const QRegularExpression colors(QStringLiteral(
      R"(#([0-9a-fA-F]{8}|[0-9a-fA-F]{6})\b|rgba?\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*([,)]))"));
  QString out;
  qsizetype last = 0;
  QRegularExpressionMatchIterator it = colors.globalMatch(css);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    QString replacement = m.captured(0);
    if (m.capturedLength(1) > 0) {
      const QString hex = m.captured(1);
      // The last six digits are the colour and whatever stands before them is the alpha: for
      // #80112233 the colour looked up is #112233, and the 80 is put back in front of the new one.
      const QColor color(QStringLiteral("#") + hex.right(6));
      const QColor carried = carryColor(color, from, to);
      if (carried.rgb() != color.rgb()) {
        replacement = QStringLiteral("#") + hex.left(hex.size() - 6) + carried.name().mid(1);
      }
    } else {
      const QColor color(m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
      const QColor carried = carryColor(color, from, to);
      // A colour that does not change keeps its exact text, spaces included, so the caller can see
      // by comparing that the sheet is the same.
      if (carried.rgb() != color.rgb()) {
        const QString head = m.captured(0).startsWith(QLatin1String("rgba")) ? "rgba(" : "rgb(";
        replacement = head +
                      QStringLiteral("%1, %2, %3")
                          .arg(carried.red())
                          .arg(carried.green())
                          .arg(carried.blue()) +
                      m.captured(5);
      }
    }
    out += css.mid(last, m.capturedStart(0) - last) + replacement;
    last = m.capturedEnd(0);
  }
  if (last == 0) return css;
  out += css.mid(last);
  return out;
}

// A layout's margins, spacing and spacers, worked out from the old values of
// every layout before any is changed (a nested layout's spacing may be its
// parent's).
struct LayoutChange {
  QLayout* layout;
  // A value that is not set leaves the layout as it is. Grid and form layouts use horizontal and
  // vertical, box layouts spacing.
  std::optional<QMargins> margins;
  std::optional<int> spacing;
  std::optional<int> horizontal;
  std::optional<int> vertical;
  // The layout owns these items, so none may be removed between planning and applying.
  std::vector<std::pair<QSpacerItem*, QSize>> spacers;
};

// The widget whose style the layout follows: a nested layout has a layout as its parent, so the
// search climbs until it meets a widget.
QWidget* styleWidget(const QLayout* layout) {
  for (const QObject* o = layout; o; o = o->parent()) {
    if (o->isWidgetType()) return const_cast<QWidget*>(static_cast<const QWidget*>(o));
  }
  return nullptr;
}

// What a layout reports when no spacing was set on it: the parent layout's spacing if it is
// nested, otherwise the style's.
int defaultSpacing(const QLayout* layout, QStyle::PixelMetric metric) {
  if (const auto* parent = qobject_cast<const QLayout*>(layout->parent())) return parent->spacing();
  QWidget* w = styleWidget(layout);
  return w ? w->style()->pixelMetric(metric, nullptr, w) : -1;
}

std::optional<int> carriedSpacing(QLayout* layout, int now, QStyle::PixelMetric metric,
                                  const char* key, const Scaler& ui) {
  // Writing a default back as a number would fix it. A nested layout that reports its parent's 8
  // is skipped here and follows by itself when the parent goes to 10.
  if (now < 0 || now == defaultSpacing(layout, metric)) return std::nullopt;
  const int next = ui.carry(layout, key, now);
  return next == now ? std::nullopt : std::optional<int>(next);
}

// Adds the changes of a layout and of the layouts nested in it to plans, and changes none of them
// yet. Only the memory of the carried values is written now.
void planLayout(QLayout* layout, const Scaler& ui, std::vector<LayoutChange>& plans) {
  LayoutChange plan{layout, {}, {}, {}, {}, {}};
  const QMargins margins = layout->contentsMargins();
  const bool topLevel = !qobject_cast<QLayout*>(layout->parent());
  QWidget* w = styleWidget(layout);
  // The margins a layout has when none were set: the style's for a widget's top layout, zero for a
  // nested one. If one side differs, all four are carried.
  const QMargins own =
      topLevel && w ? QMargins(w->style()->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, w),
                               w->style()->pixelMetric(QStyle::PM_LayoutTopMargin, nullptr, w),
                               w->style()->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, w),
                               w->style()->pixelMetric(QStyle::PM_LayoutBottomMargin, nullptr, w))
                    : QMargins();
  if (margins != own) {
    const QMargins next(ui.carry(layout, "_daybern_left", margins.left()),
                        ui.carry(layout, "_daybern_top", margins.top()),
                        ui.carry(layout, "_daybern_right", margins.right()),
                        ui.carry(layout, "_daybern_bottom", margins.bottom()));
    if (next != margins) plan.margins = next;
  }
  if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
    plan.horizontal = carriedSpacing(layout, grid->horizontalSpacing(),
                                     QStyle::PM_LayoutHorizontalSpacing, "_daybern_hspace", ui);
    plan.vertical = carriedSpacing(layout, grid->verticalSpacing(),
                                   QStyle::PM_LayoutVerticalSpacing, "_daybern_vspace", ui);
  } else if (auto* form = qobject_cast<QFormLayout*>(layout)) {
    plan.horizontal = carriedSpacing(layout, form->horizontalSpacing(),
                                     QStyle::PM_LayoutHorizontalSpacing, "_daybern_hspace", ui);
    plan.vertical = carriedSpacing(layout, form->verticalSpacing(),
                                   QStyle::PM_LayoutVerticalSpacing, "_daybern_vspace", ui);
  } else if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
    // A row and a column have different default spacings in the style, so the direction decides
    // which one to compare with.
    const bool across =
        box->direction() == QBoxLayout::LeftToRight || box->direction() == QBoxLayout::RightToLeft;
    plan.spacing = carriedSpacing(
        layout, box->spacing(),
        across ? QStyle::PM_LayoutHorizontalSpacing : QStyle::PM_LayoutVerticalSpacing,
        "_daybern_space", ui);
  }
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (QSpacerItem* spacer = item->spacerItem()) {
      const QSize size = spacer->sizeHint();
      // A plain stretch is a spacer of size zero, which carry() leaves at zero.
      const QSize next(ui.carry(size.width()), ui.carry(size.height()));
      if (next != size) plan.spacers.emplace_back(spacer, next);
    } else if (QLayout* inner = item->layout()) {
      planLayout(inner, ui, plans);
    }
  }
  if (plan.margins || plan.spacing || plan.horizontal || plan.vertical || !plan.spacers.empty()) {
    plans.push_back(std::move(plan));
  }
}

void applyLayout(const LayoutChange& plan) {
  QLayout* layout = plan.layout;
  if (plan.margins) layout->setContentsMargins(*plan.margins);
  if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
    if (plan.horizontal) grid->setHorizontalSpacing(*plan.horizontal);
    if (plan.vertical) grid->setVerticalSpacing(*plan.vertical);
  } else if (auto* form = qobject_cast<QFormLayout*>(layout)) {
    if (plan.horizontal) form->setHorizontalSpacing(*plan.horizontal);
    if (plan.vertical) form->setVerticalSpacing(*plan.vertical);
  } else if (plan.spacing) {
    layout->setSpacing(*plan.spacing);
  }
  for (const auto& [spacer, size] : plan.spacers) {
    // changeSize() sets the policies too, to Minimum unless told otherwise, which would stop a
    // stretching spacer from stretching.
    const QSizePolicy policy = spacer->sizePolicy();
    spacer->changeSize(size.width(), size.height(), policy.horizontalPolicy(),
                       policy.verticalPolicy());
  }
  // A spacer's new size does not reach the layout by itself; this makes it drop its cached sizes.
  layout->invalidate();
}

}  // namespace

// from has to be the look the widgets have now. Sizes, fonts and colours are handled apart, so a
// change of scheme alone leaves the geometry alone.
void carryWidgetsOver(const Look& from, const Look& to) {
  const Scaler ui(from.metrics.uiScale(), to.metrics.uiScale());
  const Scaler fonts(from.metrics.fontFactor(), to.metrics.fontFactor());
  const bool colors = from.scheme != to.scheme;
  if (!ui.changes() && !fonts.changes() && !colors) return;

  std::vector<LayoutChange> plans;
  const QWidgetList widgets = QApplication::allWidgets();
  for (QWidget* w : widgets) {
    // A widget under metrics of its own (a window in a test) keeps them.
    if (Metrics::of(w) != from.metrics) continue;
    if (ui.changes()) {
      carryConstraints(w, ui);
      if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        const QSize next = carriedIconSize(w, button->iconSize(), QStyle::PM_ButtonIconSize, ui);
        if (next != button->iconSize()) button->setIconSize(next);
      } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
        const QSize next = carriedIconSize(w, view->iconSize(), QStyle::PM_SmallIconSize, ui);
        if (next != view->iconSize()) view->setIconSize(next);
      }
      if (QLayout* layout = w->layout()) planLayout(layout, ui, plans);
    }
    if (fonts.changes()) carryFont(w, fonts);
    if (colors) {
      carryPalette(w, from.scheme, to.scheme);
      const QString css = w->styleSheet();
      if (!css.isEmpty()) {
        const QString carried = carryStyleSheet(css, from.scheme, to.scheme);
        // Setting a style sheet makes Qt style the widget and its children again, so it is done
        // only when the text differs.
        if (carried != css) w->setStyleSheet(carried);
      }
    }
    if (auto* label = qobject_cast<QLabel*>(w)) {
      const QPixmap shown = label->pixmap();
      if (!shown.isNull()) {
        const QPixmap next = redrawnIconPixmap(shown, from.scheme, to.scheme, ui.ratio());
        // A null pixmap or one with the same cache key leaves the label as it is.
        if (!next.isNull() && next.cacheKey() != shown.cacheKey()) label->setPixmap(next);
      }
    }
  }
  // All the old values have been read by now, so changing a parent's spacing can no longer alter
  // what a nested layout seemed to have.
  for (const LayoutChange& plan : plans) applyLayout(plan);
  if (ui.changes() || fonts.changes()) {
    // Goes over every widget, also those skipped above or left unchanged, so that size hints are
    // asked for again; item views lay out their rows anew as well.
    for (QWidget* w : widgets) {
      w->updateGeometry();
      if (auto* view = qobject_cast<QAbstractItemView*>(w)) view->doItemsLayout();
    }
  }
}

}  // namespace widgets
