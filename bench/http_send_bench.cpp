// A large body through the transport's synchronous send against a plain
// libcurl easy transfer of the same body from the same loopback server, in
// the same run. The body is 8,000,000 bytes: the transport keeps at most
// 8 MiB of a response.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <string>

#include "http/http_request.h"
#include "http/http_session.h"
#include "http/http_syn_send.h"
#include "http/http_tls.h"
#include "http_server.h"
#include "ratio_report.h"

namespace {

// Fetches the same body over and over, through the transport's synchronous call and through a
// libcurl easy handle, each side keeping one handle for its whole run. Both compare the received
// length with kBodySize, so a cut-off body is reported as an error and not as a fast run. main
// brings up the server and the transport and sets g_server before the benchmarks run, as Url reads
// it unchecked.
constexpr size_t kBodySize = 8000000;

http_server::HttpServer *g_server = nullptr;

std::string Url()
{
    return g_server->BaseUrl() + "/body";
}

void SendOurs(benchmark::State &state)
{
    uint64_t handle = 0;
    if (HTTP_AllocSessionCB(nullptr, 30, 5, &handle) != 0) {
        state.SkipWithError("no handle");
        return;
    }
    HTTP_TlsConfig tls{};
    HTTP_SessionCBDupTLS(handle, 0, &tls);
    for (auto _ : state) {
        HTTP_SessionCBDupUrl(handle, Url().c_str());
        HTTP_SessionCBSetMethod(handle, "GET");
        HTTP_SynRsp *rsp = nullptr;
        uint32_t ret = HTTP_SessionCBReqSynSend(handle, &rsp);
        if (ret != 0 || rsp == nullptr || rsp->ulRspBodyLen != kBodySize) {
            state.SkipWithError("transfer failed");
        }
        // Each iteration gets a response of its own, given back here before the next send.
        HTTP_FreeSynSendRespData(rsp);
    }
    HTTP_FreeSessionCB(handle);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kBodySize);
}

// The returned byte count has to equal what was passed in; libcurl aborts the transfer on a
// smaller value.
size_t Append(char *data, size_t size, size_t count, void *user)
{
    static_cast<std::string *>(user)->append(data, size * count);
    return size * count;
}

void SendRef(benchmark::State &state)
{
    CURL *curl = curl_easy_init();
    for (auto _ : state) {
        // A new string per transfer keeps the length check to one body; CURLOPT_WRITEDATA is
        // therefore set again in each iteration.
        std::string body;
        curl_easy_setopt(curl, CURLOPT_URL, Url().c_str());
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, (long)CURL_HTTP_VERSION_1_1);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        if (curl_easy_perform(curl) != CURLE_OK || body.size() != kBodySize) {
            state.SkipWithError("transfer failed");
        }
    }
    curl_easy_cleanup(curl);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kBodySize);
}

BENCHMARK(SendOurs)->Name("get8MB/ours")->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(SendRef)->Name("get8MB/ref")->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char **argv)
{
    http_server::HttpServer server;
    http_server::Response body;
    body.body.assign(kBodySize, 'x');
    server.Script("/body", body);
    // The transport is initialised only if the server came up.
    if (!server.Start() || HTTP_ManagerInit(4) != 0) {
        std::fprintf(stderr, "cannot start the server or the transport\n");
        return 1;
    }
    g_server = &server;
    int result = dodada_bench::RunWithRatios(argc, argv, true);
    HTTP_ManagerUnInit();
    server.Stop();
    return result;
}
