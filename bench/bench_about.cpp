// One tick of the About window's credits: the wipe with the background and
// the 42 text draws of 21 lines (shadow and text), into the 300 x 200 view.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "about/Aboutman.h"
#include "platform/forms.h"

namespace {

void BM_CreditsTick(benchmark::State& state) {
    TfrmAboutMan form(nullptr);
    form.Timer1->stop();
    // Start mid-way, so most lines are in view and actually drawn.
    for (int i = 0; i < 150; ++i) form.Timer1Timer(nullptr);
    for (auto _ : state) {
        form.Timer1Timer(nullptr);
        benchmark::DoNotOptimize(form.pbxView->Bitmap().constBits());
    }
    state.counters["lines"] = double(form.MemoLines().size());
}
BENCHMARK(BM_CreditsTick)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Application().Initialize();  // the same face substitutions as the program
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
