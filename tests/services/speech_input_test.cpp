// The speech input over the scripted backend, in virtual time: initialisation
// and its retry, the locale, the error texts, how a run ends and that a
// cancelled run reports nothing.

#include "services/speech_input.h"
#include "l10n/l10n.h"
#include "platform/speech_backend.h"
#include "platform/virtual_clock.h"

#include <QDateTime>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

using platform::FakeSpeechBackend;
using services::BackendSpeechInput;

// Drives the speech input against a fake backend, with a virtual clock supplying its timers, so
// limits of up to two minutes are checked without waiting. A test starts a run through the
// fixture, plays the recogniser by sending words, levels, statuses or errors to the backend, and
// flushes or advances the clock so that queued work is delivered. What the run reports gathers in
// a log shared with its callbacks, and the assertions compare that log with the backend's call
// counts and recorded listen options. Logs stay separate per run, which shows whether a replaced
// or cancelled run still speaks.
struct RunLog {
  // An entry is one reported end, and nullopt inside it means an end without an error. Keeping a
  // list lets a test catch a run that ends twice.
  std::vector<std::optional<QString>> done;
  std::vector<std::pair<QString, bool>> results;
  std::vector<double> levels;
  // Set once the start has answered. Without it a startError of nullopt could mean either success
  // or a start still pending.
  bool started = false;
  std::optional<QString> startError;
};

class SpeechInputTest : public ::testing::Test {
 protected:
  // The language is global to the process, and the error texts are compared in Russian. Restoring
  // it here also covers a locale case that leaves early on a failed ASSERT while English is set.
  ~SpeechInputTest() override { l10n::setAppLanguage(l10n::AppLanguage::ru); }

  // Starts a run and lets the loop settle; the run records what follows.
  std::shared_ptr<RunLog> start(bool dictation = false, QStringList hints = {}) {
    // Shared with the callbacks, so late reports still have a valid log to land in even if the
    // test dropped its own handle.
    auto run = std::make_shared<RunLog>();
    QCoro::Task<std::optional<QString>> starting = input->start(
        dictation, std::move(hints),
        [run](std::optional<QString> error) { run->done.push_back(std::move(error)); },
        [run](double level) { run->levels.push_back(level); },
        [run](QString words, bool isFinal) { run->results.emplace_back(words, isFinal); });
    capture(std::move(starting), run);
    clock.flush();
    EXPECT_TRUE(run->started);
    return run;
  }

  // Both parameters are taken by value because they then live in the coroutine frame. References
  // would dangle if the coroutine resumed after start() had returned.
  static QCoro::Task<void> capture(QCoro::Task<std::optional<QString>> task,
                                   std::shared_ptr<RunLog> run) {
    run->startError = co_await std::move(task);
    run->started = true;
  }

  // Members are initialised in this order: the timers are built from the clock, and the input from
  // the backend and timers. Reordering them would use objects that do not exist yet.
  platform::VirtualClock clock{QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC)};
  std::shared_ptr<platform::VirtualTimerFactory> timers =
      std::make_shared<platform::VirtualTimerFactory>(clock);
  std::shared_ptr<FakeSpeechBackend> backend = std::make_shared<FakeSpeechBackend>();
  std::unique_ptr<BackendSpeechInput> input = std::make_unique<BackendSpeechInput>(backend, timers);
};

TEST_F(SpeechInputTest, AFailedInitialisationIsReportedAndTriedAgain) {
  backend->initializeAnswer = false;
  auto first = start();
  EXPECT_EQ(first->startError,
            QStringLiteral("Распознавание речи недоступно: проверьте доступ к микрофону"));
  EXPECT_FALSE(input->ready());
  EXPECT_TRUE(backend->listens.empty());

  backend->initializeThrows = true;
  auto thrown = start();
  EXPECT_TRUE(thrown->startError.has_value());

  backend->initializeThrows = false;
  backend->initializeAnswer = true;
  auto second = start();
  EXPECT_EQ(second->startError, std::nullopt);
  // One refusal, one throw and one success: each failed attempt leaves the next start free to
  // initialise again.
  EXPECT_EQ(backend->initializeCount, 3);
  ASSERT_EQ(backend->listens.size(), 1u);
  // Ten seconds is past the 3 s pause of the second run, so that run ends by itself and the
  // refused one must still stay silent.
  clock.advance(10'000);
  EXPECT_TRUE(first->done.empty()) << "a refused start never reports an end";

  // Once ready, it is not initialised again.
  start();
  EXPECT_EQ(backend->initializeCount, 3);
}

TEST_F(SpeechInputTest, TheLocaleFollowsTheInterfaceLanguage) {
  struct Case {
    l10n::AppLanguage language;
    QStringList locales;
    std::optional<QString> chosen;
  };
  // The first locale of the interface language wins, in list order and whatever its letter case:
  // "EN_gb" is chosen before "en_US" and keeps its spelling. With no match the choice is nullopt.
  const std::vector<Case> cases = {
      {l10n::AppLanguage::en, {"de_DE", "en_US", "en_GB"}, QStringLiteral("en_US")},
      {l10n::AppLanguage::en, {"EN_gb", "en_US"}, QStringLiteral("EN_gb")},
      {l10n::AppLanguage::en, {"de_DE", "ru_RU"}, std::nullopt},
      {l10n::AppLanguage::ru, {"en_US", "ru_RU"}, QStringLiteral("ru_RU")},
  };
  for (const Case& c : cases) {
    l10n::setAppLanguage(c.language);
    // A ready input does not initialise again, so each case needs a new one; the new backend also
    // starts its list of listens from empty.
    backend = std::make_shared<FakeSpeechBackend>();
    backend->localeList = c.locales;
    input = std::make_unique<BackendSpeechInput>(backend, timers);
    start();
    EXPECT_EQ(input->localeId(), c.chosen) << c.locales.join(',').toStdString();
    ASSERT_EQ(backend->listens.size(), 1u);
    EXPECT_EQ(backend->listens[0].localeId, c.chosen);
  }
  // A list that cannot be read leaves the recogniser's default.
  backend = std::make_shared<FakeSpeechBackend>();
  backend->localesThrow = true;
  input = std::make_unique<BackendSpeechInput>(backend, timers);
  auto run = start();
  EXPECT_EQ(run->startError, std::nullopt);
  EXPECT_EQ(input->localeId(), std::nullopt);
}

TEST_F(SpeechInputTest, CommandAndDictationListenWithTheirOwnSettings) {
  start(false, {"Дача", "Работа"});
  ASSERT_EQ(backend->listens.size(), 1u);
  const platform::SpeechListenOptions command = backend->listens[0];
  EXPECT_TRUE(command.partialResults);
  EXPECT_EQ(command.mode, platform::SpeechListenMode::confirmation);
  EXPECT_FALSE(command.punctuation);
  EXPECT_EQ(command.pauseMs, 3000);
  EXPECT_EQ(command.totalMs, 30000);
  EXPECT_EQ(command.phrases, QStringList({"Дача", "Работа"}));
  input->cancel();
  clock.flush();

  start(true);
  ASSERT_EQ(backend->listens.size(), 2u);
  EXPECT_EQ(backend->listens[1].mode, platform::SpeechListenMode::dictation);
  EXPECT_TRUE(backend->listens[1].punctuation);
  EXPECT_EQ(backend->listens[1].pauseMs, 5000);
  EXPECT_EQ(backend->listens[1].totalMs, 120000);
}

TEST_F(SpeechInputTest, ErrorCodesBecomeTheUsersWords) {
  // The ending alone does not decide the text: error_speech_timeout counts as not heard,
  // error_network_timeout as no connection. A code without its own text, such as error_busy, gets
  // the general one.
  const std::vector<std::pair<const char*, const char*>> table = {
      {"error_no_match", "Не расслышал, попробуйте ещё раз"},
      {"error_speech_timeout", "Не расслышал, попробуйте ещё раз"},
      {"no-speech", "Не расслышал, попробуйте ещё раз"},
      {"error_permission", "Нет доступа к микрофону"},
      {"error_insufficient_permissions", "Нет доступа к микрофону"},
      {"not-allowed", "Нет доступа к микрофону"},
      {"error_network", "Нет связи со службой распознавания речи"},
      {"error_network_timeout", "Нет связи со службой распознавания речи"},
      {"network", "Нет связи со службой распознавания речи"},
      {"error_busy", "Не удалось распознать речь"},
      {"", "Не удалось распознать речь"},
  };
  for (const auto& [code, text] : table) {
    EXPECT_EQ(services::speechErrorText(QString::fromUtf8(code)), QString::fromUtf8(text)) << code;
  }
  // A passing error is held until the run ends.
  auto run = start();
  backend->error(QStringLiteral("error_network"), false);
  clock.flush();
  EXPECT_TRUE(run->done.empty());
  backend->status(QStringLiteral("done"));
  clock.flush();
  ASSERT_EQ(run->done.size(), 1u);
  EXPECT_EQ(run->done[0], QStringLiteral("Нет связи со службой распознавания речи"));
}

TEST_F(SpeechInputTest, APermanentErrorEndsTheRunAtOnce) {
  auto run = start();
  backend->error(QStringLiteral("error_permission"), true);
  clock.flush();
  ASSERT_EQ(run->done.size(), 1u);
  EXPECT_EQ(run->done[0], QStringLiteral("Нет доступа к микрофону"));
  backend->status(QStringLiteral("notListening"));
  backend->status(QStringLiteral("done"));
  // Longer than a command's 30 s limit, so a timer left over from the ended run would add a second
  // entry.
  clock.advance(60'000);
  EXPECT_EQ(run->done.size(), 1u);
}

TEST_F(SpeechInputTest, WordsAndLevelsReachTheRunUntilItEnds) {
  auto run = start();
  backend->level(4.5);
  backend->hear(QStringLiteral("купить"));
  backend->hear(QStringLiteral("купить хлеб"), true);
  clock.flush();
  input->stop();
  clock.flush();
  EXPECT_EQ(run->levels, std::vector<double>({4.5}));
  ASSERT_EQ(run->results.size(), 2u);
  EXPECT_EQ(run->results[1], std::make_pair(QStringLiteral("купить хлеб"), true));
  ASSERT_EQ(run->done.size(), 1u) << "notListening and done end one run once";
  EXPECT_EQ(run->done[0], std::nullopt);
  backend->hear(QStringLiteral("поздно"));
  clock.flush();
  EXPECT_EQ(run->results.size(), 2u);
}

TEST_F(SpeechInputTest, ACancelledRunReportsNothing) {
  auto run = start();
  backend->hear(QStringLiteral("купить"));
  // Cancelled before any flush, so the words heard just before must be dropped along with those
  // that come after.
  input->cancel();
  backend->hear(QStringLiteral("купить хлеб"));
  backend->status(QStringLiteral("done"));
  clock.advance(60'000);
  EXPECT_TRUE(run->done.empty());
  EXPECT_TRUE(run->results.empty());
  EXPECT_EQ(backend->cancelCount, 1);
}

TEST_F(SpeechInputTest, ANewStartReplacesTheRunningOne) {
  auto first = start();
  auto second = start();
  // The second start cancels the first at the backend, and the later stop ends only the second
  // run.
  EXPECT_EQ(backend->cancelCount, 1);
  EXPECT_EQ(backend->listens.size(), 2u);
  backend->hear(QStringLiteral("второй"));
  input->stop();
  clock.flush();
  EXPECT_TRUE(first->done.empty());
  EXPECT_TRUE(first->results.empty());
  EXPECT_EQ(second->done.size(), 1u);
  EXPECT_EQ(second->results.size(), 1u);
}

TEST_F(SpeechInputTest, SilenceAndLengthEndTheRunWithoutAnError) {
  // 3 s of silence in a command.
  auto command = start();
  clock.advance(2'999);
  EXPECT_TRUE(command->done.empty());
  clock.advance(1);
  ASSERT_EQ(command->done.size(), 1u);
  EXPECT_EQ(command->done[0], std::nullopt);
  // Silence ends the run through the backend's stop, not its cancel.
  EXPECT_EQ(backend->stopCount, 1);

  // Dictation waits 5 s from the last words.
  auto dictation = start(true);
  clock.advance(4'000);
  backend->hear(QStringLiteral("первая строка"));
  clock.advance(4'000);
  EXPECT_TRUE(dictation->done.empty());
  // Nine seconds after the start but exactly five after the words at 4 s: hearing words restarts
  // the pause.
  clock.advance(1'000);
  EXPECT_EQ(dictation->done.size(), 1u);

  // Words that never pause still end a command after 30 s.
  auto talking = start();
  // Words come at 0 to 28 s, one second apart, so the 3 s pause never runs out. The loop leaves
  // the clock at 29 s; one more second reaches the 30 s limit, only 2 s after the last word.
  for (int second = 0; second < 29; ++second) {
    backend->hear(QStringLiteral("слово %1").arg(second));
    clock.advance(1'000);
  }
  EXPECT_TRUE(talking->done.empty());
  clock.advance(1'000);
  EXPECT_EQ(talking->done.size(), 1u);
}

}  // namespace
