#include "data/table_cache.h"

#include <simdjson.h>

namespace data::detail {

std::string rowText(const Row& row) {
  // One builder for every row: its buffer grows once to the longest row
  // instead of once per row.
  static thread_local simdjson::internal::string_builder<> builder;
  builder.clear();
  builder.append(row);
  return std::string(builder.str());
}

Json rowJson(const Row& row) { return Json::parse(rowText(row)); }

bool forEachRow(const Row& rows, const std::function<void(const Row&)>& each) {
  simdjson::dom::array items;
  if (rows.get_array().get(items) != simdjson::SUCCESS) return false;
  for (Row item : items) each(item);
  return true;
}

void logRejected(const QString& table, const std::exception& error) {
  qWarning().noquote() << table + QStringLiteral(": строка не разобрана: ") +
                              QString::fromUtf8(error.what());
}

}  // namespace data::detail
