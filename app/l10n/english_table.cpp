#include "l10n/l10n.h"

namespace l10n {

// Russian source literal -> English. Keys are the literals exactly as the code
// passes them to tr(), leading and trailing spaces included.
const QHash<QString, QString>& englishTable() {
  static const QHash<QString, QString> table = {
      {QStringLiteral("Сегодня"), QStringLiteral("Today")},
      {QStringLiteral("{h} ч {m} мин"), QStringLiteral("{h} h {m} min")},
  };
  return table;
}

}  // namespace l10n
