// Trace ids and the trace lines of signalling messages: which kinds are
// traced in which direction, the nineteen fields of a line, the span ids of
// received messages, and the record of track id 113.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/log_capture.h"
#include "control_base/rtc_service_event.h"
#include "signalling/rtc_signal_msg_type.h"
#include "stats/rtc_stats_track.h"
#include "stats/rtc_tavi.h"
#include "stats/stats_service.h"
#include "stats_fixture.h"
#include "support/kavo_mem.h"

namespace {

using Json = nlohmann::ordered_json;
using stats_test::StatsFixture;

// True for exactly length characters out of 0-9 and a-f.
bool IsLowerHex(const std::string &text, size_t length)
{
    if (text.size() != length) {
        return false;
    }
    for (char c : text) {
        // isxdigit accepts A-F too, hence the second test. The casts are needed because a negative
        // char is undefined behaviour in these functions.
        if (!std::isxdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// Splits at each bar and keeps empty fields, so n bars give n + 1 fields: "a||b" gives "a", "" and
// "b". A stream-based split would lose an empty field at the end of the line.
std::vector<std::string> Fields(const std::string &line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t bar = line.find('|', start);
        fields.push_back(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) {
            return fields;
        }
        start = bar + 1;
    }
}

// The ids are copied unchecked, so they must fit their arrays with the closing zero. The other
// fields of the head are zero.
RtcServiceEventParam Head(uint32_t kind, const char *trace, const char *span)
{
    RtcServiceEventParam head{};
    head.kind = kind;
    std::strcpy(head.tracingTraceId, trace);
    std::strcpy(head.tracingSpanId, span);
    return head;
}

class StatsTavi : public StatsFixture {};

// Checks the form of the ids, that 64 trace ids differ, and that a buffer too short by one byte is
// refused.
TEST(TaviIds, FullLengthLowerHexAndDifferent)
{
    std::set<std::string> traces;
    for (int i = 0; i < 64; ++i) {
        char trace[RTC_TAVI_TRACE_ID_LEN] = {0};
        char span[RTC_TAVI_SPAN_ID_LEN] = {0};
        ASSERT_EQ(RtcTaviGenerate32(trace, sizeof(trace)), 0U);
        ASSERT_EQ(RtcTaviGenerate16(span, sizeof(span)), 0U);
        EXPECT_TRUE(IsLowerHex(trace, 32)) << trace;
        EXPECT_TRUE(IsLowerHex(span, 16)) << span;
        traces.insert(trace);
    }
    EXPECT_EQ(traces.size(), 64U);
    char small[32] = {0};
    // 16 digits need 17 bytes with the closing zero; below, 32 digits need 33 in the same way.
    EXPECT_EQ(RtcTaviGenerate16(small, 16), 1U);
    EXPECT_EQ(RtcTaviGenerate32(small, 32), 1U);
    EXPECT_EQ(RtcTaviGenerate32(nullptr, 33), 1U);
}

TEST_F(StatsTavi, OnlyTheChosenKindsAreTraced)
{
    // The two sets don't overlap, so a kind gives at most one line even though both directions are
    // tried for it. Kinds 2 and 11, for example, are in neither.
    const std::set<uint32_t> sent = {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 12, 21, 23};
    const std::set<uint32_t> received = {13, 14, 15, 16, 17, 18, 19, 20, 22, 24, 30};
    StartStats();
    std::vector<std::string> expected;
    for (uint32_t kind = 0; kind < RTC_SIGNAL_MSG_TYPE_BUTT; ++kind) {
        const RtcServiceEventParam head = Head(kind, "0123456789abcdef0123456789abcdef", "0123456789abcdef");
        // An untraced kind also returns 0: it is skipped, not refused. Only the records show the
        // difference.
        EXPECT_EQ(RtcTaviTraceSendSignal(kind, &head), 0U);
        EXPECT_EQ(RtcTaviTrackRecvSignal(kind, &head), 0U);
        if (sent.count(kind) != 0) {
            expected.push_back(std::string("SDK>") + RtcAdapterGetMsgTypeName(kind));
        }
        if (received.count(kind) != 0) {
            expected.push_back(std::string("ACS>") + RtcAdapterGetMsgTypeName(kind));
        }
    }
    // Waiting for the expected number alone would let extra lines pass; the comparison of sizes
    // afterwards catches those that have arrived by then.
    ASSERT_TRUE(delivered_.WaitRecords(expected.size()));
    const auto records = delivered_.Records();
    ASSERT_EQ(records.size(), expected.size()) << "PING and the other untraced kinds give nothing";
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].trackId, static_cast<uint32_t>(RTC_STATS_TRACK_TAVI));
        EXPECT_EQ(records[i].eventCode, RTC_STATS_EVENT_TAVI);
        const Json json = Json::parse(records[i].json);
        const std::string line = json["trace_info"];
        const auto fields = Fields(line);
        ASSERT_EQ(fields.size(), 19U) << line;
        EXPECT_EQ(std::count(line.begin(), line.end(), '|'), 18) << line;
        // Field 6 names the sender and field 8 the kind. Together they rebuild the entry noted in
        // the loop, so the order of delivery is checked too.
        const std::string from = fields[6] == "SDK" ? "SDK>" : "ACS>";
        EXPECT_EQ(from + fields[8], expected[i]);
    }
}

TEST_F(StatsTavi, SentAndReceivedLines)
{
    StartStats();
    const RtcServiceEventParam join = Head(RTC_SIGNAL_JOIN_ROOM, "aaaabbbbccccddddaaaabbbbccccdddd", "1111222233334444");
    const RtcServiceEventParam config =
        Head(RTC_SIGNAL_NOTIFY_CONFIG, "ffffeeeeddddccccffffeeeeddddcccc", "5555666677778888");
    ASSERT_EQ(RtcTaviTraceSendSignal(RTC_SIGNAL_JOIN_ROOM, &join), 0U);
    ASSERT_EQ(RtcTaviTrackRecvSignal(RTC_SIGNAL_NOTIFY_CONFIG, &config), 0U);
    ASSERT_TRUE(delivered_.WaitRecords(2));
    const auto records = delivered_.Records();

    const auto sentFields = Fields(Json::parse(records[0].json)["trace_info"]);
    ASSERT_EQ(sentFields.size(), 19U);
    // Fields 1 and 10 are clock readings that can't be known beforehand, so they are taken from
    // the line itself and checked separately below.
    const std::vector<std::string> sentExpect = {
        "v1", sentFields[1], "aaaabbbbccccddddaaaabbbbccccdddd", "1111222233334444", "", "", "SDK",
        "LumenvaleRtcAccessService", "JOIN_ROOM", "0", sentFields[10], "", "", "", "", "", "", "", "videoqtn"};
    EXPECT_EQ(sentFields, sentExpect);
    const long long time1 = std::stoll(sentFields[1]);
    const long long time2 = std::stoll(sentFields[10]);
    // A time in milliseconds would be about a thousand times smaller and fail here.
    EXPECT_GT(time1, 1600000000000000LL) << "microseconds since 1970";
    EXPECT_GE(time2, time1);

    const auto recvFields = Fields(Json::parse(records[1].json)["trace_info"]);
    ASSERT_EQ(recvFields.size(), 19U);
    EXPECT_EQ(recvFields[2], "ffffeeeeddddccccffffeeeeddddcccc");
    // A received message opens a new span: the trace id stays, the message's own span moves to
    // field 4 as the parent, and field 3 gets a fresh id. A sent line keeps the caller's span and
    // leaves field 4 empty.
    EXPECT_TRUE(IsLowerHex(recvFields[3], 16)) << "a new span id";
    EXPECT_NE(recvFields[3], "5555666677778888");
    EXPECT_EQ(recvFields[4], "5555666677778888") << "the parent is the message's span";
    // Sender and receiver swap places compared with the sent line.
    EXPECT_EQ(recvFields[6], "LumenvaleRtcAccessService");
    EXPECT_EQ(recvFields[7], "SDK");
    EXPECT_EQ(recvFields[8], "NOTIFY_CONFIG");
}

// Checks who owns a trace line when it can't be posted, and the log line for each missing input.
// StartStats is deliberately not called.
TEST_F(StatsTavi, RecordOwnsItsLine)
{
    dodada_test::LogCapture log;
    EXPECT_EQ(TaviSignalProc(nullptr, 0), 1U);
    EXPECT_TRUE(log.Contains("param null"));
    RtcStatsTaviRecord record{};
    EXPECT_EQ(rtcStatsAdaptJsonTavi(nullptr), nullptr);
    EXPECT_TRUE(log.Contains("RtcStatsTavi is null!"));
    EXPECT_EQ(rtcStatsAdaptJsonTavi(&record), nullptr);
    EXPECT_TRUE(log.Contains("RtcStatsTavi str is null!"));
    // Without a running thread the post fails and the line stays the
    // caller's.
    char *line = static_cast<char *>(KAVO_MALLOC(8));
    std::strcpy(line, "v1|x");
    // The length 5 leaves out the closing zero. As the post fails, the line is not taken over, and
    // the test has to free it itself.
    EXPECT_NE(RtcServiceTrackTavi(line, 5), 0U);
    KAVO_FREE(line);
}

}  // namespace
