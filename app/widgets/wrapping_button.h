#pragma once
// A push button whose text goes onto further lines, breaking between words,
// where the button is narrower than its text on one line (large text in a
// narrow window): it may narrow to its longest word and grows in height
// instead, so that no part of its text is cut. Styled as any push button
// (variants, the theme's style sheet); text() stays the whole text.

#include <QPushButton>

namespace widgets {

class WrappingButton final : public QPushButton {
  Q_OBJECT

 public:
  explicit WrappingButton(const QString& text = QString(), QWidget* parent = nullptr);

  // The one-line size, as a push button asks.
  QSize sizeHint() const override;
  // As narrow as its longest word, one line tall.
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

  // The text as drawn at that width: its words, one line after another.
  QString linesAt(int width) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The button's size when it shows shown (lines joined by '\n').
  QSize sizeFor(const QString& shown) const;
};

}  // namespace widgets
