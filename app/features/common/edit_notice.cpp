/*
 * Turns the keys of fields whose values were kept over another device's edit into one localized
 * sentence: each key is mapped to a label, repeated labels are dropped and the rest are joined
 * with commas.
 */
#include "features/common/edit_notice.h"

#include "l10n/l10n.h"

#include <QStringList>

namespace features {

namespace {

// A field by its name on screen; the editors' fields share a name where
// they mean the same to the user.
QString editedFieldName(const std::string& key) {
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
  // A key without a label above is shown as it is, so a newly added field is still named in the
  // notice instead of silently missing from it.
  return QString::fromStdString(key);
}

}  // namespace

QString overriddenNotice(const std::vector<std::string>& fields) {
  QStringList names;
  for (const std::string& key : fields) {
    const QString name = editedFieldName(key);
    // The labels are compared, not the keys, since several keys share one label. For remind_at,
    // title, reminder_minutes the result is "напоминание, название": the third key maps to a label
    // already listed, and the order of first mention is kept.
    if (!names.contains(name)) names << name;
  }
  // An empty list still gives the sentence, with nothing after the colon.
  return l10n::tr("Запись изменили на другом устройстве; сохранены ваши правки полей: {fields}",
                  {{QStringLiteral("fields"), names.join(QStringLiteral(", "))}});
}

}  // namespace features
