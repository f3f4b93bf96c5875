// The tracking records of a real call reach the analytics collector: the
// two-process audio call (the demo host program twice, the loopback
// signalling server with its media relay) runs with one analytics data
// folder per user (XDG_DATA_HOME holding the test CA and the report key)
// and the loopback HTTPS analytics collector as the clients' collector. The
// collector opens every report with the test private key; each client's
// events (their instance id is the device id the demo prints) carry the
// join, API-call, signalling, trace and audio dot-data records, and their
// "user_id" decrypts to that client's user. What a store still holds once
// its process has ended (read with the sqlite3 command) goes out with a
// second, short call from the same folder, so the leave records arrive
// too. The clients linger after leaving: the statistics stop discards the
// records its queue still holds, on a loaded machine the leave record.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "analytics/ks_collector_fixture.h"
#include "audio_call.h"
#include "common/temp_dir.h"
#include "common/user_id_reader.h"
#include "speech_fixture.h"

namespace {

using analytics_test::ShellQuote;

constexpr int kRate = 44100;
// The audio statistics report dot data every fifth one-second tick of a
// session, so a stay of 12 s holds two reports: on a loaded machine the
// peer's audio may reach the decoder after the first one (a 7 s stay held
// one, and a process then sent no decoder dot data).
constexpr uint32_t kFirstStayMs = 12000;
constexpr uint32_t kSecondStayMs = 3000;
constexpr uint32_t kLingerMs = 3000;
const char *const kUsers[] = {"call-alice", "call-bob"};
// Join, API call, signalling request and answer, call trace, audio encoder
// and decoder dot-data.
const char *const kCallEventNames[] = {"1", "501", "401", "402", "2998", "1003", "1004"};
constexpr const char *kLeaveEventName = "2";

// One event as a client sent it: its record's process (instance id) and
// user (the decrypted user id, empty when the record names none).
struct SentEvent {
    std::string name;
    std::string instance;
    std::string user;
    std::string record;  // the "native_sdk" text
};

SentEvent Read(const std::string &name, const std::string &record)
{
    SentEvent e;
    e.name = name;
    e.record = record;
    const auto json = nlohmann::json::parse(record, nullptr, false);
    if (json.is_object()) {
        e.instance = json.value("instance_id", "");
    }
    // The head's "user_id" comes first: a stream record repeats the key
    // with the remote user's id in the clear, and the parser keeps the
    // last one.
    const std::string key = "\"user_id\":\"";
    const size_t at = record.find(key);
    const size_t end = at == std::string::npos ? at : record.find('"', at + key.size());
    const std::string userId = end == std::string::npos ? "" : record.substr(at + key.size(), end - at - key.size());
    e.user = userId.empty() ? "" : dodada_test::DecryptUserId(userId);
    return e;
}

std::vector<SentEvent> Accepted(const http_server::AnalyticsCollector &collector)
{
    std::vector<SentEvent> events;
    for (const auto &event : collector.AcceptedEvents()) {
        events.push_back(Read(event.name, event.properties.value("native_sdk", "")));
    }
    return events;
}

// What one process sent: its event names and the users its records name.
struct Process {
    std::set<std::string> names;
    std::set<std::string> users;
};

std::map<std::string, Process> ByProcess(const std::vector<SentEvent> &events)
{
    std::map<std::string, Process> processes;
    for (const SentEvent &e : events) {
        Process &p = processes[e.instance];
        p.names.insert(e.name);
        if (!e.user.empty()) {
            p.users.insert(e.user);
        }
    }
    return processes;
}

// The rows of a store, read with the sqlite3 command: (name, record).
std::vector<SentEvent> StoreRows(const std::string &db, bool *ok)
{
    const auto r = analytics_test::Run("sqlite3 -json " + ShellQuote(db) + " " +
                       ShellQuote("select event_name, event_data from event order by id;") + " 2>&1");
    std::vector<SentEvent> rows;
    *ok = r.ok;
    if (!r.ok) {
        return rows;
    }
    if (r.out.find_first_not_of(" \n") == std::string::npos) {
        return rows;  // an empty table prints nothing
    }
    const auto json = nlohmann::json::parse(r.out, nullptr, false);
    *ok = json.is_array();
    for (const auto &row : *ok ? json : nlohmann::json::array()) {
        const auto data = nlohmann::json::parse(row.value("event_data", ""), nullptr, false);
        rows.push_back(Read(row.value("event_name", ""), data.is_object() ? data.value("native_sdk", "") : ""));
    }
    return rows;
}

class AnalyticsCall : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(c_.Start());
        // A's microphone: a quiet tone the length of the first call.
        std::vector<int16_t> tone(static_cast<size_t>(kRate) * 5);
        for (size_t i = 0; i < tone.size(); ++i) {
            tone[i] = static_cast<int16_t>(3000.0 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / kRate));
        }
        speech_ = dir_.Join("tone.wav");
        ASSERT_TRUE(dodada_fixture::WriteWavMono16(speech_, tone, kRate));
        for (const char *user : kUsers) {
            const std::string home = dir_.Join(std::string("data-") + user);
            const std::string folder = home + "/dodadadirev/ks/";
            ASSERT_TRUE(analytics_test::Run("mkdir -p " + ShellQuote(folder)).ok);
            ASSERT_TRUE(dodada_test::WriteFileText(folder + "cacert.pem", c_.pki.caCertPem));
            ASSERT_TRUE(analytics_test::Run("cp " + ShellQuote(analytics_test::TestKeys::Get().rsaPublic) + " " +
                            ShellQuote(folder + "ks_pubkey.pem"))
                            .ok);
            homes_[user] = home;
            dbs_[user] = folder + "keenstat.sqlite";
        }
    }

    // One call of both clients from their data folders; the work folder is
    // the run's own.
    audio_call::Result Call(const std::string &run, uint32_t stayMs)
    {
        audio_call::Options options;
        options.server = CALL_SIGNAL_SERVER;
        options.demo = CALL_DEMO;
        options.work = dir_.Join(run);
        (void)mkdir(options.work.c_str(), 0700);
        options.speech = speech_;
        options.rate = kRate;
        options.stayMs = stayMs;
        options.timeoutMs = 90000;
        options.analyticsUrl = c_.Base();
        // Each client waits after it left: the statistics thread stores the
        // leave's records before the stop discards what its queue holds.
        options.lingerMs = kLingerMs;
        options.dataHomeA = homes_[kUsers[0]];
        options.dataHomeB = homes_[kUsers[1]];
        return audio_call::Run(options);
    }

    // Checks both clients ran cleanly; the device id each printed (the
    // instance id of its records) by user.
    static std::map<std::string, std::string> ExpectClean(const audio_call::Result &call)
    {
        std::map<std::string, std::string> devices;
        EXPECT_TRUE(call.ok) << call.error << "\n" << call.serverOutput;
        for (const audio_call::Client *client : {&call.a, &call.b}) {
            SCOPED_TRACE(client->user);
            // Exit 0 also means the demo found no thread of the library
            // left once the service stopped (the analytics engine and its
            // HTTP thread included).
            EXPECT_EQ(client->exitStatus, 0) << client->output;
            EXPECT_TRUE(client->output.find("threads left after the service stopped: 1") != std::string::npos)
                << client->output;
            EXPECT_TRUE(client->output.find("join outcome: RTC_NOTIFY_JOIN_ROOM_SUCCESS") != std::string::npos)
                << client->output;
            const std::string head = "device id ";
            const size_t at = client->output.find(head);
            const size_t end = at == std::string::npos ? at : client->output.find('\n', at);
            EXPECT_NE(end, std::string::npos) << client->output;
            if (end != std::string::npos) {
                devices[client->user] = client->output.substr(at + head.size(), end - at - head.size());
            }
        }
        return devices;
    }

    analytics_test::LoopbackCollector c_;
    dodada_test::TempDir dir_ {"analytics_call"};
    std::string speech_;
    std::map<std::string, std::string> homes_;
    std::map<std::string, std::string> dbs_;
};

TEST_F(AnalyticsCall, EachClientsRecordsReachTheCollectorUnderItsUser)
{
    const audio_call::Result first = Call("first", kFirstStayMs);
    std::map<std::string, std::string> device = ExpectClean(first);
    ASSERT_EQ(device.size(), 2U);
    ASSERT_NE(device[kUsers[0]], device[kUsers[1]]);
    for (const auto &report : c_.collector->Reports()) {
        EXPECT_TRUE(report.opened) << report.error;
        EXPECT_TRUE(report.headersValid) << report.path;
        EXPECT_EQ(report.path, http_server::kAnalyticsMaintPath);
    }

    // Each process's records (its device id is their instance id) carry
    // the whole call's kinds of record, and every one naming a user names
    // that process's user.
    const std::vector<SentEvent> firstEvents = Accepted(*c_.collector);
    std::map<std::string, Process> processes = ByProcess(firstEvents);
    EXPECT_EQ(processes.size(), 2U) << "instance ids other than the two devices'";
    for (const char *user : kUsers) {
        SCOPED_TRACE(user);
        const Process &process = processes[device[user]];
        EXPECT_EQ(process.users, std::set<std::string>({user}));
        for (const char *name : kCallEventNames) {
            EXPECT_TRUE(process.names.count(name) != 0)
                << "no event " << name << "; sent: " << nlohmann::json(process.names).dump();
        }
    }

    // What is left in each store once its process ended: records of that
    // user's process only.
    std::map<std::string, std::vector<SentEvent>> left;
    for (const char *user : kUsers) {
        SCOPED_TRACE(user);
        bool ok = false;
        left[user] = StoreRows(dbs_[user], &ok);
        ASSERT_TRUE(ok) << dbs_[user];
        std::string names;
        for (const SentEvent &row : left[user]) {
            EXPECT_EQ(row.instance, device[user]) << row.record;
            EXPECT_TRUE(row.user.empty() || row.user == user) << row.record;
            names += " " + row.name;
        }
        std::printf("[ call ] %s: %zu events arrived in the first call, %zu left in its store:%s\n", user,
                    static_cast<size_t>(std::count_if(firstEvents.begin(), firstEvents.end(),
                                                      [&](const SentEvent &e) { return e.instance == device[user]; })),
                    left[user].size(), names.c_str());
    }

    // The second call from the same folders sends what was left, so every
    // record the first call stored has arrived, the leave records too.
    const audio_call::Result second = Call("second", kSecondStayMs);
    const std::map<std::string, std::string> secondDevice = ExpectClean(second);
    const std::vector<SentEvent> all = Accepted(*c_.collector);
    std::multiset<std::string> arrived;
    for (const SentEvent &e : all) {
        arrived.insert(e.record);
    }
    for (const char *user : kUsers) {
        SCOPED_TRACE(user);
        for (const SentEvent &row : left[user]) {
            EXPECT_TRUE(arrived.count(row.record) != 0) << "left in the store, never sent: " << row.record;
        }
        const auto leave = std::find_if(all.begin(), all.end(), [&](const SentEvent &e) {
            return e.name == kLeaveEventName && e.instance == device[user];
        });
        ASSERT_NE(leave, all.end()) << "the first call's leave record did not arrive";
        EXPECT_EQ(leave->user, user) << leave->record;
        const auto secondJoin = std::find_if(all.begin(), all.end(), [&](const SentEvent &e) {
            return e.name == "1" && e.instance == secondDevice.at(user);
        });
        EXPECT_NE(secondJoin, all.end()) << "the second call's join record did not arrive";
    }
    for (const auto &report : c_.collector->Reports()) {
        EXPECT_TRUE(report.opened) << report.error;
        EXPECT_TRUE(report.headersValid) << report.path;
    }
}

}  // namespace
