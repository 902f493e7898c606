// The harness is all in its header; this unit checks that it stands alone.
#include "ui_harness.h"
