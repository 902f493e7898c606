// The export sheet and the archive export in a window of the organiser with
// the demo repository and a recording file saver.
#include "../../widgets/kit_harness.h"
#include "features/notes/note_export.h"
#include "widgets/modal_layer.h"
#include "widgets/theme.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

namespace features::notes {
namespace {

using testing_support::start;

// One call of the file saver, recorded whatever its outcome, so the length of the list tells how
// often saving was tried.
struct Saved {
  QString name;
  QByteArray bytes;
  QString mediaType;
};

// Lays a child container over the harness's own and replaces only the file saver there. The saver
// holds this object's address, so a window must stay where it was built.
struct ExportWindow : widgets::testing::KitHarness {
  ExportWindow() {
    scope = std::make_unique<platform::ProviderContainer>(
        *container, std::vector<platform::Override>{state::fileSaverProvider.overrideWithValue(
                        [this](QString name, QByteArray bytes, QString type) -> QCoro::Task<bool> {
                          // Recorded before the failure is thrown or the answer given, so a
                          // refused or failed save can still be examined.
                          saved.push_back({name, bytes, type});
                          if (failure) throw std::runtime_error("Exception: Диск заполнен");
                          co_return answer;
                        })});
  }
  // Members go in reverse order, which would destroy saved before scope. Resetting scope here ends
  // the container while the members its saver refers to are still alive.
  ~ExportWindow() { scope.reset(); }

  std::unique_ptr<platform::ProviderContainer> scope;
  std::vector<Saved> saved;
  bool answer = true;
  bool failure = false;
};

models::Note note(QString id, QString title, std::optional<QString> project = std::nullopt) {
  models::Note n;
  n.id = std::move(id);
  n.title = std::move(title);
  n.body = QStringLiteral("text");
  n.projectId = std::move(project);
  return n;
}

TEST(ExportNoteSheet, OffersTheFormatsAndSavesTheChosenOne) {
  // The muted colour of the subtitles comes from the theme's style sheet.
  widgets::Theme theme;
  // With animations off the sheet stands in its final place after a flush, which the position
  // checks below need.
  theme.setAnimationsEnabled(false);
  theme.apply(widgets::Theme::Settings{});
  ExportWindow w;
  // Runs until the sheet waits for a choice; done->done turns true once the export has finished.
  auto done = start(exportNote(w.window.get(), *w.scope, note("n1", "Plan: Q1/Q2?")));
  w.flush();
  widgets::Route* sheet = widgets::ModalLayer::of(w.window.get())->top();
  ASSERT_TRUE(sheet);
  const auto rows = sheet->findChildren<QPushButton*>();
  QStringList names;
  for (auto* row : rows) names.append(row->objectName());
  EXPECT_EQ(names, QStringList({"exportFormat_md", "exportFormat_txt", "exportFormat_html"}));
  {
    SCOPED_TRACE("the heading clear of the sheet's top edge, in line with the rows' icons");
    auto* heading = sheet->findChild<QLabel*>(QStringLiteral("exportHeading"));
    auto* card = sheet->findChild<QWidget*>(QStringLiteral("modalCard"));
    ASSERT_TRUE(heading && card);
    EXPECT_GE(heading->mapTo(card, QPoint(0, 0)).y(), 16);
    const QLabel* glyph = rows[0]->findChild<QLabel*>();
    ASSERT_TRUE(glyph);
    // Positions are taken relative to the card. The heading's contentsRect leaves out the label's
    // own margins, so the edge of its content is compared with the edge of the icon.
    EXPECT_EQ(heading->mapTo(card, heading->contentsRect().topLeft()).x(),
              glyph->mapTo(card, QPoint(0, 0)).x());
  }
  {
    SCOPED_TRACE("each row: its title over a muted line");
    auto* title = rows[2]->findChild<QLabel*>(QStringLiteral("formatTitle"));
    auto* sub = rows[2]->findChild<QLabel*>(QStringLiteral("formatSubtitle"));
    ASSERT_TRUE(title && sub);
    EXPECT_EQ(title->text(), QStringLiteral("Веб-страница (.html)"));
    EXPECT_EQ(sub->text(),
              QStringLiteral("Красиво свёрстано, можно распечатать или сохранить в PDF"));
    // Compares the colours in effect, which differ only if the applied style sheet sets the
    // subtitle apart.
    EXPECT_NE(sub->palette().color(sub->foregroundRole()),
              title->palette().color(title->foregroundRole()));
  }
  rows[2]->click();
  // Saving may need several turns of the event loop. The bound of five makes a stuck export fail
  // at the assertion instead of hanging.
  for (int i = 0; i < 5 && !done->done; ++i) w.flush();
  ASSERT_TRUE(done->done);
  ASSERT_EQ(w.saved.size(), 1u);
  EXPECT_EQ(w.saved[0].name, "Plan Q1 Q2.html");
  EXPECT_EQ(w.saved[0].mediaType, "text/html; charset=utf-8");
  EXPECT_TRUE(w.saved[0].bytes.startsWith("<!DOCTYPE html>\n"));
  // Decoding replaces invalid UTF-8 with U+FFFD, so bytes that survive the round trip unchanged
  // were valid.
  EXPECT_EQ(QString::fromUtf8(w.saved[0].bytes).toUtf8(), w.saved[0].bytes);
  EXPECT_FALSE(w.host->isShowing());
}

TEST(ExportNotes, ReportsOnlyASavedArchive) {
  struct Case {
    bool answer;
    bool failure;
    QString message;
  };
  // A saved archive, a save that answers false, and one that throws. In the last the answer plays
  // no part, and the "Exception: " in front of the thrown text must not reach the message.
  for (const Case& c : {Case{true, false, "Заметок в архиве: 3"}, Case{false, false, {}},
                        Case{true, true, "Диск заполнен"}}) {
    // A window for each case, so neither a recorded save nor a message carries over from the one
    // before.
    ExportWindow w;
    w.answer = c.answer;
    w.failure = c.failure;
    const QList<models::Note> notes = {note("a", "A"), note("b", "B", "p1"), note("c", "C")};
    auto done = start(exportNotes(w.window.get(), *w.scope, notes, QStringLiteral("Работа/Дом")));
    for (int i = 0; i < 5 && !done->done; ++i) w.flush();
    ASSERT_TRUE(done->done);
    ASSERT_EQ(w.saved.size(), 1u);
    // The slash in the given name becomes a space, as in a note's file name. The date at the end
    // follows the harness's clock.
    EXPECT_EQ(w.saved[0].name, "Заметки-Работа Дом-2026-03-10.zip");
    EXPECT_EQ(w.saved[0].mediaType, "application/zip");
    // A save answered with false stays silent: nothing was stored, but nothing failed either.
    EXPECT_EQ(w.host->isShowing(), !c.message.isEmpty());
    if (!c.message.isEmpty()) {
      EXPECT_EQ(w.host->text(), c.message);
    }
  }
  ExportWindow w;
  // With no notes the saver is not called at all, so no empty archive is offered.
  auto none = start(exportNotes(w.window.get(), *w.scope, {}));
  w.flush();
  EXPECT_TRUE(w.saved.empty());
}

}  // namespace
}  // namespace features::notes
