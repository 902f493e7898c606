/*
 * Paints and drives the ways of moving between home sections: a strip of buttons laid out as a bar
 * or a rail, and a list-based side menu. In the menu, provider callbacks store the latest
 * projects, open project and invites, then rebuild() derives fresh rows, hands them to the model,
 * and the delegate paints them through pointers into that model. Clicks and keys come out as
 * signals and do not change the highlight; the owner answers with setSelected() or
 * setSelectedSection(), and the open project arrives through its provider. Layout sizes are fixed
 * by applyMetrics(), which must run again after the interface scale changes.
 */
#include "features/home/home_navigation.h"

#include "features/common/project_order.h"

#include "features/home/home_sections.h"
#include "l10n/l10n.h"
#include "platform/provider_binding.h"
#include "state/chat_read_notifier.h"
#include "state/open_project.h"
#include "state/table_providers.h"
#include "widgets/app_logo.h"
#include "widgets/elided_label.h"
#include "widgets/icons.h"
#include "widgets/item_icon.h"
#include "widgets/message_host.h"
#include "widgets/metrics.h"
#include "widgets/row_actions.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"
#include "widgets/ui_helpers.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace features {

namespace {

// A badge: a small pill in the error colour with the count.
void paintBadge(QPainter& painter, const QPointF& anchor, bool leftAligned, int count,
                const widgets::Metrics& metrics, const core::ColorScheme& scheme,
                const QFont& base) {
  const QString text = badgeText(count);
  // An empty text means no badge, so callers can pass a zero count without checking it first.
  if (text.isEmpty()) return;
  QFont font = metrics.font(11, base, QFont::Medium);
  const QFontMetricsF fm(font);
  const double height = metrics.scaled(16);
  // The pill is never narrower than it is high, which makes a short count a circle. At scale 1,
  // text 6 wide gives max(16, 14) = 16, and text 20 wide gives 28.
  const double width = std::max(height, fm.horizontalAdvance(text) + metrics.scaled(8));
  // The anchor is a point on the pill's vertical middle: its left end when leftAligned, otherwise
  // its right end.
  const QRectF pill(leftAligned ? anchor.x() : anchor.x() - width, anchor.y() - height / 2, width,
                    height);
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(widgets::roleColor(scheme.error));
  painter.drawRoundedRect(pill, height / 2, height / 2);
  painter.setFont(font);
  painter.setPen(widgets::roleColor(scheme.onError));
  painter.drawText(pill, Qt::AlignCenter, text);
  painter.restore();
}

// The stroke is centred on the edge of rect, so half of its width falls outside. Callers allow for
// that: the menu row passes a rect shrunk by 1, the button one grown by 2.
void paintFocusRing(QPainter& painter, const QRectF& rect, const core::ColorScheme& scheme,
                    const widgets::Metrics& metrics) {
  painter.save();
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(widgets::roleColor(scheme.primary), metrics.scaled(2)));
  painter.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
  painter.restore();
}

// Paints a menu row from the SideMenuRow behind rowRole. The highlight follows row->selected and
// not the view's selection state, because the list runs with NoSelection.
class SideMenuDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto row = index.data(SideMenuModel::rowRole).value<const SideMenuRow*>();
    const widgets::Metrics metrics = widgets::Metrics::of(option.widget);
    // Project rows are 40 high and section rows 52; a missing row is measured as a section. The
    // view keeps the heights it has laid out, so a scale change needs doItemsLayout(), as in
    // SideMenu::applyMetrics().
    return QSize(metrics.px(240), metrics.px(row && row->sub ? 40 : 52));
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const auto* row = index.data(SideMenuModel::rowRole).value<const SideMenuRow*>();
    if (!row) return;
    const widgets::Metrics metrics = widgets::Metrics::of(option.widget);
    const core::ColorScheme& scheme = widgets::Theme::scheme(option.widget);
    const double indent = metrics.scaled(row->sub ? 28 : 12);
    const double before = metrics.scaled(row->sub ? 12 : 16);
    const double endMargin = metrics.scaled(12);
    // The visible shape is inset from the row. In a 240-wide menu at scale 1, a section spans x 12
    // to 228 and is 48 high, while a project spans 28 to 228 and is 36 high.
    const QRectF item(option.rect.left() + indent, option.rect.top() + metrics.scaled(2),
                      option.rect.width() - indent - endMargin,
                      option.rect.height() - metrics.scaled(4));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Selection takes precedence over hover, so the two fills are not laid over each other.
    if (row->selected) {
      painter->setPen(Qt::NoPen);
      painter->setBrush(widgets::roleColor(scheme.secondaryContainer));
      painter->drawRoundedRect(item, item.height() / 2, item.height() / 2);
    } else if (option.state & QStyle::State_MouseOver) {
      painter->setPen(Qt::NoPen);
      painter->setBrush(widgets::roleColor(scheme.onSurface, 0.08));
      painter->drawRoundedRect(item, item.height() / 2, item.height() / 2);
    }
    const QColor text =
        widgets::roleColor(row->selected ? scheme.onSecondaryContainer : scheme.onSurfaceVariant);
    double x = item.left() + before;
    if (row->sub) {
      const double side = metrics.scaled(22);
      widgets::paintItemIcon(*painter, QRectF(x, item.center().y() - side / 2, side, side),
                             row->icon, row->color);
      x += side;
    } else {
      const double side = metrics.scaled(24);
      widgets::paintIcon(*painter, QRectF(x, item.center().y() - side / 2, side, side), row->glyph,
                         text);
      x += side;
    }
    x += metrics.scaled(12);
    QFont font = row->sub ? metrics.font(widgets::TextRole::body, option.font)
                          : metrics.font(widgets::TextRole::labelLarge, option.font);
    // The weight has to be set before anything is measured: the elision and the badge position
    // below both use this font's widths.
    if (row->selected) font.setWeight(QFont::DemiBold);
    const QString badge = badgeText(row->badge);
    // Room for the badge is taken off the label before eliding. Of the 40, 8 is the gap after the
    // text and 32 is left for the pill.
    const double badgeRoom = badge.isEmpty() ? 0 : metrics.scaled(40);
    // For a section at scale 1, x is 12 + 16 + 24 + 12 = 64 and the right limit is 228 - 8 = 220,
    // so the label gets 156, or 116 beside a badge. The max() keeps the width from going negative
    // in a very narrow row.
    const QRectF labelRect(x, item.top(), std::max(0.0, item.right() - before / 2 - badgeRoom - x),
                           item.height());
    painter->setFont(font);
    painter->setPen(text);
    const QString elided =
        widgets::elidedText(QFontMetricsF(font), row->label, Qt::ElideRight, labelRect.width());
    painter->drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, elided);
    if (!badge.isEmpty()) {
      // The badge follows the end of the text as drawn, not the end of the label's room, so it
      // sits next to a short name too.
      const double labelEnd = x + QFontMetricsF(font).horizontalAdvance(elided);
      paintBadge(*painter, QPointF(labelEnd + metrics.scaled(8), item.center().y()), true,
                 row->badge, metrics, scheme, option.font);
    }
    // Under a view of another type the cast gives null and no ring is drawn. In the menu the ring
    // needs both the current row and focus that came from the keyboard, so a mouse click shows
    // none.
    const auto* list = qobject_cast<const SideMenuList*>(option.widget);
    if ((option.state & QStyle::State_HasFocus) && list && list->hasKeyboardFocus()) {
      paintFocusRing(*painter, item.adjusted(1, 1, -1, -1), scheme, metrics);
    }
    painter->restore();
  }
};

// A destination as assistive tools see it: a tab of the sections, selected
// while its section shows.
class NavButtonAccess final : public QAccessibleWidget {
 public:
  explicit NavButtonAccess(NavButton* button) : QAccessibleWidget(button, QAccessible::PageTab) {}
  QString text(QAccessible::Text t) const override {
    // Falls back to the button's text, so a bar destination keeps its name for assistive tools
    // even while its label is not drawn.
    if (t == QAccessible::Name && button()->accessibleName().isEmpty()) return button()->text();
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.selectable = true;
    // Read live from the button. NavButton::setSelected() sends the matching change event, so the
    // two must keep describing the same flag.
    s.selected = button()->isSelected();
    return s;
  }
  QStringList actionNames() const override {
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& name) override {
    if (name == pressAction()) {
      // Goes through click(), so a press from an assistive tool emits clicked and reaches
      // NavStrip::chosen just as a mouse click does.
      button()->click();
    } else {
      QAccessibleWidget::doAction(name);
    }
  }

 private:
  // The cast holds because navButtonAccess() creates this interface for NavButton objects alone.
  NavButton* button() const { return static_cast<NavButton*>(widget()); }
};

// Qt offers the factory objects of other classes as well; returning null for those lets it look
// for another interface. Qt takes ownership of the one returned.
QAccessibleInterface* navButtonAccess(const QString&, QObject* object) {
  auto* button = qobject_cast<NavButton*>(object);
  return button ? new NavButtonAccess(button) : nullptr;
}

}  // namespace

QString badgeText(int count) { return count < 1 ? QString() : QString::number(count); }

// ---- NavButton -----------------------------------------------------------------

NavButton::NavButton(int section, QWidget* parent) : QAbstractButton(parent), section_(section) {
  // The section indexes homeSections() directly, here and in paintEvent(), so it must be a valid
  // section number.
  setText(l10n::tr(homeSections()[section].label));
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  // Makes Qt repaint the button when the pointer enters or leaves, which the underMouse() test in
  // paintEvent() depends on.
  setAttribute(Qt::WA_Hover);
  // The static initialiser runs once, with the first button built, so the factory is installed a
  // single time however many buttons follow.
  static const bool accessInstalled = [] {
    QAccessible::installFactory(&navButtonAccess);
    return true;
  }();
  (void)accessInstalled;
}

void NavButton::setSelected(bool selected) {
  // NavStrip::setSelected() calls this on every button, so the early return keeps unchanged ones
  // from announcing a state change.
  if (selected_ == selected) return;
  selected_ = selected;
  updateGeometry();  // the selected label is bolder
  update();
  // The flags in this event say which states changed, not their new values. A listener reads the
  // new value from NavButtonAccess::state(), which is why selected_ is assigned first.
  QAccessible::State changed;
  changed.selected = true;
  QAccessibleStateChangeEvent event(this, changed);
  QAccessible::updateAccessibility(&event);
}

void NavButton::setBadge(int count) {
  if (badge_ == count) return;
  badge_ = count;
  // A repaint is enough: the badge is painted over the icon and has no part in the size hints.
  update();
}

void NavButton::setShowLabel(bool show) {
  if (showLabel_ == show) return;
  showLabel_ = show;
  // The bar labels only its selected destination, which takes the room its
  // label needs from the others.
  updateGeometry();
  update();
}

void NavButton::setLabelOutside(bool outside) {
  if (labelOutside_ == outside) return;
  labelOutside_ = outside;
  // Only who draws the label changes here. The size hints still count a shown label, so the layout
  // needs no update.
  update();
}

QFont NavButton::labelFont() const {
  // The same size and weights are written out again in minimumSizeHint() and paintEvent(). Change
  // them together, or the measured width and the drawn text stop matching.
  return widgets::Metrics::of(this).font(12, font(), selected_ ? QFont::DemiBold : QFont::Medium);
}

QRectF NavButton::labelLine() const {
  const widgets::Metrics metrics = widgets::Metrics::of(this);
  const double labelHeight = QFontMetricsF(labelFont()).height();
  const double pillHeight = metrics.scaled(32), gap = metrics.scaled(4);
  // Pill, gap and label are centred as one block, with the same sums as paintEvent(). At scale 1,
  // a button 72 high with a label 16 high gives (72 - 52) / 2 = 10, so the pill spans 10 to 42 and
  // the label starts at 46.
  const double top = (height() - (pillHeight + gap + labelHeight)) / 2;
  return {0, top + pillHeight + gap, double(width()), labelHeight};
}

QSize NavButton::sizeHint() const {
  const widgets::Metrics metrics = widgets::Metrics::of(this);
  return QSize(std::max(metrics.px(80), minimumSizeHint().width()), metrics.px(64));
}

QSize NavButton::minimumSizeHint() const {
  // Without a label there is no minimum at all, so the layout may squeeze the button to make room
  // for the labelled one.
  if (!showLabel_) return {0, 0};
  const widgets::Metrics metrics = widgets::Metrics::of(this);
  const QFont labelFont = metrics.font(12, font(), selected_ ? QFont::DemiBold : QFont::Medium);
  // Rounded up so that a fraction of a pixel does not cut the text: an advance of 50.3 becomes 51,
  // and 59 with the 8 of padding at scale 1.
  const int label = static_cast<int>(std::ceil(QFontMetricsF(labelFont).horizontalAdvance(text())));
  return {label + metrics.px(8), 0};
}

void NavButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const widgets::Metrics metrics = widgets::Metrics::of(this);
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  const HomeSectionInfo& info = homeSections()[section_];
  const QFont labelFont = metrics.font(12, font(), selected_ ? QFont::DemiBold : QFont::Medium);
  const double labelHeight = QFontMetricsF(labelFont).height();
  const double pillWidth = metrics.scaled(56), pillHeight = metrics.scaled(32);
  const double gap = metrics.scaled(4);
  // The pill stays in place whether or not the label shows.
  const double top = (height() - (pillHeight + gap + labelHeight)) / 2;
  const QRectF pill((width() - pillWidth) / 2, top, pillWidth, pillHeight);
  // A selected button keeps its own fill under the pointer; the faint hover tint is for unselected
  // ones.
  if (selected_ || underMouse()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(selected_ ? widgets::roleColor(scheme.secondaryContainer)
                               : widgets::roleColor(scheme.onSurface, 0.08));
    painter.drawRoundedRect(pill, pillHeight / 2, pillHeight / 2);
  }
  const double side = metrics.scaled(24);
  const QRectF glyph(pill.center().x() - side / 2, pill.center().y() - side / 2, side, side);
  widgets::paintIcon(
      painter, glyph, QString::fromLatin1(selected_ ? info.selectedIcon : info.icon),
      widgets::roleColor(selected_ ? scheme.onSecondaryContainer : scheme.onSurfaceVariant));
  // Painted after the icon so that it lies on top. At scale 1 the badge begins 6 inside the icon's
  // right edge, and its middle is 2 below the icon's top.
  paintBadge(painter, QPointF(glyph.right() - metrics.scaled(6), glyph.top() + metrics.scaled(2)),
             true, badge_, metrics, scheme, font());
  // With labelOutside_ set, NavStrip::paintEvent() draws the name instead. The strip paints
  // beneath its buttons, and the text shows through because the button fills nothing but its pill
  // and badge.
  if (showLabel_ && !labelOutside_) {
    painter.setFont(labelFont);
    painter.setPen(widgets::roleColor(selected_ ? scheme.onSurface : scheme.onSurfaceVariant));
    const QRectF labelRect(0, pill.bottom() + gap, width(), labelHeight);
    painter.drawText(
        labelRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
        widgets::elidedText(QFontMetricsF(labelFont), text(), Qt::ElideRight, width()));
  }
  if (hasFocus() && keyboardFocus_) {
    paintFocusRing(painter, pill.adjusted(-2, -2, 2, 2), scheme, metrics);
  }
}

void NavButton::focusInEvent(QFocusEvent* event) {
  // Focus gained in another way, such as by a click or by the window becoming active again, clears
  // the flag, so the ring stays hidden.
  keyboardFocus_ = event->reason() == Qt::TabFocusReason ||
                   event->reason() == Qt::BacktabFocusReason ||
                   event->reason() == Qt::ShortcutFocusReason;
  QAbstractButton::focusInEvent(event);
}

void NavButton::focusOutEvent(QFocusEvent* event) {
  keyboardFocus_ = false;
  QAbstractButton::focusOutEvent(event);
}

// ---- NavStrip ------------------------------------------------------------------

NavStrip::NavStrip(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
  if (kind == Kind::bar) {
    setObjectName(QStringLiteral("navigationBar"));
    layout_ = new QHBoxLayout(this);
    widgets::keepMessagesAbove(this);
  } else {
    setObjectName(QStringLiteral("navigationRail"));
    layout_ = new QVBoxLayout(this);
    // The logo is layout item 0 and the gap after it item 1. Anything inserted ahead of them means
    // changing logoSpacing_, which applyMetrics() uses to find the gap.
    layout_->addWidget(new widgets::AppLogo(40, this), 0, Qt::AlignHCenter);
    layout_->addSpacing(24);
    logoSpacing_ = 1;  // the spacer's position in the layout
  }
  // Buttons are added in section order, so an index into buttons_ is also a section number.
  // setBadge(), button() and labelRect() rely on this.
  for (int i = 0; i < kHomeSectionCount; ++i) {
    auto* b = new NavButton(i, this);
    if (kind == Kind::bar) {
      b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
      b->setLabelOutside(true);
    }
    connect(b, &NavButton::clicked, this, [this, i] { emit chosen(i); });
    buttons_.push_back(b);
    layout_->addWidget(b);
  }
  // The stretch takes the spare height below the buttons, which keeps them together under the
  // logo.
  if (kind == Kind::rail) layout_->addStretch(1);
  // Has to come last: it measures the buttons' texts and looks up the spacer in the finished
  // layout.
  applyMetrics();
}

void NavStrip::applyMetrics() {
  const widgets::Metrics metrics = widgets::Metrics::of(this);
  if (kind_ == Kind::bar) {
    layout_->setContentsMargins(metrics.px(8), metrics.px(4), metrics.px(8), metrics.px(4));
    setFixedHeight(metrics.px(80));
  } else {
    layout_->setContentsMargins(0, metrics.px(16), 0, metrics.px(16));
    layout_->setSpacing(metrics.px(4));
    if (QSpacerItem* spacer = layout_->itemAt(logoSpacing_)->spacerItem()) {
      // A spacer already in a layout takes its new size only once the layout is invalidated, which
      // happens at the end of this method.
      spacer->changeSize(0, metrics.px(24), QSizePolicy::Minimum, QSizePolicy::Fixed);
    }
    // As wide as its longest label needs, so that none is cut.
    int width = metrics.px(80);
    for (const NavButton* b : buttons_) {
      // Measured at the selected weight for every button, so the rail does not change width as the
      // selection moves. At scale 1, a label 75 wide gives 75 + 12 = 87, which replaces the
      // default 80.
      const QFont font = metrics.font(12, b->font(), QFont::DemiBold);
      width = std::max(width, QFontMetrics(font).horizontalAdvance(b->text()) + metrics.px(12));
    }
    setFixedWidth(width);
  }
  for (NavButton* b : buttons_) b->updateGeometry();
  layout_->invalidate();
  update();
}

void NavStrip::setSelected(int section) {
  // A section that matches no button deselects them all and, in the bar, hides every label. Until
  // the first call, the buttons keep their default of showing the label.
  for (NavButton* b : buttons_) {
    const bool selected = b->section() == section;
    b->setSelected(selected);
    // The bar labels only the selected destination; the rail every one.
    b->setShowLabel(kind_ == Kind::rail || selected);
  }
  // The bar's label is painted by the strip itself, so repainting the buttons alone would leave
  // the old name in place.
  update();
}

void NavStrip::setBadge(int section, int count) { buttons_[section]->setBadge(count); }

void NavStrip::retranslate() {
  // The texts must be replaced before applyMetrics(), which derives the rail's width from them.
  for (NavButton* b : buttons_) b->setText(l10n::tr(homeSections()[b->section()].label));
  applyMetrics();
}

void NavStrip::paintEvent(QPaintEvent*) {
  // The rail paints no background of its own; its buttons draw their own labels.
  if (kind_ != Kind::bar) return;
  QPainter painter(this);
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  painter.fillRect(rect(), widgets::roleColor(scheme.surfaceContainer));
  // The selected destination's name, centred under its pill and kept inside
  // the bar: at large text it runs under its neighbours, which show none.
  for (const NavButton* b : buttons_) {
    if (!b->showsLabel() || b->isHidden()) continue;
    const QFont font = b->labelFont();
    const QRectF where = labelRect(b->section());
    painter.setFont(font);
    painter.setPen(
        widgets::roleColor(b->isSelected() ? scheme.onSurface : scheme.onSurfaceVariant));
    // labelRect() is exactly as wide as the text where it fits. The extra pixel, given both to the
    // rectangle and to the elision, keeps rounding from cutting a name that fits.
    painter.drawText(
        where.adjusted(0, 0, 1, 0), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
        widgets::elidedText(QFontMetricsF(font), b->text(), Qt::ElideRight, where.width() + 1));
  }
}

QRectF NavStrip::labelRect(int section) const {
  const NavButton* b = buttons_[size_t(section)];
  const QFontMetricsF metrics(b->labelFont());
  // labelLine() is in the button's coordinates; adding its position turns it into the strip's.
  const QRectF line = b->labelLine().translated(b->pos());
  const QRectF room = QRectF(contentsRect());
  // Limiting the width to the strip also keeps the lower bound of the clamp below from passing the
  // upper one.
  const double width = std::min(metrics.horizontalAdvance(b->text()), room.width());
  // The name is centred under its button, then pushed back inside. With the button's centre at x
  // 40 and a name 100 wide, the left edge would be -10 and becomes 0.
  const double left =
      std::clamp(line.center().x() - width / 2, room.left(), room.right() + 1 - width);
  return {left, line.top(), width, line.height()};
}

// ---- side menu rows ------------------------------------------------------------

std::vector<SideMenuRow> sideMenuRows(int selectedSection,
                                      const std::optional<QString>& openProject,
                                      const data::Rows<models::Project>& sortedProjects,
                                      int invites,
                                      const std::function<int(const QString&)>& unread) {
  // Stays -1 outside the Projects section, with no open project, or when the open one is not in
  // the list. In the last two cases the Projects item itself is highlighted.
  int selectedProject = -1;
  if (selectedSection == projectsSection && openProject) {
    for (std::size_t i = 0; i < sortedProjects.size(); ++i) {
      if (sortedProjects[i]->id == *openProject) {
        selectedProject = static_cast<int>(i);
        break;
      }
    }
  }
  std::vector<SideMenuRow> rows;
  rows.reserve(kHomeSectionCount + sortedProjects.size());
  for (int s = 0; s < kHomeSectionCount; ++s) {
    const HomeSectionInfo& info = homeSections()[s];
    SideMenuRow row;
    row.section = s;
    row.label = l10n::tr(info.label);
    row.glyph = QString::fromLatin1(s == selectedSection ? info.selectedIcon : info.icon);
    // For a valid section this leaves one selected row. With projects A and B and B open under
    // Projects, B's row is selected and the Projects item is not, though it still shows its
    // selected icon.
    row.selected = s == selectedSection && (s != projectsSection || selectedProject < 0);
    row.badge = s == projectsSection ? invites : 0;
    rows.push_back(std::move(row));
    // The projects go in directly after the Projects item, before the next section.
    // SideMenuModel::setRows() depends on this fixed arrangement.
    if (s != projectsSection) continue;
    for (std::size_t i = 0; i < sortedProjects.size(); ++i) {
      const models::Project& project = *sortedProjects[i];
      SideMenuRow sub;
      sub.sub = true;
      sub.section = projectsSection;
      sub.projectId = project.id;
      sub.label = project.name;
      sub.icon = project.icon;
      sub.color = project.color;
      sub.selected = static_cast<int>(i) == selectedProject;
      // An empty function is allowed and means no unread badges.
      sub.badge = unread ? unread(project.id) : 0;
      rows.push_back(std::move(sub));
    }
  }
  return rows;
}

// ---- SideMenuModel / SideMenuList ------------------------------------------------

void SideMenuModel::setRows(std::vector<SideMenuRow> rows) {
  // Equal counts are enough to compare. sideMenuRows() gives a fixed number of sections with the
  // projects in one block, so project and section rows, and with them the row heights, stay at the
  // same positions.
  if (rows.size() == rows_.size()) {
    // Same shape: repaint in place, so the keyboard's current row stays.
    rows_ = std::move(rows);
    // With no rows there is no valid index to report, so nothing is emitted.
    if (!rows_.empty()) emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1));
    return;
  }
  // A reset makes the view forget its current row, which is why SideMenu::rebuild() notes it
  // beforehand and sets it again afterwards.
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

int SideMenuModel::rowCount(const QModelIndex& parent) const {
  // The list is flat: a row has no children, so a valid parent has none to count.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant SideMenuModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  const SideMenuRow& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return row.label;
    case rowRole:
      // Hands out a pointer into rows_, not a copy. It holds until the next setRows(), so use it
      // within the call that asked for it, as the delegate does, and do not store it.
      return QVariant::fromValue(&row);
    default:
      return {};
  }
}

void SideMenuList::focusInEvent(QFocusEvent* event) {
  keyboardFocus_ = event->reason() == Qt::TabFocusReason ||
                   event->reason() == Qt::BacktabFocusReason ||
                   event->reason() == Qt::ShortcutFocusReason;
  QListView::focusInEvent(event);
}

void SideMenuList::focusOutEvent(QFocusEvent* event) {
  keyboardFocus_ = false;
  QListView::focusOutEvent(event);
}

void SideMenuList::keyPressEvent(QKeyEvent* event) {
  // Any key press brings the ring up, so a menu that got its focus from a click shows its current
  // row once the keyboard is used.
  if (!keyboardFocus_) {
    keyboardFocus_ = true;
    viewport()->update();
  }
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // These keys are consumed even without a current row, and the base class does not see them,
      // so a press cannot trigger its own activation as well.
      if (currentIndex().isValid()) emit chosen(currentIndex());
      event->accept();
      return;
    default:
      QListView::keyPressEvent(event);
  }
}

// ---- SideMenu --------------------------------------------------------------------

SideMenu::SideMenu(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), model_(new SideMenuModel(this)) {
  setObjectName(QStringLiteral("sideMenu"));
  auto* layout = new QVBoxLayout(this);
  header_ = new QWidget(this);
  auto* headerLayout = new QHBoxLayout(header_);
  headerLayout->addWidget(new widgets::AppLogo(32, header_));
  QLabel* name = widgets::plainLabel(QStringLiteral("Daybern"), header_);
  widgets::setTextRole(name, widgets::TextRole::titleLarge);
  name->setStyleSheet(QStringLiteral("font-weight: 700;"));
  headerLayout->addWidget(name, 1);
  layout->addWidget(header_);

  list_ = new SideMenuList(this);
  list_->setObjectName(QStringLiteral("sideMenuList"));
  list_->setAccessibleName(l10n::tr("Разделы"));
  list_->setModel(model_);
  list_->setItemDelegate(new SideMenuDelegate(list_));
  list_->setFrameShape(QFrame::NoFrame);
  // The current index serves purely as the keyboard's cursor. The highlighted row comes from
  // SideMenuRow::selected.
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setMouseTracking(true);
  // Section and project rows differ in height, so the view must measure each one and not reuse the
  // first row's size.
  list_->setUniformItemSizes(false);
  list_->viewport()->setAutoFillBackground(false);
  list_->setAttribute(Qt::WA_TranslucentBackground);
  list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  layout->addWidget(list_, 1);
  // Mouse, keyboard and the row actions below all end in choose(), so a change to what a row does
  // belongs there.
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& i) { choose(i.row()); });
  connect(list_, &SideMenuList::chosen, this, [this](const QModelIndex& i) { choose(i.row()); });
  // The row of the section shown reads as selected.
  widgets::setRowActions(list_,
                         {.open = [this](const QModelIndex& i) { choose(i.row()); },
                          .selected =
                              [this](const QModelIndex& i) {
                                return i.row() < static_cast<int>(model_->rows().size()) &&
                                       model_->rows()[static_cast<std::size_t>(i.row())].selected;
                              }});

  // The model and the list must exist before the bindings: each callback stores its value and then
  // calls rebuild(), which uses both.
  platform::bind(this, container_, state::projectsProvider,
                 [this](const platform::AsyncValue<data::TableRows<models::Project>>& value) {
                   projects_ = projectsByName(value.valueOrEmpty());
                   // The counts are pointed at the new projects before rebuild() asks for the
                   // count of each.
                   unread_.follow(projects_);
                   rebuild();
                 });
  platform::bind(this, container_, state::openProjectProvider,
                 [this](const std::optional<QString>& open) {
                   openProject_ = open;
                   rebuild();
                 });
  platform::bind(
      this, container_, state::invitesProvider,
      [this](const platform::AsyncValue<data::TableRows<models::ProjectInvite>>& value) {
        // Loading or failed: no badge.
        invites_ =
            value.status() ==
                    platform::AsyncValue<data::TableRows<models::ProjectInvite>>::Status::data
                ? static_cast<int>(value.valueOrEmpty().size())
                : 0;
        rebuild();
      });
  applyMetrics();
  // Fills in the section rows without depending on a provider having delivered a value.
  rebuild();
}

SideMenu::~SideMenu() = default;

void SideMenu::applyMetrics() {
  const widgets::Metrics metrics = widgets::Metrics::of(this);
  layout()->setContentsMargins(0, metrics.px(12), 0, metrics.px(12));
  static_cast<QBoxLayout*>(layout())->setSpacing(metrics.px(8));
  header_->layout()->setContentsMargins(metrics.px(24), metrics.px(4), metrics.px(12),
                                        metrics.px(8));
  static_cast<QBoxLayout*>(header_->layout())->setSpacing(metrics.px(12));
  // Wider than its 240 pixels where the largest text needs it for the name.
  header_->layout()->invalidate();
  // The header's hint covers its margins, logo and name. At scale 1, a header needing 260 widens
  // the menu to 260, and one needing 200 leaves it at 240.
  setFixedWidth(std::max(metrics.px(240), header_->layout()->sizeHint().width()));
  // Row heights come from the delegate: lay the rows out again.
  list_->doItemsLayout();
  list_->viewport()->update();
}

void SideMenu::setSelectedSection(int section) {
  // No signal is emitted from here, so the owner can call this while handling sectionChosen
  // without starting a loop.
  if (selectedSection_ == section) return;
  selectedSection_ = section;
  rebuild();
}

void SideMenu::choose(int row) {
  // Rows outside the list, including the -1 of an invalid index, are ignored.
  if (row < 0 || row >= static_cast<int>(model_->rows().size())) return;
  // Copied on purpose: a handler may change the section or the open project, and the rebuild()
  // that follows replaces the model's rows while the signal still refers to projectId.
  const SideMenuRow chosen = model_->rows()[static_cast<std::size_t>(row)];
  if (chosen.sub) {
    emit projectChosen(chosen.projectId);
  } else {
    emit sectionChosen(chosen.section);
  }
}

// Section labels are translated anew each time sideMenuRows() runs, so rebuilding is enough to
// change their language.
void SideMenu::retranslate() { rebuild(); }

void SideMenu::rebuild() {
  std::optional<SideMenuRow> was;
  // Noted before setRows() replaces the rows. Without focus nothing is noted, and the cursor goes
  // to the selected row.
  if (const QModelIndex current = list_->currentIndex(); current.isValid() && list_->hasFocus()) {
    was = model_->rows()[static_cast<std::size_t>(current.row())];
  }
  model_->setRows(sideMenuRows(selectedSection_, openProject_, projects_, invites_,
                               [this](const QString& id) { return unread_.of(id); }));
  // The keyboard's cursor stays on its row while the menu has the focus;
  // else it is on the section shown (not on the first row, where Qt would
  // put it).
  const std::vector<SideMenuRow>& rows = model_->rows();
  int pick = -1;
  for (int i = 0; was && i < static_cast<int>(rows.size()) && pick < 0; ++i) {
    const SideMenuRow& row = rows[static_cast<std::size_t>(i)];
    // Rows are matched by what they stand for, not by position. If the cursor is on a project at
    // row 3 and another one sorts in ahead of it, the match is found at row 4.
    if (row.sub == was->sub && row.section == was->section && row.projectId == was->projectId) {
      pick = i;
    }
  }
  // Reached with pick still -1 when the menu has no focus or the noted row is gone, for example a
  // removed project.
  for (int i = 0; i < static_cast<int>(rows.size()) && pick < 0; ++i) {
    if (rows[static_cast<std::size_t>(i)].selected) pick = i;
  }
  if (pick >= 0) {
    // NoUpdate moves the current index and leaves the view's selection alone. If no row was
    // picked, the current index is not touched.
    list_->selectionModel()->setCurrentIndex(model_->index(pick, 0), QItemSelectionModel::NoUpdate);
  }
}

}  // namespace features
