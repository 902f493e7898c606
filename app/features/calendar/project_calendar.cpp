/*
 * Builds the calendar screen inside a child provider container, so the project id, mode, day count
 * and focused day overridden there stay apart from the outer container's. The scope is made first,
 * attached to the widget and then handed to the screen; teardown runs the other way round.
 */
#include "features/calendar/project_calendar.h"

#include "features/calendar/calendar_screen.h"
#include "platform/provider_binding.h"
#include "state/calendar_view_state.h"

#include <QVBoxLayout>

namespace features::calendar {

ProjectCalendar::ProjectCalendar(platform::ProviderContainer& container, QString projectId,
                                 QWidget* parent)
    : QWidget(parent),
      projectId_(std::move(projectId)),
      scope_(std::make_unique<platform::ProviderContainer>(
          container, std::vector<platform::Override>{
                         state::calendarScopeProvider.overrideWithValue(projectId_),
                         state::calendarModeProvider.overrideWithNotifier(),
                         state::calendarDaysProvider.overrideWithNotifier(),
                         state::focusedDayProvider.overrideWithNotifier(),
                     })) {
  setObjectName(QStringLiteral("projectCalendar"));
  platform::attachContainer(this, scope_.get());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  screen_ = new CalendarScreen(*scope_, true);
  layout->addWidget(screen_);
}

ProjectCalendar::~ProjectCalendar() {
  // Everything inside watches the scope: it goes before the scope does.
  const QObjectList kids = children();
  // The list is a copy because deleting a child changes children(). Left to QWidget's destructor,
  // the screen would outlive scope_, which is a member.
  for (QObject* child : kids) {
    if (child->isWidgetType()) delete child;
  }
  screen_ = nullptr;
  platform::attachContainer(this, nullptr);
}

}  // namespace features::calendar
