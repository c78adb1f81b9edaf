// Tiger throughput and the cost of P-192 key operations. Compare with
// `rhash -B --tiger` and `openssl speed ecdhp192` on the same machine.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "shared/crypto.h"
#include "shared/tiger.h"

namespace
{
    bignum randomscalar(std::mt19937 &rng)
    {
        bignum k;
        for(int i = 0; i < 12; i++) k.digits[i] = ushort(rng());
        k.len = 12;
        k.normalize();
        return k;
    }
}

static void tigerbytes(benchmark::State &state)
{
    std::vector<uchar> data(state.range(0));
    std::mt19937 rng(1);
    for(uchar &c : data) c = uchar(rng());
    uint64_t digest[3];
    for(auto _ : state)
    {
        tigerhash(data.data(), int(data.size()), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(tigerbytes)->Arg(64)->Arg(1024)->Arg(1 << 20);

// One scalar multiplication with its conversion to affine form, as every key
// operation does; items per second are multiplications per second.
static void scalarmultiply(benchmark::State &state)
{
    std::mt19937 rng(2);
    std::vector<bignum> scalars;
    for(int i = 0; i < 64; i++) scalars.push_back(randomscalar(rng));
    // A point that is not the generator, as a challenge's answer uses.
    ecpoint base = curvegenerator;
    base.multiply(scalars[0]);
    base.toaffine();
    size_t i = 0;
    for(auto _ : state)
    {
        ecpoint p = base;
        p.multiply(scalars[i++ % scalars.size()]);
        p.toaffine();
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(scalarmultiply);

static void modinverse(benchmark::State &state)
{
    std::mt19937 rng(3);
    bignum a = randomscalar(rng), r;
    if(a >= curveprime) a.sub(a, curveprime);
    for(auto _ : state)
    {
        r.modinverse(a);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(modinverse);

// The verifier's side of one login: two multiplications and the texts.
static void makechallenges(benchmark::State &state)
{
    growarray<char> priv, pub;
    makekeypair("benchmark", priv, pub);
    ecpoint *key = pubkeyfromtext(pub.buf);
    for(auto _ : state)
    {
        growarray<char> challenge;
        bignum *expected = makechallenge(*key, challenge);
        benchmark::DoNotOptimize(expected);
        releaseanswer(expected);
    }
    releasepubkey(key);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(makechallenges);
