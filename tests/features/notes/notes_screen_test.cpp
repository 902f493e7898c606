// The notes screen and its grid with the demo repository: scopes and their
// fall-back, the search, the order, the columns, the export's scope name,
// the new note's project and button, and the screens as drawn in both
// themes.
#include "features/notes/notes_screen.h"
#include "features/common/scope_chips.h"
#include "features/notes/markdown_view.h"
#include "features/notes/note_editor.h"
#include "features/notes/notes_grid.h"
#include "layout_check.h"
#include "notes_harness.h"
#include "state/derived_providers.h"
#include "widgets/async_view.h"
#include "widgets/empty_state.h"
#include "widgets/metrics.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>
#include <QWidgetAction>

namespace features::notes {
namespace {

using models::Note;
using testing::NotesWindow;
using testing::ThemeOn;
using testing_support::start;

struct Screen : NotesWindow {
  explicit Screen(QSize size = {1000, 760}) : NotesWindow(size) {}

  // Built on first use, and grid(), type(), shownIds() and chip() all come through here. Notes
  // added before that first call are there when the screen is made; later ones reach it as
  // changes.
  NotesScreen* screen() {
    if (!screen_) {
      screen_ = new NotesScreen(*container);
      navigator->setRoot(screen_);
      settle();
    }
    return screen_;
  }
  NotesGrid* grid() { return screen()->grid(); }
  // In display order, so comparing the list checks the sorting as well as the filter.
  QStringList shownIds() {
    QStringList out;
    for (const Note& n : grid()->shownNotes()) out.append(n.id);
    return out;
  }
  void type(const QString& text) {
    grid()->searchField()->setText(text);
    settle();
  }
  // Compares the accessible name because the visible text has "&" doubled.
  QPushButton* chip(const QString& text) {
    for (QPushButton* c : screen()->chips()) {
      if (c->accessibleName() == text) return c;
    }
    return nullptr;
  }
  // Moves the clock before saving, so each note is stamped `minutes` later than the save before
  // it: 1 gives 60000 ms. The widening to qint64 comes first so the product is not computed in
  // int.
  Note timed(const char* id, bool pinned, int minutes, std::optional<QString> project = {}) {
    // The demo stamps a save with the clock's time.
    Note n = note(id, QString::fromLatin1(id), QStringLiteral("текст"), std::move(project));
    n.isPinned = pinned;
    advance(qint64(minutes) * 60 * 1000);
    return add(n);
  }

 private:
  NotesScreen* screen_ = nullptr;
};

TEST(NotesScreenTest, SearchFindsTitlePlainAndRawBodyInAnyCase) {
  Screen h;
  h.add(NotesWindow::note("title", QStringLiteral("Поездка на море"), QStringLiteral("x")));
  h.add(NotesWindow::note("plain", QStringLiteral("А"), QStringLiteral("**Купить** билеты")));
  h.add(
      NotesWindow::note("raw", QStringLiteral("Б"), QStringLiteral("[сайт](https://ExAmple.org)")));
  struct Case {
    const char* query;
    QStringList ids;
  };
  // Each query can match in one place only. "купить БИЛЕТЫ" runs across the closing "**" of the
  // raw body, so only the plain text has it; "EXAMPLE.ORG" is in the link's address, which the
  // plain text "сайт" lacks. One hit each also fixes the count of 1 in the export entry.
  const Case cases[] = {
      {"МОРЕ", {QStringLiteral("title")}},
      {"купить БИЛЕТЫ", {QStringLiteral("plain")}},
      {"EXAMPLE.ORG", {QStringLiteral("raw")}},
      {"**купить", {QStringLiteral("plain")}},  // the raw Markdown counts too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    h.type(QString::fromUtf8(c.query));
    EXPECT_EQ(h.shownIds(), c.ids);
    EXPECT_TRUE(h.grid()->moreButton()->isEnabled());
    EXPECT_EQ(h.grid()->exportAction()->text(),
              l10n::tr("Экспортировать найденные ({n})", {{"n", QStringLiteral("1")}}));
  }
  // With no hits the title changes and the hint to create a first note is left out. The menu
  // button follows the shown notes, not the stored ones, so it is disabled although three notes
  // exist.
  h.type(QStringLiteral("нет такого"));
  EXPECT_TRUE(h.shownIds().isEmpty());
  ASSERT_TRUE(h.grid()->emptyState()->isVisible());
  EXPECT_EQ(h.grid()->emptyState()->title(), l10n::tr("Ничего не найдено"));
  EXPECT_TRUE(h.grid()->emptyState()->body().isEmpty());
  EXPECT_FALSE(h.grid()->moreButton()->isEnabled());
  // An empty search brings all three back and turns the entry's wording from "found" to "all".
  h.type(QString());
  EXPECT_EQ(h.shownIds().size(), 3);
  EXPECT_EQ(h.grid()->exportAction()->text(),
            l10n::tr("Экспортировать все ({n})", {{"n", QStringLiteral("3")}}));
  {
    SCOPED_TRACE("the menu entry shows its title over the muted line");
    // The entry draws itself through its own widget, so the action's text checked above is not
    // what the user sees; the labels inside have to be read too. Empty labels are passed over.
    auto* entry = qobject_cast<QWidgetAction*>(h.grid()->exportAction());
    ASSERT_TRUE(entry && entry->defaultWidget());
    QStringList texts;
    for (QLabel* label : entry->defaultWidget()->findChildren<QLabel*>()) {
      if (!label->text().isEmpty()) texts << label->text();
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Экспортировать все (3)"),
                                  QStringLiteral("Архив .zip с файлами Markdown")}));
  }
}

TEST(NotesScreenTest, PinnedFirstThenNewestAndTheEmptyState) {
  Screen h;
  // The harness has deleted the demo's notes, so this is the state without any note, and here the
  // hint is present.
  EXPECT_EQ(h.grid()->emptyState()->title(), l10n::tr("Заметок пока нет"));
  EXPECT_EQ(h.grid()->emptyState()->body(), l10n::tr("Нажмите «Заметка», чтобы создать первую"));
  EXPECT_FALSE(h.grid()->moreButton()->isEnabled());
  h.timed("p1", true, 1);
  h.timed("u1", false, 1);
  h.timed("p2", true, 1);
  h.timed("u2", false, 1);
  h.timed("p3", true, 1);
  // The saves are a minute apart in the order p1, u1, p2, u2, p3. The pinned ones come first,
  // newest to oldest at minutes 5, 3 and 1, then u2 at 4 and u1 at 2: u2 is newer than p2 but
  // stays behind it, as the pin outranks the time.
  EXPECT_EQ(h.shownIds(),
            (QStringList{QStringLiteral("p3"), QStringLiteral("p2"), QStringLiteral("p1"),
                         QStringLiteral("u2"), QStringLiteral("u1")}));
  // Neither note is saved, so b keeps no stamp at all and sorts behind even a date from 1970. The
  // reversed call must be false for the function to serve as a sort order.
  Note a = NotesWindow::note("a", {}), b = NotesWindow::note("b", {});
  a.updatedAt = QDateTime::fromSecsSinceEpoch(1000, QTimeZone::utc());
  EXPECT_TRUE(noteShownBefore(a, b));  // no stamp is the oldest
  EXPECT_FALSE(noteShownBefore(b, a));
}

TEST(NotesScreenTest, ColumnsFollowTheWidth) {
  struct Case {
    int width;
    int columns;
  };
  // The columns come out about 333, 250 and 400 pixels wide, so their number follows from the
  // width and is not a fixed step.
  for (const Case c : {Case{1000, 3}, Case{250, 1}, Case{2000, 5}}) {
    SCOPED_TRACE(c.width);
    // The window is 200 pixels wider than the grid under test, which is a separate one laid over
    // it.
    Screen h(QSize(c.width + 200, 700));
    h.add(NotesWindow::note("n", QStringLiteral("Т")));
    NotesGrid grid(*h.container, std::nullopt, false, true, h.window.get());
    grid.setContentsMargins(0, 0, 0, 0);
    grid.show();
    grid.resize(c.width, 600);
    h.settle();
    // Resizing the grid lays out the list by the grid's own rules, so the list is then set to the
    // exact width. Its column count and notesGridColumns() are thereby compared for the same
    // number.
    grid.list()->resize(c.width, 500);
    h.settle();
    EXPECT_EQ(grid.list()->columns(), c.columns);
    EXPECT_EQ(notesGridColumns(c.width), c.columns);
    // The row height, 178 in all, does not change with the number of columns.
    EXPECT_EQ(grid.list()->gridSize().height(), 170 + 8);
  }
}

TEST(NotesScreenTest, ScopesNewNotesAndExportNames) {
  Screen h;
  h.add(NotesWindow::note("mine", QStringLiteral("Моя")));
  h.add(NotesWindow::note("home", QStringLiteral("Дома"), {}, h.homeProject));
  h.add(NotesWindow::note("their", QStringLiteral("Чужая"), {}, h.viewerProject));
  const QString homeName = h.container->read(state::projectsByIdProvider)[h.homeProject]->name;
  // No scope means all notes, the second case below is the personal notes, and otherwise the scope
  // is a project's id. The ids are not compared for the first case, nor the new project for the
  // viewer's, where no note can be started.
  struct Case {
    std::optional<QString> scope;
    QStringList ids;
    QString exportName;
    bool button;
    std::optional<QString> newProject;
  };
  const Case cases[] = {
      {std::nullopt, {}, QString(), true, std::nullopt},
      {QString(), {QStringLiteral("mine")}, l10n::tr("Личные"), true, std::nullopt},
      {h.homeProject, {QStringLiteral("home")}, homeName, true, h.homeProject},
      {h.viewerProject, {QStringLiteral("their")}, QStringLiteral("Чужой & проект"), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scope.value_or(QStringLiteral("<all>")).toStdString());
    h.screen()->setScope(c.scope);
    h.settle();
    if (!c.scope) {
      EXPECT_EQ(h.shownIds().size(), 3);
    } else {
      EXPECT_EQ(h.shownIds(), c.ids);
    }
    // The project is shown on the cards only when notes of different projects can be mixed.
    EXPECT_EQ(h.grid()->showProject(), !c.scope);
    EXPECT_EQ(h.grid()->scopeName(), c.exportName);
    EXPECT_EQ(h.screen()->newNoteButton()->isVisible(), c.button);
    // A viewer may not add notes to the project, so the button is hidden and there is no editor to
    // check.
    if (!c.button) continue;
    h.click(h.screen()->newNoteButton());
    auto* editor = h.shown<NoteEditor>("noteEditor");
    ASSERT_TRUE(editor);
    // A new note takes the project of the scope it was started in; under "all" it is a personal
    // one.
    EXPECT_EQ(editor->session().note().projectId, c.newProject);
    // The editor has to close before the next case can use the screen's button. Nothing was typed,
    // so no note is stored and the later lists stay as expected.
    editor->requestLeave();
    h.settle();
  }
  // The chip shows the project's name as written.
  EXPECT_TRUE(h.chip(QStringLiteral("Чужой & проект")));
  // Qt reads a single "&" in a button's text as the mark of a shortcut key, so it is doubled to be
  // drawn as one. The accessible name keeps the plain form.
  EXPECT_EQ(h.chip(QStringLiteral("Чужой & проект"))->text(), QStringLiteral("Чужой && проект"));
}

TEST(NotesScreenTest, ADeletedProjectsScopeFallsBackToAll) {
  Screen h;
  h.add(NotesWindow::note("mine", QStringLiteral("Моя")));
  // The project has no notes, so the list is empty because of the scope alone: "мо" would match
  // "Моя".
  h.screen()->setScope(h.viewerProject);
  h.grid()->searchField()->setText(QStringLiteral("мо"));
  h.settle();
  EXPECT_TRUE(h.shownIds().isEmpty());
  // Deleted in the repository, not through the screen, which has to notice from its providers that
  // the chosen project is gone.
  start(h.repository->deleteProject(h.viewerProject));
  h.settle();
  EXPECT_FALSE(h.screen()->scope());
  ASSERT_FALSE(h.screen()->chips().empty());
  // The first chip stands for all notes and must be checked, so that the chips agree with the
  // scope.
  EXPECT_TRUE(h.screen()->chips().front()->isChecked());
  EXPECT_FALSE(h.chip(QStringLiteral("Чужой & проект")));
  EXPECT_EQ(h.grid()->searchField()->text(), QStringLiteral("мо"));  // the search stays
  EXPECT_EQ(h.shownIds(), QStringList{QStringLiteral("mine")});
}

TEST(NotesScreenTest, ACardCountsItsAttachmentsFromTheStartAndAfterAnEdit) {
  Screen s;
  s.add(Screen::note("a", QStringLiteral("С файлами")));
  s.add(Screen::note("b", QStringLiteral("Без файлов")));
  s.screen();
  // Watches the model's signals and indexes from here on and aborts on the first inconsistency. It
  // is made before the changes below so that inserts, moves and updates all pass under it, and as
  // a later local it is destroyed before the window.
  QAbstractItemModelTester tester(s.grid()->model(),
                                  QAbstractItemModelTester::FailureReportingMode::Fatal);
  start(s.repository->addAttachment(QStringLiteral("a"), QStringLiteral("план.pdf"), "pdf",
                                    QStringLiteral("application/pdf")));
  start(s.repository->addAttachment(QStringLiteral("a"), QStringLiteral("фото.png"), "png",
                                    QStringLiteral("image/png")));
  s.settle();
  // Finds the row by the note's id, since an edit gives a new stamp and can move the card. The -1
  // fails the caller's comparison too.
  const auto countOf = [&](const QString& id) {
    NotesModel* model = s.grid()->model();
    for (int i = 0; i < model->rowCount(); ++i) {
      if (model->row(i).note->id == id) return model->row(i).attachments;
    }
    ADD_FAILURE() << "no card " << id.toStdString();
    return -1;
  };
  EXPECT_EQ(countOf("a"), 2);
  EXPECT_EQ(countOf("b"), 0);
  {
    SCOPED_TRACE("an edited note is a new record");
    // The copy is saved under the same id and replaces the record the model held. The attachments
    // did not change, so their count must be carried over to the new one.
    Note edited = *s.stored("a");
    edited.title = QStringLiteral("С файлами, изменена");
    s.add(edited);
    EXPECT_EQ(countOf("a"), 2);
  }
  {
    SCOPED_TRACE("a note that arrives after the counts");
    // This card is inserted after the first counts are in, gets its attachment afterwards and is
    // then edited; the count has to survive all three steps.
    s.add(Screen::note("c", QStringLiteral("Новая")));
    start(s.repository->addAttachment(QStringLiteral("c"), QStringLiteral("x.txt"), "x",
                                      QStringLiteral("text/plain")));
    s.settle();
    Note later = *s.stored("c");
    later.body = QStringLiteral("ещё");
    s.add(later);
    EXPECT_EQ(countOf("c"), 1);
  }
}

TEST(NotesScreenTest, ANarrowWindowStartsTheCardsUnderTheSearchWithoutAScrollBar) {
  Screen s(QSize(420, 760));
  for (const char* id : {"a", "b", "c"}) s.add(Screen::note(id, QString::fromLatin1(id)));
  NotesScreen* screen = s.screen();
  s.settle();
  auto* strip = screen->findChild<features::common::ChipStrip*>();
  ASSERT_NE(strip, nullptr);
  {
    SCOPED_TRACE("the chips scroll by the wheel, with no bar of their own");
    EXPECT_FALSE(strip->horizontalScrollBar()->isVisible());
    // Narrowed so that the chips cannot fit; without an overflow the wheel would have nothing to
    // scroll.
    strip->resize(160, strip->height());
    ASSERT_GT(strip->horizontalScrollBar()->maximum(), 0);
    const QPointF at(10, 10);
    // An angle of -120 is one notch towards the user. It is vertical while the strip scrolls
    // sideways, so the strip must translate it. The event goes to the viewport, where scroll areas
    // receive wheel events.
    QWheelEvent wheel(at, strip->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(strip->viewport(), &wheel);
    EXPECT_GT(strip->horizontalScrollBar()->value(), 0);
    screen->resize(s.window->size());
    s.settle();
  }
  NotesGrid* grid = s.grid();
  QListView* list = grid->list();
  // Item views may put their layout off; forcing it makes visualRect() below return current
  // positions.
  list->doItemsLayout();
  const QRect first = list->visualRect(grid->model()->index(0, 0));
  const widgets::Metrics m = widgets::Metrics::of(list);
  EXPECT_LE(first.top(), m.px(NoteCardDelegate::kGap)) << "the first card at its row's top";
  // The field and the list have different parents, so both edges are mapped to the screen before
  // they are subtracted.
  const int searchBottom =
      grid->searchField()->mapTo(screen, QPoint(0, 0)).y() + grid->searchField()->height();
  const int listTop = list->viewport()->mapTo(screen, QPoint(0, 0)).y();
  EXPECT_LE(listTop - searchBottom, m.px(24)) << "no band between the search and the cards";
  EXPECT_TRUE(testing_layout::layoutSound(screen));
}

TEST(NotesScreenTest, CardOpensTheEditor) {
  Screen h;
  h.add(NotesWindow::note("n", QStringLiteral("Открой меня"), QStringLiteral("текст")));
  h.screen();
  h.settle();
  NotesCardList* list = h.grid()->list();
  const QRect first = list->visualRect(h.grid()->model()->index(0));
  ASSERT_TRUE(first.isValid());
  // Sent to the viewport, because item views take mouse input there and visualRect() uses its
  // coordinates.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
  h.settle();
  auto* editor = h.shown<NoteEditor>("noteEditor");
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->titleField()->text(), QStringLiteral("Открой меня"));
}

// A grid of a pinned list, a project's table and a long untitled note, and
// a note viewed and edited.
TEST(NotesScreenTest, TheGridAndANoteAreSoundInBothThemes) {
  for (const state::ThemeMode mode : {state::ThemeMode::light, state::ThemeMode::dark}) {
    // Made before the window, so the widgets are created under this theme, and destroyed after it.
    ThemeOn theme(mode);
    const QString suffix =
        mode == state::ThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark");
    Screen h(QSize(1100, 760));
    Note a = NotesWindow::note("a", QStringLiteral("Список покупок"),
                               QStringLiteral("- [ ] хлеб\n- [x] молоко\n- сыр & масло\n\n"
                                              "Не забыть **скидочную карту**."));
    a.isPinned = true;
    a.icon = QStringLiteral("cart");
    h.add(a);
    // A minute between saves gives each note its own stamp and the grid one fixed order: the
    // pinned note, then c, then b.
    h.advance(60'000);
    h.add(NotesWindow::note("b", QStringLiteral("Смета ремонта"),
                            QStringLiteral("| Работа | Цена |\n|:--|--:|\n| Покраска | 12000 |\n"),
                            h.homeProject));
    h.advance(60'000);
    // The whole text is repeated, heading included, to overflow the card; without a title the card
    // has to make do with the body.
    h.add(NotesWindow::note("c", QString(),
                            QStringLiteral("# Идеи\n\nДлинный текст заметки, который не "
                                           "помещается в карточку целиком и должен плавно "
                                           "исчезать внизу. ")
                                .repeated(4)));
    h.screen();
    h.settle();
    testing_layout::expectSound(h.window.get(), QStringLiteral("the grid, ") + suffix);
    h.click(h.screen()->newNoteButton());
    auto* editor = h.shown<NoteEditor>("noteEditor");
    ASSERT_TRUE(editor);
    editor->requestLeave();
    h.settle();
    // The task is only started, as opening lasts until the editor is left; settling is enough for
    // the page to show.
    start(openNoteEditor(h.navigator, *h.container, *h.stored(QStringLiteral("a"))));
    h.settle();
    // Looked up again: the pointer from before belongs to the page that was left.
    editor = h.shown<NoteEditor>("noteEditor");
    ASSERT_TRUE(editor);
    testing_layout::expectSound(h.window.get(), QStringLiteral("viewing, ") + suffix);
    // A stored note opens for viewing, so the edit mode has to be chosen before it can be checked.
    h.click(editor->editSegment());
    testing_layout::expectSound(h.window.get(), QStringLiteral("editing, ") + suffix);
    editor->requestLeave();
    h.settle();
  }
}

}  // namespace
}  // namespace features::notes
