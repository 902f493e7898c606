#pragma once
// Shared projects: the project record, the columns of a task board with the
// placement of a task on a board, member roles, memberships and invitations.

#include "models/json.h"
#include "models/task.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace models {

// One column of a task board. Columns compare by value.
struct BoardColumn {
  QString id;
  QString name;
  bool done = false;  // a task in this column counts as done

  struct Patch {
    std::optional<QString> name{};
    std::optional<bool> done{};
  };

  // A column only from an object with a non-empty text id and a text name;
  // anything else gives nothing. Never throws.
  static std::optional<BoardColumn> fromJson(const Json& v);
  // The readable columns of an array in order; nothing for a non-array or
  // when no column is readable. Never throws.
  static std::optional<std::vector<BoardColumn>> listFromJson(const Json& v);
  // A new open column with a fresh 8-character id.
  static BoardColumn create(const QString& name);

  Json toJson() const;
  BoardColumn copyWith(const Patch& patch) const;
  // A default column (same id and name) shows its translated name; any other
  // column its name as the user wrote it.
  QString label() const;

  friend bool operator==(const BoardColumn&, const BoardColumn&) = default;
};

// "todo", "doing", "done": the columns of a board nobody configured.
const std::vector<BoardColumn>& defaultBoardColumns();

// The column a task is shown in: its own column when the done flags agree,
// else the first column whose done flag matches the task, else its own, else
// the first. An empty board is read as the default columns.
BoardColumn columnFor(const Task& task, const std::vector<BoardColumn>& columns);

inline constexpr int64_t defaultProjectColor = 0xFF3F51B5;

struct Project {
  QString id;
  QString ownerId;
  QString name;
  QString description;
  int64_t color = defaultProjectColor;
  std::optional<QString> icon;  // an item icon key
  // None: the project uses the default columns.
  std::optional<std::vector<BoardColumn>> boardColumns;
  std::optional<QDateTime> createdAt;

  struct Patch {
    std::optional<QString> name{};
    std::optional<QString> description{};
    std::optional<int64_t> color{};
    Clearable<QString> icon{};
    Clearable<std::vector<BoardColumn>> boardColumns{};
    std::optional<QDateTime> createdAt{};
  };

  static Project fromJson(const Json& j);
  // Columns are saved by their own operation and are not written here.
  Json toJson() const;
  Project copyWith(const Patch& patch) const;
};

// Member roles, from most to least rights; the wire value is the name.
enum class ProjectRole { owner, admin, editor, viewer };
inline constexpr ProjectRole allProjectRoles[] = {ProjectRole::owner, ProjectRole::admin,
                                                  ProjectRole::editor, ProjectRole::viewer};

QString nameOf(ProjectRole role);
// The translated label.
QString labelOf(ProjectRole role);
// The role of that exact name; anything else (none included) is `viewer`.
ProjectRole parseProjectRole(const std::optional<QString>& name);

// A user's membership in a project (read only).
struct ProjectMember {
  QString projectId;
  QString userId;
  ProjectRole role = ProjectRole::viewer;

  static ProjectMember fromJson(const Json& j);
  // The same reading of a row of a parsed document.
  static ProjectMember fromRow(const Row& j);
};

// A pending invitation as the invitee sees it (read only).
struct ProjectInvite {
  QString id;
  QString projectName;
  int64_t projectColor = defaultProjectColor;
  std::optional<QString> projectIcon;
  QString invitedByName;
  QDateTime expiresAt;

  // Also checks project_id (text) and role (text or absent), which are not kept.
  static ProjectInvite fromJson(const Json& j);
  // The same reading of a row of a parsed document.
  static ProjectInvite fromRow(const Row& j);
};

}  // namespace models
