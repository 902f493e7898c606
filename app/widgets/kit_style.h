#pragma once
// The style under the theme's style sheet: Fusion, with the sizes Fusion
// draws by itself (icons, check and radio indicators, layout margins and
// spacing, scroll bars, sliders) times the interface scale, and check boxes
// and radio buttons drawn in the colour scheme's roles, so that every
// indicator keeps a visible outline in the dark theme too. A drop-down is
// filled like the text fields beside it in a form (a rounded top, the
// indicator line at the bottom, the primary line while focused), with the
// icon font's chevron, and a current text too long for it ends in "…".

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
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget = nullptr) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                       SubControl subControl, const QWidget* widget = nullptr) const override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                         const QWidget* widget = nullptr) const override;
};

}  // namespace widgets
