// Signalling link throughput and latency on loopback: the time from
// RTC_TRANS_SendMsg to the server's receipt of the frame (median and 99th
// percentile) and the messages per second one link carries, printed against
// the client loop's stated ceiling: one message per writable callback, a
// loop of a library service pass plus a 5 ms sleep.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "signal_server.h"
#include "signalling/rtc_trans.h"

namespace {

constexpr int kLatencyRounds = 200;
constexpr int kBurst = 300;
constexpr double kStatedLatencyMs = 10.0;    // queued messages leave within about 10 ms
// One message per writable callback, one callback per loop pass, each pass
// sleeping 5 ms: at most 200 messages per second.
constexpr double kStatedCeilingPerSec = 200.0;

int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool g_established = false;

int OnEvent(uint32_t msgType, uint32_t, uint32_t kind, const void *data, uint32_t)
{
    if (msgType == RTC_TRANS_MSG_EVENT && kind == RTC_TRANS_EVENT_ESTABLISHED) {
        g_established = true;
    }
    if (msgType == RTC_TRANS_MSG_TEXT) {
        free(*(char *const *)data);
    }
    return 0;
}

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    size_t i = (size_t)(p * (double)(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

}  // namespace

int main()
{
    signal_server::Scenario sc;
    sc.answerRequests = false;
    sc.notifyConfig = false;
    signal_server::SignalServer server({});
    server.SetScenario(sc);
    if (!server.Start()) {
        fprintf(stderr, "server did not start\n");
        return 1;
    }
    RTC_TRANS_RegisterCallBack(OnEvent);
    if (RTC_TRANS_Init() != 0) {
        fprintf(stderr, "transport did not start\n");
        return 1;
    }
    RtcAdaptLoginInfo login;
    memset(&login, 0, sizeof(login));
    login.port = (uint32_t)server.Port();
    strcpy(login.domain, "127.0.0.1");
    strcpy(login.path, "/bench");
    login.role = "anchor";
    uint32_t id = 0;
    if (RTC_TRANS_SetUp(&id, &login) != 0 ||
        !signal_server::SignalServer::WaitFor([] { return g_established; }, 5000)) {
        fprintf(stderr, "link not established\n");
        return 1;
    }
    std::string msg = R"({"type":"PING","requestId":"bench-00000","traceId":"t","version":"v3"})";

    std::vector<double> latMs;
    for (int i = 0; i < kLatencyRounds; i++) {
        size_t before = server.Frames().size();
        int64_t t0 = NowUs();
        RTC_TRANS_SendMsg(id, msg.c_str(), (uint32_t)msg.size() + 1);
        if (!signal_server::SignalServer::WaitFor([&] { return server.Frames().size() > before; }, 2000)) {
            fprintf(stderr, "message %d lost\n", i);
            return 1;
        }
        latMs.push_back((double)(server.Frames().back().atUs - t0) / 1000.0);
        // Spread the sends over the client loop's phase.
        std::this_thread::sleep_for(std::chrono::microseconds(1000 + (i * 37) % 5000));
    }

    size_t before = server.Frames().size();
    int64_t t0 = NowUs();
    for (int i = 0; i < kBurst; i++) {
        RTC_TRANS_SendMsg(id, msg.c_str(), (uint32_t)msg.size() + 1);
    }
    if (!signal_server::SignalServer::WaitFor([&] { return server.Frames().size() >= before + kBurst; }, 30000)) {
        fprintf(stderr, "burst not delivered\n");
        return 1;
    }
    double seconds = (double)(server.Frames().back().atUs - t0) / 1e6;
    double perSec = kBurst / seconds;

    double median = Percentile(latMs, 0.5);
    double p99 = Percentile(latMs, 0.99);
    printf("send latency, RTC_TRANS_SendMsg to server receipt, %d messages one at a time:\n", kLatencyRounds);
    printf("  median %.2f ms, p99 %.2f ms (stated: within about %.0f ms; median/stated %.2f)\n", median, p99,
           kStatedLatencyMs, median / kStatedLatencyMs);
    printf("throughput, %d messages queued at once on one link:\n", kBurst);
    printf("  %.1f messages/s (ceiling %.0f/s: one per loop pass of 5 ms sleep; ratio %.2f)\n", perSec,
           kStatedCeilingPerSec,
           perSec / kStatedCeilingPerSec);

    RTC_TRANS_ShutDown(id, 0);
    RTC_TRANS_Uinit();
    server.Stop();
    return 0;
}
