// Registers the four native plugin libraries with the engine, in the order
// the application expects them: deep links, the local time-zone name, speech
// recognition, URL launching.
#pragma once

#include "daybern_engine.h"

namespace host {

void registerNativePlugins(dbe_engine* engine);

}  // namespace host
