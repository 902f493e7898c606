#pragma once
// Names another member could give a task, a project or a file, each meant to
// be read as markup by a tooltip: a picture from a local file (which would be
// read on hover; /dev/zero never ends), bold text, an entity, and a picture
// from a network share. shownToolTip() shows a tooltip's text the way Qt's
// tooltip does (rich text when it looks like markup) and records every
// resource the text asks for, so a test sees both what the user reads and
// whether a file would be opened.

#include <QAbstractTextDocumentLayout>
#include <QString>
#include <QStringList>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

#include <vector>

namespace testing_hostile {

inline std::vector<QString> hostileNames() {
  return {
      QStringLiteral("<img src=\"/dev/zero\">report.pdf"),
      QStringLiteral("<b>bold</b> plan"),
      QStringLiteral("Tom &amp; Jerry"),
      QStringLiteral("Tom & Jerry"),
      QStringLiteral("<img src=\"\\\\host\\share\\a.png\">\\\\host\\share"),
  };
}

struct ShownToolTip {
  QString text;           // what the user reads
  QStringList resources;  // every picture or file the text asked for
};

namespace detail {

class RecordingDocument final : public QTextDocument {
 public:
  QStringList requested;

 protected:
  QVariant loadResource(int, const QUrl& name) override {
    requested << name.toString();
    return {};
  }
};

}  // namespace detail

inline ShownToolTip shownToolTip(const QString& tip) {
  if (!Qt::mightBeRichText(tip)) return {tip, {}};
  detail::RecordingDocument document;
  document.setHtml(tip);
  // Pictures are asked for when the text is laid out.
  (void)document.documentLayout()->documentSize();
  QString text = document.toPlainText();
  // The paragraph separator and non-breaking spaces of a laid-out document.
  text.replace(QChar(0x2029), QLatin1Char('\n')).replace(QChar(0x00a0), QLatin1Char(' '));
  return {text, document.requested};
}

}  // namespace testing_hostile
