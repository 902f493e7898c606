#include "data/table_cache.h"

namespace data::detail {

Json rowJson(std::string_view text) { return Json::parse(text.begin(), text.end()); }

void logRejected(const QString& table, const std::exception& error) {
  qWarning().noquote() << table + QStringLiteral(": строка не разобрана: ") +
                              QString::fromUtf8(error.what());
}

}  // namespace data::detail
