#include "features/calendar/day_agenda.h"

#include "core/dates.h"
#include "core/local_zone.h"
#include "features/calendar/calendar_draggable.h"
#include "features/calendar/calendar_task.h"
#include "features/calendar/event_tile.h"
#include "features/calendar/month_view.h"
#include "l10n/l10n.h"
#include "platform/provider_binding.h"
#include "state/calendar_view_state.h"
#include "state/derived_providers.h"
#include "state/root_providers.h"
#include "state/session_providers.h"
#include "state/table_providers.h"
#include "widgets/metrics.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"

#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

namespace features::calendar {

const platform::Provider<TaskTest> calendarTaskFilterProvider = platform::provider<TaskTest>(
    QStringLiteral("calendarTaskFilterProvider"),
    [](platform::Ref& ref) { return calendarTaskVisible(ref); },
    platform::ProviderOptions{.dependencies = calendarScopeDependencies()});

QDate todayOf(platform::ProviderContainer& container) {
  return core::LocalZone::current()->dateOf(
      container.read(state::clockProvider)->now().toMSecsSinceEpoch());
}

std::vector<models::TaskPtr> tasksOfDay(platform::ProviderContainer& container,
                                        const data::Rows<models::Task>& tasks, QDate day,
                                        bool includeDone) {
  return calendarTasksOnDay(tasks, day, container.read(state::clockProvider)->now(), includeDone,
                            container.read(calendarTaskFilterProvider));
}

DayItems dayItemsOf(platform::ProviderContainer& container, QDate day, bool includeDone,
                    std::optional<QDate> month) {
  QDate key = monthKey(day);
  if (month) {
    const QDate first = monthKey(*month);
    if (day >= first.addDays(-7) && day < first.addMonths(1).addDays(14)) key = first;
  }
  DayItems items;
  items.occurrences = container.read(monthOccurrencesProvider(key)).onDay(day);
  items.tasks =
      tasksOfDay(container, container.read(state::tasksProvider).valueOrEmpty(), day, includeDone);
  return items;
}

void bindCalendarData(QObject* owner, platform::ProviderContainer& container,
                      std::function<void()> onChange) {
  const platform::ListenOptions later{.fireImmediately = false};
  auto changed = [onChange](const auto&) { onChange(); };
  platform::bind(owner, container, state::calendarEventsProvider, changed, later);
  platform::bind(owner, container, state::tasksProvider, changed, later);
  platform::bind(owner, container, state::calendarsProvider, changed, later);
  platform::bind(owner, container, state::projectsProvider, changed, later);
  platform::bind(owner, container, state::membersProvider, changed, later);
  platform::bind(owner, container, state::userIdProvider, changed, later);
}

DayAgenda::DayAgenda(platform::ProviderContainer& container, QDate day, QWidget* parent)
    : QScrollArea(parent), container_(container), day_(day) {
  setObjectName(QStringLiteral("dayAgenda"));
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  bindCalendarData(this, container_, [this] { rebuild(true); });
  rebuild(false);
}

void DayAgenda::setDay(QDate day) {
  if (day == day_) return;
  day_ = day;
  built_ = false;
  rebuild(false);
}

QString DayAgenda::titleText() const { return title_ ? title_->text() : QString(); }
bool DayAgenda::showsNoEvents() const { return none_ != nullptr; }
bool DayAgenda::showsTaskHeading() const { return heading_ != nullptr; }

void DayAgenda::rebuild(bool keepScroll) {
  DayItems items = dayItemsOf(container_, day_, true);
  // An edit of another day leaves this list as it is. Colours and names
  // follow inside the tiles themselves.
  if (built_ && items.tasks == shown_.tasks &&
      detail::sameItems(items.occurrences, shown_.occurrences)) {
    return;
  }
  built_ = true;
  const widgets::Metrics m = widgets::Metrics::of(this);
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  const int scrolled = keepScroll && verticalScrollBar() ? verticalScrollBar()->value() : 0;
  events_.clear();
  tasks_.clear();
  none_ = nullptr;
  heading_ = nullptr;
  content_ = new QWidget;
  content_->setObjectName(QStringLiteral("dayAgendaContent"));
  content_->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(m.px(16), m.px(12), m.px(16), m.px(kBottomRoom));
  column->setSpacing(m.px(6));

  title_ = widgets::plainLabel(core::fmtWeekdayDayMonth(core::atLocal(day_, QTime(0, 0))));
  title_->setObjectName(QStringLiteral("agendaTitle"));
  widgets::setTextRole(title_, widgets::TextRole::titleMedium);
  column->addWidget(title_);

  if (items.empty()) {
    none_ = widgets::plainLabel(l10n::tr("Нет событий"));
    none_->setObjectName(QStringLiteral("agendaEmpty"));
    QPalette muted = none_->palette();
    muted.setColor(QPalette::WindowText, widgets::roleColor(scheme.onSurfaceVariant));
    none_->setPalette(muted);
    column->addWidget(none_);
  }
  for (const models::EventOccurrence& occurrence : items.occurrences) {
    auto* tile = new EventTile(container_, occurrence, day_, false);
    events_.push_back(tile);
    column->addWidget(
        new CalendarDraggable(container_, CalendarDragItem{nullptr, occurrence}, tile));
  }
  if (!items.tasks.empty()) {
    heading_ = widgets::plainLabel(l10n::tr("Задачи со сроком"));
    heading_->setObjectName(QStringLiteral("agendaTasksHeading"));
    widgets::setTextRole(heading_, widgets::TextRole::titleSmall);
    QPalette primary = heading_->palette();
    primary.setColor(QPalette::WindowText, widgets::roleColor(scheme.primary));
    heading_->setPalette(primary);
    column->addSpacing(m.px(6));
    column->addWidget(heading_);
    for (const models::TaskPtr& task : items.tasks) {
      auto* tile = new CalendarTaskTile(container_, *task, kTaskTimeWidth);
      tasks_.push_back(tile);
      column->addWidget(
          new CalendarDraggable(container_, CalendarDragItem{task, std::nullopt}, tile));
    }
  }
  column->addStretch(1);
  shown_ = std::move(items);
  setWidget(content_);  // deletes the previous content
  if (verticalScrollBar()) verticalScrollBar()->setValue(scrolled);
}

}  // namespace features::calendar
