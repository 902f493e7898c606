#pragma once
// A provider container for the logic behind a screen, without any window:
// the demo providers (tests/support/demo_providers.h), scripted file dialogs
// and a recording URL opener.

#include "platform/file_dialogs.h"
#include "platform/url_opener.h"
#include "support/demo_providers.h"

#include <memory>
#include <vector>

namespace features::testing {

struct WindowlessHarness : testing_support::DemoProviders {
  // extra: further overrides (a repository of the test's own), after the defaults.
  explicit WindowlessHarness(std::vector<platform::Override> extra = {}) {
    extra.insert(
        extra.begin(),
        {state::fileDialogsProvider.overrideWithValue(
             std::shared_ptr<platform::FileDialogs>(dialogs)),
         state::urlOpenerProvider.overrideWithValue(std::shared_ptr<platform::UrlOpener>(opener))});
    makeContainer(std::move(extra));
    signIn();
  }

  std::shared_ptr<platform::ScriptedFileDialogs> dialogs =
      std::make_shared<platform::ScriptedFileDialogs>();
  std::shared_ptr<platform::RecordingUrlOpener> opener =
      std::make_shared<platform::RecordingUrlOpener>();
};

}  // namespace features::testing
