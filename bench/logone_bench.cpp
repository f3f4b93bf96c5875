// LogOne records per second from 8 threads against plain fprintf + fflush
// of the same line to one shared file. Prints ours/reference ratios.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "ratio_report.h"
#include "support/logone.h"

namespace {

// Empty until the first set-up makes the folder; later cases reuse it and main deletes it.
std::string g_folder;
int32_t g_handle = 0;
FILE *g_refFile = nullptr;

void MakeFolder()
{
    if (g_folder.empty()) {
        // mkdtemp writes the chosen name into this array, so it cannot be a string literal.
        char pattern[] = "/tmp/logone_bench_XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            std::abort();
        }
        g_folder = pattern;
    }
}

void SetupOurs(const benchmark::State &)
{
    MakeFolder();
    const std::string path = g_folder + "/bench.log";
    LogOneConfig config{path.c_str(), 10240, 3, LOGONE_LEVEL_INF};
    g_handle = LogOne_Open(&config);
}

void TeardownOurs(const benchmark::State &)
{
    LogOne_Close(g_handle);
    g_handle = 0;
}

void SetupRef(const benchmark::State &)
{
    MakeFolder();
    // Opened for appending, but the teardown removes the file, so each run starts with an empty
    // one.
    g_refFile = std::fopen((g_folder + "/ref.log").c_str(), "ab");
}

void TeardownRef(const benchmark::State &)
{
    std::fclose(g_refFile);
    g_refFile = nullptr;
    std::filesystem::remove(g_folder + "/ref.log");
}

// The attribute lets the compiler check the arguments from the third on against the format.
void WriteOurs(int32_t handle, const char *format, ...) __attribute__((format(printf, 2, 3)));
void WriteOurs(int32_t handle, const char *format, ...)
{
    // LogOne_Write takes a va_list, so this wrapper gathers the arguments; that small cost is
    // timed too.
    va_list args;
    va_start(args, format);
    LogOne_Write(handle, "rtc", LOGONE_LEVEL_INF, "RtcServiceProcessMsg", "/src/service/rtc_dispatch.cpp", 321,
                 format, args);
    va_end(args);
}

void LogOneRecords(benchmark::State &state)
{
    // Local to each thread: with 8 threads every message number is written up to 8 times.
    int i = 0;
    for (auto _ : state) {
        WriteOurs(g_handle, "handle msg id %d of room %u, result %s", i++, 7u, "ok");
    }
    state.SetItemsProcessed(state.iterations());
}

// The same line as a LogOne record, time stamp included, written with
// fprintf and flushed at once.
void FprintfRecords(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state) {
        struct timeval now {};
        gettimeofday(&now, nullptr);
        struct tm local {};
        localtime_r(&now.tv_sec, &local);
        // stdio locks the file for each call, so one call per record keeps lines of different
        // threads whole. The milliseconds are cut, not rounded: 123987 microseconds print as 123.
        std::fprintf(g_refFile,
                     "[%d-%02d-%02d %02d:%02d:%02d.%03d][P:%llu/T:%llu][Inf][rtc][rtc_dispatch.cpp:321 "
                     "RtcServiceProcessMsg]handle msg id %d of room %u, result %s\r\n",
                     local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                     local.tm_sec, static_cast<int>(now.tv_usec / 1000),
                     static_cast<unsigned long long>(getpid()),
                     static_cast<unsigned long long>(pthread_self()), i++, 7u, "ok");
        std::fflush(g_refFile);
    }
    state.SetItemsProcessed(state.iterations());
}

// Setup and Teardown run once around a run, not in each thread, so the 8 threads share one handle
// or file. UseRealTime bases the rate on wall time; the single-thread cases below use CPU time.
BENCHMARK(LogOneRecords)->Name("record8/ours")->Threads(8)->UseRealTime()->Setup(SetupOurs)->Teardown(TeardownOurs);
BENCHMARK(FprintfRecords)->Name("record8/ref")->Threads(8)->UseRealTime()->Setup(SetupRef)->Teardown(TeardownRef);
BENCHMARK(LogOneRecords)->Name("record1/ours")->Threads(1)->Setup(SetupOurs)->Teardown(TeardownOurs);
BENCHMARK(FprintfRecords)->Name("record1/ref")->Threads(1)->Setup(SetupRef)->Teardown(TeardownRef);

}  // namespace

int main(int argc, char **argv)
{
    const int result = dodada_bench::RunWithRatios(argc, argv);
    // Still empty when no case ran, for instance when a filter matched none.
    if (!g_folder.empty()) {
        std::filesystem::remove_all(g_folder);
    }
    return result;
}
