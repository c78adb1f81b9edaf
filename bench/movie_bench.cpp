// The movie writer's sustained rate at 640 x 480: frames converted on the
// processor (direct, scaled from a larger window, packed YUV) or taken as
// ready planes, each written to a file in a scratch home folder. Frames per
// second are the items per second; compare with the movie's frame rate.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "shared/files.h"
#include "shell/aviwriter.h"

namespace
{
    std::string scratchhome()
    {
        static std::string home;
        if(home.empty())
        {
            const char *base = getenv("TMPDIR");
            std::string pattern = std::string(base && base[0] ? base : "/tmp") + "/glimmerhavn-bench-XXXXXX";
            if(mkdtemp(&pattern[0])) home = pattern + "/";
            assignhomefolder(home.c_str());
        }
        return home;
    }
}

// range(0): the pixel layout; range(1) x range(2): the captured size.
static void moviewrite(benchmark::State &state)
{
    std::string home = scratchhome();
    int format = int(state.range(0)), w = int(state.range(1)), h = int(state.range(2));
    std::vector<uchar> pixels(size_t(w) * h * 4);
    std::mt19937 rng(5);
    for(uchar &c : pixels) c = uchar(rng());
    aviwriter writer("bench", 640, 480, 24, false);
    if(!writer.open()) { state.SkipWithError("cannot create the file"); return; }
    uint frame = 0;
    for(auto _ : state)
    {
        // Restart the file now and then so the disk does not fill.
        if(frame == 2000)
        {
            writer.close();
            writer.~aviwriter();
            new(&writer) aviwriter("bench", 640, 480, 24, false);
            writer.open();
            frame = 0;
        }
        writer.writevideoframe(frame++, pixels.data(), w, h, format);
    }
    writer.close();
    state.SetItemsProcessed(int64_t(state.iterations()));
    unlink((home + "bench.avi").c_str());
}
BENCHMARK(moviewrite)->Args({aviframebgra, 640, 480})->Args({aviframebgra, 1280, 720})
    ->Args({aviframepacked, 640, 480})->Args({aviframeplanar, 640, 480})->Unit(benchmark::kMillisecond);
