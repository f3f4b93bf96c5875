// Twenty parallel asynchronous 1 MiB downloads through the transport against
// libcurl's multi interface fetching the same twenty from the same loopback
// server, in the same run. Every data piece of the transport's transfers
// takes its one manager lock; this shows what that costs.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "http/http_trans.h"
#include "http_server.h"
#include "ratio_report.h"

namespace {

// Downloads one 1 MiB body twenty times at once, through the transport and through one curl multi
// handle, writing each copy to a file. On the transport's side OnDone counts finished transfers in
// a Batch that DownloadOurs waits on; on the reference side the benchmark's own thread drives the
// transfers. main starts the server and the transport and fills g_server and g_dir before the
// benchmarks run, since both read them without a check.
constexpr size_t kBodySize = 1 << 20;
constexpr int kParallel = 20;

http_server::HttpServer *g_server = nullptr;
std::string g_dir;

// One iteration's tally, kept on DownloadOurs's stack. lock guards both counters while callbacks
// arrive; finished includes the failed transfers.
struct Batch {
    std::mutex lock;
    std::condition_variable done;
    int finished = 0;
    int failed = 0;
};

int OnDone(uint64_t, uint32_t result, HTTP_SynRsp *rsp, void *user)
{
    Batch *b = static_cast<Batch *>(user);
    std::lock_guard<std::mutex> g(b->lock);
    if (result != 0 || rsp == nullptr || rsp->ulStatusCode != 200) {
        ++b->failed;
    }
    // Counted for failures too, otherwise the wait for all twenty would never end.
    ++b->finished;
    // Notified with the lock still held, so the waiter cannot return and destroy the Batch while
    // notify_all is using it.
    b->done.notify_all();
    return 0;
}

void DownloadOurs(benchmark::State &state)
{
    std::string url = g_server->BaseUrl() + "/mib";
    for (auto _ : state) {
        Batch batch;
        // Sized before the loop, so the addresses handed to the transport do not move while
        // further transfers are started.
        std::vector<uint64_t> handles(kParallel);
        std::vector<std::string> paths(kParallel);
        for (int i = 0; i < kParallel; ++i) {
            paths[i] = g_dir + "/part" + std::to_string(i);
            RTC_HTTPTRANS_DownloadParam p{};
            p.url = url.c_str();
            p.filePath = paths[i].c_str();
            p.rspCallBack = OnDone;
            p.userData = &batch;
            if (RTC_HTTPTRANS_DownloadFile(&p, &handles[i]) != 0) {
                state.SkipWithError("start failed");
                return;
            }
        }
        std::unique_lock<std::mutex> g(batch.lock);
        batch.done.wait(g, [&] { return batch.finished == kParallel; });
        g.unlock();
        if (batch.failed != 0) {
            state.SkipWithError("transfer failed");
        }
        for (uint64_t h : handles) {
            RTC_HTTPTRANS_ReleaseHandle(h);
        }
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kParallel * (int64_t)kBodySize);
}

// libcurl wants the number of bytes taken back; it passes a size of 1, so fwrite's item count is
// that number.
size_t ToFile(char *data, size_t size, size_t count, void *file)
{
    return fwrite(data, size, count, static_cast<FILE *>(file));
}

void DownloadRef(benchmark::State &state)
{
    std::string url = g_server->BaseUrl() + "/mib";
    for (auto _ : state) {
        CURLM *multi = curl_multi_init();
        std::vector<CURL *> easies;
        std::vector<FILE *> files;
        for (int i = 0; i < kParallel; ++i) {
            FILE *f = fopen((g_dir + "/ref" + std::to_string(i)).c_str(), "wb");
            CURL *e = curl_easy_init();
            curl_easy_setopt(e, CURLOPT_URL, url.c_str());
            curl_easy_setopt(e, CURLOPT_HTTP_VERSION, (long)CURL_HTTP_VERSION_1_1);
            curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, ToFile);
            curl_easy_setopt(e, CURLOPT_WRITEDATA, f);
            curl_multi_add_handle(multi, e);
            easies.push_back(e);
            files.push_back(f);
        }
        int running = 0;
        do {
            curl_multi_perform(multi, &running);
            // Sleeps up to 100 ms for activity, and not at all once the last transfer has ended.
            if (running != 0) {
                curl_multi_poll(multi, nullptr, 0, 100, nullptr);
            }
        } while (running != 0);
        for (size_t i = 0; i < easies.size(); ++i) {
            // An easy handle has to leave the multi handle before its cleanup. The file closes
            // last, because it is the handle's write target until then.
            curl_multi_remove_handle(multi, easies[i]);
            curl_easy_cleanup(easies[i]);
            fclose(files[i]);
        }
        curl_multi_cleanup(multi);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kParallel * (int64_t)kBodySize);
}

// Wall-clock time, because the benchmark's thread spends part of each run asleep, which its CPU
// time would leave out.
BENCHMARK(DownloadOurs)->Name("download20x1MiB/ours")->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(DownloadRef)->Name("download20x1MiB/ref")->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char **argv)
{
    char dir[] = "/tmp/http_async_benchXXXXXX";
    if (mkdtemp(dir) == nullptr) {
        return 1;
    }
    g_dir = dir;
    http_server::HttpServer server;
    http_server::Response body;
    body.body.assign(kBodySize, 'm');
    server.Script("/mib", body);
    if (!server.Start() || RTC_HTTPTRANS_Init() != 0) {
        std::fprintf(stderr, "cannot start the server or the transport\n");
        return 1;
    }
    g_server = &server;
    int result = dodada_bench::RunWithRatios(argc, argv, true);
    RTC_HTTPTRANS_Uninit();
    server.Stop();
    // rmdir takes only an empty directory, so the files of both sides go first.
    for (int i = 0; i < kParallel; ++i) {
        std::remove((g_dir + "/part" + std::to_string(i)).c_str());
        std::remove((g_dir + "/ref" + std::to_string(i)).c_str());
    }
    rmdir(g_dir.c_str());
    return result;
}
