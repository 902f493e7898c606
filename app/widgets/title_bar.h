#pragma once
// The bar over a page: its back (or close) button at the leading edge, the
// title beside it and the page's actions at the trailing edge, placed alike
// on every page so the back button is where the user last found it. Its
// buttons are the kit's round icon buttons, whose focus ring lies inside
// their own padding and so never touches the title.

#include <QString>

class QLayout;
class QToolButton;
class QWidget;

namespace widgets {

// An icon button of a page's bar; its tooltip is also its accessible name.
QToolButton* barIconButton(const QString& glyph, const QString& tip, QWidget* context);
// The button that leads a page's bar back to where the page came from
// (named "backButton"); the page connects what it does.
QToolButton* backButton(const QString& tip, QWidget* context);
// The margins and spacing of a bar's row: tight at a leading button (its
// padding makes the room), the page's text margin without one.
void setTitleBarSpacing(QLayout* row, QWidget* context, bool leadingButton = true);

}  // namespace widgets
