/*
 * Picks the sentence for a sync error, by its kind first and then, for a refused change, by the
 * kind of record. The words are translated during the call, so a returned text doesn't follow a
 * later change of language.
 */
#include "features/home/sync_error_text.h"

#include "l10n/l10n.h"

namespace features {

namespace {

// A refused change names its record by kind and title.
QString changeNotSaved(const data::SyncError& error) {
  const QString title = error.title.trimmed().isEmpty() ? l10n::tr("Без названия") : error.title;
  const l10n::TrArgs shown{{QStringLiteral("title"), title},
                           {QStringLiteral("error"), core::errorWords(error.reason)}};
  switch (error.record) {
    case data::RecordKind::task:
      return l10n::tr("Изменение задачи «{title}» не сохранено: {error}", shown);
    case data::RecordKind::note:
      return l10n::tr("Изменение заметки «{title}» не сохранено: {error}", shown);
    case data::RecordKind::event:
      return l10n::tr("Изменение события «{title}» не сохранено: {error}", shown);
    case data::RecordKind::other:
      break;
  }
  return l10n::tr("Изменение не сохранено: {error}", shown);
}

}  // namespace

QString syncErrorText(const data::SyncError& error) {
  switch (error.kind) {
    case data::SyncError::Kind::changeNotSaved:
      return changeNotSaved(error);
    case data::SyncError::Kind::removedFromProject:
      break;
  }
  return l10n::tr("Вас удалили из проекта «{name}»", {{QStringLiteral("name"), error.title}});
}

}  // namespace features
