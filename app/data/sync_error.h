#pragma once
// What a sync pass has to tell the user, without words: the screen that
// shows it makes them in the language of that moment.

#include "core/error_reason.h"

#include <QString>

namespace data {

// What the user calls a row of a table that takes local changes.
enum class RecordKind { task, note, event, other };

struct SyncError {
  enum class Kind {
    // A queued change was given up: `record` and `title` say which, `reason`
    // why.
    changeNotSaved,
    // Someone else took the user out of a project: `title` is its name.
    removedFromProject,
  };
  Kind kind = Kind::changeNotSaved;
  RecordKind record = RecordKind::other;
  // The record's title (empty: it has none), or the project's name.
  QString title;
  core::ErrorReason reason;

  friend bool operator==(const SyncError&, const SyncError&) = default;
};

}  // namespace data
