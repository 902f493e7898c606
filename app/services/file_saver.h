#pragma once
// Saving a file the user exports (a note, an archive): the platform's
// save-file dialog with a suggested name, the bytes written to the chosen
// path. The result says whether a place was chosen; a cancelled dialog is no
// error, a file that cannot be written is (platform::FileWriteError).

#include "platform/file_dialogs.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace services {

// The media type is accepted for callers that know it and not used.
QCoro::Task<bool> saveFileWithDialog(platform::FileDialogs& dialogs, QString suggestedName,
                                     QByteArray bytes, QString mediaType);

// The form a provider hands out, so a caller can be given another saver.
using FileSaver =
    std::function<QCoro::Task<bool>(QString name, QByteArray bytes, QString mediaType)>;

// A saver over the given dialogs (which must outlive it).
FileSaver fileSaverFor(platform::FileDialogs& dialogs);

}  // namespace services
