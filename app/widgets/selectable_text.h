#pragma once
// Read-only plain text the user may select and copy, in as many lines as it
// needs at the width it is given: broken between words, and a word longer
// than a line where that line ends. A word-wrapped QLabel breaks only
// between words, so a long word (a pasted address, a title typed without a
// space) runs past its edge and widens whatever holds it.
//
// It lies on the surface it is placed on (no field of its own) and takes its
// font from the text role named on it (widgets::setTextRole), like a label.

#include <QTextEdit>

namespace widgets {

class SelectableText final : public QTextEdit {
  Q_OBJECT

 public:
  explicit SelectableText(const QString& text = QString(), QWidget* parent = nullptr);

  void setText(const QString& text);
  QString text() const { return toPlainText(); }
  // The text in that colour in place of the surface's text colour.
  void setColor(const QColor& color);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
};

}  // namespace widgets
