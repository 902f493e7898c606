// libFuzzer target: the timestamp reader on bytes must make of every text
// exactly what parseTs makes of it: the same refusals, the same instant and
// the same kind of time (UTC or local).
#include "models/json.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::optional<QDateTime> viaText;
  try {
    viaText = models::parseTs(models::Json(text));
  } catch (const models::JsonFormatError&) {
  }
  const std::optional<QDateTime> viaBytes = models::parseTsBytes(text);
  const bool same =
      viaText.has_value() == viaBytes.has_value() &&
      (!viaText || (*viaText == *viaBytes && viaText->timeSpec() == viaBytes->timeSpec()));
  if (!same) {
    std::fprintf(stderr, "the two timestamp readers disagree on \"%s\"\n", text.c_str());
    std::abort();
  }
  return 0;
}
