/*
 * Records a widget's place as steps of class, object name and index, and walks such steps down
 * another tree. Both directions run the same test over children(), so an index counted by one
 * picks the matching child for the other.
 */
#include "widgets/focus_path.h"

#include <QWidget>

#include <algorithm>

namespace widgets {

namespace {

bool matches(const QObject* object, const FocusStep& step) {
  return object->isWidgetType() && object->objectName() == step.objectName &&
         QLatin1String(object->metaObject()->className()) == step.className;
}

}  // namespace

FocusPath focusPathOf(const QWidget* widget, const QWidget* root) {
  FocusPath path;
  if (!widget || !root || !root->isAncestorOf(widget)) return path;
  for (const QWidget* at = widget; at && at != root; at = at->parentWidget()) {
    FocusStep step{QString::fromLatin1(at->metaObject()->className()), at->objectName(), 0};
    for (const QObject* sibling : at->parentWidget()->children()) {
      if (sibling == at) break;
      if (matches(sibling, step)) ++step.index;
    }
    path.push_back(std::move(step));
  }
  std::reverse(path.begin(), path.end());
  return path;
}

QWidget* widgetAt(const FocusPath& path, QWidget* root) {
  QWidget* at = root;
  for (const FocusStep& step : path) {
    QWidget* next = nullptr;
    int seen = 0;
    for (QObject* child : at->children()) {
      if (!matches(child, step)) continue;
      if (seen++ == step.index) {
        next = static_cast<QWidget*>(child);
        break;
      }
    }
    if (!next) return nullptr;
    at = next;
  }
  // focusPathOf also gives an empty path for root itself, so an empty path means null here, not
  // root.
  return path.empty() ? nullptr : at;
}

}  // namespace widgets
