/*
 * Reads single keys of the settings map as typed values. Each provider goes through setting(),
 * directly or by way of textSetting or choiceSetting, which check the JSON type before converting,
 * so a value of the wrong type ends in a default rather than an exception. Nothing is written
 * back: a bad stored value stays in the map and is only replaced in what the reader sees.
 */
#include "state/settings_providers.h"

#include "state/settings_notifier.h"

#include <span>

namespace state {

namespace {

using platform::Ref;

// Watches the one key, not the whole map, so a change to another setting does not rebuild the
// caller.
std::optional<models::Json> setting(Ref& ref, const char* key) {
  return ref.watch(settingProvider(QString::fromLatin1(key)));
}

std::optional<QString> textSetting(Ref& ref, const char* key) {
  const auto value = setting(ref, key);
  // The type check must come first: get<std::string>() throws on a value that is not a string.
  if (!value || !value->is_string()) return std::nullopt;
  return QString::fromStdString(value->get<std::string>());
}

// The builder keeps the key as a bare pointer and reads it at every rebuild, so pass a string
// literal or something else that outlives the provider.
platform::Provider<std::optional<QString>> textProvider(const char* name, const char* key) {
  return platform::provider<std::optional<QString>>(
      QString::fromLatin1(name), [key](Ref& ref) { return textSetting(ref, key); });
}

// A number that equals one of the choices (5.0 reads as 5), else fallback.
int choiceSetting(Ref& ref, const char* key, std::span<const int> choices, int fallback) {
  const auto value = setting(ref, key);
  if (!value || !value->is_number()) return fallback;
  // Compared as double so that a fraction is not cut down to a choice: with choices 3, 5, 10, a
  // stored 10.0 gives 10, while 5.5 or 7 gives the fallback.
  const double number = value->get<double>();
  for (int choice : choices) {
    if (number == choice) return choice;
  }
  return fallback;
}

}  // namespace

const platform::Provider<l10n::AppLanguage> languageProvider =
    platform::provider<l10n::AppLanguage>(QStringLiteral("languageProvider"), [](Ref& ref) {
      return l10n::languageOf(textSetting(ref, "app.language").value_or(QString()));
    });

const platform::Provider<std::optional<QString>> defaultEventCalendarProvider =
    textProvider("defaultEventCalendarProvider", "events.calendar");

const platform::Provider<std::optional<QString>> defaultTaskCalendarProvider =
    textProvider("defaultTaskCalendarProvider", "tasks.calendar");

const platform::Provider<bool> notifyEventStartProvider =
    platform::provider<bool>(QStringLiteral("notifyEventStartProvider"), [](Ref& ref) {
      const auto value = setting(ref, "notify.eventStart");
      // Only a boolean false turns this on-by-default setting off; a missing key, 0 or the text
      // "false" leaves it on.
      return !(value && value->is_boolean() && !value->get<bool>());
    });

const platform::Provider<services::NotificationSound> taskSoundProvider =
    platform::provider<services::NotificationSound>(
        QStringLiteral("taskSoundProvider"), [](Ref& ref) {
          return services::notificationSoundOf(textSetting(ref, "notify.taskSound"));
        });

const platform::Provider<services::NotificationSound> eventSoundProvider =
    platform::provider<services::NotificationSound>(
        QStringLiteral("eventSoundProvider"), [](Ref& ref) {
          return services::notificationSoundOf(textSetting(ref, "notify.eventSound"));
        });

const platform::Provider<std::vector<models::BoardColumn>> personalBoardProvider =
    platform::provider<std::vector<models::BoardColumn>>(
        QStringLiteral("personalBoardProvider"), [](Ref& ref) {
          const auto value = setting(ref, "tasks.board");
          if (value) {
            if (auto columns = models::BoardColumn::listFromJson(*value)) return *columns;
          }
          return models::defaultBoardColumns();
        });

const platform::Provider<bool> groupTasksByDayProvider =
    platform::provider<bool>(QStringLiteral("groupTasksByDayProvider"), [](Ref& ref) {
      const auto value = setting(ref, "tasks.groupByDay");
      // The reverse of notifyEventStartProvider: a missing key, 1 or the text "true" counts as
      // off.
      return value && value->is_boolean() && value->get<bool>();
    });

const platform::Provider<TaskView> taskViewProvider =
    platform::provider<TaskView>(QStringLiteral("taskViewProvider"), [](Ref& ref) {
      const QString name = textSetting(ref, "tasks.view").value_or(QString());
      // The match is case-sensitive, so "Board" falls through to the list.
      if (name == u"board") return TaskView::board;
      if (name == u"matrix") return TaskView::matrix;
      return TaskView::list;
    });

// The name is passed on unchecked; a reader must cope with a text it does not know.
const platform::Provider<std::optional<QString>> taskSortNameProvider =
    textProvider("taskSortNameProvider", "tasks.sort");

const platform::Provider<int> aliceListLimitProvider = platform::provider<int>(
    QStringLiteral("aliceListLimitProvider"),
    [](Ref& ref) { return choiceSetting(ref, "alice.listLimit", aliceListLimitChoices, 5); });

const platform::Provider<int> aliceEventMinutesProvider =
    platform::provider<int>(QStringLiteral("aliceEventMinutesProvider"), [](Ref& ref) {
      return choiceSetting(ref, "alice.eventMinutes", aliceEventMinutesChoices, 60);
    });

}  // namespace state
