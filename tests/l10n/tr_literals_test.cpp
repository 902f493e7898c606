// Every Russian literal that app/ passes to l10n::tr must be in the English
// table: a missing one silently shows Russian to an English user.

#include "l10n/l10n.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>

#include <optional>

namespace {

struct Literal {
  QString text;
  int line = 0;
};

// Reads one C++ string literal (with an optional u8/u/L prefix) at pos;
// returns nothing when pos is not at one. Raw literals are not used for texts.
std::optional<QString> readLiteral(const QString& src, qsizetype& pos) {
  qsizetype i = pos;
  for (const char* prefix : {"u8", "u", "L"}) {
    const QLatin1String p(prefix);
    if (src.mid(i, p.size() + 1) == p + u'"') {
      i += p.size();
      break;
    }
  }
  if (i >= src.size() || src[i] != u'"') return std::nullopt;
  QString text;
  for (++i; i < src.size() && src[i] != u'"'; ++i) {
    if (src[i] != u'\\' || i + 1 >= src.size()) {
      text += src[i];
      continue;
    }
    const QChar e = src[++i];
    switch (e.unicode()) {
      case u'n':
        text += u'\n';
        break;
      case u't':
        text += u'\t';
        break;
      case u'r':
        text += u'\r';
        break;
      default:
        text += e;
        break;  // \" \\ \'
    }
  }
  pos = i + 1;
  return text;
}

void skipSpace(const QString& src, qsizetype& pos) {
  while (pos < src.size() && src[pos].isSpace()) ++pos;
}

// The literal arguments of l10n::tr calls; adjacent literals are joined as
// the compiler joins them. Calls with a computed text are left out.
QList<Literal> trLiterals(const QString& src) {
  QList<Literal> found;
  const QString call = QStringLiteral("l10n::tr(");
  for (qsizetype at = src.indexOf(call); at >= 0; at = src.indexOf(call, at + 1)) {
    const qsizetype lineStart = src.lastIndexOf(u'\n', at) + 1;
    if (src.mid(lineStart, at - lineStart).contains(QStringLiteral("//"))) continue;
    qsizetype pos = at + call.size();
    skipSpace(src, pos);
    for (const char* wrapper : {"QStringLiteral(", "QString::fromUtf8("}) {
      if (src.mid(pos).startsWith(QLatin1String(wrapper))) pos += qstrlen(wrapper);
    }
    QString text;
    bool any = false;
    while (auto piece = readLiteral(src, pos)) {
      text += *piece;
      any = true;
      skipSpace(src, pos);
    }
    if (any) found.append({text, static_cast<int>(src.left(at).count(u'\n')) + 1});
  }
  return found;
}

}  // namespace

TEST(TrLiterals, ScannerReadsCallsAsTheCompilerDoes) {
  const QString src = QString::fromUtf8(
      "auto a = l10n::tr(\"Отмена\");\n"
      "auto b = l10n::tr(\"Готово\", {{\"n\", 1}});\n"
      "auto c = l10n::tr(\"Первая \"\n         \"вторая\\n\\\"третья\\\"\");\n"
      "auto d = l10n::tr(name);\n"
      "// l10n::tr(\"в комментарии\")\n"
      "auto e = l10n::tr(QStringLiteral(\"Сохранить\"));\n");
  const QList<Literal> found = trLiterals(src);
  ASSERT_EQ(found.size(), 4);
  EXPECT_EQ(found[0].text, QString::fromUtf8("Отмена"));
  EXPECT_EQ(found[1].text, QString::fromUtf8("Готово"));
  EXPECT_EQ(found[2].text, QString::fromUtf8("Первая вторая\n\"третья\""));
  EXPECT_EQ(found[2].line, 3);
  EXPECT_EQ(found[3].text, QString::fromUtf8("Сохранить"));
}

TEST(TrLiterals, EveryLiteralOfTheAppHasEnglish) {
  const auto& table = l10n::englishTable();
  int checked = 0;
  QDirIterator files(QStringLiteral(DAYBERN_APP_SOURCE_DIR), {"*.cpp", "*.h"}, QDir::Files,
                     QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString path = files.next();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QString src = QString::fromUtf8(file.readAll());
    for (const Literal& literal : trLiterals(src)) {
      ++checked;
      EXPECT_TRUE(table.contains(literal.text))
          << path.toStdString() << ":" << literal.line << ": no English for \""
          << literal.text.toStdString() << "\"";
    }
  }
  EXPECT_GT(checked, 0) << "no l10n::tr literal found under " DAYBERN_APP_SOURCE_DIR;
}
