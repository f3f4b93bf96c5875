// Analytics SDK: assembling a sealed report of 1000 stored events (about
// 1.5 kB each) against the same steps done directly with nlohmann-json,
// zlib's compress2 and OpenSSL's EVP (AES-128-CBC, one RSA-OAEP
// encryption); and one insert plus one count in an event store of 10,000
// rows against the SQLite C API running the same statements.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

#include "analytics/sdk/event_db.h"
#include "analytics/sdk/report_format.h"
#include "ratio_report.h"

namespace {

using keenstat::EventType;
using keenstat::detail::EventRecord;
using keenstat::detail::EventRecords;

// Number of records in the fixture; one report carries all of them, so the figure in the benchmark
// names "report_1000_events" goes with this value.
constexpr int kEvents = 1000;
// Rows stored before timing starts. Each timed iteration adds one more, so the table grows from
// this size during a run.
constexpr int kStoredRows = 10000;

// Returns what the command wrote to standard output, or an empty string when no pipe could be
// opened. The exit status is not passed on, so a caller cannot read success from the result alone.
std::string Run(const std::string &command)
{
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buf[512];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0) {
        // Appending by count keeps a short last block exact and does not depend on a terminating
        // zero in the buffer.
        out.append(buf, n);
    }
    pclose(pipe);
    return out;
}

// Input shared by both report benchmarks, so they work on the same records and the same key file.
// The store benchmarks use only its directory, which main removes at the very end.
struct Fixture {
    std::string dir;
    std::string pubkey;
    EventRecords records;
    keenstat::detail::HttpReporterConf conf;

    static Fixture &Get()
    {
        // Built on the first call and kept until the program ends. main makes that call before the
        // benchmarks run, so key generation and record building stay out of the measured loops.
        static Fixture f;
        return f;
    }

private:
    Fixture()
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/analytics_bench_XXXXXX";
        dir = mkdtemp(tmpl);
        pubkey = dir + "/pub.pem";
        // The private key is needed only to derive the public one; nothing here decrypts a report.
        // With 2048 bits the RSA result in each report is 256 bytes, or 512 hex digits.
        Run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " + dir + "/priv.pem 2>/dev/null");
        Run("openssl pkey -in " + dir + "/priv.pem -pubout -out " + pubkey + " 2>/dev/null");
        conf.service_tag = "rtc";
        conf.app_id = "app";
        conf.pubkey_path = pubkey;
        conf.events_common.properties._lib_name = "KeenstatCppSDK";
        for (int i = 0; i < kEvents; ++i) {
            // A tracking record's JSON under "native_sdk", about 1.5 kB.
            nlohmann::json record;
            record["event_code"] = 100 + i % 37;
            record["room_id"] = "conference-room-0042";
            record["user_id"] = "user_" + std::to_string(i);
            for (int k = 0; k < 40; ++k) {
                // Spreads the numbers over 0 to 99999 so that they vary by record and by metric: i
                // = 1, k = 2 gives 7919 + 209458 = 217377, stored as 17377. The largest sum is
                // about 12 million, well inside int.
                record["metric_" + std::to_string(k)] = (i * 7919 + k * 104729) % 100000;
            }
            record["trace"] = std::string(600, static_cast<char>('a' + i % 26));
            nlohmann::json data;
            // The record goes in as a string holding JSON, not as a nested object. Its quotes are
            // escaped by the outer dump, and parsing eventData later gives back a string under
            // this key.
            data["native_sdk"] = record.dump();
            EventRecord r;
            r.id = i + 1;
            r.serviceTag = "rtc";
            r.eventName = "event_" + std::to_string(i % 37);
            r.eventType = 1;
            r.eventTime = std::to_string(1765700000000LL + i);
            r.eventData = data.dump();
            records.push_back(std::move(r));
        }
    }
};

// Folds the error code into an empty result, so that callers have a single failure check; main and
// Report_ours both rely on it.
std::string AssembleOurs(const Fixture &f)
{
    std::error_code ec;
    std::string text = keenstat::detail::assemble_event_report(f.conf, EventType::Maint, f.records, "rid", ec);
    return ec ? std::string() : text;
}

void Report_ours(benchmark::State &state)
{
    Fixture &f = Fixture::Get();
    for (auto _ : state) {
        std::string text = AssembleOurs(f);
        if (text.empty()) {
            // Marks the case as failed in the results. The loop has to be left by hand afterwards,
            // hence the break.
            state.SkipWithError("assembly failed");
            break;
        }
        benchmark::DoNotOptimize(text);
    }
}

// Two lower-case digits for each byte, high half first: 0xA7 becomes "a7". The output is twice the
// input length, and empty for n = 0.
std::string Hex(const unsigned char *p, size_t n)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out += kDigits[p[i] >> 4];
        out += kDigits[p[i] & 0x0F];
    }
    return out;
}

// The same steps written directly against the libraries.
std::string AssembleRef(const Fixture &f)
{
    {
        nlohmann::json events = nlohmann::json::array();
        for (const EventRecord &r : f.records) {
            // Each inner pair starts with a string, so nlohmann-json builds an object from the
            // list. The stored text is parsed again for every event, which puts it under
            // "properties" as an object and makes the parsing part of the measured work.
            events.push_back({{"event", r.eventName},
                              {"event_session_name", ""},
                              {"eventtime", r.eventTime},
                              {"first_session_event", ""},
                              {"nc_common_flag", ""},
                              {"properties", nlohmann::json::parse(r.eventData)},
                              {"type", "maint"}});
        }
        nlohmann::json payload;
        payload["events"] = std::move(events);
        payload["events_common"] = nlohmann::json(f.conf.events_common);
        const std::string text = payload.dump();

        // The bound is the largest size zlib can need for this input. compress2 takes it as the
        // capacity and replaces it with the length written, so the buffer must be cut to zlen
        // before it is encrypted.
        uLongf zlen = compressBound(text.size());
        std::string z(zlen, '\0');
        compress2(reinterpret_cast<Bytef *>(z.data()), &zlen, reinterpret_cast<const Bytef *>(text.data()),
                  text.size(), Z_DEFAULT_COMPRESSION);
        z.resize(zlen);

        // The key file is opened and parsed for each report, so this cost is inside the measured
        // time.
        FILE *fp = std::fopen(f.pubkey.c_str(), "r");
        EVP_PKEY *pub = PEM_read_PUBKEY(fp, nullptr, nullptr, nullptr);
        std::fclose(fp);
        unsigned char key[16];
        unsigned char iv[16];
        // A new key and IV for each report, so two reports of the same records differ in their
        // sealed bytes.
        RAND_priv_bytes(key, 16);
        RAND_priv_bytes(iv, 16);
        EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
        EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, iv);
        // The IV travels unencrypted in the first 16 bytes, because decryption needs it; the
        // ciphertext starts at offset 16.
        std::string sealed(reinterpret_cast<char *>(iv), 16);
        // CBC padding adds 1 to 16 bytes, so 16 spare bytes are enough. For 100 compressed bytes
        // EncryptUpdate writes 96 and EncryptFinal 16, and the final size is 16 + 112 = 128.
        sealed.resize(16 + z.size() + 16);
        int l1 = 0;
        int l2 = 0;
        EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(sealed.data()) + 16, &l1,
                          reinterpret_cast<const unsigned char *>(z.data()), static_cast<int>(z.size()));
        EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(sealed.data()) + 16 + l1, &l2);
        sealed.resize(16 + static_cast<size_t>(l1 + l2));
        EVP_CIPHER_CTX_free(ctx);

        // RSA encrypts the 32 hex digits of the key, not its 16 raw bytes, so whoever decrypts it
        // gets text that still has to be converted.
        const std::string keyHex = Hex(key, 16);
        EVP_PKEY_CTX *pctx = EVP_PKEY_CTX_new(pub, nullptr);
        EVP_PKEY_encrypt_init(pctx);
        EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_OAEP_PADDING);
        std::string chifer(static_cast<size_t>(EVP_PKEY_get_size(pub)), '\0');
        // Holds the buffer's capacity on the way in and the number of bytes written on the way
        // out; the RSA output is as long as the key, here 256 bytes.
        size_t clen = chifer.size();
        EVP_PKEY_encrypt(pctx, reinterpret_cast<unsigned char *>(chifer.data()), &clen,
                         reinterpret_cast<const unsigned char *>(keyHex.data()), keyHex.size());
        chifer.resize(clen);
        EVP_PKEY_CTX_free(pctx);
        EVP_PKEY_free(pub);

        nlohmann::json report;
        report["event"] = Hex(reinterpret_cast<const unsigned char *>(sealed.data()), sealed.size());
        report["header"] = {{"appid", "app"}, {"chifer", Hex(reinterpret_cast<const unsigned char *>(chifer.data()), clen)},
                            {"compress_mode", "1"}, {"hmac", ""}, {"protocol_version", "1"}, {"requestid", "rid"},
                            {"serviceid", "zorvimaintqrt"}, {"servicetag", "rtc"}, {"timestamp", "1765700000000"}};
        return report.dump();
    }
}

void Report_ref(benchmark::State &state)
{
    Fixture &f = Fixture::Get();
    for (auto _ : state) {
        std::string out = AssembleRef(f);
        benchmark::DoNotOptimize(out);
    }
}

// The id is left alone, and Store_ref names no id column in its insert either. The raw string
// keeps the backslashes, so the inner JSON stays an escaped string as in the fixture's records.
EventRecord SmallRecord(int i)
{
    EventRecord r;
    r.serviceTag = "rtc";
    r.eventName = "event_" + std::to_string(i % 37);
    r.eventType = 1;
    r.eventTime = std::to_string(1765700000000LL + i);
    r.eventData = R"({"native_sdk":"{\"event_code\":101,\"room_id\":\"conference-room-0042\"}"})";
    return r;
}

// Builds a database file with kStoredRows rows and returns its path. Both store benchmarks start
// from it, so Store_ref runs its statements on a table created by the event store itself.
std::string FreshDb(const std::string &name)
{
    const std::string path = Fixture::Get().dir + "/" + name;
    // The benchmark library may call a benchmark function several times while it settles the
    // iteration count. Without the removal, rows from an earlier call would add to the new ones.
    std::remove(path.c_str());
    auto db = keenstat::detail::make_sqlite_event_db({path, {}});
    EventRecords rows;
    for (int i = 0; i < kStoredRows; ++i) {
        rows.push_back(SmallRecord(i));
    }
    db->insert(rows);
    return path;
}

void Store_ours(benchmark::State &state)
{
    auto db = keenstat::detail::make_sqlite_event_db({FreshDb("ours.sqlite"), {}});
    int i = 0;
    for (auto _ : state) {
        std::error_code ec;
        // Every stored row has tag "rtc" and type 1, so the count matches the whole table: 10,001
        // after the first insert. The counter restarts at 0, so new rows repeat names and times
        // already stored.
        db->insert(SmallRecord(i++));
        benchmark::DoNotOptimize(db->count("rtc", 1, ec));
    }
}

void Store_ref(benchmark::State &state)
{
    const std::string path = FreshDb("ref.sqlite");
    sqlite3 *db = nullptr;
    // Opened without the create flag: the file and its table must already exist, which FreshDb
    // sees to.
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    int i = 0;
    for (auto _ : state) {
        const EventRecord r = SmallRecord(i++);
        sqlite3_stmt *ins = nullptr;
        // Both statements are prepared and finalized in each iteration, so compiling the SQL is
        // part of the reference time.
        sqlite3_prepare_v2(db,
                           "insert into event (service_tag, event_name, event_type, event_time, event_data) "
                           "values (:tag, :name, :type, :time, :data);",
                           -1, &ins, nullptr);
        // Named parameters are numbered in the order they first appear, so :tag is 1 and :data is
        // 5. SQLITE_TRANSIENT makes SQLite take its own copy of the text.
        sqlite3_bind_text(ins, 1, r.serviceTag.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 2, r.eventName.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(ins, 3, r.eventType);
        sqlite3_bind_text(ins, 4, r.eventTime.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 5, r.eventData.c_str(), -1, SQLITE_TRANSIENT);
        // No transaction is open here, so each insert commits on its own.
        sqlite3_step(ins);
        sqlite3_finalize(ins);
        sqlite3_stmt *cnt = nullptr;
        sqlite3_prepare_v2(db, "select count(*) as count from event where service_tag = :tag and event_type = :type;",
                           -1, &cnt, nullptr);
        sqlite3_bind_text(cnt, 1, "rtc", -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(cnt, 2, 1);
        // The query gives a single row; its value has to be read before the statement is
        // finalized.
        sqlite3_step(cnt);
        benchmark::DoNotOptimize(sqlite3_column_int64(cnt, 0));
        sqlite3_finalize(cnt);
    }
    sqlite3_close(db);
}

BENCHMARK(Report_ours)->Name("report_1000_events/ours")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Report_ref)->Name("report_1000_events/ref")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Store_ours)->Name("insert_count_10000_rows/ours")->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(Store_ref)->Name("insert_count_10000_rows/ref")->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

int main(int argc, char **argv)
{
    // Both sides once before measuring, so that neither pays for the heap's
    // first growth.
    const Fixture &f = Fixture::Get();
    if (AssembleOurs(f).empty() || AssembleRef(f).empty()) {
        std::fprintf(stderr, "report assembly failed\n");
        return 1;
    }
    const int rc = dodada_bench::RunWithRatios(argc, argv);
    // Only now is the directory unused: the reports read the key from it and the store benchmarks
    // keep their databases there.
    Run("rm -rf " + Fixture::Get().dir);
    return rc;
}
