// The logo's first picture: decoded at its own size and then scaled to the
// logo box by the toolkit (as the label would at its first drawing), against
// decoded straight to the box.
#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include "ui/logo_pictures.h"

namespace {

const QSize kBox(131, 671); // the logo box at 96 dpi

void BM_DecodeOwnSize(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(zemui::DecodeLogoPicture(static_cast<int>(state.range(0))));
}

void BM_DecodeThenToolkitScale(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(zemui::DecodeLogoPicture(static_cast<int>(state.range(0)))
                                     .scaled(kBox, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void BM_DecodeToBox(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(zemui::DecodeLogoPicture(static_cast<int>(state.range(0)), kBox));
}

// Picture 0 (JPEG, 218 x 960) and 6 (bitmap, 136 x 607).
BENCHMARK(BM_DecodeOwnSize)->Arg(0)->Arg(6)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeThenToolkitScale)->Arg(0)->Arg(6)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeToBox)->Arg(0)->Arg(6)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
