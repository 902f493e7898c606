#pragma once
// The provider container: the one place that holds shared state. Features
// include this header; each concept has a header of its own:
// - provider.h: a provider's definition and handle, overrides, selections;
// - stream_provider.h, future_provider.h: async values ({loading, data,
//   error}) of a stream or a task;
// - notifier.h: a state holder with operations;
// - provider_family.h (and future_family.h): one provider per key;
// - provider_ref.h: what a build watches, reads and listens to;
// - provider_container.h: the container, listening from outside a build;
// - provider_scope.h: nested scopes, where a provider lives in them, and the
//   wiring faults;
// - provider_element.h, provider_graph.h: the elements and their recompute,
//   which features never name.
// docs/state-container.md shows how a scoped provider is placed.
//
//   const auto tasksProvider = platform::streamProvider<TaskList>(
//       "tasks", [](platform::Ref& ref) { return ref.watch(repositoryProvider)->watchTasks(); });
//   const auto openTasksProvider = platform::provider<TaskList>(
//       "openTasks", [](platform::Ref& ref) {
//         return onlyOpen(ref.watch(tasksProvider).valueOrEmpty());
//       });
//   const auto myRoleProvider = platform::family<QString, std::optional<ProjectRole>>(
//       "myRole", [](platform::Ref& ref, const QString& projectId) { ... });
//   platform::ProviderContainer container({prefsProvider.overrideWithValue(prefs)});
//   auto subscription = container.listen(openTasksProvider, [](const TaskList& tasks) { ... });
//   platform::ProviderContainer projectScope(
//       container, {calendarScopeProvider.overrideWithValue(id),
//                   calendarModeProvider.overrideWithNotifier()});

#include "platform/async_value.h"
#include "platform/future_provider.h"
#include "platform/notifier.h"
#include "platform/provider.h"
#include "platform/provider_container.h"
#include "platform/provider_family.h"
#include "platform/provider_ref.h"
#include "platform/provider_scope.h"
#include "platform/stream.h"
#include "platform/stream_provider.h"
#include "platform/subscription.h"
