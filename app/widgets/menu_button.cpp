#include "widgets/menu_button.h"

#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/theme.h"

#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace widgets {

MenuButton::MenuButton(QWidget* parent) : QToolButton(parent) {
  setPopupMode(QToolButton::InstantPopup);
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setIcon(widgets::icon(QStringLiteral("arrow_drop_down"), &core::ColorScheme::onSurfaceVariant));
  const int side = Metrics::of(this).px(18);
  setIconSize(QSize(side, side));
  setStyleProperty(this, "choice", QStringLiteral("segment"));
}

void MenuButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionToolButton option;
  initStyleOption(&option);
  option.features &= ~QStyleOptionToolButton::HasMenu;
  // The style puts an icon before the text; drawn the other way round, the
  // chevron follows the text (the text itself reads as before).
  option.direction = layoutDirection() == Qt::LeftToRight ? Qt::RightToLeft : Qt::LeftToRight;
  painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

}  // namespace widgets
