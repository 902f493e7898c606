#pragma once
// A push button whose label goes on to further lines where its width is too
// small for it on one (large text in a narrow column): it is as narrow as
// its longest word allows and as tall as its lines need (a layout that has
// height to spare may make it taller: place it aligned, or add a stretch).
// With room it looks and measures as any push button.

#include <QPushButton>
#include <QStringList>

namespace widgets {

class WrapButton final : public QPushButton {
  Q_OBJECT

 public:
  explicit WrapButton(QWidget* parent = nullptr);
  explicit WrapButton(const QString& text, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

  // The label as drawn at that width: its lines joined by '\n' (text()
  // stays the whole label).
  QString linesAt(int width) const { return lines(width).join(QLatin1Char('\n')); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The label's lines at width (one line while it fits).
  QStringList lines(int width) const;
  // The button's size for its label laid out in the given lines.
  QSize sizeFor(const QStringList& lines) const;
  // What the button adds round its label: padding, borders and the icon.
  int chromeWidth() const;
};

}  // namespace widgets
