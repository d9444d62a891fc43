#include "platform/widgets/systemcolours.h"

// The desktop's theme, dark and high-contrast ones included, reaches the
// program as its palette.
TSystemColours SystemColours() { return {}; }
