/*
 * Drives the file dialogs and the clipboard through real Qt widgets. Each dialog test starts a
 * coroutine that waits on a dialog, finds that dialog among the top-level widgets, accepts or
 * rejects it, and pumps events until the coroutine sets its done flag. The coroutines write
 * through raw pointers to the test's locals, which therefore have to live until done is set.
 */
#include "platform/clipboard.h"
#include "platform_ui/qt_file_dialogs.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>

using namespace platform;

namespace {

// Pumps events for up to ten rounds, because the dialog may not be visible yet when the coroutine
// suspends. Returns null after that, so callers assert before using it.
QFileDialog* openDialog() {
  for (int i = 0; i < 10; ++i) {
    QApplication::processEvents();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
        return dialog;
    }
  }
  return nullptr;
}

// Types the path into the dialog's file name field, as a user would.
void choose(QFileDialog* dialog, const QString& path) {
  auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  // A failed assertion returns from this helper only; the calling test goes on and stops at its
  // own check of done.
  ASSERT_NE(edit, nullptr);
  edit->setText(path);
  // QFileDialog makes accept protected, so the call goes through QDialog, where it is public;
  // virtual dispatch still runs the file dialog's version.
  static_cast<QDialog*>(dialog)->accept();
}

// The flag is a reference so that each round sees the coroutine's write. The limit of twenty
// rounds turns a coroutine that never finishes into a failed check instead of a hang.
void runUntil(const bool& done) {
  for (int i = 0; i < 20 && !done; ++i) QApplication::processEvents();
}

QCoro::Task<> pick(QtFileDialogs* dialogs, std::vector<PickedFile>* out, bool* done) {
  // Named, not a temporary inside the co_await: GCC 12 destroys such
  // temporaries twice.
  OpenFileOptions options{.title = "Выберите файл"};
  *out = co_await dialogs->openFiles(std::move(options));
  *done = true;
}

QCoro::Task<> save(QtFileDialogs* dialogs, QByteArray bytes, std::optional<QString>* out,
                   bool* done) {
  SaveFileOptions options{.title = "Сохранить", .suggestedName = "note.md", .bytes = bytes};
  *out = co_await dialogs->saveFile(std::move(options));
  *done = true;
}

}  // namespace

TEST(QtFileDialogs, OpenReadsTheChosenFileAndCancelGivesNothing) {
  QTemporaryDir dir;
  const QString path = dir.filePath("picture.png");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("png-bytes");
  }
  QtFileDialogs dialogs;
  dialogs.setUseNativeDialogs(false);
  std::vector<PickedFile> files;
  bool done = false;
  // The returned task is dropped: a QCoro task starts at once and runs on without its handle, so
  // done is the only sign that it ended.
  pick(&dialogs, &files, &done);
  QFileDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Выберите файл");
  choose(dialog, path);
  runUntil(done);
  ASSERT_TRUE(done);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files.front().name, "picture.png");
  EXPECT_EQ(files.front().bytes, "png-bytes");
  EXPECT_EQ(files.front().size, 9);

  // Without this reset runUntil would return at once on the old true. The vector still holds the
  // picture, so finding it empty below proves that cancelling overwrote it.
  done = false;
  pick(&dialogs, &files, &done);
  dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->reject();
  runUntil(done);
  ASSERT_TRUE(done);
  EXPECT_TRUE(files.empty());
}

TEST(QtFileDialogs, SaveWritesTheBytesToTheChosenFile) {
  QTemporaryDir dir;
  QtFileDialogs dialogs;
  dialogs.setUseNativeDialogs(false);
  std::optional<QString> saved;
  bool done = false;
  save(&dialogs, "# Заметка", &saved, &done);
  QFileDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  const QString target = dir.filePath("note.md");
  choose(dialog, target);
  runUntil(done);
  ASSERT_TRUE(done);
  EXPECT_EQ(saved, target);
  QFile file(target);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(file.readAll()), "# Заметка");
}

TEST(SystemClipboard, WritesTheSystemClipboard) {
  SystemClipboard().setText("Копия");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Копия");
}

TEST(QtFileDialogs, ADialogOpensAtHomeAndThenWhereTheLastFileWasChosen) {
  QTemporaryDir home;
  ASSERT_TRUE(QDir(home.path()).mkpath("pictures"));
  const QString picture = home.filePath("pictures/cat.png");
  {
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("png");
  }
  QtFileDialogs dialogs(home.path());
  dialogs.setUseNativeDialogs(false);
  std::vector<PickedFile> files;
  bool done = false;
  pick(&dialogs, &files, &done);
  QFileDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  // Canonical paths are compared because a temporary directory may be reached through a symbolic
  // link, and the same place would then differ as text.
  EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(home.path()).canonicalPath());
  choose(dialog, picture);
  runUntil(done);
  ASSERT_TRUE(done);

  std::optional<QString> saved;
  done = false;
  save(&dialogs, "# Заметка", &saved, &done);
  dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  const QString pictures = QDir(home.filePath("pictures")).canonicalPath();
  // Choosing pictures/cat.png in the open dialog moved the start directory for the save dialog
  // too, so both kinds share it within one QtFileDialogs.
  EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), pictures);
  // Accepting the suggested name saves it there.
  static_cast<QDialog*>(dialog)->accept();
  runUntil(done);
  ASSERT_TRUE(done);
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(QFileInfo(*saved).canonicalPath(), pictures);
  EXPECT_EQ(QFileInfo(*saved).fileName(), "note.md");
}
