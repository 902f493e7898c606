/*
 * Copies tooltips into accessible texts through an event filter on the whole application. After
 * each ToolTipChange, eventFilter records in a property the plain text it took, so the next change
 * can tell that text from one set elsewhere.
 */
#include "widgets/tooltip_access.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QTextDocumentFragment>
#include <QWidget>

namespace widgets {

namespace {
// What the last tooltip gave the widget, so a later tooltip may replace it.
constexpr char kFromToolTip[] = "kitToolTipAccess";
}  // namespace

void nameFieldAction(QAction* action, const QString& name) {
  // Reaches only buttons already tied to the action, so add the action to its field first.
  for (QObject* each : action->associatedObjects()) {
    if (auto* button = qobject_cast<QAbstractButton*>(each)) button->setAccessibleName(name);
  }
}

ToolTipAccess::ToolTipAccess(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

ToolTipAccess::~ToolTipAccess() {
  if (qApp) qApp->removeEventFilter(this);
}

bool ToolTipAccess::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ToolTipChange || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  const QString tip = widget->toolTip();
  const QString plain =
      Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
  const QString before = widget->property(kFromToolTip).toString();
  // With "Save" recorded, a new tooltip "Save all" replaces the description "Save", while one set
  // by hand to "Stores the file" matches neither test and stays.
  if (widget->accessibleDescription().isEmpty() || widget->accessibleDescription() == before) {
    widget->setAccessibleDescription(plain);
  }
  if (auto* button = qobject_cast<QAbstractButton*>(widget);
      button && button->text().isEmpty() &&
      (button->accessibleName().isEmpty() || button->accessibleName() == before)) {
    button->setAccessibleName(plain);
  }
  widget->setProperty(kFromToolTip, plain);
  return false;
}

}  // namespace widgets
