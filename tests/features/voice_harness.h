/*
 * Builds a root view and its provider container with chosen providers replaced: the speech
 * backend, the voice switch, the device zone and, for the demo, the repository factory. The
 * constructor does this in one go, then marks the nickname offer as made and flushes, so a test
 * starts from a settled view. From there a test feeds words through backend, presses buttons with
 * click() and reads the outcome from sheet(), message() or openRoutes().
 */
#pragma once
// The voice screens inside the real root view: the scripted speech backend,
// the voice switch on, a fixed device time zone, and either a FakeRepository
// or the demo repository.

#include "data/memory_repository.h"
#include "features/common/voice_sheet.h"
#include "features/home/home_background.h"
#include "platform/speech_backend.h"
#include "platform/time_zone_name.h"
#include "state/voice_providers.h"
#include "ui_harness.h"
#include "widgets/message_host.h"
#include "widgets/modal_layer.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace voice_testing {

using shell::testing::UiHarness;

// A task's outcome, kept for the test to look at.
template <typename T>
struct Result {
  bool done = false;
  std::optional<T> value;
};

// Both arguments are taken by value, so they live on in the coroutine's frame after the caller
// returns. done is set last: until then an empty value means no answer yet, afterwards it is the
// answer.
template <typename T>
QCoro::Task<void> keep(QCoro::Task<std::optional<T>> task, std::shared_ptr<Result<T>> out) {
  out->value = co_await std::move(task);
  out->done = true;
}

inline QCoro::Task<void> keepVoid(QCoro::Task<void> task, std::shared_ptr<bool> done) {
  co_await std::move(task);
  *done = true;
}

struct VoiceHarness {
  struct Options {
    bool demo = false;
    // The scripted backend; off: the shipped unavailable one.
    bool fakeBackend = true;
    // nullopt adds no override, so the provider keeps its own value.
    std::optional<bool> voiceSwitch = true;
  };

  // Delegates because Options has member initialisers, which cannot be used in a default argument
  // while the enclosing class is still being defined.
  VoiceHarness() : VoiceHarness(Options{}) {}
  explicit VoiceHarness(Options options) {
    UiHarness::Options o;
    const QString user = options.demo ? QStringLiteral("demo-user") : QStringLiteral("u1");
    o.user = user;
    o.demo = options.demo;
    if (options.fakeBackend) {
      o.overrides.push_back(state::speechBackendProvider.overrideWithValue(
          std::shared_ptr<platform::SpeechBackend>(backend)));
    }
    if (options.voiceSwitch) {
      o.overrides.push_back(state::voiceButtonProvider.overrideWithValue(*options.voiceSwitch));
    }
    o.overrides.push_back(
        state::deviceTimeZoneProvider.overrideWithValue(std::shared_ptr<platform::TimeZoneName>(
            std::make_shared<platform::FixedTimeZoneName>(QStringLiteral("Europe/Moscow")))));
    if (options.demo) {
      demo = std::make_shared<data::MemoryRepository>();
      o.overrides.push_back(
          state::repositoryFactoryProvider.overrideWithValue([repository = demo](const QString&) {
            return std::shared_ptr<data::AppRepository>(repository);
          }));
    }
    h = std::make_unique<UiHarness>(std::move(o));
    // The first-run nickname offer would stack its own dialog over the sheet.
    if (auto prefs = h->container->read(state::prefsProvider)) {
      prefs->setBool(features::HomeBackgroundWork::nicknameOfferedKey(user), true);
    }
    h->flush();
  }

  platform::ProviderContainer& container() { return *h->container; }
  QWidget* root() const { return h->app.get(); }
  features::common::VoiceSheet* sheet() const {
    for (auto* each : h->app->findChildren<features::common::VoiceSheet*>()) {
      if (!each->isHidden()) return each;
    }
    return nullptr;
  }
  int openRoutes() const { return widgets::ModalLayer::of(h->app.get())->count(); }
  // An empty string means that no message is showing, which lets a test check for silence.
  QString message() const {
    return h->app->messageHost()->isShowing() ? h->app->messageHost()->text() : QString();
  }
  void click(QAbstractButton* button) {
    // click() works on a hidden button as well, so that is ruled out first.
    ASSERT_NE(button, nullptr);
    ASSERT_FALSE(button->isHidden());
    button->click();
    h->flush();
  }

  std::shared_ptr<platform::FakeSpeechBackend> backend =
      std::make_shared<platform::FakeSpeechBackend>();
  std::shared_ptr<data::MemoryRepository> demo;
  // Declared last and so destroyed first: the view and its container go while the backend and the
  // demo repository are still held here.
  std::unique_ptr<UiHarness> h;
};

}  // namespace voice_testing
