/*
 * Builds the frame around the calendar's views: a bar with title, buttons and mode switch, one
 * view under it, and buttons floating over the corner. The focused day, the mode and the day count
 * live in providers; the bar's handlers mostly just write them, and the bindings made in the
 * constructor then refresh the title, rebuild the switch and replace the view. The new-event
 * button has two forms, floating and in the bar, and the current view and the user's rights decide
 * which is seen. The bar and the floating buttons must exist before the bindings, as the refreshes
 * use them.
 */
#include "features/calendar/calendar_screen.h"

#include "core/dates.h"
#include "core/local_zone.h"
#include "features/calendar/accounts/calendar_settings_screen.h"
#include "features/calendar/calendar_days.h"
#include "features/calendar/editor/event_editor.h"
#include "features/calendar/feed/feed_view.h"
#include "features/calendar/month/month_view.h"
#include "features/calendar/time_grid/time_grid_view.h"
#include "features/common/voice_fab.h"
#include "l10n/l10n.h"
#include "platform/async.h"
#include "platform/provider_binding.h"
#include "state/calendar_view_state.h"
#include "state/derived_providers.h"
#include "state/root_providers.h"
#include "state/table_providers.h"
#include "widgets/elided_label.h"
#include "widgets/icons.h"
#include "widgets/menu_button.h"
#include "widgets/message_host.h"
#include "widgets/metrics.h"
#include "widgets/navigator.h"
#include "widgets/safe_text.h"
#include "widgets/screen_size_of.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QStyleOption>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace features::calendar {

namespace {

using state::CalendarMode;

// Logical sizes; each goes through Metrics::px before it is used.
constexpr double kBadgeSize = 8;
constexpr double kFabSize = 56;
constexpr double kFabRadius = 16;
constexpr double kRoundCount = 32;

// The day count matters only in the days mode: 1 and 2 have icons of their own, and 3 or more
// share the week's.
QString screenModeIcon(CalendarMode mode, int days) {
  switch (mode) {
    case CalendarMode::month:
      return QStringLiteral("calendar_view_month");
    case CalendarMode::feed:
      return QStringLiteral("view_agenda");
    case CalendarMode::days:
      break;
  }
  if (days == 1) return QStringLiteral("calendar_view_day");
  if (days == 2) return QStringLiteral("view_column");
  return QStringLiteral("view_week");
}

// The month and year of the focused day, cut with an ellipsis, and a
// drop-down arrow: one tappable area.
class ScreenTitleButton final : public QAbstractButton {
 public:
  explicit ScreenTitleButton(QWidget* parent = nullptr) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("calendarTitle"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    widgets::setTextRole(this, widgets::TextRole::titleLarge);
  }

  QSize sizeHint() const override {
    const widgets::Metrics m = widgets::Metrics::of(this);
    // The extra 32 covers what paintEvent puts around the text: 4 before it and 24 for the arrow,
    // with 4 left over.
    return {fontMetrics().horizontalAdvance(text()) + m.px(32), m.px(40)};
  }
  // Far less than a long month name may need, so the layout can squeeze the title; shownText then
  // cuts it.
  QSize minimumSizeHint() const override {
    const widgets::Metrics m = widgets::Metrics::of(this);
    return {m.px(72), m.px(40)};
  }
  // The text as drawn at the current width.
  QString shownText() const {
    // At scale 1 a button 132 wide leaves 100 for the text. Below 32 the space is held at zero
    // rather than going negative.
    const widgets::Metrics m = widgets::Metrics::of(this);
    return widgets::elidedText(fontMetrics(), text(), Qt::ElideRight,
                               std::max(0, width() - m.px(32)));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const widgets::Metrics m = widgets::Metrics::of(this);
    const QColor color = palette().color(QPalette::WindowText);
    QPainter p(this);
    p.setFont(font());
    p.setPen(color);
    const QString shown = shownText();
    const int textWidth = fontMetrics().horizontalAdvance(shown);
    p.drawText(QRect(m.px(4), 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    // The arrow follows the text as cut, not the button's right edge, so it stays beside a short
    // month name.
    widgets::paintIcon(p,
                       QRectF(m.px(4) + textWidth, (height() - m.px(24)) / 2.0, m.px(24), m.px(24)),
                       QStringLiteral("arrow_drop_down"), color);
    if (hasFocus()) {
      // The kit's ring, as every other focus stop shows it.
      QStyleOptionFocusRect ring;
      ring.initFrom(this);
      ring.rect = rect();
      style()->drawPrimitive(QStyle::PE_FrameFocusRect, &ring, &p, this);
    }
  }
};

// The button has no parent yet; the layout it is added to gives it one. As it shows just an icon,
// the tip also serves as its accessible name.
QToolButton* barButton(const QString& icon, const QString& tip, const QString& name) {
  auto* button = new QToolButton;
  button->setObjectName(name);
  button->setAutoRaise(true);
  button->setIcon(widgets::icon(icon, QColor(widgets::Theme::scheme().onSurfaceVariant)));
  button->setIconSize(QSize(24, 24));
  widgets::setToolTipText(button, tip);
  button->setAccessibleName(tip);
  return button;
}

// Keeps a row of a menu from doing anything when it is clicked or chosen
// by the keyboard: the menu stays open on it.
class InertMenuRow final : public QObject {
 public:
  // The menu is the parent, so the filter lives exactly as long as the menu it watches and needs
  // no owner elsewhere.
  InertMenuRow(QMenu* menu, QAction* row) : QObject(menu), menu_(menu), row_(row) {
    menu->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != menu_) return false;
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
        // True swallows the event before the menu sees it. Press and release are both held back,
        // so the menu neither starts nor completes a choice on this row.
        return menu_->actionAt(static_cast<QMouseEvent*>(event)->position().toPoint()) == row_;
      case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool chooses = key == Qt::Key_Return || key == Qt::Key_Enter ||
                             key == Qt::Key_Space || key == Qt::Key_Select;
        // Only the choosing keys are stopped, and only on this row; arrows and Escape still reach
        // the menu, so the keyboard can leave the row.
        return chooses && menu_->activeAction() == row_;
      }
      default:
        return false;
    }
  }

 private:
  QMenu* menu_;
  QAction* row_;
};

}  // namespace

CalendarScreen::CalendarScreen(platform::ProviderContainer& container, bool inProject,
                               QWidget* parent)
    : QWidget(parent), container_(container), inProject_(inProject) {
  setObjectName(inProject_ ? QStringLiteral("projectCalendarScreen")
                           : QStringLiteral("calendarScreen"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  buildBar();
  layout->addWidget(bar_);
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("calendarBody"));
  bodyLayout_ = new QVBoxLayout(body);
  bodyLayout_->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(body, 1);
  addFloatingButtons();

  // The bindings also bring the first title, switch and view: nothing else in the constructor
  // fills them in.
  platform::bind(this, container_, state::focusedDayProvider,
                 [this](const QDate&) { refreshTitle(); });
  platform::bind(this, container_, state::calendarModeProvider, [this](const CalendarMode&) {
    refreshModeState();
    refreshBody();
  });
  platform::bind(this, container_, state::calendarDaysProvider, [this](const int&) {
    refreshModeState();
    refreshBody();
  });
  const std::optional<QString> scope = container_.read(state::calendarScopeProvider);
  platform::bind(this, container_, state::canEditProjectProvider(scope),
                 [this](const bool&) { refreshButton(); });
  // Inside a project the bar has no sync button and so no badge to follow the accounts.
  if (!inProject_) {
    platform::bind(this, container_, state::accountsProvider,
                   [this](const auto&) { refreshBadge(); });
  }
}

void CalendarScreen::buildBar() {
  const widgets::Metrics m = widgets::Metrics::of(this);
  bar_ = new QWidget;
  bar_->setObjectName(QStringLiteral("calendarBar"));
  bar_->setProperty("surface", QStringLiteral("appBar"));
  bar_->setFixedHeight(m.px(inProject_ ? kProjectBarHeight : kBarHeight));
  barRow_ = new QHBoxLayout(bar_);
  barRow_->setContentsMargins(m.px(12), 0, m.px(8), 0);
  barRow_->setSpacing(m.px(4));

  title_ = new ScreenTitleButton;
  connect(title_, &QAbstractButton::clicked, this, [this] { pickDate(); });
  barRow_->addWidget(title_, 1);

  today_ = barButton(QStringLiteral("today"), l10n::tr("Сегодня"), QStringLiteral("todayButton"));
  connect(today_, &QToolButton::clicked, this, [this] {
    const QDate today = todayOf(container_);
    // Read before the write below, after which the focused day would equal today in either case.
    const bool focused = container_.read(state::focusedDayProvider) == today;
    container_.notifier(state::focusedDayProvider).set(today);
    // The feed may have moved away from today without leaving its month, so
    // the focus did not change: bring today into view all the same.
    if (auto* feed = qobject_cast<FeedView*>(view_); feed && focused) feed->showDay(today);
  });
  barRow_->addWidget(today_);

  // Stands in for the floating button where that would cover the month's
  // last row.
  barNewEvent_ = barButton(QStringLiteral("add"), l10n::tr("Новое событие"),
                           QStringLiteral("barNewEventButton"));
  // Hidden until refreshButton finds that the month view wants the button in the bar.
  barNewEvent_->hide();
  connect(barNewEvent_, &QToolButton::clicked, this, [this] { createEvent(); });
  // Taking the index of the today button puts this one directly to its left.
  barRow_->insertWidget(barRow_->indexOf(today_), barNewEvent_);

  modeBox_ = new QWidget;
  modeBox_->setObjectName(QStringLiteral("modeControl"));
  modeRow_ = new QHBoxLayout(modeBox_);
  modeRow_->setContentsMargins(0, 0, 0, 0);
  modeRow_->setSpacing(0);
  barRow_->addWidget(modeBox_);

  if (!inProject_) {
    sync_ = barButton(QStringLiteral("sync"), l10n::tr("Календари и синхронизация"),
                      QStringLiteral("syncButton"));
    badge_ = new QWidget(sync_);
    badge_->setObjectName(QStringLiteral("syncBadge"));
    const int size = m.px(kBadgeSize);
    badge_->setFixedSize(size, size);
    // A radius of half the side makes the square a circle: 8 pixels give a radius of 4.
    badge_->setStyleSheet(QStringLiteral("background-color: %1; border-radius: %2px;")
                              .arg(QColor(widgets::Theme::scheme(this).error).name())
                              .arg(size / 2));
    // The badge is in no layout, so its place over the button's icon is set by hand.
    badge_->move(m.px(22), m.px(4));
    badge_->hide();
    connect(sync_, &QToolButton::clicked, this, [this] { openSettings(); });
    barRow_->addWidget(sync_);
  }
}

// The switch has three forms: 0 is one button with a menu, 1 a row of icon segments, 2 the same
// segments with labels. resizeEvent compares this answer with modeKind_ to see whether the form
// must change.
int CalendarScreen::modeControlKind() const {
  if (widgets::isCompact(this)) return 0;
  // The labels depend on the whole window's width in logical pixels, not on this screen's share of
  // it.
  const QWidget* top = window() ? window() : this;
  const double width = widgets::Metrics::of(this).logicalWidth(top->width());
  return width >= kLabelsMinWidth ? 2 : 1;
}

// Throws away the whole switch and builds it again from the mode and day count now in the
// providers, in the form that suits the window. The segments, the menus and the day-count button
// are valid only until the next call.
void CalendarScreen::rebuildModeControl() {
  // The keyboard on the switch (an arrow key moves the choice, Space or
  // Enter picks one) stays on it: on the segment now chosen, the day count
  // it was on, or the compact window's menu button.
  const QWidget* focus = QApplication::focusWidget();
  // Found out before the old widgets are hidden, because hiding the focused one takes the focus
  // from it.
  const bool onSwitch = focus && modeBox_->isAncestorOf(focus);
  const bool onDayCount = onSwitch && focus == dayCount_;
  // A scope guard, since the compact form returns early and both ways out must restore the focus.
  // It runs after the new widgets have been made, so the pointers it reads are the new ones.
  const auto refocus = qScopeGuard([this, onSwitch, onDayCount] {
    if (!onSwitch) return;
    QWidget* target = onDayCount ? static_cast<QWidget*>(dayCount_) : nullptr;
    for (QToolButton* segment : segments_) {
      if (!target && segment->isChecked()) target = segment;
    }
    // Reached when no segment is checked, as in the compact form, which has none. The day-count
    // button can also be missing after the mode changed, and the search then falls to the checked
    // segment.
    if (!target) target = modeMenuButton_;
    if (!target) return;
    // The layout shows a new widget a turn of the loop later; a hidden one
    // takes no focus.
    target->show();
    target->setFocus(Qt::TabFocusReason);
  });
  modeKind_ = modeControlKind();
  while (QLayoutItem* item = modeRow_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Hidden at once but deleted later: this rebuild can be running inside a signal of one of
      // these very widgets, such as a segment's toggled, and that widget must outlive its own
      // signal.
      w->hide();
      w->deleteLater();
    }
    // takeAt hands over the layout item, which is separate from the widget it holds and has to be
    // deleted here.
    delete item;
  }
  // Each form fills only its own pointers, so those of the form not built must read as null; the
  // focus guard tests for that.
  modeMenuButton_ = nullptr;
  modeMenu_ = nullptr;
  segments_.clear();
  dayCount_ = nullptr;
  dayCountMenu_ = nullptr;
  dayChoices_.clear();

  const widgets::Metrics m = widgets::Metrics::of(this);
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  const QColor iconColor = widgets::roleColor(scheme.onSurfaceVariant);
  const CalendarMode mode = container_.read(state::calendarModeProvider);
  const int days = container_.read(state::calendarDaysProvider);

  if (modeKind_ == 0) {
    modeMenuButton_ =
        barButton(screenModeIcon(mode, days), l10n::tr("Вид календаря"), "modeMenuButton");
    modeMenuButton_->setPopupMode(QToolButton::InstantPopup);
    modeMenuButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    modeMenu_ = new QMenu(modeMenuButton_);
    modeMenu_->setObjectName(QStringLiteral("modeMenu"));
    // Every mode is a row of the menu's own, so icons and labels line up;
    // the current one is marked in bold with its icon in the primary colour
    // (a checked row with an icon shows no check mark).
    const auto modeRow = [&](CalendarMode each, int count) {
      const bool current = each == mode;
      auto* action = modeMenu_->addAction(
          widgets::icon(screenModeIcon(each, count),
                        current ? widgets::roleColor(scheme.primary) : iconColor),
          widgets::mnemonicSafe(state::labelOf(each)));
      action->setObjectName(QStringLiteral("mode_") + state::nameOf(each));
      action->setCheckable(true);
      action->setChecked(current);
      QFont font = modeMenu_->font();
      font.setBold(current);
      action->setFont(font);
      return action;
    };
    for (CalendarMode each : state::allCalendarModes) {
      if (each != CalendarMode::days) {
        // The 7 only fills the parameter: the icons of the month and the feed do not depend on a
        // count.
        QAction* action = modeRow(each, 7);
        connect(action, &QAction::triggered, this,
                [this, each] { container_.notifier(state::calendarModeProvider).set(each); });
        continue;
      }
      // The days entry: its row does nothing; a round count under it closes
      // the menu with that count.
      // The current count, only in the days mode (0 otherwise).
      const int current = mode == CalendarMode::days ? days : 0;
      // Outside the days mode current is 0, so the row falls back to 7 for its icon and no round
      // count below is marked as chosen.
      new InertMenuRow(modeMenu_, modeRow(each, current > 0 ? current : 7));
      auto* entry = new QWidget;
      entry->setObjectName(QStringLiteral("daysMenuEntry"));
      auto* counts = new QHBoxLayout(entry);
      counts->setContentsMargins(m.px(12), 0, m.px(12), m.px(6));
      counts->setSpacing(m.px(4));
      for (int n = 1; n <= 7; ++n) {
        auto* button = new QPushButton(QString::number(n));
        button->setObjectName(QStringLiteral("dayCountChoice"));
        button->setAccessibleName(l10n::plural(n));
        widgets::setToolTipText(button, l10n::plural(n));
        const int side = m.px(kRoundCount);
        // A corner of half the side makes the button round: a side of 32 gives 16.
        widgets::setFixedButtonSize(button, QSize(side, side), side / 2);
        const bool chosen = current == n;
        button->setProperty("chosen", chosen);
        widgets::setVariant(
            button, chosen ? widgets::ButtonVariant::filled : widgets::ButtonVariant::tonal);
        QPointer<QMenu> menu(modeMenu_);
        connect(button, &QPushButton::clicked, this, [this, menu, n] {
          // The menu closes first, because setDays can replace the switch and this menu with it.
          // The guarded pointer covers a menu that is already gone.
          if (menu) menu->close();
          setDays(n);
        });
        counts->addWidget(button);
        dayChoices_.push_back(button);
      }
      counts->addStretch(1);
      auto* action = new QWidgetAction(modeMenu_);
      action->setObjectName(QStringLiteral("dayCounts"));
      // The action takes ownership of the entry, and the menu owns the action, so the round
      // buttons go when the menu does.
      action->setDefaultWidget(entry);
      modeMenu_->addAction(action);
    }
    modeMenuButton_->setMenu(modeMenu_);
    modeRow_->addWidget(modeMenuButton_);
    return;
  }

  auto* group = new QButtonGroup(modeBox_);
  group->setExclusive(true);
  const auto& modes = state::allCalendarModes;
  for (CalendarMode each : modes) {
    auto* segment = new QToolButton;
    segment->setObjectName(QStringLiteral("modeSegment"));
    segment->setProperty("mode", state::nameOf(each));
    widgets::setChoice(segment, widgets::ChoiceShape::segment,
                       each == *std::begin(modes)    ? widgets::ChoiceEdge::first
                       : each == *std::rbegin(modes) ? widgets::ChoiceEdge::last
                                                     : widgets::ChoiceEdge::middle);
    // Checked before toggled is connected below; the other way round, building the switch would
    // itself write the mode.
    segment->setChecked(each == mode);
    segment->setIcon(widgets::choiceIcon(screenModeIcon(each, days)));
    segment->setIconSize(QSize(m.px(20), m.px(20)));
    widgets::setToolTipText(segment, state::labelOf(each));
    segment->setAccessibleName(state::labelOf(each));
    if (modeKind_ == 2) {
      widgets::setButtonText(segment, state::labelOf(each));
      segment->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    } else {
      segment->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    group->addButton(segment);
    // On toggled, not clicked: an assistive tool's toggle changes the mode
    // too (the group keeps the current segment from being unchecked).
    connect(segment, &QToolButton::toggled, this, [this, each](bool on) {
      if (on) container_.notifier(state::calendarModeProvider).set(each);
    });
    modeRow_->addWidget(segment);
    segments_.push_back(segment);
  }
  // The count can be chosen here only while days are shown; in the other modes the pointer stays
  // null.
  if (mode == CalendarMode::days) {
    dayCount_ = new widgets::MenuButton;
    dayCount_->setObjectName(QStringLiteral("dayCountButton"));
    widgets::setButtonText(dayCount_, l10n::plural(days));
    widgets::setToolTipText(dayCount_, l10n::tr("Сколько дней показывать"));
    dayCountMenu_ = new QMenu(dayCount_);
    dayCountMenu_->setObjectName(QStringLiteral("dayCountMenu"));
    for (int n = 1; n <= 7; ++n) {
      // Counts 1 to 6 show just the plural form; 7 is also named as a week.
      const QString text =
          n == 7 ? l10n::tr("{days} (неделя)", {{"days", l10n::plural(7)}}) : l10n::plural(n);
      QAction* action = dayCountMenu_->addAction(widgets::mnemonicSafe(text));
      action->setCheckable(true);
      action->setChecked(n == days);
      connect(action, &QAction::triggered, this, [this, n] { setDays(n); });
    }
    dayCount_->setMenu(dayCountMenu_);
    modeRow_->addSpacing(m.px(4));
    modeRow_->addWidget(dayCount_);
  }
}

void CalendarScreen::refreshModeState() { rebuildModeControl(); }

// Shows the given number of days, whatever the mode was before. Both the round counts of the
// compact menu and the day-count menu end here.
void CalendarScreen::setDays(int days) {
  const CalendarMode mode = container_.read(state::calendarModeProvider);
  const int current = container_.read(state::calendarDaysProvider);
  // Choosing one day jumps to today, unless the one-day view is already on. From three days in
  // another month, 1 leads to today; choosing 1 again while a single later day is shown keeps that
  // day.
  if (days == 1 && !(mode == CalendarMode::days && current == 1)) {
    container_.notifier(state::focusedDayProvider).set(todayOf(container_));
  }
  // The count is written before the mode. Going from the month to 3 days with 7 stored, this write
  // leaves the month view in place and the next one calls for the three-day grid; the reverse
  // order could build a seven-day grid first.
  container_.notifier(state::calendarDaysProvider).set(days);
  container_.notifier(state::calendarModeProvider).set(CalendarMode::days);
}

void CalendarScreen::refreshTitle() {
  const QDate focused = container_.read(state::focusedDayProvider);
  // The formatter takes a moment, so the local midnight of the focused day stands for its month.
  title_->setText(core::fmtMonthYear(core::atLocal(focused, QTime(0, 0))));
  // The accessible name carries the full text even when the drawn title is cut.
  title_->setAccessibleName(title_->text());
  title_->updateGeometry();
  title_->update();
}

void CalendarScreen::refreshBody() {
  const CalendarMode mode = container_.read(state::calendarModeProvider);
  const int days = container_.read(state::calendarDaysProvider);
  // A new day count builds a fresh grid.
  const QString key =
      mode == CalendarMode::days ? QStringLiteral("days-%1").arg(days) : state::nameOf(mode);
  // Keeps the built view, with whatever state it holds, when the change does not concern it: in
  // the month mode a count going from 3 to 5 leaves the key the same.
  if (key == viewKey_ && view_) return;
  viewKey_ = key;
  // The old view goes at once, so the body never holds two of them.
  delete view_;
  // Made inside the body: moving a built view there would restyle every
  // widget in it.
  QWidget* body = bodyLayout_->parentWidget();
  switch (mode) {
    case CalendarMode::month: {
      auto* month = new MonthView(container_, body);
      // Connected only after the view is built, so a signal from its constructor is missed; the
      // refreshButton call at the end reads the first state instead.
      connect(month, &MonthView::buttonRoomChanged, this, &CalendarScreen::refreshButton);
      view_ = month;
      break;
    }
    case CalendarMode::days:
      view_ = new TimeGridView(container_, days, body);
      break;
    case CalendarMode::feed:
      view_ = new FeedView(container_, body);
      break;
  }
  bodyLayout_->addWidget(view_);
  // Where the new-event button stands depends on the view: leaving a month that had it in the bar
  // must bring the floating one back.
  if (floating_) refreshButton();
}

// Asks for the badge's own hidden flag, not isVisible, which would be false whenever the screen
// itself is not on display.
bool CalendarScreen::syncBadgeShown() const { return badge_ && !badge_->isHidden(); }

void CalendarScreen::refreshBadge() {
  if (!badge_) return;
  bool failed = false;
  for (const auto& account : container_.read(state::accountsProvider).valueOrEmpty()) {
    // One account with a non-empty error is enough to show the badge; null entries are skipped.
    if (account && account->lastError && !account->lastError->isEmpty()) failed = true;
  }
  badge_->setVisible(failed);
}

void CalendarScreen::addFloatingButtons() {
  const widgets::Metrics m = widgets::Metrics::of(this);
  // A direct child of the screen and in none of its layouts, so it can lie over the view;
  // placeFloatingButtons has to position it after every change of size.
  floating_ = new QWidget(this);
  floating_->setObjectName(QStringLiteral("calendarFloatingButtons"));
  auto* column = new QVBoxLayout(floating_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(m.px(12));
  fab_ = new QPushButton;
  fab_->setObjectName(QStringLiteral("newEventButton"));
  widgets::setVariant(fab_, widgets::ButtonVariant::filled);
  fab_->setIcon(widgets::icon(QStringLiteral("add"),
                              widgets::roleColor(widgets::Theme::scheme(this).onPrimary)));
  fab_->setIconSize(QSize(m.px(24), m.px(24)));
  widgets::setFixedButtonSize(fab_, QSize(m.px(kFabSize), m.px(kFabSize)), m.px(kFabRadius));
  widgets::setToolTipText(fab_, l10n::tr("Новое событие"));
  fab_->setAccessibleName(l10n::tr("Новое событие"));
  connect(fab_, &QPushButton::clicked, this, [this] { createEvent(); });
  // The voice button stands above the new-event button (hidden while the
  // voice switch is off); without the new-event button neither is shown.
  voiceFab_ = new common::VoiceFab(container_,
                                   inProject_ ? QStringLiteral("project-calendar-voice-fab")
                                              : QStringLiteral("calendar-voice-fab"),
                                   models::VoiceKind::event);
  column->addWidget(voiceFab_, 0, Qt::AlignRight);
  column->addWidget(fab_, 0, Qt::AlignRight);
  // A message rises above the buttons instead of covering them.
  widgets::keepMessagesAbove(floating_);
  floating_->adjustSize();
}

// Decides which form of the new-event button is seen, if either. Without the right to edit, both
// are hidden; with it, exactly one of the floating box and the bar button is shown.
void CalendarScreen::refreshButton() {
  const std::optional<QString> scope = container_.read(state::calendarScopeProvider);
  const bool canAdd = container_.read(state::canEditProjectProvider(scope));
  // The month of a short window has no room for the floating button that
  // would not cover its last row: the button is then in the bar.
  const auto* month = qobject_cast<const MonthView*>(view_);
  // In the days and feed modes the cast gives null, so the button floats there.
  const bool inBar = month && month->buttonInBar();
  // Taken before the visibility changes below, because a widget that gets hidden loses the focus.
  // It lets the keyboard follow the button into the bar.
  const bool moveFocus = inBar && fab_->hasFocus();
  fab_->setVisible(canAdd);
  // Hiding the box hides the voice button with it, so that one has no counterpart in the bar.
  floating_->setVisible(canAdd && !inBar);
  barNewEvent_->setVisible(canAdd && inBar);
  if (moveFocus) barNewEvent_->setFocus(Qt::OtherFocusReason);
  voiceFab_->setProjectId(scope);
  // Showing or hiding a button changes the size of the box, which is anchored by its far corner
  // and so has to be placed again.
  placeFloatingButtons();
}

void CalendarScreen::placeFloatingButtons() {
  if (!floating_) return;
  const widgets::Metrics m = widgets::Metrics::of(this);
  const int margin = m.px(16);
  floating_->adjustSize();
  const QSize size = floating_->sizeHint();
  // Anchored to the bottom right: in a screen of 800 by 600 with a margin of 16, a box of 56 by 56
  // lands at (728, 528).
  floating_->setGeometry(width() - size.width() - margin, height() - size.height() - margin,
                         size.width(), size.height());
  // Keeps the box above the body wherever the two overlap.
  floating_->raise();
}

void CalendarScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Rebuilt only when the form changes, so ordinary resizing leaves the switch's widgets, its
  // focus and an open menu alone.
  if (modeControlKind() != modeKind_) rebuildModeControl();
  placeFloatingButtons();
}

// Proposes a start for a new event. When the focused day is today, it is the next full hour: 14:20
// and 14:00 both give 15:00. Another day gets 09:00.
QDateTime CalendarScreen::newEventStart(QDate focused, const QDateTime& now) {
  const auto zone = core::LocalZone::current();
  // The focused day is a local date, so the present moment is brought to local time before the two
  // are compared.
  const QDateTime local = zone->toLocal(now);
  if (local.date() != focused) return zone->at(focused, QTime(9, 0));
  const int next = local.time().hour() + 1;
  // After 23:00 the next hour would be 24, which QTime does not accept; 23:10 therefore leads to
  // 00:00 of the following day.
  if (next > 23) return zone->at(focused.addDays(1), QTime(0, 0));
  return zone->at(focused, QTime(next, 0));
}

void CalendarScreen::createEvent() {
  const QDate focused = container_.read(state::focusedDayProvider);
  // The time comes from the clock provider, not the system directly, so an overridden clock
  // governs the proposed start as well.
  const QDateTime start = newEventStart(focused, container_.read(state::clockProvider)->now());
  models::CalendarEvent event = newEvent(container_, start);
  jobs_.run(QStringLiteral("calendar.new"), openEventEditor(this, container_, std::move(event)));
}

void CalendarScreen::pickDate() {
  jobs_.run(QStringLiteral("calendar.title"), [this]() -> widgets::Job {
    const QDate focused = container_.read(state::focusedDayProvider);
    const EventWheel wheel = container_.read(eventWheelProvider);
    QCoro::Task<std::optional<widgets::WheelPick>> asked =
        wheel(this, core::atLocal(focused, QTime(0, 0)), l10n::tr("Перейти к дате"), false);
    const std::optional<widgets::WheelPick> pick = co_await std::move(asked);
    // A dismissed wheel gives no pick, and a pick may carry no value; both leave the focused day
    // as it was.
    if (!pick || !pick->value) co_return;
    // Writing the provider is all that is needed here, since the title follows it through its
    // binding.
    container_.notifier(state::focusedDayProvider).set(*pick->value);
  });
}

void CalendarScreen::openSettings() {
  widgets::Navigator* navigator = widgets::Navigator::of(this);
  // Checked before the settings screen is made, so without a navigator nothing is created that
  // would have no owner.
  if (!navigator) return;
  navigator->open(new CalendarSettingsScreen(container_));
}

}  // namespace features::calendar
