#include "widgets/elided_label.h"

#include <QEvent>
#include <QLabel>
#include <QTextLayout>

#include <algorithm>

namespace widgets {

namespace {

constexpr char kFullText[] = "elidedFullText";
constexpr char kMaxLines[] = "elidedMaxLines";
const QString kEliderName = QStringLiteral("elider");

// The first lines of text as they wrap in width, the last of them ending in
// an ellipsis where text remains.
QString elidedLines(const QString& text, const QFont& font, int width, int maxLines) {
  const QFontMetrics fm(font);
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  while (lines.size() < maxLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    const bool last = lines.size() + 1 == maxLines;
    const QString piece =
        last ? text.mid(line.textStart()) : text.mid(line.textStart(), line.textLength());
    lines << fm.elidedText(piece.trimmed(), Qt::ElideRight, width);
  }
  layout.endLayout();
  return lines.join(QChar(u'\n'));
}

void showElided(QLabel* label) {
  const QString full = label->property(kFullText).toString();
  const int maxLines = std::max(1, label->property(kMaxLines).toInt());
  const int width = label->contentsRect().width();
  const QString shown = maxLines == 1 ? label->fontMetrics().elidedText(full, Qt::ElideRight, width)
                                      : elidedLines(full, label->font(), width, maxLines);
  if (label->text() != shown) label->setText(shown);
}

// Elides its label's text again whenever its width or font changes.
class LabelElider final : public QObject {
 public:
  explicit LabelElider(QLabel* label) : QObject(label) {
    setObjectName(kEliderName);
    label->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Resize:
      case QEvent::FontChange:
      case QEvent::StyleChange:
        showElided(static_cast<QLabel*>(watched));
        break;
      default:
        break;
    }
    return false;
  }
};

}  // namespace

void setElidedText(QLabel* label, const QString& text, int maxLines) {
  label->setProperty(kFullText, text);
  label->setProperty(kMaxLines, maxLines);
  if (maxLines > 1) {
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
  }
  label->setAccessibleName(text);
  if (!label->findChild<QObject*>(kEliderName, Qt::FindDirectChildrenOnly)) {
    QSizePolicy policy = label->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    label->setSizePolicy(policy);
    new LabelElider(label);
  }
  showElided(label);
}

QString elidedFullText(const QLabel* label) { return label->property(kFullText).toString(); }

}  // namespace widgets
