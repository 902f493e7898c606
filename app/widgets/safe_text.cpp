#include "widgets/safe_text.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QTabBar>
#include <QTextDocument>
#include <QToolTip>

namespace widgets {

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  setPlainText(label, text);
  return label;
}

void setPlainText(QLabel* label, const QString& text) {
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
}

QString mnemonicSafe(const QString& text) {
  QString safe = text;
  safe.replace(QLatin1Char('&'), QLatin1String("&&"));
  return safe;
}

void setButtonText(QAbstractButton* button, const QString& text) {
  button->setText(mnemonicSafe(text));
}

void setActionText(QAction* action, const QString& text) { action->setText(mnemonicSafe(text)); }

void setTabText(QTabBar* tabs, int index, const QString& text) {
  tabs->setTabText(index, mnemonicSafe(text));
}

QString tooltipSafe(const QString& text) {
  if (text.isEmpty()) return {};
  // Qt treats a tooltip as rich text when it looks like markup; wrapping the
  // escaped text in one element makes it always rich, so entities show as the
  // characters they stand for and a "<b>" in a name stays visible.
  return QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>").arg(text.toHtmlEscaped());
}

QString readableToolTip(const QString& text) {
  return Qt::mightBeRichText(text) ? tooltipSafe(text) : text;
}

void setToolTipText(QWidget* widget, const QString& text) { widget->setToolTip(tooltipSafe(text)); }

void showToolTipText(const QPoint& globalPos, const QString& text, QWidget* widget,
                     const QRect& rect) {
  QToolTip::showText(globalPos, tooltipSafe(text), widget, rect);
}

}  // namespace widgets
