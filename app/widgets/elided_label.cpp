#include "widgets/elided_label.h"

#include <QEvent>
#include <QLabel>

namespace widgets {

namespace {

constexpr char kFullText[] = "elidedFullText";
const QString kEliderName = QStringLiteral("elider");

void showElided(QLabel* label) {
  const QString full = label->property(kFullText).toString();
  const QString shown =
      label->fontMetrics().elidedText(full, Qt::ElideRight, label->contentsRect().width());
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

void setElidedText(QLabel* label, const QString& text) {
  label->setProperty(kFullText, text);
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
