#include "data/edit_merge.h"

#include "data/api_repository.h"
#include "l10n/l10n.h"

#include <QStringList>

namespace data {

namespace {

const models::Json& valueAt(const models::Json& row, const std::string& key) {
  static const models::Json null = nullptr;
  if (!row.is_object()) return null;
  auto found = row.find(key);
  return found == row.end() ? null : *found;
}

template <class T>
MergedEdit<T> mergeRecord(const T& opened, const T& current, const T& edited) {
  JsonMerge merged = mergeEditJson(opened.toJson(), current.toJson(), edited.toJson());
  return {T::fromJson(merged.row), std::move(merged.overridden)};
}

QString fieldName(const std::string& key) {
  if (key == "title") return l10n::tr("название");
  if (key == "notes") return l10n::tr("описание");
  if (key == "description") return l10n::tr("описание");
  if (key == "body") return l10n::tr("текст");
  if (key == "is_done") return l10n::tr("выполнено");
  if (key == "due_at") return l10n::tr("срок");
  if (key == "due_all_day") return l10n::tr("весь день");
  if (key == "all_day") return l10n::tr("весь день");
  if (key == "remind_at") return l10n::tr("напоминание");
  if (key == "reminder_minutes") return l10n::tr("напоминание");
  if (key == "rrule") return l10n::tr("повтор");
  if (key == "exdates") return l10n::tr("исключения повтора");
  if (key == "urgency") return l10n::tr("срочность");
  if (key == "importance") return l10n::tr("важность");
  if (key == "position") return l10n::tr("порядок");
  if (key == "board_column") return l10n::tr("колонка");
  if (key == "calendar_id") return l10n::tr("календарь");
  if (key == "requires_confirmation") return l10n::tr("подтверждение");
  if (key == "is_confirmed") return l10n::tr("подтверждение");
  if (key == "watchers") return l10n::tr("наблюдатели");
  if (key == "participants") return l10n::tr("участники");
  if (key == "project_id") return l10n::tr("проект");
  if (key == "assignee_id") return l10n::tr("исполнитель");
  if (key == "is_pinned") return l10n::tr("закрепление");
  if (key == "icon") return l10n::tr("значок");
  if (key == "icon_color") return l10n::tr("цвет значка");
  if (key == "location") return l10n::tr("место");
  if (key == "starts_at") return l10n::tr("начало");
  if (key == "ends_at") return l10n::tr("окончание");
  return QString::fromStdString(key);
}

}  // namespace

JsonMerge mergeEditJson(const models::Json& opened, const models::Json& current,
                        const models::Json& edited) {
  JsonMerge out;
  out.row = edited.is_object() ? edited : models::Json::object();
  for (auto& [key, value] : out.row.items()) {
    const models::Json& before = valueAt(opened, key);
    const models::Json& now = valueAt(current, key);
    if (sameValue(before, value)) {
      // Left alone here: whatever the row holds now, another device's edit included.
      if (current.is_object() && current.contains(key)) value = now;
      continue;
    }
    if (!sameValue(before, now) && !sameValue(now, value)) out.overridden.push_back(key);
  }
  return out;
}

MergedEdit<models::Task> mergeEdit(const models::Task& opened, const models::Task& current,
                                   const models::Task& edited) {
  MergedEdit<models::Task> out = mergeRecord(opened, current, edited);
  models::Task& t = out.record;
  t.doneAt = current.doneAt;
  t.confirmedAt = current.confirmedAt;
  t.confirmedBy = current.confirmedBy;
  t.createdAt = current.createdAt;
  t.updatedAt = current.updatedAt;
  t.deletedAt = current.deletedAt;
  return out;
}

MergedEdit<models::Note> mergeEdit(const models::Note& opened, const models::Note& current,
                                   const models::Note& edited) {
  MergedEdit<models::Note> out = mergeRecord(opened, current, edited);
  out.record.createdAt = current.createdAt;
  out.record.updatedAt = current.updatedAt;
  return out;
}

MergedEdit<models::CalendarEvent> mergeEdit(const models::CalendarEvent& opened,
                                            const models::CalendarEvent& current,
                                            const models::CalendarEvent& edited) {
  MergedEdit<models::CalendarEvent> out = mergeRecord(opened, current, edited);
  out.record.recurrenceId = current.recurrenceId;
  out.record.deletedAt = current.deletedAt;
  out.record.createdAt = current.createdAt;
  return out;
}

QString overriddenMessage(const std::vector<std::string>& keys) {
  QStringList names;
  for (const std::string& key : keys) {
    const QString name = fieldName(key);
    if (!names.contains(name)) names << name;
  }
  return l10n::tr("Запись изменили на другом устройстве; сохранены ваши правки полей: {fields}",
                  {{QStringLiteral("fields"), names.join(QStringLiteral(", "))}});
}

}  // namespace data
