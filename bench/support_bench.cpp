// Bounded copies, formats and scans against the C library's unchecked
// functions, on short and long inputs. Prints ours/reference ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ratio_report.h"
#include "support/securec.h"

namespace {

// The destination holds exactly n bytes, so the copy just meets its bound and the success path is
// timed. Both buffers are allocated before the loop and stay out of the timing.
void MemcpyOurs(benchmark::State &state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    std::vector<char> src(n, 'a'), dst(n);
    for (auto _ : state) {
        benchmark::DoNotOptimize(memcpy_s(dst.data(), dst.size(), src.data(), n));
        benchmark::ClobberMemory();
    }
}

// memcpy returns the destination pointer, so passing it to DoNotOptimize exposes the buffer, and
// ClobberMemory then keeps the compiler from dropping the copy as a dead store.
void MemcpyRef(benchmark::State &state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    std::vector<char> src(n, 'a'), dst(n);
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::memcpy(dst.data(), src.data(), n));
        benchmark::ClobberMemory();
    }
}

// Both sides need the same argument list, otherwise a size has no counterpart to be compared with.
BENCHMARK(MemcpyOurs)->Name("memcpy/ours")->Arg(16)->Arg(64)->Arg(256)->Arg(4096);
BENCHMARK(MemcpyRef)->Name("memcpy/ref")->Arg(16)->Arg(64)->Arg(256)->Arg(4096);

// Repeats the alphabet to n characters, so Text(28) ends in "zab". The result has no spaces or
// zero bytes: strlen equals n, and a %s scan takes it as a single word.
std::string Text(size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s.push_back(static_cast<char>('a' + i % 26));
    }
    return s;
}

void StrcpyOurs(benchmark::State &state)
{
    const std::string src = Text(static_cast<size_t>(state.range(0)));
    // One byte more than the text for the terminator: argument 16 needs 17 bytes, which is the
    // exact fit.
    std::vector<char> dst(src.size() + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(strcpy_s(dst.data(), dst.size(), src.c_str()));
        benchmark::ClobberMemory();
    }
}

void StrcpyRef(benchmark::State &state)
{
    const std::string src = Text(static_cast<size_t>(state.range(0)));
    std::vector<char> dst(src.size() + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::strcpy(dst.data(), src.c_str()));
        benchmark::ClobberMemory();
    }
}

BENCHMARK(StrcpyOurs)->Name("strcpy/ours")->Arg(16)->Arg(64)->Arg(1024);
BENCHMARK(StrcpyRef)->Name("strcpy/ref")->Arg(16)->Arg(64)->Arg(1024);

// A log-line-like format: integers, a string argument and literal text.
void SnprintfOurs(benchmark::State &state)
{
    const std::string arg = Text(static_cast<size_t>(state.range(0)));
    // Large enough that no argument is truncated: the fixed parts and numbers take 41 characters,
    // so the longest line is 4096 + 41 = 4137.
    char dst[8192];
    for (auto _ : state) {
        // The third argument limits the characters written, one less than the buffer so that the
        // terminator fits.
        benchmark::DoNotOptimize(snprintf_s(dst, sizeof(dst), sizeof(dst) - 1,
                                            "id:%d room:%s code:%u hex:%08x", 12345, arg.c_str(), 90000005u,
                                            0xBEEFu));
        benchmark::ClobberMemory();
    }
}

void SnprintfRef(benchmark::State &state)
{
    const std::string arg = Text(static_cast<size_t>(state.range(0)));
    char dst[8192];
    for (auto _ : state) {
        // Format and values must stay the same as in SnprintfOurs, or the ratio compares different
        // work.
        benchmark::DoNotOptimize(std::snprintf(dst, sizeof(dst), "id:%d room:%s code:%u hex:%08x", 12345,
                                               arg.c_str(), 90000005u, 0xBEEFu));
        benchmark::ClobberMemory();
    }
}

BENCHMARK(SnprintfOurs)->Name("snprintf/ours")->Arg(8)->Arg(1024)->Arg(4096);
BENCHMARK(SnprintfRef)->Name("snprintf/ref")->Arg(8)->Arg(1024)->Arg(4096);

// The signalling server's date header and a long word.
void SscanfDateOurs(benchmark::State &state)
{
    const char *text = "Tue, 15 Nov 1994 08:12:31 GMT";
    for (auto _ : state) {
        char wday[16], mon[16], zone[16];
        int d = 0, y = 0, h = 0, mi = 0, s = 0;
        // Each string conversion takes its buffer size as an extra unsigned argument after the
        // pointer; the numbers take none. The scan fills eight values: "Tue", 15, "Nov", 1994, 8,
        // 12, 31 and "GMT".
        benchmark::DoNotOptimize(sscanf_s(text, "%[^,], %2d %s %4d %2d:%2d:%2d %s", wday, 16u, &d, mon, 16u, &y,
                                          &h, &mi, &s, zone, 16u));
    }
}

// Standard sscanf takes no sizes, so the format carries the limits: a width of 15 leaves one of
// the 16 bytes for the terminator.
void SscanfDateRef(benchmark::State &state)
{
    const char *text = "Tue, 15 Nov 1994 08:12:31 GMT";
    for (auto _ : state) {
        char wday[16], mon[16], zone[16];
        int d = 0, y = 0, h = 0, mi = 0, s = 0;
        benchmark::DoNotOptimize(
            std::sscanf(text, "%15[^,], %2d %15s %4d %2d:%2d:%2d %15s", wday, &d, mon, &y, &h, &mi, &s, zone));
    }
}

BENCHMARK(SscanfDateOurs)->Name("sscanf_date/ours");
BENCHMARK(SscanfDateRef)->Name("sscanf_date/ref");

void SscanfLongOurs(benchmark::State &state)
{
    // The space ends the %s conversion and leaves 42 for %d.
    const std::string text = Text(static_cast<size_t>(state.range(0))) + " 42";
    // Sized from the whole text, so the word always fits: argument 16 gives a text of 19
    // characters and a buffer of 20, of which the word uses 17.
    std::vector<char> word(text.size() + 1);
    for (auto _ : state) {
        int n = 0;
        benchmark::DoNotOptimize(
            sscanf_s(text.c_str(), "%s %d", word.data(), static_cast<unsigned>(word.size()), &n));
    }
}

// The %s here has no width, so only the sizing of the word buffer from the text keeps the write in
// bounds. Keep the two together when changing the input.
void SscanfLongRef(benchmark::State &state)
{
    const std::string text = Text(static_cast<size_t>(state.range(0))) + " 42";
    std::vector<char> word(text.size() + 1);
    for (auto _ : state) {
        int n = 0;
        benchmark::DoNotOptimize(std::sscanf(text.c_str(), "%s %d", word.data(), &n));
    }
}

BENCHMARK(SscanfLongOurs)->Name("sscanf_word/ours")->Arg(16)->Arg(1024)->Arg(4096);
BENCHMARK(SscanfLongRef)->Name("sscanf_word/ref")->Arg(16)->Arg(1024)->Arg(4096);

}  // namespace

int main(int argc, char **argv)
{
    return dodada_bench::RunWithRatios(argc, argv);
}
