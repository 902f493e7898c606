#pragma once
// What the sync banner shows: whether the server answers and how many queued
// changes it has not accepted yet. A plain value; equal when both fields are.

#include <QHashFunctions>

namespace data {

struct SyncStatus {
  bool online = true;
  int pending = 0;

  friend bool operator==(const SyncStatus&, const SyncStatus&) = default;
};

inline size_t qHash(const SyncStatus& status, size_t seed = 0) noexcept {
  return qHashMulti(seed, status.online, status.pending);
}

}  // namespace data

template <>
struct std::hash<data::SyncStatus> {
  size_t operator()(const data::SyncStatus& status) const noexcept { return data::qHash(status); }
};
