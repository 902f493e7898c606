#pragma once
// The block parser of the note dialect: a line-based, single pass over the
// lines of `mdLines`, each line classified by a fixed list of recognisers in
// a fixed order. It never fails; every non-blank line belongs to exactly one
// block, blank lines belong to none (except inside fenced code).

#include "core/markdown/markdown_model.h"

#include <QList>
#include <QStringList>
#include <QStringView>

namespace core {

QList<MdBlock> parseMarkdown(const QString& text);

// The trimmed cell texts of one table line ("\|" is a plain "|"); always at
// least one cell.
QStringList splitTableRow(QStringView line);

namespace md {
// The lines of a text as views into it, numbered as by `mdLines`.
QList<QStringView> lineViews(QStringView text);
bool isTableStart(const QList<QStringView>& lines, qsizetype i);
bool startsBlock(const QList<QStringView>& lines, qsizetype i);
MdAlign alignOf(QStringView cell);
}  // namespace md

}  // namespace core
