/*
 * Wraps the save dialog in one awaitable call and offers the same call as a function object bound
 * to given dialogs.
 */
#include "services/file_saver.h"

#include "l10n/l10n.h"

namespace services {

QCoro::Task<bool> saveFileWithDialog(platform::FileDialogs& dialogs, QString suggestedName,
                                     QByteArray bytes, QString /*mediaType*/) {
  platform::SaveFileOptions options;
  options.title = l10n::tr("Сохранить");
  options.suggestedName = std::move(suggestedName);
  options.bytes = std::move(bytes);
  const std::optional<QString> path = co_await dialogs.saveFile(std::move(options));
  // Only a missing path gives false; an exception from the dialog passes through to the caller.
  co_return path.has_value();
}

FileSaver fileSaverFor(platform::FileDialogs& dialogs) {
  return [&dialogs](QString name, QByteArray bytes, QString mediaType) {
    return saveFileWithDialog(dialogs, std::move(name), std::move(bytes), std::move(mediaType));
  };
}

}  // namespace services
