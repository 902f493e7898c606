#pragma once
// The service takes a file (a task's, a note's or a chat message's
// attachment) up to this size; the client refuses larger ones before reading
// them whole.

#include <QtGlobal>

namespace models {

inline constexpr qint64 kMaxFileBytes = 20 * 1024 * 1024;

}  // namespace models
