/*
 * Copies the sample content built by data::demoSeed into a running FakeService as table rows owned
 * by one account. A map from the seed's ids to new ones is filled first; then each record is
 * turned into JSON, passed through that map and stored with putRow. The map has to be complete
 * before the first row goes in, because an id missing from it would be stored unchanged. Seeding
 * several accounts on one service gives each its own rows but lets them share the second member's
 * profile.
 */
#include "fake_service_seed.h"

#include "data/demo_seed.h"
#include "models/json.h"

#include <QHash>
#include <QUuid>

namespace fake {

namespace {

std::string s(const QString& text) { return text.toStdString(); }

// Every id the seed gives its records, and its own user, are renamed for the
// account, so two accounts seeded alike share no row.
void rename(Json& value, const QHash<QString, QString>& names) {
  // Strings are compared whole, so a field or list entry equal to a known id is replaced, while an
  // id inside a longer text stays. Walking an object visits its values only, so keys keep their
  // names.
  if (value.is_string()) {
    const auto it = names.constFind(QString::fromStdString(value.get<std::string>()));
    if (it != names.constEnd()) value = s(*it);
  } else if (value.is_structured()) {
    for (Json& item : value) rename(item, names);
  }
}

}  // namespace

const QStringList& seedNames() {
  static const QStringList names = {QStringLiteral("empty"), QStringLiteral("demo")};
  return names;
}

void seedDemoAccount(FakeService& service, const QString& userId, const QDateTime& now) {
  const data::DemoSeed seed =
      data::demoSeed(now, [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); });
  // With this entry each owner, author or member field that holds the seed's user comes out as
  // userId.
  QHash<QString, QString> names = {{data::demoUserId, userId}};
  const auto fresh = [&names](const QString& id) {
    names.insert(id, QUuid::createUuid().toString(QUuid::WithoutBraces));
  };
  for (const auto& c : seed.calendars) fresh(c.id);
  for (const auto& e : seed.events) fresh(e.id);
  for (const auto& p : seed.projects) fresh(p.id);
  for (const auto& m : seed.chatMessages) fresh(m.id);
  for (const auto& t : seed.tasks) fresh(t.id);
  for (const auto& n : seed.notes) fresh(n.id);
  // The other members are accounts of this run too: an account of an earlier
  // run is never met again.
  for (const auto& profile : seed.profiles) {
    // Built from the run id and not from a new UUID, so a second seeding on the same service
    // arrives at the same member, who then belongs to both projects.
    if (profile.id != data::demoUserId)
      names.insert(profile.id, profile.id + QLatin1Char('-') + service.runId());
  }

  // The row is taken by value, so renaming changes this copy and not the seed.
  const auto put = [&](const char* table, Json row) {
    rename(row, names);
    service.putRow(QString::fromLatin1(table), std::move(row));
  };
  for (const models::Profile& p : seed.profiles) {
    if (p.id == data::demoUserId) continue;  // the account keeps its own profile
    // Looked up by the new id, the one rows are stored under. A profile stored by an earlier
    // seeding is left alone, phone link included.
    if (service.row(QStringLiteral("profiles"), names.value(p.id))) continue;
    put("profiles", {{"id", s(p.id)},
                     {"nickname", models::textToJson(p.nickname)},
                     {"display_name", s(p.displayName)},
                     {"phone", models::textToJson(p.phone)},
                     {"yandex_id", nullptr}});
    service.linkPhone(secondMemberPhone, names.value(p.id));
  }
  for (const models::CalendarInfo& c : seed.calendars)
    put("calendars", {{"id", s(c.id)},
                      {"owner_id", s(c.ownerId)},
                      {"account_id", models::textToJson(c.accountId)},
                      {"name", s(c.name)},
                      {"color", c.color},
                      {"is_visible", c.isVisible},
                      {"is_readonly", c.isReadonly},
                      {"is_default", c.isDefault}});
  for (const models::CalendarEvent& e : seed.events) {
    Json row = e.toJson();
    // Set on top of toJson, so the row carries the seed's creation time whatever toJson wrote.
    row["created_at"] = models::tsToJson(e.createdAt);
    put("events", std::move(row));
  }
  for (const models::Project& p : seed.projects) {
    Json row = p.toJson();
    row["board_columns"] = nullptr;
    row["created_at"] = models::tsToJson(p.createdAt);
    put("projects", std::move(row));
  }
  // These rows have no id of their own; put renames both references, which ties them to the new
  // project and account.
  for (const models::ProjectMember& m : seed.members)
    put("members", {{"project_id", s(m.projectId)},
                    {"user_id", s(m.userId)},
                    {"role", s(models::nameOf(m.role))},
                    {"created_at", models::tsToJson(now)}});
  for (const models::ChatMessage& m : seed.chatMessages)
    put("chat_messages", {{"id", s(m.id)},
                          {"project_id", s(m.projectId)},
                          {"author_id", s(m.authorId)},
                          {"body", s(m.body)},
                          {"mentions", models::textListToJson(m.mentions)},
                          {"created_at", models::tsToJson(m.createdAt)},
                          {"edited_at", nullptr},
                          {"deleted_at", nullptr},
                          {"kind", "text"},
                          {"task_id", nullptr}});
  for (const models::Task& t : seed.tasks) {
    Json row = t.toJson();
    row["done_at"] = models::tsToJson(t.doneAt);
    row["created_at"] = models::tsToJson(t.createdAt);
    row["deleted_at"] = nullptr;
    put("tasks", std::move(row));
  }
  for (const models::Note& n : seed.notes) {
    Json row = n.toJson();
    row["created_at"] = models::tsToJson(n.createdAt);
    put("notes", std::move(row));
  }
}

}  // namespace fake
