#include <fontconfig/fontconfig.h>

#include <malloc.h>

#include <system_error>
#include <thread>

#include "platform/widgets/desktop.h"

// Qt reads the fontconfig configuration and its caches at the first font it
// needs, some milliseconds of parsing that nothing else waits on; fontconfig
// sets up its configuration once per process, whichever thread asks first.
struct TFaceSetup::TState {
    std::thread Load;
};

TFaceSetup::TFaceSetup() : m_state(std::make_unique<TState>()) {
    try {
        m_state->Load = std::thread([] {
            FcInit();
            // What the parse freed lies in this thread's own heap, where the
            // program would never use it again.
            malloc_trim(0);
        });
    } catch (const std::system_error&) {
        // No thread to spare: Qt loads it itself, as it would without this.
    }
}

TFaceSetup::~TFaceSetup() { Wait(); }

void TFaceSetup::Wait() {
    if (m_state->Load.joinable()) m_state->Load.join();
}
