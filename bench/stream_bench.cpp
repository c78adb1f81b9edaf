// gzip stream throughput against the gzip command on the same data: writing
// at level 9 against "gzip -9", reading against "gzip -dc". The commands run as
// child processes, so every case is timed by the wall clock.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "shared/random.h"
#include "shared/stream.h"

namespace
{
    // 16777216 bytes, an exact multiple of the 65536-byte blocks that gzstreamwrite passes.
    const size_t datasize = 16 << 20;

    // The process id keeps two runs at once from sharing files, while the same name gives the same
    // path throughout one run.
    std::string scratch(const char *name) { return "/tmp/stream_bench_" + std::to_string(getpid()) + "_" + name; }

    // Map-like data: repeated words and numbers with random runs, which
    // compresses about as well as real map and config files.
    const std::vector<uchar> &sampledata()
    {
        // Filled on the first call only, which also writes data.bin and data.gz. Every benchmark
        // calls this before its timed loop, even those that read only the files, so that the files
        // exist and making them is not timed.
        static std::vector<uchar> data;
        if(data.empty())
        {
            seedrandom(1234);
            static const char *words[] = { "octree ", "diza ", "texture ", "1024 ", "0.5 ", "\n", "vslot ", "light " };
            while(data.size() < datasize)
            {
                // One draw in eight adds 32 random bytes, the others a word of 5.25 bytes on
                // average. Eight draws thus give about 32 random bytes to 37 of text, so a little
                // under half the data hardly compresses.
                if(randombelow(8) == 0) for(int i = 0; i < 32; i++) data.push_back(uchar(nextrandom()));
                else for(const char *w = words[randombelow(8)]; *w; w++) data.push_back(uchar(*w));
            }
            // The last random run can overshoot by up to 31 bytes, so the excess is cut off.
            data.resize(datasize);
            FILE *f = fopen(scratch("data.bin").c_str(), "wb");
            fwrite(data.data(), 1, data.size(), f);
            fclose(f);
            std::string cmd = "gzip -9 -c " + scratch("data.bin") + " > " + scratch("data.gz");
            // The reading benchmarks need data.gz, so a failed command ends the whole program.
            if(system(cmd.c_str())) abort();
        }
        return data;
    }

    void gzstreamwrite(benchmark::State &state)
    {
        const std::vector<uchar> &data = sampledata();
        for(auto _ : state)
        {
            filestream file;
            file.open(scratch("out.gz").c_str(), "wb");
            // The gzip stream writes into `file`, so it is closed and deleted while `file` is
            // still open. Opening and closing both count in the time, as they do for the command.
            stream *gz = opengzstream(nullptr, "wb", &file);
            for(size_t pos = 0; pos < data.size(); pos += 65536) gz->write(&data[pos], 65536);
            if(!gz->close()) state.SkipWithError("write failed");
            delete gz;
            file.close();
        }
        // All cases count uncompressed bytes, so the rates of reading and writing, stream and
        // command, compare directly.
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    }
    BENCHMARK(gzstreamwrite)->Unit(benchmark::kMillisecond)->UseRealTime();

    void gzipcommand9(benchmark::State &state)
    {
        const std::vector<uchar> &data = sampledata();
        std::string cmd = "gzip -9 -c " + scratch("data.bin") + " > " + scratch("cmd.gz");
        for(auto _ : state) if(system(cmd.c_str())) state.SkipWithError("gzip failed");
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    }
    BENCHMARK(gzipcommand9)->Unit(benchmark::kMillisecond)->UseRealTime();

    void gzstreamread(benchmark::State &state)
    {
        const std::vector<uchar> &data = sampledata();
        std::vector<uchar> buf(65536);
        for(auto _ : state)
        {
            stream *gz = opengzstream(scratch("data.gz").c_str(), "rb");
            size_t total = 0;
            // A read of 0 bytes ends the loop, and the total must then equal the uncompressed
            // size.
            for(size_t n; (n = gz->read(buf.data(), buf.size())) > 0;) total += n;
            if(total != data.size()) state.SkipWithError("short read");
            delete gz;
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    }
    BENCHMARK(gzstreamread)->Unit(benchmark::kMillisecond)->UseRealTime();

    void gzipcommanddc(benchmark::State &state)
    {
        const std::vector<uchar> &data = sampledata();
        // The output is thrown away, as gzstreamread drops its buffer, so neither side pays for
        // writing a file.
        std::string cmd = "gzip -dc " + scratch("data.gz") + " > /dev/null";
        for(auto _ : state) if(system(cmd.c_str())) state.SkipWithError("gzip failed");
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    }
    BENCHMARK(gzipcommanddc)->Unit(benchmark::kMillisecond)->UseRealTime();

    // The byte-at-a-time path that line readers take over a gzip stream.
    void gzstreamgetline(benchmark::State &state)
    {
        const std::vector<uchar> &data = sampledata();
        char line[260];
        for(auto _ : state)
        {
            stream *gz = opengzstream(scratch("data.gz").c_str(), "rb");
            int lines = 0;
            while(gz->getline(line, sizeof(line))) lines++;
            // Using the count keeps the compiler from treating the loop's result as unused.
            benchmark::DoNotOptimize(lines);
            delete gz;
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    }
    BENCHMARK(gzstreamgetline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}
