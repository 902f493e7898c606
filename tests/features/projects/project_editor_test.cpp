// The project editor in a window of the organiser, over the demo repository
// behind a recorder of the project operations.
#include "features/projects/project_editor.h"
#include "../../data/run_task.h"
#include "../../widgets/kit_harness.h"
#include "data/demo_seed.h"
#include "layout_check.h"
#include "project_recorder.h"
#include "widgets/icon_picker.h"
#include "widgets/route.h"
#include "widgets/theme.h"
#include "widgets/ui_helpers.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimeZone>

namespace features::projects::project_editor_test {
namespace {

using testing_support::start;

// Drives a real project editor through its widgets and checks what reaches the repository and what
// stays on screen. Each test builds this harness, opens a fresh or existing project, fills fields
// and presses save, then reads the recorder for the data sent and the host for the message shown.
// Event processing is manual, so nothing asynchronous may be checked before settle() has run. The
// tests share no state: a harness, with its recorder and clock, lives for one test or one loop
// pass.
struct Editor : widgets::testing::KitHarness {
  // The recorder wraps the repository and goes into custom between sign-out and sign-in, so it is
  // already in place when the session used by the test begins.
  explicit Editor(QSize size = {1000, 800}) : KitHarness(size) {
    start(auth->signOut());
    flush();
    recorder = std::make_shared<testing::ProjectRecorder>(repository);
    custom = recorder;
    start(auth->verifyPhoneCode(QStringLiteral("+79990000000"), QStringLiteral("1234")));
    settle();
  }

  // Flushes several times because work done in one round can queue more for the next, as when a
  // finished save leads to the page closing.
  void settle() {
    for (int i = 0; i < 6; ++i) flush();
  }

  // A project as the projects list makes one: no creation time yet.
  static models::Project fresh() {
    models::Project p;
    p.id = QStringLiteral("prj-new");
    p.ownerId = data::demoUserId;
    return p;
  }
  static models::Project existing(std::optional<QString> icon) {
    models::Project p;
    p.id = QStringLiteral("prj-old");
    p.ownerId = data::demoUserId;
    p.name = QStringLiteral("Дача");
    p.description = QStringLiteral("Грядки");
    p.color = 0xFF8E24AA;
    p.icon = std::move(icon);
    p.createdAt = QDateTime(QDate(2026, 1, 5), QTime(10, 0), QTimeZone::utc());
    return p;
  }

  // Settles before returning, so callers can look up child widgets at once. A later call points
  // shownEditor at the new editor, and part(), save() and isOpen() then act on that one.
  ProjectEditor* open(models::Project project) {
    auto* editor = new ProjectEditor(*container, std::move(project));
    start(widgets::showEditor(window.get(), editor, ProjectEditor::kMaxWidth));
    settle();
    shownEditor = editor;
    return editor;
  }
  // False both for a hidden editor and for a destroyed one, since the QPointer turns null on
  // destruction.
  bool isOpen() const { return shownEditor && shownEditor->isVisible(); }
  // Searches the whole widget tree under the editor by object name and type. The result is null
  // when the editor is gone or nothing matches, so tests assert on it where absence is possible.
  template <typename T>
  T* part(const char* name) const {
    return shownEditor ? shownEditor->findChild<T*>(QString::fromLatin1(name)) : nullptr;
  }
  void type(const QString& name, const QString& description) {
    part<QLineEdit>("nameField")->setText(name);
    part<QPlainTextEdit>("descriptionField")->setPlainText(description);
  }
  void save() {
    part<QPushButton>("saveButton")->click();
    settle();
  }
  // An empty string means that no message is on screen; text left from a hidden one is not
  // returned.
  QString message() const { return host->isShowing() ? host->text() : QString(); }

  std::shared_ptr<testing::ProjectRecorder> recorder;
  QPointer<ProjectEditor> shownEditor;
};

TEST(ProjectEditor, NewProjectTakesThePaletteColourOfTheSecondAndTheFolderIcon) {
  const struct {
    int second;
    qint64 color;
  } cases[] = {{37, 0xFFF9A825}, {24, 0xFF00897B}, {0, 0xFF3949AB}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    Editor h;
    // The clock is set before the editor opens because the colour is already checked right after
    // opening, before any input.
    h.clock->setNow(QDateTime(QDate(2026, 3, 10), QTime(12, 0, c.second), QTimeZone::utc()));
    ProjectEditor* editor = h.open(Editor::fresh());
    EXPECT_EQ(editor->color(), c.color);
    EXPECT_EQ(editor->iconKey(), QStringLiteral("folder"));
    auto* picker = h.part<widgets::IconPicker>("iconPicker");
    ASSERT_TRUE(picker && picker->chosenCell());
    EXPECT_EQ(picker->chosenCell()->objectName(), QStringLiteral("iconCell_folder"));
    EXPECT_EQ(picker->color(), c.color);
    // A name is needed here only because a blank one would be refused and nothing would be
    // recorded.
    h.type(QStringLiteral("Ремонт"), QString());
    h.save();
    ASSERT_EQ(h.recorder->savedProjects.size(), 1u);
    EXPECT_EQ(h.recorder->savedProjects[0].color, c.color);
    EXPECT_EQ(h.recorder->savedProjects[0].icon, QStringLiteral("folder"));
  }
}

TEST(ProjectEditor, IntroAndTitleOnlyForANewProject) {
  Editor h;
  h.open(Editor::fresh());
  ASSERT_TRUE(h.part<QWidget>("projectIntro"));
  EXPECT_TRUE(h.part<QWidget>("projectIntro")->isVisible());
  EXPECT_EQ(h.part<QLabel>("editorTitle")->text(), QStringLiteral("Новый проект"));
  EXPECT_TRUE(h.part<QLineEdit>("nameField")->hasFocus());
  // The first editor is dismissed and settled before the second opens in the same window, so the
  // lookups below cannot meet two pages.
  widgets::dismiss(h.shownEditor);
  h.settle();

  h.open(Editor::existing(QStringLiteral("home")));
  // The lookup itself must fail: for an existing project the intro is absent from the tree, not
  // merely hidden.
  EXPECT_FALSE(h.part<QWidget>("projectIntro"));
  EXPECT_EQ(h.part<QLabel>("editorTitle")->text(), QStringLiteral("Проект"));
}

TEST(ProjectEditor, ExistingProjectKeepsItsColourAndNoIcon) {
  Editor h;
  h.open(Editor::existing(std::nullopt));
  auto* picker = h.part<widgets::IconPicker>("iconPicker");
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->chosenCell(), nullptr);
  // The project's icon can be changed, never removed.
  for (QAbstractButton* cell : picker->cells()) {
    EXPECT_NE(cell->objectName(), QStringLiteral("iconCell_none"));
  }
  // Saved without any edit, so the record must come back as it was; the folder default of new
  // projects must not fill in the missing icon.
  h.save();
  ASSERT_EQ(h.recorder->savedProjects.size(), 1u);
  const models::Project& saved = h.recorder->savedProjects[0];
  EXPECT_EQ(saved.icon, std::nullopt);
  EXPECT_EQ(saved.color, 0xFF8E24AA);
  EXPECT_EQ(saved.createdAt, Editor::existing(std::nullopt).createdAt);
  EXPECT_FALSE(h.isOpen());
}

TEST(ProjectEditor, SavesTrimmedTextsAndTheChosenIcon) {
  Editor h;
  h.open(Editor::existing(QStringLiteral("home")));
  h.type(QStringLiteral("  Дача у озера \n"), QStringLiteral("   \n  "));
  auto* picker = h.part<widgets::IconPicker>("iconPicker");
  ASSERT_GT(picker->cells().size(), 1);
  QAbstractButton* other = picker->cells().back();
  other->click();
  // The icon key is what follows the prefix in the cell's object name: "iconCell_folder" would
  // give "folder".
  const QString key = other->objectName().mid(QStringLiteral("iconCell_").size());
  EXPECT_EQ(picker->chosenCell(), other);
  h.save();
  ASSERT_EQ(h.recorder->savedProjects.size(), 1u);
  EXPECT_EQ(h.recorder->savedProjects[0].name, QStringLiteral("Дача у озера"));
  EXPECT_EQ(h.recorder->savedProjects[0].description, QString());
  EXPECT_EQ(h.recorder->savedProjects[0].icon, key);
  EXPECT_FALSE(h.isOpen());
}

TEST(ProjectEditor, BlankNameIsRefusedBeforeAnythingIsSent) {
  // Blank as the records read it: Unicode white space and U+FEFF.
  const QString blanks[] = {
      QStringLiteral("   "),
      QString(QChar(0xFEFF)),
      QStringLiteral("\t") + QChar(0x00A0) + QChar(0xFEFF) + QChar(0x3000),
      QString(QChar(0x2003)) + QChar(0xFEFF) + QChar(0x202F),
  };
  for (const QString& blank : blanks) {
    // Labels a failure with the count of code points, as the characters themselves are invisible:
    // 3, 1, 4 and 3 for the four strings.
    SCOPED_TRACE(blank.toUcs4().size());
    Editor h;
    h.open(Editor::fresh());
    h.type(blank, QStringLiteral("Описание"));
    h.save();
    EXPECT_EQ(h.message(), QStringLiteral("Введите название проекта"));
    // The refusal must come before the repository is called, so even an attempted save would fail
    // this check.
    EXPECT_TRUE(h.recorder->savedProjects.empty());
    EXPECT_TRUE(h.isOpen());
  }
  // Around a name, the same characters are left out of what is saved.
  Editor h;
  h.open(Editor::fresh());
  // Seven characters go in and the four letters come out. QString::trimmed() alone would not do,
  // as Qt does not count U+FEFF as a space and would stop at it.
  h.type(QChar(0xFEFF) + QStringLiteral("Дача") + QChar(0x00A0) + QChar(0xFEFF), QString());
  h.save();
  ASSERT_EQ(h.recorder->savedProjects.size(), 1u);
  EXPECT_EQ(h.recorder->savedProjects[0].name, QStringLiteral("Дача"));
}

TEST(ProjectEditor, TwoQuickPressesSendOneSave) {
  Editor h;
  h.open(Editor::fresh());
  h.type(QStringLiteral("Ремонт"), QString());
  auto* save = h.part<QPushButton>("saveButton");
  // No settle() between the two clicks, so the second arrives while the first save is still
  // pending. The button must be disabled synchronously, since click() on a disabled button does
  // nothing.
  save->click();
  EXPECT_FALSE(save->isEnabled());
  save->click();
  h.settle();
  EXPECT_EQ(h.recorder->savedProjects.size(), 1u);
  EXPECT_FALSE(h.isOpen());
}

TEST(ProjectEditor, FailedSaveKeepsThePageWithWhatWasTyped) {
  Editor h;
  h.open(Editor::fresh());
  h.type(QStringLiteral("Ремонт"), QStringLiteral("Кухня"));
  // Set before the press, and it fails one save only: the second save below succeeds without a
  // reset.
  h.recorder->failNext = QStringLiteral("Нет соединения с сервером");
  h.save();
  EXPECT_EQ(h.message(), QStringLiteral("Нет соединения с сервером"));
  ASSERT_TRUE(h.isOpen());
  EXPECT_EQ(h.part<QLineEdit>("nameField")->text(), QStringLiteral("Ремонт"));
  EXPECT_TRUE(h.part<QPushButton>("saveButton")->isEnabled());
  h.save();
  // The recorder counts the failed attempt too, hence two entries after one failure and one retry.
  EXPECT_EQ(h.recorder->savedProjects.size(), 2u);
  EXPECT_FALSE(h.isOpen());
}

TEST(ProjectEditor, ANewProjectWithTextIsSoundInBothThemes) {
  for (auto mode : {state::ThemeMode::light, state::ThemeMode::dark}) {
    // The theme is applied before the harness is built, so the editor is created under the mode
    // being checked.
    widgets::Theme theme;
    theme.setAnimationsEnabled(false);
    widgets::Theme::Settings settings;
    settings.mode = mode;
    theme.apply(settings);
    Editor h({1000, 900});
    h.clock->setNow(QDateTime(QDate(2026, 3, 10), QTime(12, 0, 37), QTimeZone::utc()));
    ProjectEditor* editor = h.open(Editor::fresh());
    // The ampersand and the line break are deliberate: Qt can read "&" as a shortcut mark in
    // labels and buttons, and the second line makes the description taller.
    h.type(QStringLiteral("Ремонт & дача"), QStringLiteral("Кухня, ванная\nи балкон"));
    // The check starts from the editor's parent, so it also covers the page around the editor.
    testing_layout::expectSound(editor->parentWidget(),
                                mode == state::ThemeMode::dark ? "dark" : "light");
  }
}

}  // namespace
}  // namespace features::projects::project_editor_test
