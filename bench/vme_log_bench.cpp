// One written engine log line (level test, formatting, lock, write, flush)
// against snprintf + fputs + fflush of the same line to a plain file; and a
// filtered log site per call as a figure. Prints ours/reference ratios.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "audio_engine/log/vme_log.h"
#include "audio_engine/os/vme_os.h"
#include "ratio_report.h"

namespace {

constexpr uint32_t kNoRotationKb = 102400;

// Shared by all benchmarks of the process: the first set-up fills it and main removes the folder
// at the end.
std::string g_folder;
FILE *g_refFile = nullptr;

void MakeFolder()
{
    // The library may call a set-up several times while it looks for an iteration count, so the
    // folder is made only once.
    if (g_folder.empty()) {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/vme_log_bench_XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            std::abort();
        }
        g_folder = pattern;
    }
}

void SetupOurs(const benchmark::State &)
{
    MakeFolder();
    VME_Log_SetStatus(1);
    if (VME_Log_Init() != 0 || VME_Log_SetPath(g_folder.c_str()) != 0 || VME_Log_SetFileSize(kNoRotationKb) != 0) {
        std::abort();
    }
}

void TeardownOurs(const benchmark::State &)
{
    VME_Log_UnInit();
    // Each run starts without the lines of the one before. Removing a file that does not exist is
    // no error, which matters when a run has written none.
    std::filesystem::remove(g_folder + "/VME_MediaEngine.txt");
}

void SetupRef(const benchmark::State &)
{
    MakeFolder();
    g_refFile = std::fopen((g_folder + "/ref.txt").c_str(), "ab");
}

void TeardownRef(const benchmark::State &)
{
    std::fclose(g_refFile);
    g_refFile = nullptr;
    std::filesystem::remove(g_folder + "/ref.txt");
}

void LogLine(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state) {
        // The counter changes the text from line to line, as in the reference.
        VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_INFO, "channel %d send codec %s rate %d result 0x%x", i++, "opus",
                48000, 0);
    }
    state.SetItemsProcessed(state.iterations());
}

// The same line with the same prefix fields, formatted once and written.
void PlainLine(benchmark::State &state)
{
    int i = 0;
    char line[384];
    for (auto _ : state) {
        // Clock reading and local-time conversion stay inside the loop, because a real log line
        // needs a fresh time stamp.
        struct timeval now {};
        gettimeofday(&now, nullptr);
        struct tm local {};
        localtime_r(&now.tv_sec, &local);
        snprintf(line, sizeof(line),
                 "%d-%02d-%02d %02d:%02d:%02d(%03d)  [%u] (level %x)--[%s:%d][%s] channel %d send codec %s rate %d "
                 "result 0x%x\r\n",
                 local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                 static_cast<int>(now.tv_usec / 1000), static_cast<unsigned>(pthread_self()), 2U, "vme_log_bench.cpp",
                 __LINE__, __func__, i++, "opus", 48000, 0);
        std::fputs(line, g_refFile);
        // Pushes the line from the stdio buffer to the kernel each time. Without it many lines
        // would share one write and the reference would look far cheaper. Nothing is synced to
        // disk.
        std::fflush(g_refFile);
    }
    state.SetItemsProcessed(state.iterations());
}

void FilteredSite(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state) {
        VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_DEBUG, "per-packet detail %d", i++);
    }
    // Keeps the counter alive, so the compiler cannot drop the work on it.
    benchmark::DoNotOptimize(i);
}

BENCHMARK(LogLine)->Name("log_line/ours")->Setup(SetupOurs)->Teardown(TeardownOurs);
BENCHMARK(PlainLine)->Name("log_line/ref")->Setup(SetupRef)->Teardown(TeardownRef);
BENCHMARK(FilteredSite)->Name("filtered_site")->Setup(SetupOurs)->Teardown(TeardownOurs);

}  // namespace

int main(int argc, char **argv)
{
    int ret = dodada_bench::RunWithRatios(argc, argv);
    std::filesystem::remove_all(g_folder);
    return ret;
}
