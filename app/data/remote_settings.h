#pragma once
// The server's copy of the user's settings map. `data` is absent while the
// server holds no settings for the user; an empty map is a real (empty) copy.

#include <nlohmann/json.hpp>

#include <optional>

namespace data {

struct RemoteSettings {
  std::optional<nlohmann::ordered_json> data;  // a JSON object when present

  friend bool operator==(const RemoteSettings&, const RemoteSettings&) = default;
};

}  // namespace data
