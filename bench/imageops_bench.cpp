// The pixel paths behind texture loading: the in-place halving of mip
// chains, power-of-two shrinks, area resampling and the blurs. Compare with
// `convert big.png -filter box -resize ...` timings on the same machine.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "gl/image.h"

namespace
{
    std::vector<uchar> noise(size_t n)
    {
        std::vector<uchar> data(n);
        std::mt19937 rng(3);
        for(uchar &c : data) c = uchar(rng());
        return data;
    }
}

// A whole mip chain of a 1024 x 1024 RGB image, halved in place.
static void mipchain(benchmark::State &state)
{
    std::vector<uchar> src = noise(1024 * 1024 * 3), work(src.size());
    for(auto _ : state)
    {
        work = src;
        for(int side = 1024; side > 1; side /= 2) scaleimage(work.data(), side, side, 3, 0, work.data(), side / 2, side / 2);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(mipchain);

// Sizes: power-of-two shrink, area shrink and area enlargement.
static void scale(benchmark::State &state)
{
    int sw = int(state.range(0)), sh = int(state.range(1)), dw = int(state.range(2)), dh = int(state.range(3));
    std::vector<uchar> src = noise(size_t(sw) * sh * 4), dst(size_t(dw) * dh * 4);
    for(auto _ : state)
    {
        scaleimage(src.data(), sw, sh, 4, 0, dst.data(), dw, dh);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * dw * dh);
}
BENCHMARK(scale)->Args({1024, 1024, 256, 128})->Args({1000, 700, 256, 256})->Args({300, 200, 1024, 1024});

static void blur(benchmark::State &state)
{
    int radius = int(state.range(0));
    std::vector<uchar> src = noise(512 * 512 * 3), dst(src.size());
    for(auto _ : state)
    {
        blurimage(radius, 3, 512, 512, dst.data(), src.data());
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 512 * 512);
}
BENCHMARK(blur)->Arg(1)->Arg(2);
