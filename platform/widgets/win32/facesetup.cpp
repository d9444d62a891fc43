#include "platform/widgets/desktop.h"

// Windows keeps the list of faces itself: there is nothing to load early.
struct TFaceSetup::TState {};

TFaceSetup::TFaceSetup() = default;

TFaceSetup::~TFaceSetup() = default;

void TFaceSetup::Wait() {}
