// One tick of the About window's credits, two ways:
//  - BM_CreditsDraw: the drawing alone, into the view's bitmap of a hidden
//    window: the wipe with the background and the 42 text draws of 21 lines;
//  - BM_CreditsTick: the tick as the user gets it, on a shown window in a
//    real X server: the drawing, the repaint of the view and its flush to the
//    server, back to back; BM_CreditsTickToServer the same, each tick timed
//    until the server has taken it (a round trip); BM_XRoundTrip the round
//    trip alone.
// The second needs an X display (DISPLAY, e.g. under xvfb-run); without one
// it is skipped and says so. QT_SCALE_FACTOR=2 measures a doubled screen.
#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

#include "about/Aboutman.h"
#include "platform/widgets/forms.h"

namespace {

bool g_onX = false;

// Starts mid-way, so most lines are in view and actually drawn.
void StartMidway(TfrmAboutMan& form) {
    form.Timer1->stop();
    for (int i = 0; i < 150; ++i) form.Timer1Timer(nullptr);
}

void BM_CreditsDraw(benchmark::State& state) {
    TfrmAboutMan form(nullptr);
    StartMidway(form);
    for (auto _ : state) {
        form.Timer1Timer(nullptr);
        benchmark::DoNotOptimize(form.pbxView->Bitmap().constBits());
    }
    state.counters["lines"] = double(form.MemoLines().size());
}
BENCHMARK(BM_CreditsDraw)->Unit(benchmark::kMicrosecond);

// Waits until the X server has handled everything sent to it so far.
void RoundTrip() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// The shown window, mid-way through its credits, after its first paint.
struct TShownAbout {
    TfrmAboutMan Form{nullptr};
    TShownAbout() {
        StartMidway(Form);
        Form.show();
        QElapsedTimer wait;
        wait.start();
        while (!(Form.windowHandle() && Form.windowHandle()->isExposed()) && wait.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        RoundTrip();
    }
};

// Ticks back to back, as the running window has them: the drawing, then the
// event loop repaints the view and flushes it. Qt waits for the server to
// have taken one frame before it paints the next, so every tick also pays
// for the server's work on the one before.
void BM_CreditsTick(benchmark::State& state) {
    if (!g_onX) {
        state.SkipWithError(
            "no X display: run under an X server (e.g. xvfb-run -a) to time the "
            "shown window");
        return;
    }
    TShownAbout shown;
    for (auto _ : state) {
        shown.Form.Timer1Timer(nullptr);    // draw, and ask for the repaint
        QCoreApplication::processEvents();  // repaint the view and flush it
    }
    RoundTrip();
    state.counters["dpr"] = shown.Form.pbxView->devicePixelRatioF();
}
BENCHMARK(BM_CreditsTick)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One tick until the server has it: the same, then a round trip of our own
// (on top of Qt's wait at the next paint, so a little more than a tick costs).
void BM_CreditsTickToServer(benchmark::State& state) {
    if (!g_onX) {
        state.SkipWithError("no X display");
        return;
    }
    TShownAbout shown;
    for (auto _ : state) {
        shown.Form.Timer1Timer(nullptr);
        QCoreApplication::processEvents();
        RoundTrip();
    }
}
BENCHMARK(BM_CreditsTickToServer)->Unit(benchmark::kMicrosecond)->UseRealTime();

// What the server's answer alone costs, the floor under every tick above.
void BM_XRoundTrip(benchmark::State& state) {
    if (!g_onX) {
        state.SkipWithError("no X display");
        return;
    }
    for (auto _ : state) RoundTrip();
}
BENCHMARK(BM_XRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    g_onX = !qEnvironmentVariableIsEmpty("DISPLAY");
    qputenv("QT_QPA_PLATFORM", g_onX ? "xcb" : "offscreen");
    QApplication app(argc, argv);
    Application().Initialize();  // the same face substitutions as the program
    if (!g_onX) std::fprintf(stderr, "bench_about: no DISPLAY, BM_CreditsTick is skipped\n");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
