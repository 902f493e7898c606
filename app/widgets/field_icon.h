#pragma once
// A picture at the leading edge of a line edit (a phone beside a number),
// where a leading action's icon would stand and just as large, drawn by the
// field itself: assistive tools meet the field, which names itself, and no
// button that does nothing.

#include <QIcon>

class QLineEdit;

namespace widgets {

// Sets (or replaces) the field's leading picture; a null icon takes it away.
void setLeadingIcon(QLineEdit* field, const QIcon& icon);

}  // namespace widgets
