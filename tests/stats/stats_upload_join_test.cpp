// A join through the loopback signalling server whose NOTIFY_CONFIG names a
// loopback HTTPS statistics collector as "ops_server": when the upload
// period passes, the collector receives the join's records as one verified
// gzip upload.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "common/temp_dir.h"
#include "room/room_harness.h"
#include "stats/rtc_stats_upload.h"
#include "stats_collector.h"
#include "test_pki.h"
#include "upload_timer_fake.h"

namespace {

const std::string kToken = "Token ffeeddccbbaa99887766554433221100ffeeddcc";

TEST(StatsUploadJoin, CollectorNamedByTheServerReceivesTheJoinRecords)
{
    test_pki::CertAuthority ca;
    test_pki::Identity identity;
    ASSERT_TRUE(ca.Make(test_pki::KeyType::kEc, "Collector Test CA"));
    ASSERT_TRUE(ca.IssueServer(&identity, "IP:127.0.0.1"));
    dodada_test::TempDir dir("stats_join_upload");
    const std::string caFile = dir.Join("ca.pem");
    ASSERT_TRUE(dodada_test::WriteFileText(caFile, ca.CertPem()));

    stats_test::FakeTimerScope fake;
    ASSERT_EQ(rtcStatsSetFilePath(dir.Path().c_str(), 0), 0U);
    ASSERT_EQ(rtcStatsSetUploadToken(kToken.c_str()), 0U);
    ASSERT_EQ(rtcStatsSetCollectorCaPath(caFile.c_str()), 0U);
    RtcKsSetEnableForTest(0);
    {
        room_test::RoomHarness h;
        ASSERT_TRUE(h.Up());
        // The collector's server ends before the signalling server's: the
        // TLS contexts are released in the reverse order of their making.
        http_server::ServerOptions options;
        options.tls = true;
        options.certPem = identity.certPem;
        options.keyPem = identity.keyPem;
        http_server::HttpServer server(options);
        ASSERT_TRUE(server.Start());
        http_server::StatsCollector collector(server, {http_server::Response::Text(200, "ok")});
        signal_server::Scenario scenario;
        scenario.notifyConfigMembers =
            "\"ops_server\":\"" + collector.Host() +
            "\",\"appConfigs\":{\"mediaFirstPkgCnt\":\"10\",\"mediaHeartInterval\":\"5\","
            "\"controlPingPeriod\":\"5\",\"controlDisconnectTimeout\":\"30\",\"controlHoldTimeout\":\"35\"}";
        h.Server().SetScenario(scenario);
        h.Join("stats-upload-room", "alice");
        ASSERT_TRUE(room_test::RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS));
        room_test::RoomHarness::Drain();
        ASSERT_NE(fake.timer.callback, nullptr);

        // The period passes until an upload holds the trace of the join.
        std::set<int> events;
        const auto complete = [&] {
            fake.timer.callback(0);
            for (const auto &upload : collector.Uploads()) {
                EXPECT_TRUE(upload.Valid(kToken)) << upload.authorization;
                for (const auto &record : upload.records) {
                    const auto json = nlohmann::json::parse(record, nullptr, false);
                    if (json.is_object() && json.contains("event") && json["event"].is_number()) {
                        events.insert(json["event"].get<int>());
                    }
                }
            }
            return events.count(501) != 0 && events.count(401) != 0 && events.count(402) != 0 &&
                   events.count(2998) != 0;
        };
        EXPECT_TRUE(signal_server::SignalServer::WaitFor(complete, 10000))
            << "events seen: " << nlohmann::json(events).dump();
    }
    RtcKsSetEnableForTest(1);
    (void)rtcStatsSetCollectorCaPath(RTC_STATS_DEFAULT_CA_PATH);
    (void)rtcStatsSetUploadToken("");
}

}  // namespace
