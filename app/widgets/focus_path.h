#pragma once
// Where a widget sits in a tree, by the names, classes and order of it and
// its ancestors, so that the focus can come back to the same control in a
// tree made again (the whole window after a change of language).

#include <QString>

#include <vector>

class QWidget;

namespace widgets {

struct FocusStep {
  QString className;
  QString objectName;
  int index = 0;  // among the siblings of that class and name, in creation order
};
using FocusPath = std::vector<FocusStep>;

// The path from root down to widget; empty where widget is not inside root.
FocusPath focusPathOf(const QWidget* widget, const QWidget* root);
// The widget at the path under root, or null.
QWidget* widgetAt(const FocusPath& path, QWidget* root);

}  // namespace widgets
