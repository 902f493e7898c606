#pragma once
// Outside text (server messages, names, file names, errors) is shown exactly
// as written: labels never guess rich text, "&" in button, menu and tab texts
// is not a mnemonic, and tooltips never interpret markup. Every kit control
// goes through these helpers.

#include <QString>

class QAbstractButton;
class QAction;
class QLabel;
class QPoint;
class QRect;
class QTabBar;
class QWidget;

namespace widgets {

// A label that shows text as plain text.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
// Sets a label's text as plain text.
void setPlainText(QLabel* label, const QString& text);

// The text with each "&" doubled, for button, menu and tab texts.
QString mnemonicSafe(const QString& text);
void setButtonText(QAbstractButton* button, const QString& text);
void setActionText(QAction* action, const QString& text);
void setTabText(QTabBar* tabs, int index, const QString& text);

// A tooltip that shows text literally (markup escaped, line breaks kept).
QString tooltipSafe(const QString& text);
void setToolTipText(QWidget* widget, const QString& text);
// A tooltip for a text of the program's own that shows literally as it is:
// the text itself where Qt would not read it as markup (so assistive tools,
// which read a tab's tooltip as its description, hear no markup), else
// tooltipSafe's form.
QString readableToolTip(const QString& text);
// Shows text literally as the tooltip at a global position (QToolTip::showText).
void showToolTipText(const QPoint& globalPos, const QString& text, QWidget* widget,
                     const QRect& rect = {});

}  // namespace widgets
