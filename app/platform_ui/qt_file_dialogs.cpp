#include "platform_ui/qt_file_dialogs.h"

#include "platform/atomic_file.h"

#include <QApplication>
#include <QCoroSignal>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace platform {

namespace {

// Owned by the active window (Qt parent), and deleted by run() when done.
QFileDialog* makeDialog(const QString& title, const QStringList& filters, bool native) {
  auto* dialog = new QFileDialog(QApplication::activeWindow(), title);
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
  guard->deleteLater();
  co_return files;
}

QCoro::Task<std::vector<PickedFile>> openFilesNow(OpenFileOptions options, bool native) {
  auto* dialog = makeDialog(options.title, options.nameFilters, native);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(options.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  const QStringList paths = co_await run(dialog);
  std::vector<PickedFile> files;
  for (const QString& path : paths) {
    const QFileInfo info(path);
    PickedFile file{info.fileName(), path, info.size(), {}};
    if (options.withData) {
      QFile in(path);
      if (!in.open(QIODevice::ReadOnly)) continue;  // gone or unreadable since it was chosen
      file.bytes = in.readAll();
      file.size = file.bytes.size();
    }
    files.push_back(std::move(file));
  }
  co_return files;
}

QCoro::Task<std::optional<QString>> saveFileNow(SaveFileOptions options, bool native) {
  auto* dialog = makeDialog(options.title, options.nameFilters, native);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->selectFile(options.suggestedName);
  const QStringList paths = co_await run(dialog);
  if (paths.isEmpty()) co_return std::nullopt;
  QString error;
  // The user's own file where the user chose: the usual mode, and through a link to its target.
  if (!writeFileAtomically(paths.front(), options.bytes, &error, FileAccess::asUsual))
    throw FileWriteError(error.toStdString());
  co_return paths.front();
}

}  // namespace

QCoro::Task<std::vector<PickedFile>> QtFileDialogs::openFiles(OpenFileOptions options) {
  return openFilesNow(std::move(options), native_);
}

QCoro::Task<std::optional<QString>> QtFileDialogs::saveFile(SaveFileOptions options) {
  return saveFileNow(std::move(options), native_);
}

}  // namespace platform
