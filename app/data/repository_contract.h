#pragma once
// What every facet of the signed-in user's repository shares: the table rows
// its streams carry and the modes of its operations.
//
// Each operation has a mode:
// - local: answered from the in-memory tables; works offline. A table stream
//   first yields the current rows (once the table has been loaded), then
//   every change.
// - queued: applied to the local table at once and queued in the outbox;
//   works offline; when the server is reachable the call waits up to 8
//   seconds for the change to be sent and fails only if the server rejects
//   it meanwhile (a later rejection arrives on watchSyncErrors).
// - online: direct requests; without a connection the call fails at once with
//   NetworkException, otherwise with AppException carrying the server's
//   message and status.
// Every task reports failure with AppException or NetworkException only.

#include "data/app_exception.h"
#include "data/table_rows.h"

#include <memory>
#include <string_view>
#include <vector>

namespace data {

// Rows of a table, shared between lists, maps by id and views.
template <typename T>
using Rows = std::vector<std::shared_ptr<const T>>;
// What a table's stream carries: its rows as published (data/table_rows.h).

enum class Mode { local, queued, online };

// Every operation of the interface with its mode, for implementations and
// their tests to walk.
struct OperationMode {
  std::string_view name;
  Mode mode;
};

}  // namespace data
