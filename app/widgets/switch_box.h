#pragma once
// An on/off setting drawn as a switch: the text at the leading edge (on as
// many lines as the width needs), the track and its thumb at the trailing
// edge (under the text where the width is too small for both), the whole
// width a click target.
// It is a check box to everything else (checked state, clicked and toggled),
// so rows change their control without changing their code.

#include <QCheckBox>

namespace widgets {

class SwitchBox final : public QCheckBox {
  Q_OBJECT

 public:
  explicit SwitchBox(const QString& text = QString(), QWidget* parent = nullptr);

  // The text on one line.
  QSize sizeHint() const override;
  // As narrow as the longest word of the text: a narrower row breaks the
  // text into lines, and below the text and track side by side puts the
  // track under the text, growing in height, so no part of it is cut.
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return !text().isEmpty(); }
  int heightForWidth(int width) const override;

  // The track's rectangle, for tests and hit checks.
  QRectF trackRect() const;

  static constexpr double kTrackWidth = 40;
  static constexpr double kTrackHeight = 24;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  int widestWord() const;
  // Too narrow for the longest word beside the track.
  bool trackBelowAt(int width) const;
  // The room the text has at that width.
  int textWidthAt(int width) const;
};

}  // namespace widgets
