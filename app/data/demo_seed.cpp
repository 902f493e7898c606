/*
 * Builds the sample data of a demo run in memory. A Seeder holds the start time, the local date,
 * the id generator and the growing DemoSeed; each of its steps appends rows to that seed, and
 * demoSeed runs the steps and moves the result out. Rows refer to each other by id: calendars, the
 * project and the people have fixed ids, while tasks, events and notes get theirs from newId, so a
 * parent task is built before its subtasks.
 */
#include "data/demo_seed.h"

#include "models/json.h"

#include <QStringList>

#include <optional>

namespace data {

namespace {

// The seed is sample content the user edits like their own, so its texts
// stay as written rather than following the interface language.
const QString mainCalendar = QStringLiteral("cal-main");
const QString workCalendar = QStringLiteral("cal-work");
// Shared by the project row, its members, the chat messages, the project's tasks and one note; all
// of them must use this same id to belong together.
const QString homeProject = QStringLiteral("prj-home");
const QString velinaId = QStringLiteral("demo-velina");

// demoSeed fills this aggregate by position, so the order of the four fields is part of its
// contract. Both now and today are in local time.
struct Seeder {
  QDateTime now;
  QDate today;
  std::function<QString()> newId;
  DemoSeed seed;

  // Takes a wall clock time on a day counted from today and returns it in UTC. In a zone three
  // hours ahead of UTC, with today the 10th, localAt(2, 15, 0) is the 12th at 12:00 UTC.
  QDateTime localAt(int dayOffset, int hour, int minute) const {
    return models::localDateTime(today.addDays(dayOffset), QTime(hour, minute)).toUTC();
  }

  void calendars() {
    auto calendar = [&](QString id, QString name, int64_t color, bool isDefault) {
      models::CalendarInfo c;
      c.id = std::move(id);
      c.ownerId = demoUserId;
      c.name = std::move(name);
      c.color = color;
      c.isVisible = true;
      c.isReadonly = false;
      c.isDefault = isDefault;
      seed.calendars.push_back(std::move(c));
    };
    calendar(mainCalendar, QStringLiteral("Мой календарь"), 0xFF2196F3, true);
    calendar(workCalendar, QStringLiteral("Работа"), 0xFFE65100, false);
  }

  // Fills what timed and all-day events have in common; the caller must still set the start, the
  // end, allDay and the reminder. It draws two values from newId, one for the row id and one for
  // the uid.
  models::CalendarEvent baseEvent(QString title, QString calendarId,
                                  std::optional<QString> rrule) const {
    models::CalendarEvent e;
    e.id = newId();
    e.calendarId = std::move(calendarId);
    e.ownerId = demoUserId;
    e.title = std::move(title);
    e.rrule = std::move(rrule);
    e.uid = newId();
    e.createdAt = now;
    return e;
  }

  // The length is in minutes and may run past midnight: 2400 minutes from 19:30 is 40 hours, so
  // that event ends at 11:30 two days later, clock changes aside.
  void timedEvent(QString title, int dayOffset, int hour, int minute, int minutes,
                  QString calendarId, std::optional<QString> rrule = std::nullopt) {
    models::CalendarEvent e = baseEvent(std::move(title), std::move(calendarId), std::move(rrule));
    e.startsAt = localAt(dayOffset, hour, minute);
    e.endsAt = e.startsAt.addSecs(qint64(minutes) * 60);
    e.allDay = false;
    e.reminderMinutes = 15;
    seed.events.push_back(std::move(e));
  }

  void allDayEvent(QString title, int dayOffset, QString calendarId, std::optional<QString> rrule,
                   std::optional<int64_t> reminder) {
    models::CalendarEvent e = baseEvent(std::move(title), std::move(calendarId), std::move(rrule));
    // Midnight UTC of the local calendar date, deliberately not passed through localAt: in a zone
    // three hours ahead that would give 21:00 UTC of the day before and shift the date.
    e.startsAt = QDateTime(today.addDays(dayOffset), QTime(0, 0), Qt::UTC);
    // The end is the next midnight, so a one-day event spans exactly 24 hours and its end already
    // carries the following date.
    e.endsAt = e.startsAt.addSecs(86400);
    e.allDay = true;
    e.reminderMinutes = reminder;
    seed.events.push_back(std::move(e));
  }

  void events() {
    const QString weekdays = QStringLiteral("FREQ=WEEKLY;BYDAY=MO,WE,FR");
    timedEvent(QStringLiteral("Планёрка"), 0, 10, 0, 30, workCalendar, weekdays);
    // The early afternoon overlaps on purpose of layout: this event runs 13:00 to 14:00, the next
    // 13:30 to 14:15, then 13:00 to 13:30 and 14:05 to 15:00. The second one crosses both the
    // first and the last, which do not touch each other.
    timedEvent(QStringLiteral("Обед с Велиной"), 0, 13, 0, 60, mainCalendar);
    timedEvent(QStringLiteral("Созвон с подрядчиком"), 0, 13, 30, 45, workCalendar);
    timedEvent(QStringLiteral("Звонок юристу"), 0, 13, 0, 30, mainCalendar);
    timedEvent(QStringLiteral("Ревью макетов"), 0, 14, 5, 55, workCalendar);
    timedEvent(QStringLiteral("Дача"), 0, 19, 30, 2400, mainCalendar);
    timedEvent(QStringLiteral("Спортзал"), 1, 19, 0, 90, mainCalendar,
               QStringLiteral("FREQ=WEEKLY;BYDAY=TU,TH"));
    timedEvent(QStringLiteral("Презентация проекта"), 2, 15, 0, 120, workCalendar);
    timedEvent(QStringLiteral("Стоматолог"), 5, 9, 30, 60, mainCalendar);
    allDayEvent(QStringLiteral("Дежурство по офису"), 0, workCalendar, std::nullopt, std::nullopt);
    // Three days ahead and repeated yearly; the reminder of 1440 minutes is one full day.
    allDayEvent(QStringLiteral("День рождения мамы"), 3, mainCalendar,
                QStringLiteral("FREQ=YEARLY"), 1440);
  }

  // Must run after the demo user's profile has been added, because the second profile is appended
  // here and the seed promises the demo user first.
  void projectAndPeople() {
    models::Project p;
    p.id = homeProject;
    p.ownerId = demoUserId;
    p.name = QStringLiteral("Ремонт квартиры");
    p.color = 0xFF2E7D32;
    p.icon = QStringLiteral("home");
    p.createdAt = now;
    seed.projects.push_back(std::move(p));
    seed.members.push_back({homeProject, demoUserId, models::ProjectRole::owner});

    models::Profile velina;
    velina.id = velinaId;
    velina.nickname = QStringLiteral("velina");
    velina.displayName = QStringLiteral("Велина");
    velina.phone = QStringLiteral("79990000001");
    seed.profiles.push_back(std::move(velina));
    seed.members.push_back({homeProject, velinaId, models::ProjectRole::editor});
  }

  void chat() {
    // Three hours before the start. With a start at 12:00 the messages, at 0, 20 and 35 minutes,
    // fall at 9:00, 9:20 and 9:35, so none lies in the future.
    const QDateTime start = now.addSecs(-10800);
    auto message = [&](QString id, QString author, int afterMinutes, QString body,
                       QString mention) {
      models::ChatMessage m;
      m.id = std::move(id);
      m.projectId = homeProject;
      m.authorId = std::move(author);
      m.body = std::move(body);
      // Mentions hold user ids, while the body shows the nickname after the @ sign; an empty
      // argument leaves the list as the model creates it.
      if (!mention.isEmpty()) m.mentions = QStringList{mention};
      m.createdAt = start.addSecs(qint64(afterMinutes) * 60);
      m.kind = models::ChatMessageKind::text;
      seed.chatMessages.push_back(std::move(m));
    };
    message(QStringLiteral("chat-1"), velinaId, 0,
            QStringLiteral("Привет! Я выбрала плитку для ванной, посмотри смету в заметках."), {});
    message(QStringLiteral("chat-2"), demoUserId, 20,
            QStringLiteral("@velina отлично, тогда в субботу едем за краской"), velinaId);
    message(QStringLiteral("chat-3"), velinaId, 35,
            QStringLiteral("Договорились, @demo! Возьму валики."), demoUserId);
  }

  // Designated initializers must name fields in the order of declaration, so moving a field here
  // breaks the calls in tasks() that name it.
  struct TaskArgs {
    bool done = false;
    std::optional<int> dueDays{};
    int64_t importance = 1;
    std::optional<QString> parent{};
    std::optional<QString> project{};
    int64_t urgency = 1;
  };

  models::Task task(QString title, double position, const TaskArgs& a) const {
    models::Task t;
    t.id = newId();
    t.ownerId = demoUserId;
    t.projectId = a.project;
    t.parentId = a.parent;
    t.title = std::move(title);
    t.isDone = a.done;
    // Completion flag and time are set together, so a finished task does not lack its doneAt.
    if (a.done) t.doneAt = now;
    // Due dates given in days fall at 18:00 local time: -1 is yesterday evening, overdue whatever
    // the hour of the start. Without dueDays the task has no due time.
    if (a.dueDays) t.dueAt = localAt(*a.dueDays, 18, 0);
    t.dueAllDay = false;
    t.urgency = a.urgency;
    t.importance = a.importance;
    t.position = position;
    t.createdAt = now;
    return t;
  }

  void tasks() {
    // Positions follow creation order; "Купить краску" is made first so that
    // it leads the project board.
    const models::Task paint = task(QStringLiteral("Купить краску"), 0,
                                    {.dueDays = 1, .project = homeProject, .urgency = 3});
    // Kept in a variable because its subtasks below need the generated id.
    const models::Task report =
        task(QStringLiteral("Подготовить отчёт"), 1, {.dueDays = 0, .importance = 3, .urgency = 3});
    auto& out = seed.tasks;
    // The order of these calls is the table order and differs from the positions: the paint task
    // has position 0 but goes in sixth.
    out.push_back(report);
    out.push_back(
        task(QStringLiteral("Собрать данные за квартал"), 2, {.done = true, .parent = report.id}));
    out.push_back(task(QStringLiteral("Сделать графики"), 3, {.parent = report.id}));
    out.push_back(task(QStringLiteral("Записаться к врачу"), 4, {.dueDays = 4, .importance = 3}));
    out.push_back(task(QStringLiteral("Прочитать книгу"), 5, {}));
    out.push_back(paint);
    // The project is repeated on each subtask, since task() copies nothing from the parent.
    out.push_back(
        task(QStringLiteral("Белая, 10 л"), 6, {.parent = paint.id, .project = homeProject}));
    out.push_back(task(QStringLiteral("Валики и кисти"), 7,
                       {.done = true, .parent = paint.id, .project = homeProject}));
    out.push_back(task(QStringLiteral("Выбрать плитку"), 8,
                       {.dueDays = 7, .importance = 3, .project = homeProject}));
    out.push_back(task(QStringLiteral("Оплатить интернет"), 9, {.dueDays = -1, .urgency = 3}));
    models::Task electrician =
        task(QStringLiteral("Вызвать электрика"), 10, {.importance = 3, .project = homeProject});
    // TaskArgs has no board column, so it is set on the finished task before that is moved into
    // the list.
    electrician.boardColumn = QStringLiteral("doing");
    out.push_back(std::move(electrician));

    // Done by Velina and waiting for its author's confirmation.
    models::Task walls = task(QStringLiteral("Покрасить стены в спальне"), 11,
                              {.done = true, .project = homeProject});
    walls.assigneeId = velinaId;
    // Set by hand because dueDays could only give 18:00.
    walls.dueAt = localAt(0, 11, 0);
    walls.requiresConfirmation = true;
    walls.isConfirmed = false;
    out.push_back(std::move(walls));
  }

  void notes() {
    auto note = [&](QString title, std::optional<QString> project, QString body, bool pinned) {
      models::Note n;
      n.id = newId();
      n.ownerId = demoUserId;
      n.projectId = std::move(project);
      n.title = std::move(title);
      n.body = std::move(body);
      n.isPinned = pinned;
      n.createdAt = now;
      n.updatedAt = now;
      return n;
    };
    // The lines are joined with newlines into a single Markdown body, here a checklist and in the
    // second note a table.
    models::Note trips = note(QStringLiteral("Идеи для отпуска"), std::nullopt,
                              QStringList{QStringLiteral("- [x] Калининград, Куршская коса"),
                                          QStringLiteral("- [ ] Алтай — **Телецкое озеро**"),
                                          QStringLiteral("- [ ] Казань на выходные")}
                                  .join(u'\n'),
                              true);
    trips.icon = QStringLiteral("travel");
    trips.iconColor = 0xFF00897B;
    seed.notes.push_back(std::move(trips));
    seed.notes.push_back(
        note(QStringLiteral("Смета"), homeProject,
             QStringList{QStringLiteral("| Что | Сумма |"), QStringLiteral("| --- | ---: |"),
                         QStringLiteral("| Краска | 6 000 ₽ |"),
                         QStringLiteral("| Плитка | 45 000 ₽ |"),
                         QStringLiteral("| Работа | 80 000 ₽ |")}
                 .join(u'\n'),
             false));
  }
};

}  // namespace

DemoSeed demoSeed(const QDateTime& now, const std::function<QString()>& newId) {
  // Converted to local time before the date is taken: 22:30 UTC in a zone three hours ahead is
  // already 01:30 of the next day, and today must be that day.
  Seeder s{now.toLocalTime(), now.toLocalTime().date(), newId, {}};
  models::Profile me;
  me.id = demoUserId;
  me.nickname = QStringLiteral("demo");
  me.displayName = QStringLiteral("Вы");
  me.phone = QStringLiteral("79990000000");
  s.seed.profiles.push_back(std::move(me));
  s.calendars();
  s.events();
  s.projectAndPeople();
  s.chat();
  s.tasks();
  s.notes();
  // The seed is a member of a local object, so a plain return would copy all its lists; the move
  // hands them over.
  return std::move(s.seed);
}

}  // namespace data
