/*
 * Passes recompute and timer requests through the element's current home, which can change after
 * its first build.
 */
#include "platform/provider_ref.h"

#include "platform/provider_container.h"
#include "platform/provider_graph.h"

namespace platform {

void Ref::invalidateSelf() { element_->home().graph_->invalidate(*element_); }

TimerFactory& Ref::timers() const { return element_->home().timers(); }

}  // namespace platform
