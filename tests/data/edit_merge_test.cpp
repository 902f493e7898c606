// The merge an editor's save makes: the form's changes since its base laid
// over the row as the table holds it now, on the records' client JSON.
#include "data/edit_merge.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace edit_merge_test {

namespace {

using data::mergeEditJson;
using models::Json;

// A key whose form value still equals the base takes the current row's value; a key the form
// changed keeps the form's. It is named as overridden only if the current row had also moved away
// from the base, to a value other than the form's.
TEST(EditMerge, TheFormsChangesOverTheCurrentRow) {
  struct Case {
    const char* name;
    // The row the form was opened on, the row as the table has it now, and the form's row at
    // saving.
    Json opened, current, edited;
    Json row;
    // Compared as a vector, so the order of the names counts as well as their presence.
    std::vector<std::string> overridden;
  };
  // Values are compared by meaning. 13:00+03:00 is 10:00Z, so that due_at counts as untouched and
  // the current 2 May stays. Likewise 12:00+02:00 is 10:00Z, so both sides moved to one instant:
  // nothing is overridden, and the row keeps the form's spelling. In the case with several keys,
  // urgency went from 1 to 3 in the table and to 2 in the form, so 2 wins and is named, while
  // notes changed only in the table and takes "m" unnamed.
  const Case cases[] = {
      {"left alone: another device's edit stays",
       {{"title", "a"}},
       {{"title", "b"}},
       {{"title", "a"}},
       {{"title", "b"}},
       {}},
      {"changed here only",
       {{"title", "a"}},
       {{"title", "a"}},
       {{"title", "c"}},
       {{"title", "c"}},
       {}},
      {"changed on both sides: the form wins and says so",
       {{"title", "a"}},
       {{"title", "b"}},
       {{"title", "c"}},
       {{"title", "c"}},
       {"title"}},
      {"changed to the same value on both sides",
       {{"title", "a"}},
       {{"title", "c"}},
       {{"title", "c"}},
       {{"title", "c"}},
       {}},
      {"1 and 1.0 are one number",
       {{"urgency", 1}},
       {{"urgency", 3}},
       {{"urgency", 1.0}},
       {{"urgency", 3}},
       {}},
      {"one instant in another form is no change",
       {{"due_at", "2026-05-01T10:00:00Z"}},
       {{"due_at", "2026-05-02T10:00:00Z"}},
       {{"due_at", "2026-05-01T13:00:00+03:00"}},
       {{"due_at", "2026-05-02T10:00:00Z"}},
       {}},
      {"the current row holds the form's instant in another form",
       {{"due_at", "2026-05-01T10:00:00Z"}},
       {{"due_at", "2026-05-03T12:00:00+02:00"}},
       {{"due_at", "2026-05-03T10:00:00Z"}},
       {{"due_at", "2026-05-03T10:00:00Z"}},
       {}},
      {"a key the base lacks is the form's change",
       Json::object(),
       Json::object(),
       {{"icon", "star"}},
       {{"icon", "star"}},
       {}},
      {"a key the current row lacks keeps the form's value",
       {{"icon", "star"}},
       Json::object(),
       {{"icon", "star"}},
       {{"icon", "star"}},
       {}},
      {"set from nothing on both sides",
       {{"assignee_id", nullptr}},
       {{"assignee_id", "u2"}},
       {{"assignee_id", "u3"}},
       {{"assignee_id", "u3"}},
       {"assignee_id"}},
      {"a list left alone takes the current one",
       {{"watchers", {"u1"}}},
       {{"watchers", {"u1", "u2"}}},
       {{"watchers", {"u1"}}},
       {{"watchers", {"u1", "u2"}}},
       {}},
      {"a list changed on both sides",
       {{"watchers", {"u1"}}},
       {{"watchers", {"u1", "u2"}}},
       {{"watchers", {"u3"}}},
       {{"watchers", {"u3"}}},
       {"watchers"}},
      {"several keys, named in the record's order",
       {{"urgency", 1}, {"notes", "n"}, {"title", "a"}},
       {{"urgency", 3}, {"notes", "m"}, {"title", "b"}},
       {{"urgency", 2}, {"notes", "n"}, {"title", "c"}},
       {{"urgency", 2}, {"notes", "m"}, {"title", "c"}},
       {"urgency", "title"}},
      {"not an object: nothing", {{"title", "a"}}, {{"title", "b"}}, Json("x"), Json::object(), {}},
  };
  for (const Case& c : cases) {
    // Names the case in a failure; the checks below do not stop the loop, so one run shows each
    // case that fails.
    SCOPED_TRACE(c.name);
    const data::JsonMerge merged = mergeEditJson(c.opened, c.current, c.edited);
    EXPECT_EQ(merged.row, c.row) << merged.row.dump();
    EXPECT_EQ(merged.overridden, c.overridden);
  }
}

TEST(EditMerge, WhatTheServiceKeepsComesFromTheCurrentRow) {
  models::Task opened;
  opened.id = "t1";
  opened.title = "a";
  models::Task current = opened;
  // These three fields change only in the current row, as if the task had been completed while the
  // form was open.
  current.isDone = true;
  current.doneAt = QDateTime(QDate(2026, 5, 1), QTime(9, 0), QTimeZone::utc());
  current.updatedAt = QDateTime(QDate(2026, 5, 1), QTime(9, 1), QTimeZone::utc());
  // Copied from the base, not from the current row, so it still says the task is not done. Saving
  // it as it stands would undo the completion.
  models::Task edited = opened;
  edited.title = "c";
  const data::MergedEdit<models::Task> merged = data::mergeEdit(opened, current, edited);
  EXPECT_EQ(merged.record.title, "c");
  EXPECT_TRUE(merged.record.isDone);
  EXPECT_EQ(merged.record.doneAt, current.doneAt);
  EXPECT_EQ(merged.record.updatedAt, current.updatedAt);
  // The current row did change, but not in title, the one field the form touched, so there is no
  // conflict to tell of.
  EXPECT_TRUE(merged.overridden.empty());
}

}  // namespace

}  // namespace edit_merge_test
