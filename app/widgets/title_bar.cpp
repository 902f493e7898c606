/*
 * Builds the icon buttons of a page's bar and sets its row's margins. Lengths go through Metrics
 * and the icon colour through the Theme scheme, both looked up from the context widget when the
 * call is made.
 */
#include "widgets/title_bar.h"

#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"

#include <QLayout>
#include <QToolButton>

namespace widgets {

QToolButton* barIconButton(const QString& glyph, const QString& tip, QWidget* context) {
  // The button has no parent, as context serves only for the lookups; the caller has to put it in
  // a layout or give it a parent.
  auto* button = new QToolButton;
  const Metrics m = Metrics::of(context);
  button->setIcon(icon(glyph, roleColor(Theme::scheme(context).onSurface)));
  button->setIconSize(QSize(m.px(22), m.px(22)));
  button->setAutoRaise(true);
  setStyleProperty(button, kVariantProperty, QStringLiteral("icon"));
  setToolTipText(button, tip);
  button->setAccessibleName(tip);
  return button;
}

QToolButton* backButton(const QString& tip, QWidget* context) {
  QToolButton* button = barIconButton(QStringLiteral("arrow_back"), tip, context);
  button->setObjectName(QStringLiteral("backButton"));
  return button;
}

void setTitleBarSpacing(QLayout* row, QWidget* context, bool leadingButton) {
  const Metrics m = Metrics::of(context);
  row->setContentsMargins(m.px(leadingButton ? 4 : 16), m.px(8), m.px(8), m.px(8));
  row->setSpacing(m.px(4));
}

}  // namespace widgets
