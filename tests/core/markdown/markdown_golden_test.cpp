// Golden renderings: every <name>.md under tests/data/golden/markdown has its compact
// plain text (<name>.plain.txt), text export (<name>.text.txt) and HTML
// (<name>.html) beside it. Set DAYBERN_WRITE_GOLDEN=1 to rewrite them after a
// deliberate change, then read the diff.
#include "core/markdown/markdown.h"
#include "core/markdown/markdown_export.h"

#include "support/printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace core;

namespace {

// A missing file yields a marker text, so the comparison fails and names the path. Without the
// Text flag, line endings are read as stored.
QString readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("<missing %1>").arg(path);
  return QString::fromUtf8(f.readAll());
}

// ASSERT_TRUE needs a void function and leaves only this one; the caller goes on to its
// comparison.
void writeFile(const QString& path, const QString& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  f.write(text.toUtf8());
}

// One source resolves and the others do not, so notes can record both outcomes. The '&' in the
// address makes its HTML form part of the recording.
std::optional<QString> resolve(const QString& source) {
  if (source == QStringLiteral("attachment:a1")) {
    return QStringLiteral("https://files.example/a1?sig=x&exp=1");
  }
  return std::nullopt;
}

}  // namespace

TEST(MarkdownGolden, RendersEveryNoteAsRecorded) {
  const QDir dir(QStringLiteral(DAYBERN_MARKDOWN_DATA));
  const QStringList notes = dir.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
  // Without this, a wrong directory would pass with nothing compared.
  ASSERT_FALSE(notes.isEmpty());
  const bool write = qEnvironmentVariableIntValue("DAYBERN_WRITE_GOLDEN") == 1;
  for (const QString& note : notes) {
    SCOPED_TRACE(note.toStdString());
    // Drops ".md", so "list.md" leads to "list.html" and its siblings.
    const QString base = dir.filePath(note.chopped(3));
    const QString markdown = readFile(dir.filePath(note));
    const std::pair<QString, QString> renderings[] = {
        {base + QStringLiteral(".plain.txt"), markdownToPlain(markdown)},
        {base + QStringLiteral(".text.txt"), markdownToText(markdown)},
        {base + QStringLiteral(".html"), markdownToHtml(markdown, resolve)},
    };
    for (const auto& [path, actual] : renderings) {
      if (write) writeFile(path, actual);
      // Also runs after writing, which shows that the new file reads back as the same text.
      EXPECT_EQ(actual, readFile(path)) << path.toStdString();
    }
  }
}
