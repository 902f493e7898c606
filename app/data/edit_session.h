#pragma once
// What every editor does with the record it edits, apart from its widgets:
// the record as opened; the base its form's changes are told from (as
// opened, the live copy it took when editing began, then as it last stored
// it); the row of its id as the repository holds it now (the facet's
// storedTask, storedNote or storedEvent); and the save's merge of the form's
// changes over that row, with the fields another device changed too (the
// window words its notice: features/common/edit_notice.h). The task, note and
// event editors hold one each.
//
//   data::EditSession<models::Note> edit(note, [repository](const QString& id) {
//     return repository->storedNote(id);
//   });
//   const auto merged = edit.merge(form);
//   co_await repository->saveNote(merged.record);
//   edit.rebase(form);  // a field left alone stays left alone next time
//   if (!merged.overridden.empty()) showMessage(features::overriddenNotice(merged.overridden));

#include "data/edit_merge.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace data {

template <class T>
class EditSession {
 public:
  // The record of an id as the repository's table holds it at this moment.
  using Stored = std::function<std::optional<T>(const QString& id)>;
  // The record as the form would store it (texts trimmed): every base is
  // held in that form, so a field the user left alone never counts as
  // changed for its spaces.
  using AsStored = std::function<T(T)>;

  EditSession(T opened, Stored stored, AsStored asStored = {})
      : opened_(std::move(opened)),
        stored_(std::move(stored)),
        asStored_(std::move(asStored)),
        base_(shaped(opened_)) {}

  const T& opened() const { return opened_; }
  const T& base() const { return base_; }
  // Editing begins from the live copy, or the form's values were stored.
  void rebase(T base) { base_ = shaped(std::move(base)); }

  // The row of the record's id as the repository holds it now.
  std::optional<T> current() const { return stored_(opened_.id); }

  struct Merged {
    T record;
    // The fields (wire keys) another device changed that the form changed
    // too: the form's values won.
    std::vector<std::string> overridden;
  };
  // What a save stores: edited's changes since the base over the current
  // row; edited as it is when the repository holds no row of the id.
  Merged merge(const T& edited) const {
    const std::optional<T> live = current();
    if (!live) return {edited, {}};
    MergedEdit<T> merged = mergeEdit(base_, *live, edited);
    return {std::move(merged.record), std::move(merged.overridden)};
  }

 private:
  T shaped(T record) const { return asStored_ ? asStored_(std::move(record)) : record; }

  T opened_;
  Stored stored_;
  AsStored asStored_;
  T base_;
};

}  // namespace data
