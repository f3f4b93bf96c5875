// Transport records: send errors, the path-measurement decoder on byte
// fixtures (offsets across wrap, loss rates, the true delay, blocks that
// must give no record, unterminated node ids) and its record through a
// media control block, and the packet-count records of a room.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/log_capture.h"
#include "control_base/media_ctrl_cb.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_transport/rtc_media_pkt_count.h"
#include "stats/rtc_stats_transport_records.h"
#include "stats/stats_entruck_track.h"
#include "stats_fixture.h"

namespace {

using Json = nlohmann::ordered_json;
using stats_test::Delivered;
using stats_test::StatsFixture;

// Builds measurement blocks byte by byte and checks what the statistics code makes of them, first
// by calling the decoder directly and then through records captured on delivery. The decoder tests
// use Cell and Block for input and LogCapture for the expected log lines. The record tests share a
// fixture that ties a media control block to an entered room, calls a service function and reads
// the resulting JSON back with Only. Delivered records pile up in delivered_, so a test that
// expects a further record clears them first.
constexpr size_t kHeadMembers = 16;

// One cell of a measurement block as the fixture writes it.
struct Cell {
    // The tables fill Cell by position, so the order of these members is part of each test row:
    // id, overlay flag, four timestamps, jitter, delay, received, period, sent.
    std::string nodeId;  // up to 64 bytes; 64 leaves no terminator
    uint32_t useQtn = 0;
    uint32_t t0 = 0;
    uint32_t t1 = 0;
    uint32_t t2 = 0;
    uint32_t t3 = 0;
    uint16_t jitter = 0;
    uint32_t meanDelay = 0;
    uint16_t received = 0;
    uint16_t period = 0;
    uint16_t sent = 0;
};

// Writes the most significant byte first, whatever the host's own order: 501 (0x1F5) becomes 00 00
// 01 F5. The vector is not grown, so at + 3 must already lie inside it.
void PutU32(std::vector<uint8_t> &out, size_t at, uint32_t v)
{
    out[at] = static_cast<uint8_t>(v >> 24);
    out[at + 1] = static_cast<uint8_t>(v >> 16);
    out[at + 2] = static_cast<uint8_t>(v >> 8);
    out[at + 3] = static_cast<uint8_t>(v);
}

// The two-byte counterpart of PutU32, with the same need for room at the target: 97 becomes 00 61.
void PutU16(std::vector<uint8_t> &out, size_t at, uint16_t v)
{
    out[at] = static_cast<uint8_t>(v >> 8);
    out[at + 1] = static_cast<uint8_t>(v);
}

// A block in network byte order: the header's cell count (countByte, or the
// number of cells when negative) and SSRC, then the cells.
std::vector<uint8_t> Block(const std::vector<Cell> &cells, uint32_t ssrc, int countByte = -1)
{
    // The block is sized up front and zeroed, so the bytes of a cell that no line below writes
    // stay 0.
    std::vector<uint8_t> out(RTC_ENTRUCK_HEADER_LEN + RTC_ENTRUCK_CELL_LEN * cells.size(), 0);
    // A given countByte lets the header disagree with the cells that follow, for example 0 in
    // front of one real cell.
    out[2] = static_cast<uint8_t>(countByte < 0 ? cells.size() : static_cast<size_t>(countByte));
    PutU32(out, 8, ssrc);
    for (size_t i = 0; i < cells.size(); ++i) {
        const size_t at = RTC_ENTRUCK_HEADER_LEN + RTC_ENTRUCK_CELL_LEN * i;
        const Cell &c = cells[i];
        // The copy stops at the node id length. A shorter id is ended by the zero fill, while one
        // of full length runs straight up to the next field with no terminator.
        std::memcpy(&out[at], c.nodeId.data(), std::min<size_t>(c.nodeId.size(), RTC_ENTRUCK_NODE_ID_LEN));
        PutU32(out, at + 64, c.useQtn);
        PutU32(out, at + 76, c.t0);
        PutU32(out, at + 80, c.t1);
        PutU32(out, at + 84, c.t2);
        PutU32(out, at + 88, c.t3);
        PutU16(out, at + 94, c.jitter);
        PutU32(out, at + 96, c.meanDelay);
        PutU16(out, at + 100, c.received);
        PutU16(out, at + 106, c.period);
        PutU16(out, at + 112, c.sent);
    }
    return out;
}

// Counts log lines that hold the fragment, not its occurrences, so a line with the fragment twice
// counts once.
size_t CountLines(const dodada_test::LogCapture &logs, const std::string &fragment)
{
    size_t n = 0;
    for (const dodada_test::LogRecord &line : logs.Records()) {
        n += line.text.find(fragment) != std::string::npos ? 1 : 0;
    }
    return n;
}

// One row of the hop table: hops[i] is what the decoder must give for cells[i], so both lists have
// the same length.
struct HopCase {
    const char *what;
    std::vector<Cell> cells;
    // Per hop: delay, loss rate, jitter, overlay flag.
    std::vector<std::array<uint32_t, 4>> hops;
    size_t exceptionLines;  // "exception metadata" lines logged
};

// The rows show that a hop's offset and loss come from two neighbouring cells: the timestamps and
// sent count of the cell before it, the mean delay and received count of its own. In the wrap row,
// 10 - 0xFFFFFFFA is 16 in 32-bit arithmetic and 16 - 0 is 16, so the offset is 16 and the second
// hop's delay is 100 - 16 = 84. In the negative row the offset is 20, giving 0 - 20 = -20, which
// is reported as 20.
TEST(EntruckDecoder, HopsFromByteFixtures)
{
    // Chosen so that the unsigned difference to a small T1 crosses zero; a signed or widened
    // subtraction would give a huge offset instead of 16.
    const uint32_t nearWrap = 0xFFFFFFFAU;  // six below 2^32
    const HopCase cases[] = {
        {"one cell: offset 0, loss 0, its delay",
         {{"relay-a", 1, 0, 0, 0, 0, 7, 250, 50, 10, 0}},
         {{250, 0, 7, 1}},
         0},
        {"T1 wrapped past zero: T1 - T0 = 16 (with T2 - T3 = 16 the offset is 16)",
         {{"relay-a", 0, nearWrap, 10, 16, 0, 0, 100, 0, 10, 0}, {"client", 0, 0, 0, 0, 0, 3, 100, 0, 0, 0}},
         {{100, 0, 0, 0}, {84, 0, 3, 0}},
         0},
        {"100 sent, 97 received: loss 3",
         {{"relay-a", 0, 0, 0, 0, 0, 0, 40, 0, 10, 100}, {"client", 0, 0, 0, 0, 0, 0, 40, 97, 0, 0}},
         {{40, 0, 0, 0}, {40, 3, 0, 0}},
         0},
        {"nothing sent: loss 0",
         {{"relay-a", 0, 0, 0, 0, 0, 0, 40, 0, 10, 0}, {"client", 0, 0, 0, 0, 0, 0, 40, 97, 0, 0}},
         {{40, 0, 0, 0}, {40, 0, 0, 0}},
         0},
        {"97 received after 90 sent: loss 0, not a huge number",
         {{"relay-a", 0, 0, 0, 0, 0, 0, 40, 0, 10, 90}, {"client", 0, 0, 0, 0, 0, 0, 40, 97, 0, 0}},
         {{40, 0, 0, 0}, {40, 0, 0, 0}},
         0},
        {"true delay -20 after the first hop: 20, logged; none on the first hop",
         {{"relay-a", 0, 0, 20, 20, 0, 0, 0, 0, 10, 0}, {"client", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
         {{0, 0, 0, 0}, {20, 0, 0, 0}},
         1},
        {"true delay 5000: kept, logged",
         {{"relay-a", 0, 0, 0, 0, 0, 0, 10, 0, 10, 0}, {"client", 0, 0, 0, 0, 0, 0, 5000, 0, 0, 0}},
         {{10, 0, 0, 0}, {5000, 0, 0, 0}},
         1},
    };
    for (const HopCase &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> block = Block(c.cells, 501);
        RtcStatsEntruckBody body{};
        // A fresh capture for each row, opened before the decoder runs, keeps the count of
        // exception lines from including those of earlier rows.
        dodada_test::LogCapture logs;
        ASSERT_EQ(rtcStatsEntruckDecodeHops(block.data(), static_cast<uint32_t>(block.size()), 1000, "me", &body),
                  0U);
        // This has to be fatal, because the checks below index metas by the number of cells in the
        // row.
        ASSERT_EQ(body.metaNum, c.cells.size());
        // The period is 10 in the first cell and 0 in the last one of the longer rows, so it must
        // be taken from the first.
        EXPECT_EQ(body.blockPeriod, 10U);
        // The time passed in is 1000; less the period of 10 and a further 5, the start is 985.
        EXPECT_EQ(body.startTimestamp, 1000 - 10 - 5);
        for (size_t i = 0; i < c.hops.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(body.metas[i].delay, c.hops[i][0]);
            EXPECT_EQ(body.metas[i].lossRate, c.hops[i][1]);
            EXPECT_EQ(body.metas[i].delayJitter, c.hops[i][2]);
            EXPECT_EQ(body.metas[i].useQtn, c.hops[i][3]);
        }
        EXPECT_STREQ(body.metas[c.cells.size() - 1].nodeId, "me") << "the last hop is the receiving client";
        // With a single cell the first hop is also the last, so its own id has already been
        // replaced by the local one.
        if (c.cells.size() > 1) {
            EXPECT_STREQ(body.metas[0].nodeId, "relay-a");
        }
        EXPECT_EQ(CountLines(logs, "exception metadata"), c.exceptionLines);
    }
}

// A refused block must return 1, log a line and leave the caller's body as it was.
TEST(EntruckDecoder, BlocksThatGiveNoRecord)
{
    const Cell cell{"relay", 0, 0, 0, 0, 0, 0, 10, 0, 10, 0};
    // The cell is really there and the length fits, so the zero count alone must cause the
    // refusal.
    const std::vector<uint8_t> none = Block({cell}, 1, 0);
    std::vector<Cell> nine(9, cell);
    // All nine cells are present, which leaves the count as the reason for refusal and not a short
    // buffer.
    const std::vector<uint8_t> tooMany = Block(nine, 1);
    const std::vector<uint8_t> two = Block({cell, cell}, 1);
    const struct {
        const char *what;
        // The rows hold references, so the vectors above must outlive the table.
        const std::vector<uint8_t> &block;
        // Passed separately from the vector's size, so a row can claim fewer bytes while the
        // buffer behind it stays whole.
        uint32_t length;
    } cases[] = {
        {"count 0", none, static_cast<uint32_t>(none.size())},
        {"count 9", tooMany, static_cast<uint32_t>(tooMany.size())},
        {"block one byte short of its cells", two, static_cast<uint32_t>(two.size() - 1)},
        {"header only", two, RTC_ENTRUCK_HEADER_LEN},
        {"shorter than the header", two, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RtcStatsEntruckBody body{};
        // A marker value that no row could produce by decoding; a write made before the checks are
        // finished would replace it.
        body.metaNum = 77;
        dodada_test::LogCapture logs;
        EXPECT_EQ(rtcStatsEntruckDecodeHops(c.block.data(), c.length, 1000, "me", &body), 1U);
        EXPECT_EQ(body.metaNum, 77U) << "untouched";
        EXPECT_TRUE(logs.Contains("measurement block of")) << "logged";
    }
    // The counterpart to the row that is one byte short: the same two cells at full length must
    // decode, which pins the length check to the exact boundary.
    RtcStatsEntruckBody body{};
    EXPECT_EQ(rtcStatsEntruckDecodeHops(two.data(), static_cast<uint32_t>(two.size()), 1000, "me", &body), 0U)
        << "the exact length is enough";
}

TEST(EntruckDecoder, UnterminatedNodeIdKeepsSixtyFourCharacters)
{
    const std::string full(64, 'n');
    const std::vector<uint8_t> block =
        Block({{full, 0, 0, 0, 0, 0, 0, 10, 0, 10, 0}, {"client", 0, 0, 0, 0, 0, 0, 10, 0, 0, 0}}, 1);
    RtcStatsEntruckBody body{};
    // Filling the target with 'x' shows whether the decoder writes the terminator itself. Without
    // it, the string read back would run on past the 64 'n' characters.
    std::memset(body.metas[0].nodeId, 'x', sizeof(body.metas[0].nodeId));
    // The local id replaces the last hop's id and must be cut to the same 64 characters.
    const std::string local(80, 'u');  // a local id longer than a node id
    ASSERT_EQ(rtcStatsEntruckDecodeHops(block.data(), static_cast<uint32_t>(block.size()), 1000, local.c_str(), &body),
              0U);
    EXPECT_EQ(std::string(body.metas[0].nodeId), full);
    EXPECT_EQ(std::string(body.metas[1].nodeId), std::string(64, 'u'));
}

// Sets up a media control block and an entered room that refer to the same room and user, which
// the measurement records need in order to fill both their head and their stream fields.
class TransportRecords : public StatsFixture {
protected:
    // The session id under which the block can be found; kSession + 1 serves as an unknown one.
    static constexpr uint32_t kSession = 31;

    void SetUp() override
    {
        // The base fixture comes first and the media control table must exist before a block is
        // created in it. A failed ASSERT here skips the test body, but TearDown still runs.
        StatsFixture::SetUp();
        MediaCtrlConfigReset();
        ASSERT_EQ(MediaCtrlCbInit(), 0U);
        ASSERT_EQ(MediaCtrlCbCreate("room-t", &id_), 0U);
        block_ = MediaCtrlCbGetBlock(id_);
        ASSERT_NE(block_, nullptr);
        MediaCtrlCbSetSessionId(block_, kSession);
        ctx_ = EnterNewRoom("room-t", "tom");
        ASSERT_NE(ctx_, nullptr);
        // The handle is read from thread-local state, so this must follow EnterNewRoom on the same
        // thread.
        block_->roomHandle = static_cast<uint32_t>(RtcRoomGetThreadLocalHandle());
        (void)snprintf(block_->localUserId, sizeof(block_->localUserId), "%s", "tom");
        StartStats();
    }
    void TearDown() override
    {
        // Undone in reverse order: the media control table goes before the base fixture that was
        // set up ahead of it.
        MediaCtrlCbUnInit();
        StatsFixture::TearDown();
    }
    // Waits for a record, then requires that exactly one was delivered and that its ids match, and
    // returns its parsed JSON. The checks are EXPECTs because gtest's fatal ASSERTs cannot be used
    // in a function that returns a value.
    Json Only(uint32_t trackId, uint32_t eventCode)
    {
        EXPECT_TRUE(delivered_.WaitRecords(1));
        const std::vector<Delivered> records = delivered_.Records();
        EXPECT_EQ(records.size(), 1U);
        // Keeps records[0] from being read when the wait ended with nothing delivered.
        if (records.empty()) {
            return Json();
        }
        EXPECT_EQ(records[0].trackId, trackId);
        EXPECT_EQ(records[0].eventCode, eventCode);
        return Json::parse(records[0].json);
    }
    // Json is ordered_json, which keeps members in the order of the text, so comparing the result
    // checks the order of the keys as well as their names. An object with no more than skip
    // members gives an empty list.
    static std::vector<std::string> Keys(const Json &object, size_t skip)
    {
        std::vector<std::string> keys;
        size_t i = 0;
        for (auto it = object.begin(); it != object.end(); ++it, ++i) {
            if (i >= skip) {
                keys.push_back(it.key());
            }
        }
        return keys;
    }

    MediaCtrlCbId id_ = MEDIA_CTRL_CB_ID_NONE;
    // Set in SetUp and not freed through these pointers; block_ is to be used only until TearDown
    // shuts the media control table down.
    MediaCtrlCbBlock *block_ = nullptr;
    RtcRoomHandleCtx *ctx_ = nullptr;
};

TEST_F(TransportRecords, SendErrorTexts)
{
    const struct {
        uint32_t direction;
        uint32_t reason;
        uint32_t mediaType;
        const char *dir;
        const char *why;
    } cases[] = {{1, 0, 1, "DOWN", "Send Fail"},
                 {1, 1, 2, "DOWN", "UnsendBuf too Much"},
                 {0, 0, 1, "UP", "Send Fail"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.dir) + " " + c.why);
        // Only accepts a single record, so the one from the previous row has to go first.
        delivered_.Clear();
        ASSERT_EQ(RtcServiceTrackProcessSendError(c.direction, c.reason, c.mediaType), 0U);
        const Json record = Only(110, 605);
        // The first 16 members are the common head; what follows must be exactly these three, with
        // media_type between the two texts.
        EXPECT_EQ(Keys(record, kHeadMembers), (std::vector<std::string>{"adjust_dir", "media_type", "adjust_reason"}));
        EXPECT_EQ(record["adjust_dir"], c.dir);
        EXPECT_EQ(record["adjust_reason"], c.why);
        EXPECT_EQ(record["media_type"], c.mediaType);
    }
}

TEST_F(TransportRecords, MeasurementRecordOfAWatchedStream)
{
    // Slot 3, with nothing set up in the slots before it, makes the lookup find the stream by its
    // SSRC and not by position.
    MediaCtrlDownStream &stream = block_->downStreams[3];
    stream.inUse = 1;
    stream.ssrc = 501;
    stream.streamType = 1;
    (void)snprintf(stream.userId, sizeof(stream.userId), "%s", "cat");
    (void)snprintf(stream.streamUid, sizeof(stream.streamUid), "%s", "12345678901234567890123456789012");
    const std::vector<uint8_t> block =
        Block({{"relay-a", 1, 0, 0, 0, 0, 5, 300, 0, 10, 100}, {"client", 0, 0, 0, 0, 0, 2, 320, 97, 0, 0}}, 501);
    // All timestamps in the block are 0, so the offset is 0 and the last hop keeps its delay of
    // 320; 100 sent and 97 received give a loss of 3.
    ASSERT_EQ(RtcServiceTrackEntruck(kSession, 1, 501, block.data(), static_cast<uint32_t>(block.size())), 0U);
    const Json record = Only(111, 1900);
    EXPECT_EQ(Keys(record, kHeadMembers),
              (std::vector<std::string>{"ssrc_uid", "stream_type", "stream_uid", "start_timestamp", "block_period",
                                        "meta_num", "media_type", "metas"}));
    EXPECT_EQ(record["room_id"], "room-t") << "the block's room is the head's";
    EXPECT_EQ(record["ssrc_uid"], "501-cat");
    EXPECT_EQ(record["stream_type"], "SD");
    EXPECT_EQ(record["stream_uid"], "12345678901234567890123456789012");
    EXPECT_EQ(record["block_period"], 10);
    EXPECT_EQ(record["meta_num"], 2);
    EXPECT_EQ(record["media_type"], 0);
    ASSERT_EQ(record["metas"].size(), 2U);
    const Json &last = record["metas"][1];
    EXPECT_EQ(Keys(last, 0),
              (std::vector<std::string>{"node_id", "use_qtn", "delay", "delay_jitter", "loss_rate", "process_time",
                                        "frame_rate", "bit_rate", "width", "height", "type", "freeze_200ms_time",
                                        "freeze_400ms_time", "freeze_600ms_time", "freeze_1000ms_time",
                                        "peer_country"}));
    // The block names this hop "client"; the record carries the localUserId set in SetUp.
    EXPECT_EQ(last["node_id"], "tom");
    EXPECT_EQ(last["delay"], 320);
    EXPECT_EQ(last["loss_rate"], 3);
    EXPECT_EQ(last["delay_jitter"], 2);
    EXPECT_EQ(record["metas"][0]["node_id"], "relay-a");
    EXPECT_EQ(record["metas"][0]["use_qtn"], 1);
    // The parser yields a float here only if the text was written as one, so a plain integer 0
    // would fail.
    EXPECT_TRUE(last["freeze_600ms_time"].is_number_float());

    // Level 4 has no resolution class; an unknown SSRC leaves the stream
    // fields empty but still gives the hops.
    const struct {
        uint32_t level;
        uint32_t ssrc;
        const char *ssrcUid;
        const char *type;
    } cases[] = {{4, 501, "501-cat", ""}, {0, 777, "", ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ssrc);
        delivered_.Clear();
        // The reference points into the control block itself, so the next record sees the new
        // level.
        stream.streamType = c.level;
        // The block's own header still says 501 when 777 is passed, so the stream is looked up by
        // the argument.
        ASSERT_EQ(RtcServiceTrackEntruck(kSession, 1, c.ssrc, block.data(), static_cast<uint32_t>(block.size())), 0U);
        const Json again = Only(111, 1900);
        EXPECT_EQ(again["ssrc_uid"], c.ssrcUid);
        EXPECT_EQ(again["stream_type"], c.type);
        EXPECT_EQ(again["stream_uid"], c.ssrc == 501 ? "12345678901234567890123456789012" : "");
        EXPECT_EQ(again["meta_num"], 2);
    }
}

TEST_F(TransportRecords, InvalidBlockOrUnknownSessionGivesNoRecord)
{
    const std::vector<uint8_t> nine(RTC_ENTRUCK_HEADER_LEN + RTC_ENTRUCK_CELL_LEN * 9, 0);
    std::vector<uint8_t> block = nine;
    // The length matches nine cells, so the first call below is refused for its count.
    block[2] = 9;
    EXPECT_EQ(RtcServiceTrackEntruck(kSession, 1, 501, block.data(), static_cast<uint32_t>(block.size())), 1U);
    EXPECT_EQ(RtcServiceTrackEntruck(kSession + 1, 1, 501, block.data(), static_cast<uint32_t>(block.size())), 1U);
    EXPECT_EQ(RtcServiceTrackEntruck(kSession, 1, 501, nullptr, 0), 1U);
    // A marker record shows that nothing was posted before it.
    ASSERT_EQ(RtcServiceTrackProcessSendError(0, 0, 1), 0U);
    (void)Only(110, 605);
}

TEST_F(TransportRecords, PacketCountsOfTheRoom)
{
    RtcStreamPktEntry video[2] = {};
    video[0].ssrc = 601;
    // The low 32 bits of 2^32 + 5 are 5, which is the packet_cnt expected below.
    video[0].packetCount = (1ULL << 32) + 5;  // cut to 32 bits
    video[1].ssrc = 602;
    video[1].packetCount = 40;
    RtcStreamPktEntry audio[1] = {};
    audio[0].ssrc = 301;
    audio[0].packetCount = 1234;
    // A reference to the room's own counters; the entry pointers set through it lead to the arrays
    // on this test's stack.
    RtcStreamPktNotifyInfo &recv = ctx_->roomCtrlCB.recvPktInfo;
    recv.videoEntries = video;
    recv.videoCount = 2;
    // The total differs from the count of two entries on purpose: the null packet number must come
    // from the total, not from the list's length.
    recv.videoTotal = 7;
    recv.audioEntries = audio;
    recv.audioCount = 1;
    recv.audioTotal = 3;
    // A null list with a count of 0 must come out as an empty JSON array, while its total of 9 is
    // still reported.
    recv.auxEntries = nullptr;  // no auxiliary stream
    recv.auxCount = 0;
    recv.auxTotal = 9;
    ASSERT_EQ(RtcServiceStatsRscvPacket(), 0U);
    const Json record = Only(33, 603);
    EXPECT_EQ(Keys(record, kHeadMembers),
              (std::vector<std::string>{"audio_null_packet_num", "video_null_packet_num", "aux_null_packet_num",
                                        "audio_packet", "video_packet", "aux_packet"}));
    EXPECT_EQ(record["audio_null_packet_num"], 3);
    EXPECT_EQ(record["video_null_packet_num"], 7);
    EXPECT_EQ(record["aux_null_packet_num"], 9);
    EXPECT_EQ(record["video_packet"], Json::parse(R"([{"ssrc":601,"packet_cnt":5},{"ssrc":602,"packet_cnt":40}])"));
    EXPECT_EQ(record["audio_packet"], Json::parse(R"([{"ssrc":301,"packet_cnt":1234}])"));
    EXPECT_TRUE(record["aux_packet"].is_array());
    EXPECT_TRUE(record["aux_packet"].empty());

    delivered_.Clear();
    RtcStreamPktEntry aux[1] = {};
    aux[0].ssrc = 701;
    aux[0].packetCount = 8;
    // Only the auxiliary list is filled on the sending side, so the video list must be empty and
    // nothing from recvPktInfo may leak into this record.
    RtcStreamPktNotifyInfo &send = ctx_->roomCtrlCB.sendPktInfo;
    send.auxEntries = aux;
    send.auxCount = 1;
    ASSERT_EQ(RtcServiceStatsSendPacket(), 0U);
    // Both directions share track id 33; the event code tells them apart, 603 for received and 604
    // for sent.
    const Json sent = Only(33, 604);
    EXPECT_EQ(sent["aux_packet"], Json::parse(R"([{"ssrc":701,"packet_cnt":8}])"));
    EXPECT_TRUE(sent["video_packet"].empty());
    // Both structures are reset before the arrays go out of scope, so the room holds no pointers
    // to dead stack memory when TearDown runs.
    recv = RtcStreamPktNotifyInfo{};
    send = RtcStreamPktNotifyInfo{};
}

}  // namespace
