/*
 * Shows file dialogs without blocking: each request builds a dialog, opens it and suspends its
 * coroutine until the dialog finishes. Opening turns the chosen paths into file records, with
 * contents if asked; saving writes the given bytes to the chosen path. Both remember the folder of
 * the first chosen path. An empty path list from run() means that nothing was chosen.
 */
#include "platform_ui/qt_file_dialogs.h"

#include "platform/atomic_file.h"

#include <QApplication>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace platform {

namespace {

// Owned by the active window (Qt parent), and deleted by run() when done.
QFileDialog* makeDialog(const QString& title, const QStringList& filters, bool native,
                        const QString& folder) {
  auto* dialog = new QFileDialog(QApplication::activeWindow(), title, folder);
  if (!filters.isEmpty()) dialog->setNameFilters(filters);
  if (!native) dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setWindowModality(Qt::ApplicationModal);
  return dialog;
}

// The window may close (and delete the dialog) while we wait: hold a QPointer.
QCoro::Task<QStringList> run(QFileDialog* dialog) {
  QPointer<QFileDialog> guard(dialog);
  dialog->open();
  const int result = co_await qCoro(dialog, &QDialog::finished);
  if (!guard) co_return QStringList{};
  const QStringList files = result == QDialog::Accepted ? guard->selectedFiles() : QStringList{};
  // Deleted later, not at once, since the coroutine may resume while the dialog is still emitting
  // finished.
  guard->deleteLater();
  co_return files;
}

}  // namespace

QtFileDialogs::QtFileDialogs(QString home)
    : home_(home.isEmpty() ? QDir::homePath() : std::move(home)) {}

void QtFileDialogs::remember(const QStringList& paths) {
  // A cancelled dialog has no paths and so keeps the folder remembered earlier.
  if (!paths.isEmpty()) lastFolder_ = QFileInfo(paths.front()).absolutePath();
}

QCoro::Task<std::vector<PickedFile>> QtFileDialogs::openFilesNow(OpenFileOptions options) {
  auto* dialog = makeDialog(options.title, options.nameFilters, native_, startFolder());
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(options.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  const QStringList paths = co_await run(dialog);
  remember(paths);
  std::vector<PickedFile> files;
  // With withData, a file that cannot be opened is left out, so three chosen paths may give two
  // records. Without it no file is opened, and bytes stays empty.
  for (const QString& path : paths) {
    const QFileInfo info(path);
    PickedFile file{info.fileName(), path, info.size(), {}};
    if (options.withData) {
      QFile in(path);
      if (!in.open(QIODevice::ReadOnly)) continue;  // gone or unreadable since it was chosen
      file.bytes = in.readAll();
      // Replaces the size from the file info, so that size and bytes agree even if the file
      // changed in between.
      file.size = file.bytes.size();
    }
    files.push_back(std::move(file));
  }
  co_return files;
}

// The options are taken by value, so they live in the coroutine's frame and the bytes are still
// there after the wait.
QCoro::Task<std::optional<QString>> QtFileDialogs::saveFileNow(SaveFileOptions options) {
  // Read once, so the dialog and the suggested name refer to the same folder.
  const QString folder = startFolder();
  auto* dialog = makeDialog(options.title, options.nameFilters, native_, folder);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  if (!options.suggestedName.isEmpty())
    dialog->selectFile(QDir(folder).filePath(options.suggestedName));
  const QStringList paths = co_await run(dialog);
  if (paths.isEmpty()) co_return std::nullopt;
  // Remembered before writing, so the folder is kept even when the write fails.
  remember(paths);
  // A failed write reaches whoever awaits the task as FileWriteError; nullopt means only that no
  // path was chosen.
  QString error;
  // The user's own file where the user chose: the usual mode, and through a link to its target.
  if (!writeFileAtomically(paths.front(), options.bytes, &error, FileAccess::asUsual))
    throw FileWriteError(error.toStdString());
  co_return paths.front();
}

QCoro::Task<std::vector<PickedFile>> QtFileDialogs::openFiles(OpenFileOptions options) {
  return openFilesNow(std::move(options));
}

QCoro::Task<std::optional<QString>> QtFileDialogs::saveFile(SaveFileOptions options) {
  return saveFileNow(std::move(options));
}

}  // namespace platform
