/*
 * Reads, writes and copies projects and their board columns, reads members and invites, and
 * decides in which column a task appears. Board columns are read leniently: a bad entry is
 * skipped, and a list with no usable entry counts as no list. Project, member and invite readers
 * instead throw when a required field cannot be read. Where a project has no columns of its own,
 * columnFor works on the default board, which is also what label compares with to tell built-in
 * names from the user's.
 */
#include "models/project.h"

#include "l10n/l10n.h"

#include <QUuid>

namespace models {

// Never throws: an entry without a non-empty text id or without a text name gives nothing. A
// "done" that is missing or anything but true reads as false.
std::optional<BoardColumn> BoardColumn::fromJson(const Json& v) {
  if (!v.is_object()) return std::nullopt;
  auto id = v.find("id");
  auto name = v.find("name");
  // The order of the tests matters: get_ref throws on a value that is not a string, so is_string
  // has to come first.
  if (id == v.end() || !id->is_string() || id->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  if (name == v.end() || !name->is_string()) return std::nullopt;
  return BoardColumn{fromJsonText(*id), fromJsonText(*name), readTrueOnlyFlag(v, "done")};
}

std::optional<std::vector<BoardColumn>> BoardColumn::listFromJson(const Json& v) {
  if (!v.is_array()) return std::nullopt;
  std::vector<BoardColumn> out;
  for (const Json& item : v) {
    if (auto c = fromJson(item)) out.push_back(std::move(*c));
  }
  // An empty array and one with only bad entries both end here, so a list that is returned has at
  // least one column.
  if (out.empty()) return std::nullopt;
  return out;
}

// The id is the first 8 hexadecimal digits of a random UUID, the group before its first dash. It
// is not compared with the ids already on the board.
BoardColumn BoardColumn::create(const QString& name) {
  return BoardColumn{QUuid::createUuid().toString(QUuid::WithoutBraces).left(8), name, false};
}

Json BoardColumn::toJson() const {
  Json j = Json::object();
  j["id"] = textToJson(id);
  j["name"] = textToJson(name);
  j["done"] = done;
  return j;
}

BoardColumn BoardColumn::copyWith(const Patch& p) const {
  BoardColumn c = *this;
  applyPatch(c.name, p.name);
  applyPatch(c.done, p.done);
  return c;
}

QString BoardColumn::label() const {
  for (const BoardColumn& d : defaultBoardColumns()) {
    if (d.id == id && d.name == name) return l10n::tr(name);
  }
  return name;
}

// Built on the first call and kept until the program ends, so the reference may be held. The board
// has both open and done columns, so columnFor finds a match on it for either state of a task.
const std::vector<BoardColumn>& defaultBoardColumns() {
  static const std::vector<BoardColumn> columns = {
      {QStringLiteral("todo"), QStringLiteral("К выполнению"), false},
      {QStringLiteral("doing"), QStringLiteral("В работе"), false},
      {QStringLiteral("done"), QStringLiteral("Готово"), true},
  };
  return columns;
}

BoardColumn columnFor(const Task& task, const std::vector<BoardColumn>& columns) {
  // Never empty from here on, which the final front() relies on.
  const std::vector<BoardColumn>& board = columns.empty() ? defaultBoardColumns() : columns;
  const BoardColumn* named = nullptr;
  if (task.boardColumn) {
    for (const BoardColumn& c : board) {
      if (c.id == *task.boardColumn) {
        named = &c;
        break;
      }
    }
  }
  if (named && named->done == task.isDone) return *named;
  for (const BoardColumn& c : board) {
    if (c.done == task.isDone) return c;
  }
  // Reached when no column has the task's done state, as with a finished task on a board without a
  // done column; it then stays in its own column.
  if (named) return *named;
  return board.front();
}

Project Project::fromJson(const Json& j) {
  requireObject(j, "project");
  Project p;
  p.id = readRequiredText(j, "id");
  p.ownerId = readRequiredText(j, "owner_id");
  p.name = readTextOrEmpty(j, "name");
  p.description = readTextOrEmpty(j, "description");
  p.color = readInteger(j, "color", defaultProjectColor);
  p.icon = readOptionalText(j, "icon");
  auto columns = j.find("board_columns");
  // An absent key and an unusable value both leave boardColumns unset, and neither rejects the
  // project.
  if (columns != j.end()) p.boardColumns = BoardColumn::listFromJson(*columns);
  p.createdAt = readTimestamp(j, "created_at");
  return p;
}

// board_columns and created_at are not written, so reading the result back gives a project without
// them.
Json Project::toJson() const {
  Json j = Json::object();
  j["id"] = textToJson(id);
  j["owner_id"] = textToJson(ownerId);
  j["name"] = textToJson(name);
  j["description"] = textToJson(description);
  j["color"] = color;
  j["icon"] = textToJson(icon);
  return j;
}

Project Project::copyWith(const Patch& patch) const {
  Project p = *this;
  applyPatch(p.name, patch.name);
  applyPatch(p.description, patch.description);
  applyPatch(p.color, patch.color);
  applyPatch(p.icon, patch.icon);
  applyPatch(p.boardColumns, patch.boardColumns);
  applyPatch(p.createdAt, patch.createdAt);
  return p;
}

QString nameOf(ProjectRole role) {
  switch (role) {
    case ProjectRole::owner:
      return QStringLiteral("owner");
    case ProjectRole::admin:
      return QStringLiteral("admin");
    case ProjectRole::editor:
      return QStringLiteral("editor");
    case ProjectRole::viewer:
      return QStringLiteral("viewer");
  }
  // Reached only by a value outside the enumeration. Without a default case, compilers can warn
  // when a new role is not handled above.
  return QStringLiteral("viewer");
}

QString labelOf(ProjectRole role) {
  switch (role) {
    case ProjectRole::owner:
      return l10n::tr("Владелец");
    case ProjectRole::admin:
      return l10n::tr("Администратор");
    case ProjectRole::editor:
      return l10n::tr("Участник");
    case ProjectRole::viewer:
      return l10n::tr("Наблюдатель");
  }
  return l10n::tr("Наблюдатель");
}

// The match is exact, including letter case. A missing or unknown name gives viewer instead of an
// error, so a member row with a new role can still be read.
ProjectRole parseProjectRole(const std::optional<QString>& name) {
  if (name) {
    for (ProjectRole r : allProjectRoles) {
      if (nameOf(r) == *name) return r;
    }
  }
  return ProjectRole::viewer;
}

namespace {

template <class J>
ProjectMember readMember(const J& j) {
  requireObject(j, "project member");
  ProjectMember m;
  m.projectId = readRequiredText(j, "project_id");
  m.userId = readRequiredText(j, "user_id");
  m.role = parseProjectRole(readOptionalText(j, "role"));
  return m;
}

}  // namespace

ProjectMember ProjectMember::fromJson(const Json& j) { return readMember(j); }

ProjectMember ProjectMember::fromRow(const Row& j) { return readMember(j); }

namespace {

template <class J>
ProjectInvite readInvite(const J& j) {
  requireObject(j, "project invite");
  ProjectInvite i;
  i.id = readRequiredText(j, "id");
  // Read only to reject a row without it; the value is not kept. The role below is checked and
  // dropped in the same way, but may be absent.
  readRequiredText(j, "project_id");
  i.projectName = readTextOrEmpty(j, "project_name");
  i.projectColor = readInteger(j, "project_color", defaultProjectColor);
  i.projectIcon = readOptionalText(j, "project_icon");
  i.invitedByName = readTextOrEmpty(j, "invited_by_name");
  readOptionalText(j, "role");
  i.expiresAt = readRequiredTimestamp(j, "expires_at");
  return i;
}

}  // namespace

ProjectInvite ProjectInvite::fromJson(const Json& j) { return readInvite(j); }

ProjectInvite ProjectInvite::fromRow(const Row& j) { return readInvite(j); }

}  // namespace models
