#pragma once
// Nested scopes: where a provider lives when containers nest, and the fault of
// a provider that leaks out of one.
//
// A nested scope is a ProviderContainer made with a parent and overrides of
// its own. A provider asked for from a scope is served by one element, which
// lives in the deepest of:
// - the nearest container, from the scope up, that overrides it;
// - the homes of everything its first build there watched, read, listened to
//   or took a notifier of.
// So a scoped override and whatever uses it, directly or through others,
// stay inside the scope, found by the build itself; the rest is shared with
// the ancestors. A provider first asked for from a scope is built there and
// moved up when its build used nothing of the scope; one an ancestor already
// holds is shared when all it used resolves the same from the scope, else the
// scope builds its own. A nested scope ends before its parent.
//
// A provider needs `dependencies` (ProviderOptions) only for a provider it
// uses behind a condition its first build may not reach: a shared provider
// whose later recompute uses a provider the scope resolves otherwise raises
// ScopeLeakError (debug builds and tests) instead of silently serving the
// parent's value to the scope. docs/state-container.md walks through a
// placement.

#include "platform/provider_element.h"

namespace platform {

// A provider shared with a nested scope started, on a later recompute, to use
// a provider that scope resolves otherwise (a watch behind a condition that
// its first build did not reach): the scope would silently see its parent's
// value. Declare the provider that is used behind the condition in
// `dependencies`. Raised where setScopeLeakChecks(true) holds (the default in
// debug builds, and in the test programs); otherwise reported as a warning once
// per provider, and the shared value keeps serving.
class ScopeLeakError : public ProviderWiringError {
 public:
  using ProviderWiringError::ProviderWiringError;
};
void setScopeLeakChecks(bool raise);

}  // namespace platform
