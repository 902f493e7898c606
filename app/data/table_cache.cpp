/*
 * Lets table rows point into one large kept text instead of copying it. keep() turns small
 * documents away, the constructor secures the bytes' lifetime, and slice() maps a view of the
 * parser's buffer to the same offset in the kept text. Two helpers parse a single row and log a
 * rejected one.
 */
#include "data/table_cache.h"

#include <cstdint>

namespace data {

RowDocument::RowDocument(QByteArray text, std::string_view parsed, platform::MappedFilePtr mapping)
    : mapping_(std::move(mapping)), text_(std::move(text)), parsed_(parsed.data()) {
  // Rows outlive whoever lent bytes they do not own (QByteArray::fromRawData),
  // unless the lender is held too.
  if (!mapping_ && !text_.data_ptr().isMutable() && !text_.isEmpty())
    text_ = QByteArray(text_.constData(), text_.size());
  // With differing lengths offsets would not match, so slice() then finds nothing.
  if (parsed.size() != size()) parsed_ = nullptr;
}

RowDocument::~RowDocument() = default;

std::shared_ptr<RowDocument> RowDocument::keep(const QByteArray& text, std::string_view parsed,
                                               const platform::MappedFilePtr& mapping) {
  if (text.size() < kKeptFrom) return nullptr;
  // A mapping that starts elsewhere is not passed on, so the constructor copies borrowed bytes.
  const bool mapped = mapping && mapping->data() == text.constData();
  return std::make_shared<RowDocument>(text, parsed, mapped ? mapping : nullptr);
}

std::optional<std::string_view> RowDocument::slice(std::string_view parsedView) const {
  if (!parsed_ || parsedView.empty()) return std::nullopt;
  const auto start = reinterpret_cast<std::uintptr_t>(parsed_);
  const auto at = reinterpret_cast<std::uintptr_t>(parsedView.data());
  // Tested in this order, the unsigned subtractions cannot wrap: in 100 bytes, 20 at offset 90
  // fail, as 20 > 10.
  if (at < start || at - start > size() || parsedView.size() > size() - (at - start))
    return std::nullopt;
  return std::string_view(text_.constData() + (at - start), parsedView.size());
}

}  // namespace data

namespace data::detail {

Json rowJson(std::string_view text) { return Json::parse(text.begin(), text.end()); }

void logRejected(const QString& table, const std::exception& error) {
  qWarning().noquote() << table + QStringLiteral(": строка не разобрана: ") +
                              QString::fromUtf8(error.what());
}

}  // namespace data::detail
