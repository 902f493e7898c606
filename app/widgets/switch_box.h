#pragma once
// An on/off setting drawn as a switch: the text at the leading edge, the
// track and its thumb at the trailing edge, the whole width a click target.
// It is a check box to everything else (checked state, clicked and toggled),
// so rows change their control without changing their code.

#include <QCheckBox>

namespace widgets {

class SwitchBox final : public QCheckBox {
  Q_OBJECT

 public:
  explicit SwitchBox(const QString& text = QString(), QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // The track's rectangle, for tests and hit checks.
  QRectF trackRect() const;

  static constexpr double kTrackWidth = 40;
  static constexpr double kTrackHeight = 24;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
};

}  // namespace widgets
