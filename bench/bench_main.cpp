#include <benchmark/benchmark.h>
#include <QGuiApplication>

#include "platform/heap_limits.h"

// A GUI application object on the offscreen platform: document benchmarks
// measure text and write PDFs, which needs fonts.
int main(int argc, char** argv) {
    qpos::settleHeapLimits();  // as the application starts
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
