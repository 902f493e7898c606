// The listening sheet offscreen, over the scripted backend and the shipped
// unavailable one: what it returns, what it shows, and that closing it in any
// way stops the recogniser.

#include "features/common/voice_sheet.h"
#include "../voice_harness.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace voice_sheet_test {

namespace {

using features::common::listenSpeech;
using voice_testing::Result;
using voice_testing::VoiceHarness;

// Each test opens the listening sheet through listen(), drives the backend or the buttons, and
// checks both the sheet and the value the awaited call returns. The returned result is shared with
// the running task, so it can be read before and after the sheet closes. Virtual time and flushes
// move the work on, so a test flushes after feeding the backend and before looking at the sheet.
// Done goes through the backend's stop, while cancelling or closing goes through its cancel.
std::shared_ptr<Result<QString>> listen(VoiceHarness& v, QWidget* parent = nullptr,
                                        std::optional<QString> example = QStringLiteral("пример")) {
  auto result = std::make_shared<Result<QString>>();
  QCoro::Task<std::optional<QString>> listening =
      listenSpeech(parent ? parent : v.root(), QStringLiteral("Скажите, что добавить"), false,
                   std::move(example), QStringList{QStringLiteral("Дача")});
  voice_testing::keep(std::move(listening), result);
  v.h->flush();
  return result;
}

TEST(VoiceSheet, TheShippedBackendShowsWhyWithRetry) {
  VoiceHarness v({.fakeBackend = false});
  auto result = listen(v);
  auto* sheet = v.sheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_FALSE(sheet->listening());
  EXPECT_EQ(sheet->statusLabel()->text(),
            QStringLiteral("Распознавание речи недоступно: проверьте доступ к микрофону"));
  // Plain text keeps the label from reading recognised words as markup, which the test with "<b>"
  // below depends on.
  EXPECT_EQ(sheet->statusLabel()->textFormat(), Qt::PlainText);
  EXPECT_FALSE(sheet->retryButton()->isHidden());
  EXPECT_TRUE(sheet->doneButton()->isHidden());
  EXPECT_EQ(sheet->micButton()->accessibleName(), QStringLiteral("Говорить ещё раз"));
  // Trying again asks again, with the same answer.
  v.click(sheet->retryButton());
  // The message alone would look the same had the button done nothing; what is checked is that a
  // retry ends in this state again.
  EXPECT_EQ(sheet->statusLabel()->text(),
            QStringLiteral("Распознавание речи недоступно: проверьте доступ к микрофону"));
  v.click(sheet->cancelButton());
  EXPECT_TRUE(result->done);
  EXPECT_EQ(result->value, std::nullopt);
}

TEST(VoiceSheet, WordsThenDoneReturnTheTrimmedWords) {
  VoiceHarness v;
  auto result = listen(v);
  auto* sheet = v.sheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->listening());
  EXPECT_EQ(sheet->statusLabel()->text(), QStringLiteral("Слушаю…"));
  EXPECT_FALSE(sheet->exampleLabel()->isHidden());
  EXPECT_FALSE(sheet->doneButton()->isHidden());
  EXPECT_TRUE(sheet->retryButton()->isHidden());
  EXPECT_EQ(sheet->micButton()->accessibleName(), QStringLiteral("Закончить"));
  ASSERT_EQ(v.backend->listens.size(), 1u);
  EXPECT_EQ(v.backend->listens[0].phrases, QStringList{QStringLiteral("Дача")});

  v.backend->hear(QStringLiteral("  купить <b>хлеб</b> "), false);
  v.h->flush();
  // The status shows the words exactly as heard, outer spaces included. Trimming happens only in
  // the value returned.
  EXPECT_EQ(sheet->statusLabel()->text(), QStringLiteral("  купить <b>хлеб</b> "));
  EXPECT_TRUE(sheet->exampleLabel()->isHidden()) << "the example goes with the first words";
  v.click(sheet->doneButton());
  EXPECT_EQ(v.backend->stopCount, 1);
  EXPECT_TRUE(result->done);
  EXPECT_EQ(result->value, QStringLiteral("купить <b>хлеб</b>"));
  EXPECT_EQ(v.openRoutes(), 0);
}

TEST(VoiceSheet, CancelAfterWordsReturnsNothing) {
  VoiceHarness v;
  auto result = listen(v);
  v.backend->hear(QStringLiteral("купить хлеб"), true);
  v.h->flush();
  v.click(v.sheet()->cancelButton());
  EXPECT_TRUE(result->done);
  EXPECT_EQ(result->value, std::nullopt);
  // The words heard are dropped, and the recogniser is cancelled rather than stopped.
  EXPECT_EQ(v.backend->cancelCount, 1);
  EXPECT_EQ(v.backend->stopCount, 0);
}

TEST(VoiceSheet, SilenceShowsRetryThatListensAgain) {
  VoiceHarness v;
  auto result = listen(v);
  auto* sheet = v.sheet();
  // Three seconds of virtual time without a word end the listening, but leave the sheet open and
  // the caller still waiting.
  v.h->advance(3'000);
  EXPECT_FALSE(sheet->listening());
  EXPECT_EQ(sheet->statusLabel()->text(), QStringLiteral("Не расслышал, попробуйте ещё раз"));
  EXPECT_FALSE(sheet->retryButton()->isHidden());
  EXPECT_FALSE(result->done) << "the sheet stays open";

  v.click(sheet->retryButton());
  EXPECT_EQ(v.backend->listens.size(), 2u);
  EXPECT_TRUE(sheet->listening());
  // A retry starts clean: the old error is gone and the example is back, as on the first opening.
  EXPECT_TRUE(sheet->text().isEmpty());
  EXPECT_EQ(sheet->error(), std::nullopt);
  EXPECT_EQ(sheet->statusLabel()->text(), QStringLiteral("Слушаю…"));
  EXPECT_FALSE(sheet->exampleLabel()->isHidden());

  // An error of the recogniser is shown the same way.
  v.backend->error(QStringLiteral("error_permission"), true);
  v.h->flush();
  EXPECT_EQ(sheet->statusLabel()->text(), QStringLiteral("Нет доступа к микрофону"));
  v.click(sheet->cancelButton());
  EXPECT_EQ(result->value, std::nullopt);
}

TEST(VoiceSheet, TheMicrophoneGrowsWithTheLevel) {
  VoiceHarness v;
  listen(v, nullptr, std::nullopt);
  auto* sheet = v.sheet();
  EXPECT_TRUE(sheet->exampleLabel()->isHidden()) << "no example given";
  // The scale is 1 plus 0.04 for each unit of level, with the level held between 0 and 10: 2.5
  // gives 1.1, 5 gives 1.2, and 30 gives the same 1.4 as 10. The levels go up and down, so each
  // result must depend on the latest level and not on the ones before.
  const std::vector<std::pair<double, double>> levels = {
      {5, 1.2}, {30, 1.4}, {-3, 1.0}, {10, 1.4}, {2.5, 1.1}};
  for (const auto& [level, scale] : levels) {
    v.backend->level(level);
    v.h->flush();
    EXPECT_DOUBLE_EQ(sheet->micButton()->targetScale(), scale) << level;
  }
  // The microphone stops listening, and then starts again.
  sheet->micButton()->click();
  v.h->flush();
  EXPECT_EQ(v.backend->stopCount, 1);
  // The last level had left the scale at 1.1, so stopping has to reset it.
  EXPECT_DOUBLE_EQ(sheet->micButton()->targetScale(), 1.0);
  EXPECT_EQ(sheet->micButton()->accessibleName(), QStringLiteral("Говорить ещё раз"));
  sheet->micButton()->click();
  v.h->flush();
  EXPECT_EQ(v.backend->listens.size(), 2u);
}

TEST(VoiceSheet, ClosingItAnyWayStopsTheRecogniser) {
  VoiceHarness v;
  auto escaped = listen(v);
  // Escape acts like the cancel button: an empty result and one cancel.
  QTest::keyClick(v.sheet(), Qt::Key_Escape);
  v.h->flush();
  EXPECT_TRUE(escaped->done);
  EXPECT_EQ(escaped->value, std::nullopt);
  EXPECT_EQ(v.backend->cancelCount, 1);

  // The caller's screen goes away while the sheet listens.
  auto* screen = new QWidget(v.root());
  screen->show();
  // This time the sheet is opened for the child screen, so that deleting the screen takes away the
  // widget the call was given.
  auto gone = listen(v, screen);
  ASSERT_NE(v.sheet(), nullptr);
  v.backend->hear(QStringLiteral("поздние слова"));
  delete screen;
  v.h->flush();
  // The count runs on from the first half: one cancel for Escape and one for the deleted screen.
  EXPECT_EQ(v.backend->cancelCount, 2);
  EXPECT_EQ(v.openRoutes(), 0);
  v.backend->status(QStringLiteral("done"));
  // Lets timers still pending run out after the late status, so a delayed delivery of the words
  // would show up.
  v.h->advance(10'000);
  // The check is only that the late words are not delivered; it does not require the call to have
  // finished.
  EXPECT_NE(gone->value, QStringLiteral("поздние слова"));
}

}  // namespace

}  // namespace voice_sheet_test
