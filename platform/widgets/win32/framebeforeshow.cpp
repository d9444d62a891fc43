#include "platform/widgets/desktop.h"

// Windows knows a window's frame from its style as soon as it is made.
QMargins FrameBeforeShow(QWindow*, int) { return {}; }
