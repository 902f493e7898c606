// The note editor on the window's navigator with the demo repository: the
// leave rule and what it stores, rights, the picture and attachment paths,
// the body field's editing and the table edited from the rendered view.
#include "features/notes/note_editor.h"
#include "core/markdown/markdown_edit.h"
#include "features/notes/markdown_view.h"
#include "features/notes/table_editor.h"
#include "notes_harness.h"
#include "platform/provider_binding.h"
#include "widgets/message_host.h"
#include "widgets/text_limits.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

namespace features::notes {
namespace {

using models::Note;
using testing::NotesWindow;
using testing_support::start;

// Test window for one note editor at a time: open() shows it and starts counting stores, leave()
// closes it through the leave rule. Being members of the derived struct, counter and closed are
// destroyed before the NotesWindow part whose container the binding listens to.
struct Editor : NotesWindow {
  using NotesWindow::NotesWindow;

  // Can be called again in the same test once the earlier editor has closed; the count then starts
  // from zero. The caller has to check the result, as the editor is looked up by name and may not
  // be there.
  NoteEditor* open(const Note& n) {
    closed = start(openNoteEditor(navigator, *container, n));
    settle();
    // Stores of notes from here on.
    saves = 0;
    // The binding lives as long as this object. A second open() replaces it, which ends the
    // earlier binding, so one store is not counted twice.
    counter = std::make_unique<QObject>();
    platform::bind(counter.get(), *container, state::notesProvider,
                   [this](const auto&) { ++saves; });
    // Zeroed again after binding, so that a call made while the binding is set up does not count
    // as a store.
    saves = 0;
    return editor();
  }
  // Looked up afresh on each call, so it gives null once the page has closed. The tests use that
  // to see that leaving went through.
  NoteEditor* editor() const { return shown<NoteEditor>("noteEditor"); }
  // Needs an open editor. Pointers taken from open() must not be used after it, since the page is
  // expected to be gone.
  void leave() {
    editor()->requestLeave();
    settle();
  }

  // Completion of the call that opened the editor; its done flag shows that the caller of
  // openNoteEditor was told of the closing.
  std::shared_ptr<testing_support::Outcome<void>> closed;
  std::unique_ptr<QObject> counter;
  int saves = 0;
};

// Puts the note into the repository before the editor opens, so this store stays out of saves. Use
// the returned note rather than the one passed in, as it is what add() gave back.
Note saved(Editor& h, Note n) {
  n = h.add(std::move(n));
  return n;
}

TEST(NoteEditorTest, LeavingStoresOnlyChanges) {
  enum class Step { pin, titleSpaces, title, tick, remove };
  // One row: the note to open, the steps done by hand, the state expected right after opening
  // (editing, bodyFocused) and the outcome after leaving (saves, storedBody). An empty storedBody
  // skips the check of the body.
  struct Case {
    const char* name;
    bool existing;
    QString body;
    // Only its presence matters: a value of any kind puts the note into the harness's
    // viewerProject and makes the row expect a read-only page.
    std::optional<QString> project;  // "viewer": the project the user only reads
    std::vector<Step> steps;
    bool editing;
    bool bodyFocused;
    int saves;
    std::optional<QString> storedBody;
  };
  // The first item is unticked and the second ticked, so clicking the box of block 0 changes
  // exactly one character, "[ ]" to "[x]".
  const QString list = QStringLiteral("- [ ] купить хлеб\n- [x] позвонить");
  const Case cases[] = {
      {"a new empty note is not stored", false, {}, {}, {}, true, true, 0, {}},
      {"a saved note with a body opens rendered", true, list, {}, {}, false, false, 0, {}},
      {"a saved note with a blank body opens to write, unfocused",
       true,
       QStringLiteral("  \n"),
       {},
       {},
       true,
       false,
       0,
       {}},
      {"the pin flipped once is stored once", true, list, {}, {Step::pin}, false, false, 1, list},
      {"the pin flipped twice is no change",
       true,
       list,
       {},
       {Step::pin, Step::pin},
       false,
       false,
       0,
       {}},
      {"spaces around the title are no change",
       true,
       list,
       {},
       {Step::titleSpaces},
       false,
       false,
       0,
       {}},
      {"a ticked box is stored on leaving",
       true,
       list,
       {},
       {Step::tick},
       false,
       false,
       1,
       QStringLiteral("- [x] купить хлеб\n- [x] позвонить")},
      {"a viewer's note is read-only and never stored",
       true,
       list,
       QStringLiteral("viewer"),
       {Step::pin, Step::title},
       false,
       false,
       0,
       {}},
      {"a never-saved note deleted just closes",
       false,
       {},
       {},
       {Step::title, Step::remove},
       true,
       true,
       0,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new window and repository for each row, so that a note or a count from one row cannot
    // reach the next.
    Editor h;
    Note n = NotesWindow::note("n1", QStringLiteral("Покупки"), c.body);
    if (c.project) n.projectId = h.viewerProject;
    // A new note replaces the one built above, so its title and the row's body are not used;
    // nothing is put into the repository either.
    if (!c.existing) n = newNote(*h.container);
    if (c.existing) n = saved(h, n);
    NoteEditor* e = h.open(n);
    ASSERT_TRUE(e);
    const bool readOnly = c.project.has_value();
    EXPECT_EQ(e->canEdit(), !readOnly);
    EXPECT_EQ(e->editing(), c.editing);
    // A new note takes the focus into the body at once, while a saved note with a blank body is
    // open for writing without it. The two rows differ in this check alone among the opening
    // states.
    EXPECT_EQ(e->bodyField()->hasFocus(), c.bodyFocused);
    EXPECT_EQ(e->barTitle()->text(), c.existing ? l10n::tr("Заметка") : l10n::tr("Новая заметка"));
    EXPECT_EQ(e->pinButton()->isVisible(), !readOnly);
    EXPECT_EQ(e->modeSwitch()->isVisible(), !readOnly);
    EXPECT_EQ(e->titleField()->isEnabled(), !readOnly);
    EXPECT_TRUE(e->moreButton()->isVisible());
    for (Step step : c.steps) {
      switch (step) {
        case Step::pin:
          // The pin is hidden on a read-only page, so there is nothing to click; the row still
          // lists the step, and line by line the title step is what tries to change the note.
          if (!readOnly) h.click(e->pinButton());
          break;
        case Step::titleSpaces:
          e->titleField()->setText(QStringLiteral("  Покупки "));
          break;
        case Step::title:
          // setText works on a disabled field too. In the viewer's row this gives the field a text
          // that differs from the note, and leaving must still store nothing.
          e->titleField()->setText(QStringLiteral("Другое"));
          break;
        case Step::tick: {
          // Block 0 is the first list item. The tick renders the text again, so the box is not
          // touched after its click.
          QCheckBox* box = e->view()->blockInfo(0).checkBox;
          ASSERT_TRUE(box);
          box->click();
          h.settle();
          break;
        }
        case Step::remove:
          h.click(e->deleteButton());
          // The confirm button is searched for inside the dialog, because other widgets may carry
          // the same object name.
          h.click(h.shown<QPushButton>("actionButton", h.shown("confirmDialog")));
          break;
      }
    }
    // The remove step has closed the page already, and leave() would then dereference null.
    if (h.editor()) h.leave();
    EXPECT_FALSE(h.editor());
    EXPECT_TRUE(h.closed->done);
    EXPECT_EQ(h.saves, c.saves);
    if (c.storedBody) {
      ASSERT_TRUE(h.stored(n.id));
      EXPECT_EQ(h.stored(n.id)->body, *c.storedBody);
    }
    if (!c.existing) {
      // Holds for the deleted row too: its title was set before the deletion, yet the note must
      // not have reached the repository.
      EXPECT_FALSE(h.stored(n.id));
    }
  }
}

TEST(NoteEditorTest, NewNoteHasAFreshIdAndTheUserAndNoStamps) {
  Editor h;
  const Note a = newNote(*h.container, h.homeProject);
  const Note b = newNote(*h.container);
  EXPECT_EQ(QUuid::fromString(a.id).version(), QUuid::Random);
  // QUuid::fromString accepts an id with or without braces, so the version check above would pass
  // for both; the bare form needs its own check.
  EXPECT_FALSE(a.id.startsWith(QLatin1Char('{')));
  EXPECT_NE(a.id, b.id);
  EXPECT_EQ(a.ownerId, data::demoUserId);
  EXPECT_EQ(a.projectId, h.homeProject);
  EXPECT_FALSE(b.projectId);
  // The fields are joined with "or", so a single one that is set fails the check.
  EXPECT_FALSE(a.createdAt || a.updatedAt || a.isPinned || a.icon || a.iconColor);
}

TEST(NoteEditorTest, PictureInANewEmptyNoteTitlesSavesAndUploads) {
  Editor h;
  const Note n = newNote(*h.container);
  NoteEditor* e = h.open(n);
  // The answer is queued before the click, as the button asks for a file at once. The empty path
  // means the content comes from bytes, and size matches its three letters.
  h.dialogs->answerOpen(
      {{.name = QStringLiteral("кот.png"), .path = {}, .size = 3, .bytes = QByteArray("PNG")}});
  h.click(e->toolbar()->button(l10n::tr("Картинка")));
  ASSERT_EQ(h.dialogs->openRequests().size(), 1u);
  EXPECT_FALSE(h.dialogs->openRequests()[0].withData);
  EXPECT_EQ(h.dialogs->openRequests()[0].title, l10n::tr("Вставить картинку"));
  // The note is in the repository while the editor is still open: the attachment refers to it by
  // noteId, so the upload comes after a first store.
  ASSERT_TRUE(h.stored(n.id));
  EXPECT_EQ(h.stored(n.id)->title, QStringLiteral("кот.png"));
  const auto files = h.container->read(state::attachmentsProvider).valueOrEmpty();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0]->noteId, n.id);
  // The expected text is built with the same core functions from an empty body with the caret at
  // 0, so the test follows their format instead of repeating it. The id is known only after the
  // upload.
  EXPECT_EQ(e->bodyField()->text(), core::insertImage({QString(), core::EditSelection{0, 0}},
                                                      core::attachmentImageMarkdown(
                                                          QStringLiteral("кот.png"), files[0]->id))
                                        .text);
  // The first store turns the title from "Новая заметка" into that of an existing note.
  EXPECT_EQ(e->barTitle()->text(), l10n::tr("Заметка"));
  ASSERT_EQ(e->attachmentChips().size(), 1);
  EXPECT_EQ(e->attachmentChips()[0]->property("fileIcon").toString(), QStringLiteral("image"));
  // The earlier store was made for the attachment; leaving has to store the body that now holds
  // the link to it.
  h.leave();
  EXPECT_TRUE(h.stored(n.id)->body.contains(QStringLiteral("attachment:") + files[0]->id));

  // Another type is refused before anything is stored.
  Editor other;
  NoteEditor* e2 = other.open(newNote(*other.container));
  other.dialogs->answerOpen(
      {{.name = QStringLiteral("a.pdf"), .path = {}, .size = 1, .bytes = QByteArray("x")}});
  other.click(e2->toolbar()->button(l10n::tr("Картинка")));
  EXPECT_EQ(other.host->text(), l10n::tr("Вставить можно картинку JPG, PNG, GIF или WebP"));
  EXPECT_TRUE(other.container->read(state::attachmentsProvider).valueOrEmpty().empty());
}

TEST(NoteEditorTest, AFileAboveTheLimitIsNeverRead) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("big.bin"));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 21 * 1024 * 1024 is 22,020,096 bytes, above 20 MB whether a megabyte is counted as 1000 or
    // 1024 squared.
    ASSERT_TRUE(file.resize(21 * 1024 * 1024));  // sparse: no data on the disk
  }
  // Unreadable, so that a read would show its own failure.
  QFile::setPermissions(path, QFileDevice::Permissions());
  Editor h;
  const Note n = newNote(*h.container);
  NoteEditor* e = h.open(n);
  // The dialog reports the size along with the path, which is enough to refuse the file without
  // opening it.
  h.dialogs->answerOpen(
      {{.name = QStringLiteral("big.bin"), .path = path, .size = 21 * 1024 * 1024, .bytes = {}}});
  h.click(e->attachButton());
  EXPECT_EQ(h.host->text(), QStringLiteral("Файл больше 20 МБ"));
  EXPECT_TRUE(h.container->read(state::attachmentsProvider).valueOrEmpty().empty());
  // The refusal comes before the steps that attaching to a new note takes: no store and no title
  // from the file name.
  EXPECT_FALSE(h.stored(n.id));
  EXPECT_TRUE(e->titleField()->text().isEmpty());
}

TEST(NoteEditorTest, AttachingNamesANewNoteAndOpeningRefusedAddressesFails) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("отчёт.pdf"));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF");
  }
  Editor h;
  const Note n = newNote(*h.container);
  NoteEditor* e = h.open(n);
  // One file comes by path and one by its bytes, so both ways of getting at the content are used
  // in one choice.
  h.dialogs->answerOpen(
      {{.name = QStringLiteral("отчёт.pdf"), .path = path, .size = 4, .bytes = {}},
       {.name = QStringLiteral("b.zip"), .path = {}, .size = 1, .bytes = QByteArray("z")}});
  h.click(e->attachButton());
  EXPECT_TRUE(h.dialogs->openRequests().back().multiple);
  ASSERT_TRUE(h.stored(n.id));
  // With several files the first one names the note.
  EXPECT_EQ(h.stored(n.id)->title, QStringLiteral("отчёт.pdf"));
  const auto files = h.container->read(state::attachmentsProvider).valueOrEmpty();
  ASSERT_EQ(files.size(), 2u);
  // Four bytes, the length of "%PDF" written above.
  EXPECT_EQ(files[0]->sizeBytes, 4);
  const QList<QPushButton*> chips = e->attachmentChips();
  ASSERT_EQ(chips.size(), 2);
  EXPECT_EQ(chips[0]->property("fileIcon").toString(), QStringLiteral("picture_as_pdf"));
  EXPECT_EQ(chips[1]->property("fileIcon").toString(), QStringLiteral("folder_zip"));
  // The demo gives data: addresses, which the opener refuses.
  h.click(chips[0]);
  EXPECT_EQ(h.host->text(),
            l10n::tr("Не удалось открыть файл: {error}", {{"error", l10n::tr("Неверная ссылка")}}));
}

TEST(NoteEditorTest, ProjectChoiceOffersOnlyWritableProjects) {
  Editor h;
  auto names = [](QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out.append(box->itemText(i));
    return out;
  };
  NoteEditor* e = h.open(newNote(*h.container));
  QStringList offered = names(e->projectBox());
  EXPECT_EQ(offered.value(0), l10n::tr("Личная заметка"));
  EXPECT_FALSE(offered.contains(QStringLiteral("Чужой & проект")));
  EXPECT_GE(offered.size(), 2);
  // Choosing a project moves the note; the page stays writable.
  e->projectBox()->setCurrentIndex(1);
  // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so the
  // test emits it by hand.
  emit e->projectBox()->activated(1);
  h.settle();
  EXPECT_EQ(e->current().projectId, h.homeProject);
  EXPECT_TRUE(e->canEdit());
  h.leave();

  // A note already in the viewer's project still shows it.
  Editor v;
  // The box has to list a project it would not offer for a new note, or the note would appear to
  // belong elsewhere. It is disabled, so the choice cannot be changed.
  NoteEditor* read = v.open(saved(
      v, NotesWindow::note("n2", QStringLiteral("Чужая"), QStringLiteral("x"), v.viewerProject)));
  EXPECT_EQ(read->projectBox()->currentText(), QStringLiteral("Чужой & проект"));
  EXPECT_FALSE(read->projectBox()->isEnabled());
}

TEST(NoteEditorTest, NoBreakSpacesAndLineEndsAreNoChange) {
  // Two things a text document tends to lose: QTextDocument gives no-break spaces back as plain
  // ones in toPlainText, and keeps blocks instead of "\r\n".
  const QString body = QStringLiteral("Первая\u00a0строка\r\nвторая\u00a0строка");
  Editor h;
  const Note n = saved(h, NotesWindow::note("n1", QStringLiteral("Т"), body));
  NoteEditor* e = h.open(n);
  EXPECT_FALSE(e->dirty());
  h.leave();
  EXPECT_EQ(h.saves, 0);
  // Compared with the original, "\r\n" included: a note that was only read keeps its line ends.
  EXPECT_EQ(h.stored(n.id)->body, body);

  // Written in without a change (the field takes the body only now): none either.
  e = h.open(*h.stored(n.id));
  h.click(e->editSegment());
  EXPECT_FALSE(e->dirty());
  h.click(e->viewSegment());
  h.leave();
  EXPECT_EQ(h.saves, 0);

  e = h.open(*h.stored(n.id));
  h.click(e->editSegment());
  QTest::keyClick(e->bodyField(), Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(e->bodyField(), QStringLiteral("!"));
  EXPECT_TRUE(e->dirty());
  h.leave();
  EXPECT_EQ(h.saves, 1);
  // After a real edit the line ends are stored as "\n", while the no-break spaces stay as they
  // were.
  EXPECT_EQ(h.stored(n.id)->body, QStringLiteral("Первая\u00a0строка\nвторая\u00a0строка!"));
}

TEST(NoteEditorTest, ABodyOfManyScreensIsStoredAsLoadedPlusTheEdits) {
  // A paragraph of many pieces in the rendered view, then thousands of
  // blocks with no-break spaces and marks that only some blocks show formatted.
  QString body;
  for (int i = 0; i < 3000; ++i) body += QStringLiteral("слово\u00a0**%1** ").arg(i);
  body += QStringLiteral("\n\n");
  for (int i = 0; i < 3000; ++i) {
    body += QStringLiteral("## Раздел %1\n- [ ] пункт\u00a0%1\n\n").arg(i);
  }
  body += QStringLiteral("конец");
  Editor h;
  const Note n = saved(h, NotesWindow::note("n1", QStringLiteral("Т"), body));
  NoteEditor* e = h.open(n);
  NoteBodyField* field = e->bodyField();
  // Read in the rendered view, the field holds nothing yet.
  EXPECT_TRUE(field->document()->isEmpty());
  // The document is empty at this point, so text() answers from the loaded body and not from the
  // document.
  EXPECT_EQ(field->text(), body);
  EXPECT_EQ(e->current().body, body);

  h.click(e->editSegment());
  EXPECT_EQ(field->text(), body);
  EXPECT_FALSE(e->dirty());
  // One letter in the middle of the long paragraph, one at the end, and a
  // look at the end and back on the way.
  const int middle = int(body.indexOf(QStringLiteral("**1500**")));
  QTextCursor cursor = field->textCursor();
  cursor.setPosition(middle);
  field->setTextCursor(cursor);
  QTest::keyClicks(field, QStringLiteral("x"));
  QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(field, QStringLiteral("!"));
  QTest::keyClick(field, Qt::Key_Home, Qt::ControlModifier);
  // Going to the rendered view and back must neither lose the two letters nor store them early;
  // the count below is still one.
  h.click(e->viewSegment());
  h.click(e->editSegment());
  h.leave();
  EXPECT_EQ(h.saves, 1);
  QString expected = body;
  expected.insert(middle, QLatin1Char('x'));
  expected += QLatin1Char('!');
  EXPECT_EQ(h.stored(n.id)->body, expected);
}

TEST(NoteEditorTest, ABodyOfManyLinesComesIntoTheFieldInSlices) {
  // Beyond the first slice: line ends of every kind, read back as "\n".
  QString body;
  QString expected;
  for (int i = 0; i < 24'000; ++i) {
    const QString line = QStringLiteral("- [ ] пункт\u00a0%1 с **жирным** словом").arg(i);
    const QString end = i % 3 == 0    ? QStringLiteral("\r\n")
                        : i % 7 == 0  ? QStringLiteral("\r")
                        : i % 11 == 0 ? QString(QChar::ParagraphSeparator)
                                      : QStringLiteral("\n");
    body += line + end;
    expected += line + QLatin1Char('\n');
  }
  ASSERT_GT(body.size(), 800'000);  // three slices and more
  for (const bool typeAtOnce : {true, false}) {
    SCOPED_TRACE(typeAtOnce);
    Editor h;
    const Note n = saved(h, NotesWindow::note("n1", QStringLiteral("Т"), body));
    NoteEditor* e = h.open(n);
    NoteBodyField* field = e->bodyField();
    // Clicked directly and without settle(), so that no events run and the rest of the body is
    // still to come when loading() is checked.
    e->editSegment()->click();
    // Writing starts with the start of the body; text() answers the whole.
    ASSERT_TRUE(field->loading());
    EXPECT_LT(field->document()->characterCount(), expected.size() / 2);
    EXPECT_EQ(field->text(), expected);
    if (typeAtOnce) {
      // A key takes the rest in first.
      QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
      EXPECT_FALSE(field->loading());
      QTest::keyClicks(field, QStringLiteral("!"));
      EXPECT_EQ(field->text(), expected + QStringLiteral("!"));
    } else {
      h.settle();
      EXPECT_FALSE(field->loading());
      EXPECT_EQ(field->text(), expected);
      EXPECT_FALSE(e->dirty());
    }
    // The raw text has one character for each block end, so its length equals that of the expected
    // text; a slice lost or taken in twice would show here.
    EXPECT_EQ(field->document()->toRawText().size(), expected.size() + (typeAtOnce ? 1 : 0));
    // Taking the rest in was no edit: one undo removes the "!" only.
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text(), expected);
    EXPECT_FALSE(field->document()->isUndoAvailable());
    QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(field, QStringLiteral("?"));
    h.leave();
    EXPECT_EQ(h.saves, 1);
    EXPECT_EQ(h.stored(n.id)->body, expected + QStringLiteral("?"));
  }
}

TEST(NoteEditorTest, ATitleLongerThanTheFieldOpensItsStartAndIsStoredWhole) {
  // Written on another device, longer than the field takes.
  QString title;
  for (int i = 0; i < 100; ++i) title += QStringLiteral("Заголовок ");
  // 100 times ten characters less the last space: 999 characters, more than text_limits::title.
  title = title.trimmed();
  Editor h;
  const Note n = saved(h, NotesWindow::note("n1", title, QStringLiteral("текст")));
  NoteEditor* e = h.open(n);
  QLineEdit* field = e->titleField();
  EXPECT_EQ(field->text(), title.left(widgets::text_limits::title) + QStringLiteral("…"));
  // The field holds a cut text with an ellipsis, so it must not be typed in; current() still
  // answers with the whole title.
  EXPECT_TRUE(field->isReadOnly());
  ASSERT_TRUE(e->fullTitleButton());
  EXPECT_TRUE(e->fullTitleButton()->isVisible());
  EXPECT_EQ(e->current().title, title);
  EXPECT_FALSE(e->dirty());
  // Another change stores the title whole.
  h.click(e->pinButton());
  h.leave();
  EXPECT_EQ(h.saves, 1);
  EXPECT_EQ(h.stored(n.id)->title, title);
  EXPECT_TRUE(h.stored(n.id)->isPinned);

  // Asked for, the whole title is in the field to be written in.
  e = h.open(*h.stored(n.id));
  h.click(e->fullTitleButton());
  EXPECT_EQ(e->titleField()->text(), title);
  EXPECT_FALSE(e->titleField()->isReadOnly());
  EXPECT_FALSE(e->fullTitleButton()->isVisible());
  EXPECT_FALSE(e->dirty());
  // 1000 characters: the length limit must be lifted along with the cut, as QLineEdit::setText
  // would otherwise shorten the text.
  e->titleField()->setText(title + QStringLiteral("!"));
  h.leave();
  EXPECT_EQ(h.stored(n.id)->title, title + QStringLiteral("!"));
}

TEST(NoteEditorTest, EveryWayOfLeavingRunsTheRule) {
  enum class Way { back, escape, altLeft, mouseBack, windowClose };
  for (const Way way : {Way::back, Way::escape, Way::altLeft, Way::mouseBack, Way::windowClose}) {
    SCOPED_TRACE(int(way));
    Editor h;
    const Note n = saved(h, NotesWindow::note("n1", QStringLiteral("Было"), QStringLiteral("x")));
    NoteEditor* e = h.open(n);
    e->titleField()->setText(QStringLiteral("Стало"));
    // The keys and the mouse button go to the title field, so each way has to work even while a
    // text field has the focus.
    e->titleField()->setFocus();
    switch (way) {
      case Way::back:
        h.click(h.shown<QToolButton>("backButton", e));
        break;
      case Way::escape:
        QTest::keyClick(e->titleField(), Qt::Key_Escape);
        break;
      case Way::altLeft:
        QTest::keyClick(e->titleField(), Qt::Key_Left, Qt::AltModifier);
        break;
      case Way::mouseBack:
        QTest::mouseClick(e->titleField(), Qt::BackButton);
        break;
      case Way::windowClose:
        EXPECT_FALSE(h.window->close());  // held back until stored
        break;
    }
    // Storing finishes here; for windowClose this is also where the window that refused to close
    // goes away.
    h.settle();
    EXPECT_FALSE(h.editor());
    EXPECT_EQ(h.stored(n.id)->title, QStringLiteral("Стало"));
    EXPECT_EQ(h.saves, 1);
    if (way == Way::windowClose) {
      EXPECT_FALSE(h.window->isVisible());
    }
  }
}

TEST(NoteEditorTest, BodyFieldEditing) {
  Editor h;
  const Note n = saved(h, NotesWindow::note("n1", QStringLiteral("Т"), QStringLiteral("abc")));
  NoteEditor* e = h.open(n);
  NoteBodyField* body = e->bodyField();
  EXPECT_FALSE(body->selectionValid());
  // Switched to writing, a never-focused field takes the caret at its end.
  h.click(e->editSegment());
  EXPECT_TRUE(body->hasFocus());
  // Position 3 is the end of "abc". Without a caret of its own the field would start at 0 and the
  // bold marks would go before the text.
  EXPECT_EQ(body->textCursor().position(), 3);
  h.click(e->toolbar()->button(l10n::tr("Жирный")));
  EXPECT_EQ(body->text(),
            core::wrapSelection({QStringLiteral("abc"), core::EditSelection{3, 3}},
                                QStringLiteral("**"), QStringLiteral("**"), l10n::tr("текст"))
                .text);
  // One toolbar command is one undo step.
  QTest::keyClick(body, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(body->text(), QStringLiteral("abc"));

  body->load(QStringLiteral("- one"));
  body->setFocus();
  body->moveCursor(QTextCursor::End);
  QTest::keyClick(body, Qt::Key_Return);
  EXPECT_EQ(body->text(), QStringLiteral("- one\n- "));
  QTest::keyClick(body, Qt::Key_Return);  // an empty item ends the list
  // The second Return removes the empty "- " and adds no line, so the caret is left on a plain
  // line.
  EXPECT_EQ(body->text(), QStringLiteral("- one\n"));
  QTest::keyClicks(body, QStringLiteral("x"));
  QTest::keyClick(body, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(body, QStringLiteral("y"));
  EXPECT_EQ(body->text(), QStringLiteral("- one\nx\ny"));
  // Shift+Return in a Qt text edit puts in a line separator within the block; here it has to make
  // a real line end.
  EXPECT_FALSE(body->document()->toRawText().contains(QChar::LineSeparator));

  // The toolbar's table button: inside a table it edits that table.
  body->load(QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\n\nafter"));
  body->setFocus();
  QTextCursor cursor = body->textCursor();
  // Position 3 is just after the "a" of the header row, hence inside the table.
  cursor.setPosition(3);
  body->setTextCursor(cursor);
  h.click(e->toolbar()->button(l10n::tr("Таблица")));
  auto* tableEditor = h.shown<TableEditor>("tableEditor");
  ASSERT_TRUE(tableEditor);
  // Row 0 is the header and the line of dashes is not counted, so cell (1, 1) is the "2".
  EXPECT_EQ(tableEditor->cell(1, 1)->text(), QStringLiteral("2"));
  tableEditor->cell(1, 1)->setText(QStringLiteral("22"));
  h.click(tableEditor->doneButton());
  EXPECT_TRUE(body->text().contains(QStringLiteral("22")));
  EXPECT_TRUE(body->text().endsWith(QStringLiteral("after")));
  // Elsewhere it asks for a size and inserts a new table as its own block.
  body->load(QStringLiteral("text"));
  body->setFocus();
  body->moveCursor(QTextCursor::End);
  h.click(e->toolbar()->button(l10n::tr("Таблица")));
  auto* size = h.shown<TableSizeDialog>("tableSizeDialog");
  ASSERT_TRUE(size);
  h.click(size->lessRows());
  h.click(size->createButton());
  tableEditor = h.shown<TableEditor>("tableEditor");
  ASSERT_TRUE(tableEditor);
  // A table that is not in the text yet has nothing to delete; the editor of an existing table
  // does have the button.
  EXPECT_FALSE(tableEditor->deleteButton());
  h.click(h.shown<QToolButton>("closeButton", tableEditor));  // still inserts an empty table
  EXPECT_EQ(body->text(), core::insertBlock({QStringLiteral("text"), core::EditSelection{4, 4}},
                                            core::MdTable::empty(2, 3).toMarkdown())
                              .text);
}

// A tick in viewing mode writes the text and renders it again: the view stays
// where the user was, the same block at the top at the same offset.
TEST(NoteEditorTest, ATickAtTheBottomOfALongListKeepsTheViewsPlace) {
  QString body;
  constexpr int kItems = 150;
  for (int i = 0; i < kItems; ++i) body += QStringLiteral("- [ ] пункт %1\n").arg(i);
  Editor h;
  NoteEditor* e = h.open(saved(h, NotesWindow::note("n1", QStringLiteral("Список"), body)));
  ASSERT_FALSE(e->editing());
  MarkdownView* view = e->view();
  ASSERT_EQ(view->blockCount(), kItems);
  QScrollBar* bar = view->verticalScrollBar();
  for (int i = 0; i < 3; ++i) {  // the range grows as blocks are measured
    bar->setValue(bar->maximum());
    h.settle();
  }
  ASSERT_GT(bar->value(), 0);
  // The block at the top of the view and how far into it the view starts.
  const auto place = [&] {
    const int scroll = bar->value();
    for (int i = view->blockCount() - 1; i >= 0; --i) {
      const int top = view->blockInfo(i).top;
      if (top <= scroll) return std::pair(i, scroll - top);
    }
    return std::pair(-1, 0);
  };
  const auto before = place();
  // Ensures the view is really far down, past item 75; near the top a jump to the start could go
  // unnoticed.
  ASSERT_GT(before.first, kItems / 2);

  QCheckBox* last = view->blockInfo(kItems - 1).checkBox;
  ASSERT_TRUE(last);
  last->click();
  h.settle();
  ASSERT_TRUE(e->bodyField()->text().contains(QStringLiteral("- [x] пункт %1").arg(kItems - 1)));
  // The box is fetched again, since rendering the text anew may have replaced the widget that was
  // clicked.
  ASSERT_TRUE(view->blockInfo(kItems - 1).checkBox->isChecked()) << "the new text is shown";
  EXPECT_EQ(place(), before);
  EXPECT_TRUE(view->blockInfo(kItems - 1).widget->isVisible());
}

TEST(NoteEditorTest, TableFromTheViewIsDroppedWhenTheTextChanged) {
  const QString body = QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\n\nafter");
  for (const bool changedMeanwhile : {false, true}) {
    SCOPED_TRACE(changedMeanwhile);
    Editor h;
    NoteEditor* e = h.open(saved(h, NotesWindow::note("n1", QStringLiteral("Т"), body)));
    ASSERT_FALSE(e->editing());
    QAbstractButton* edit = e->view()->blockInfo(0).editButton;
    ASSERT_TRUE(edit);
    h.click(edit);
    auto* tableEditor = h.shown<TableEditor>("tableEditor");
    ASSERT_TRUE(tableEditor);
    ASSERT_TRUE(tableEditor->deleteButton());
    tableEditor->cell(0, 0)->setText(QStringLiteral("A"));
    // The change is after the table and leaves its lines as they were, yet the table's edit is
    // still dropped: a different text is enough.
    if (changedMeanwhile) e->bodyField()->apply({body + QStringLiteral("!"), std::nullopt});
    h.click(tableEditor->doneButton());
    if (changedMeanwhile) {
      EXPECT_EQ(e->bodyField()->text(), body + QStringLiteral("!"));
    } else {
      // Only the header cell differs. The blank line and "after" are kept outside the table, as
      // toMarkdown gives no line end of its own.
      EXPECT_EQ(e->bodyField()->text(), core::MdTable({{QStringLiteral("A"), QStringLiteral("b")},
                                                       {QStringLiteral("1"), QStringLiteral("2")}})
                                                .toMarkdown() +
                                            QStringLiteral("\n\nafter"));
    }
  }
}

}  // namespace
}  // namespace features::notes
