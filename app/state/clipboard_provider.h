#pragma once
// The clipboard the screens write to (the chat's "Копировать текст"), a root
// facility like the URL opener beside which it is defined
// (root_providers.cpp): the system clipboard unless overridden; tests give a
// recording one.

#include "platform/clipboard.h"
#include "platform/providers.h"

#include <memory>

namespace state {

extern const platform::Provider<std::shared_ptr<platform::Clipboard>> clipboardProvider;

}  // namespace state
