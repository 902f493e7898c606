#pragma once
// Tabs whose names may not all fit the width their bar has (large text on a
// narrow window): where every name fits whole, each tab shows its icon and
// name; where not, the other tabs show their icon alone (the name stays their
// tooltip and accessible name) and the selected tab its whole name. Where even
// that is too wide, the bar scrolls, with arrows in the theme's colours over
// the bar's own surface. A name is never cut short.

#include <QString>

#include <vector>

class QTabBar;

namespace widgets {

// Takes over the tabs' texts of bar (names in tab order, shown as plain
// text) and fits them again whenever the bar's width, font or selected tab
// changes. The width is that of the bar's parent, which the bar may fill.
void fitTabNames(QTabBar* bar, std::vector<QString> names);

}  // namespace widgets
