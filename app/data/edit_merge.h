#pragma once
// What an editor stores when the row may have changed since it opened (a
// pull brought another device's edit): the fields its user changed since
// then, laid over the row as the table holds it now. Fields the user left
// alone keep the current row's values, so the other device's edit stays;
// where both changed a field, the user's value wins and is named.
//
//   auto merged = data::mergeEdit(opened, live, edited);
//   co_await repository->saveTask(merged.record);
//   if (!merged.overridden.empty()) showMessage(...,
//   features::overriddenNotice(merged.overridden));
//
// Editors reach it through their EditSession (data/edit_session.h).

#include "models/calendar.h"
#include "models/json.h"
#include "models/note.h"
#include "models/task.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace data {

template <class T>
struct MergedEdit {
  T record;
  // The wire keys the user changed that the current row also holds changed,
  // in the record's key order.
  std::vector<std::string> overridden;
};

// On the records' client JSON: keys of edited that differ from opened take
// edited's value, every other key takes current's.
struct JsonMerge {
  models::Json row;
  std::vector<std::string> overridden;
};
JsonMerge mergeEditJson(const models::Json& opened, const models::Json& current,
                        const models::Json& edited);

// The fields the service keeps (stamps, done and confirmation times, the
// archive mark) come from current.
MergedEdit<models::Task> mergeEdit(const models::Task& opened, const models::Task& current,
                                   const models::Task& edited);
MergedEdit<models::Note> mergeEdit(const models::Note& opened, const models::Note& current,
                                   const models::Note& edited);
MergedEdit<models::CalendarEvent> mergeEdit(const models::CalendarEvent& opened,
                                            const models::CalendarEvent& current,
                                            const models::CalendarEvent& edited);

}  // namespace data
