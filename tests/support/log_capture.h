#pragma once
// Tests that read the console count only the program's own lines: those it
// writes without a category. With debug output on (QT_LOGGING_RULES), Qt's
// library loader, its network stack and the test double's HTTP server write
// theirs too, under their own categories.

#include <QtMessageHandler>

#include <cstring>

namespace testing_support {

inline bool isOwnMessage(const QMessageLogContext& context) {
  return !context.category || std::strcmp(context.category, "default") == 0;
}

}  // namespace testing_support
