/*
 * Merges an edit made on an opened copy of a record with the row as it stands now. Each typed
 * mergeEdit turns three versions into JSON, lets mergeEditJson choose field by field, reads the
 * record back and then restores bookkeeping fields from the current row.
 */
#include "data/edit_merge.h"

#include "data/api_repository.h"

namespace data {

namespace {

// Returns a reference, so a missing key needs a null that outlives the call, hence the static.
// Missing and null look the same to the caller.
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
    // The edited value wins. Opened A, now B, edited C keeps C and reports the key; if the row
    // already holds C, or still holds A, nothing was overridden.
    if (!sameValue(before, now) && !sameValue(now, value)) out.overridden.push_back(key);
  }
  return out;
}

MergedEdit<models::Task> mergeEdit(const models::Task& opened, const models::Task& current,
                                   const models::Task& edited) {
  MergedEdit<models::Task> out = mergeRecord(opened, current, edited);
  models::Task& t = out.record;
  // Taken from the current row whatever the merge chose, so an edited copy cannot roll these
  // fields back.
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

}  // namespace data
