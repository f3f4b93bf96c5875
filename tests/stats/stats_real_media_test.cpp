// The statistics of a real call: one client joins the loopback signalling
// server with its real media layer and audio engine reading a tone from the
// WAV device. Within two dot-data periods the audio dispatch delivers its
// quality records in order with one timestamp (no decoder stream, so no
// decoder record), the encoder record naming the send SSRC the room handed
// out with the bytes it sent; the periodic report carries the process's
// memory.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "room/real_media_room.h"
#include "stats_fixture.h"

namespace {

using Json = nlohmann::json;
using dodada_test::NotifyRecorder;
using stats_test::Delivered;
using stats_test::DeliveryRecorder;

// The media layer sends its audio dot data every fifth one-second tick.
constexpr int kDotdataPeriodMs = 5000;
constexpr uint32_t kEncoderRecord = 1003;
constexpr uint32_t kSysInfoRecord = 2001;
// Every record the audio dispatch can give.
const std::set<uint32_t> kAudioDispatch{1003, 1013, 1004, 1014, 1017, 2004, 2003, 2001};

class StatsRealMedia : public room_test::RealMediaRoom {
protected:
    // The first complete audio dispatch among the delivered records, from
    // its encoder record to its system-info record; empty while none is.
    static std::vector<Delivered> FirstAudioDispatch(const std::vector<Delivered> &records)
    {
        std::vector<Delivered> run;
        for (const Delivered &d : records) {
            if (kAudioDispatch.count(d.eventCode) == 0 || (run.empty() && d.eventCode != kEncoderRecord)) {
                continue;
            }
            run.push_back(d);
            if (d.eventCode == kSysInfoRecord) {
                return run;
            }
        }
        return {};
    }

    DeliveryRecorder delivered_;
};

TEST_F(StatsRealMedia, AudioDispatchCarriesTheSendStreamAndReportHasMemory)
{
    dodada_test::TempDir dir("stats-real-media");
    const std::string input = dir.Join("tone.wav");
    ASSERT_TRUE(room_test::WriteToneWav(input, 2.5 * kDotdataPeriodMs / 1000.0));
    NotifyRecorder::Get().SetBodyLen(RTC_NOTIFY_ON_STATS, sizeof(RtcNotifyOnStatsInfo));
    Init(input.c_str());
    JoinAndWait(0);

    std::vector<Delivered> dispatch;
    const auto arrived = [&] {
        dispatch = FirstAudioDispatch(delivered_.Records());
        return !dispatch.empty();
    };
    ASSERT_TRUE(signal_server::SignalServer::WaitFor(arrived, 2 * kDotdataPeriodMs))
        << "no audio dispatch within two dot-data periods";

    std::vector<uint32_t> events;
    for (const Delivered &d : dispatch) {
        events.push_back(d.eventCode);
        EXPECT_EQ(Json::parse(d.json)["timestamp"], Json::parse(dispatch[0].json)["timestamp"])
            << "one clock reading per dispatch, record " << d.eventCode;
    }
    EXPECT_EQ(events, (std::vector<uint32_t>{1003, 1013, 1014, 1017, 2004, 2003, 2001}))
        << "alone in the room the client decodes no stream";

    const Json encoder = Json::parse(dispatch[0].json);
    ASSERT_EQ(encoder["streams"].size(), 1U) << dispatch[0].json;
    const Json &stream = encoder["streams"][0];
    const uint32_t sendSsrc = signal_server::ClientRanges::ForClient(0).audioSendBegin;
    EXPECT_EQ(stream["ssrc_uid"], std::to_string(sendSsrc) + "-real-user");
    EXPECT_GT(stream["bytes"].get<uint64_t>(), 0U) << dispatch[0].json;

    NotifyRecorder &notes = NotifyRecorder::Get();
    ASSERT_TRUE(notes.WaitCount(RTC_NOTIFY_ON_STATS, 1, room_test::kWait));
    const auto reports = notes.Notifies(RTC_NOTIFY_ON_STATS);
    const auto &report = reports.back().BodyAs<RtcNotifyOnStatsInfo>();
    EXPECT_GT(report.memoryAppUsageInKbytes, 0U);
    EXPECT_GT(report.memoryTotalUsageRatio, 0.0);
    LeaveAndWait(0);
}

}  // namespace
