#pragma once
// Assistive tools read a widget's tooltip as its description, and the kit's
// tooltips are markup (widgets::setToolTipText wraps them so Qt never guesses
// rich text): a reader would speak the tags. Whenever a widget's tooltip
// changes, this gives the widget its tooltip's plain text as its accessible
// description, and a button that shows no text its accessible name. A name
// or description the widget was given otherwise stays. The theme installs one
// for the whole application, so every screen gets it.

#include <QObject>
#include <QString>

class QAction;

namespace widgets {

// Names the button a line edit shows for one of its actions (an icon inside
// the field) for assistive tools. Not the action's text: the button would
// take it as its own text to lay out.
void nameFieldAction(QAction* action, const QString& name);

class ToolTipAccess final : public QObject {
  Q_OBJECT

 public:
  explicit ToolTipAccess(QObject* parent = nullptr);
  ~ToolTipAccess() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace widgets
