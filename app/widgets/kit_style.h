#pragma once
// The style under the theme's style sheet: Fusion, with the sizes Fusion
// draws by itself (icons, check and radio indicators, layout margins and
// spacing, scroll bars, sliders) times the interface scale, and check boxes
// and radio buttons drawn in the colour scheme's roles, so that every
// indicator keeps a visible outline in the dark theme too.

#include <QProxyStyle>

namespace widgets {

class KitStyle final : public QProxyStyle {
  Q_OBJECT

 public:
  KitStyle();

  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  int layoutSpacing(QSizePolicy::ControlType first, QSizePolicy::ControlType second,
                    Qt::Orientation orientation, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  // A drop-down narrower than its current text ends it with an ellipsis
  // rather than cutting it off.
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
};

}  // namespace widgets
