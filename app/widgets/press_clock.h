#pragma once
// Notes each press of the mouse in the application for the life of owner,
// so that a dialog or sheet takes no press of the double click that opened
// it (widgets/modal_layer.cpp reads it). The theme installs one.

class QObject;

namespace widgets {

void watchPresses(QObject* owner);

}  // namespace widgets
