// Records into the analytics store: a call-trace record posted to the
// statistics thread, encoded there, handed to the analytics adapter, which
// wraps it as an event's properties and stores it through the flat
// interface (AddEvent: insert in autocommit, then the due check on the
// stored-event count the store keeps)
// against nlohmann-json building and dumping the same members and one
// insert through the SQLite C API in autocommit, on the measuring thread,
// with the store's journal settings (a write-ahead log, normal
// synchronisation), so that both sides wait for the disk alike.
// Each iteration stores 2000 records; the store is emptied (or refilled to
// its base rows) between iterations, outside the timing. Two bases: an
// empty store and 18,000 rows already stored (20,000 at the end).
// The adapter reports to a refused local port; its automatic report (at
// most one attempt per 30 s, as in the product) falls inside the timing.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "analytics/sdk/event_db.h"
#include "api_call_record.h"
#include "ratio_report.h"
#include "stats/rtc_stats_call_trace.h"
#include "stats/rtc_stats_ks_report.h"
#include "stats/rtc_stats_msg.h"
#include "stats/rtc_stats_store.h"
#include "stats/rtc_stats_thread.h"
#include "support/kavo_mem.h"
#include "support/kavo_msg.h"
#include "support/rtc_crypto.h"

namespace {

constexpr int kRecords = 2000;
constexpr char kTag[] = "TAG_KS_INSTANCE_FOR_RTC_IOS";
constexpr char kParams[] = "{\"handle\":103,\"roomId\":\"room-42\",\"userId\":\"alice\",\"role\":0,\"mediaType\":1}";

std::string g_folder;  // the adapter's data folder
std::string g_refDb;   // the reference's database

using dodada_bench::Dup;
using dodada_bench::MakeRecord;

std::string RefEncode(const RtcStatsApiCallRecord &r)
{
    return dodada_bench::RefEncode(r, kParams, "0");
}

bool Exec(sqlite3 *db, const std::string &sql)
{
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Empties the table and stores base rows of the adapter's tag and type.
bool ResetStore(const std::string &path, int baseRows)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK && sqlite3_busy_timeout(db, 10000) == SQLITE_OK;
    ok = ok && (Exec(db, "select 1 from event limit 1;") || Exec(db, keenstat::detail::kEventSchema));
    ok = ok && Exec(db, "delete from event;") && Exec(db, "begin;");
    sqlite3_stmt *st = nullptr;
    ok = ok && sqlite3_prepare_v2(db,
                                  "insert into event(service_tag,event_name,event_type,event_time,event_data) "
                                  "values(?,?,1,?,?);",
                                  -1, &st, nullptr) == SQLITE_OK;
    for (int i = 0; ok && i < baseRows; ++i) {
        sqlite3_bind_text(st, 1, kTag, -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, "501", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 3, "1700000000123", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 4, "{\"native_sdk\":\"{}\"}", -1, SQLITE_STATIC);
        ok = sqlite3_step(st) == SQLITE_DONE && sqlite3_reset(st) == SQLITE_OK;
    }
    sqlite3_finalize(st);
    ok = ok && Exec(db, "commit;");
    sqlite3_close(db);
    return ok;
}

void WaitStored(int32_t target)
{
    while (RtcKsTrackCount() < target) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void Store_ours(benchmark::State &state)
{
    const RtcStatsApiCallRecord record = MakeRecord();
    for (auto _ : state) {
        if (!ResetStore(g_folder + "keenstat.sqlite", static_cast<int>(state.range(0)))) {
            state.SkipWithError("store reset failed");
            return;
        }
        const int32_t start = RtcKsTrackCount();
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 0; i < kRecords; ++i) {
            // The thread frees the record's texts after encoding it, as a
            // producer's post hands them over.
            RtcStatsApiCallRecord r = record;
            r.body.params = Dup(kParams);
            r.body.ret = Dup("0");
            // A full queue refuses a post: wait for the thread and retry.
            while (RtcStatsMsgAsynSend(RTC_STATS_MSG_ADD_TRACK, RTC_STATS_TRACK_API_CALL, 0, 0, &r, sizeof(r)) != 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        }
        WaitStored(start + kRecords);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void Store_ref(benchmark::State &state)
{
    const RtcStatsApiCallRecord record = MakeRecord();
    for (auto _ : state) {
        if (!ResetStore(g_refDb, static_cast<int>(state.range(0)))) {
            state.SkipWithError("store reset failed");
            return;
        }
        sqlite3 *db = nullptr;
        sqlite3_stmt *st = nullptr;
        (void)sqlite3_open(g_refDb.c_str(), &db);
        if (!Exec(db, "PRAGMA journal_mode=WAL;") || !Exec(db, "PRAGMA synchronous=NORMAL;")) {
            state.SkipWithError("journal settings refused");
        }
        (void)sqlite3_prepare_v2(db,
                                 "insert into event(service_tag,event_name,event_type,event_time,event_data) "
                                 "values(?,?,?,?,?);",
                                 -1, &st, nullptr);
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 0; i < kRecords; ++i) {
            const std::string data = nlohmann::json({{"native_sdk", RefEncode(record)}}).dump();
            const std::string time = std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                        std::chrono::system_clock::now().time_since_epoch())
                                                        .count());
            sqlite3_bind_text(st, 1, kTag, -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 2, "501", -1, SQLITE_STATIC);
            sqlite3_bind_int64(st, 3, 1);
            sqlite3_bind_text(st, 4, time.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 5, data.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(st) != SQLITE_DONE) {
                state.SkipWithError("insert failed");
            }
            (void)sqlite3_reset(st);
        }
        const auto end = std::chrono::steady_clock::now();
        sqlite3_finalize(st);
        sqlite3_close(db);
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

BENCHMARK(Store_ours)->Name("Store/ours")->Arg(0)->Arg(18000)->UseManualTime()->Iterations(1);
BENCHMARK(Store_ref)->Name("Store/ref")->Arg(0)->Arg(18000)->UseManualTime()->Iterations(1);

// The data folder: a CA file (any readable file passes the adapter's
// check; nothing is verified against it here) and a fresh RSA public key.
bool MakeDataFolder(const std::string &root)
{
    g_folder = root + "/dodadadirev/ks/";
    if (std::system(("mkdir -p '" + g_folder + "'").c_str()) != 0) {
        return false;
    }
    EVP_PKEY *key = EVP_RSA_gen(2048);
    FILE *pub = std::fopen((g_folder + "ks_pubkey.pem").c_str(), "w");
    FILE *ca = std::fopen((g_folder + "cacert.pem").c_str(), "w");
    const bool ok = key != nullptr && pub != nullptr && ca != nullptr && PEM_write_PUBKEY(pub, key) == 1 &&
                    std::fputs("not used\n", ca) >= 0;
    if (pub != nullptr) {
        std::fclose(pub);
    }
    if (ca != nullptr) {
        std::fclose(ca);
    }
    EVP_PKEY_free(key);
    return ok;
}

}  // namespace

int main(int argc, char **argv)
{
    char rootTemplate[] = "/tmp/ks_store_bench.XXXXXX";
    const char *root = mkdtemp(rootTemplate);
    if (root == nullptr || !MakeDataFolder(root)) {
        std::fprintf(stderr, "data folder not made\n");
        return 1;
    }
    g_refDb = std::string(root) + "/reference.sqlite";
    setenv("XDG_DATA_HOME", root, 1);
    std::thread msgp([]() { (void)KAVO_MSGP_Run(); });
    for (int i = 0; i < 3000 && KAVO_MSGP_IsRunning() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Built before the thread starts, with a threshold no run reaches: the
    // records are stored, not reported every 50.
    int ret = 1;
    if (KAVO_MSGP_IsRunning() != 0 && RtcKsInit(INT32_MAX, "https://127.0.0.1:9") == 0 && RtcKsIsInited() == 1 &&
        rtcStatsMsgInit() == 0) {
        ret = dodada_bench::RunWithRatios(argc, argv, true);
    } else {
        std::fprintf(stderr, "statistics thread or adapter did not start\n");
    }
    (void)rtcStatsSrvUninit();
    RtcKsUnInit();
    (void)KAVO_MSGP_Stop();
    msgp.join();
    (void)std::system(("rm -rf '" + std::string(root) + "'").c_str());
    return ret;
}
