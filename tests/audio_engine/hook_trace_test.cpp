// Hook trace and RTP dumps over real files: real-time and pre-store trace
// files and their names, refused status switches, data hooks (a coded
// payload changed only within its buffer), the coded trace layout, and
// rtpdump files checked by a small parser.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "audio_engine/os/vme_os.h"
#include "audio_engine/trace/vme_hook_trace.h"
#include "audio_engine/trace/vme_rtpdump.h"
#include "common/temp_dir.h"
#include "vme_test_env.h"

namespace {

// Polls every millisecond for up to 10 seconds, because trace data may reach its file after the
// trace call has returned. The condition is tested before the clock, so one that already holds
// succeeds at once; false means the time ran out.
bool WaitFor(const std::function<bool()> &cond)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Copies the samples in the machine's own byte order, the form in which the .pcm files are
// compared.
std::vector<uint8_t> Bytes(const std::vector<int16_t> &samples)
{
    std::vector<uint8_t> out(samples.size() * 2);
    memcpy(out.data(), samples.data(), out.size());
    return out;
}

// Runs each test between Init and UnInit of the trace module, with a fresh folder for its files.
// The module's state is global, so whatever a test switches on has to be undone before the next
// one starts.
class HookTrace : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(VME_ADHook_Init(dir_.Path().c_str()), 0U); }
    // Runs before the members are destroyed, so tracing is off and the module is shut down while
    // dir_ still exists. Tracing is stopped first, ahead of the release and UnInit.
    void TearDown() override
    {
        (void)VME_ADHook_SetAutoTraceStatus(VME_TRACE_OFF);
        VME_ADHook_ChannelRelease(VME_HOOK_CHANNELS, 0);
        VME_ADHook_UnInit();
    }
    std::string File(const std::string &name) const { return dir_.Join(name); }
    // Counts up from start, so frames with different starts differ and a swapped or missing frame
    // changes the file's bytes.
    static std::vector<int16_t> Frame(int32_t samples, int16_t start)
    {
        std::vector<int16_t> frame(static_cast<size_t>(samples));
        for (int32_t i = 0; i < samples; ++i) {
            frame[i] = static_cast<int16_t>(start + i);
        }
        return frame;
    }

    vme_test::LogFolder log_;
    dodada_test::TempDir dir_ {"hook_trace"};
};

TEST_F(HookTrace, SwitchingBetweenRealTimeAndPreStoreIsRefused)
{
    ASSERT_EQ(VME_ADHook_SetAutoTraceStatus(VME_TRACE_REALTIME), 0U);
    // A refused switch leaves the running mode as it was, which the status query confirms. The way
    // from one mode to the other leads through VME_TRACE_OFF, as the last two calls show.
    EXPECT_EQ(VME_ADHook_SetAutoTraceStatus(VME_TRACE_PRESTORE), VME_HOOK_ERR_STATUS);
    int32_t status = 0;
    ASSERT_EQ(VME_ADHook_GetTraceStatus(&status), 0U);
    EXPECT_EQ(status, VME_TRACE_REALTIME);
    EXPECT_EQ(VME_ADHook_SetAutoTraceStatus(VME_TRACE_OFF), 0U);
    EXPECT_EQ(VME_ADHook_SetAutoTraceStatus(VME_TRACE_PRESTORE), 0U);
}

TEST_F(HookTrace, RealTimeTraceWritesEachRateIntoItsOwnFile)
{
    VME_SAMPLE_TRACE_POINT_STRU points {};
    // The first index is the point number minus 6 and the second is the channel: [0][2] is point 6
    // of channel 2, [1][0] point 7 of channel 0 and [3][4] point 9 of channel 4.
    points.aiChannel[0][2] = 1;  // point 6 (encoder input) of channel 2
    ASSERT_EQ(VME_ADHook_SetTracePoint(&points), 0U);
    // The query takes the channel first and then the point, the same order as VME_ADHook_Trace.
    EXPECT_EQ(VME_ADHook_GetTracePointStatus(2, 6), 1);
    EXPECT_EQ(VME_ADHook_GetTracePointStatus(3, 6), 0);
    ASSERT_EQ(VME_ADHook_SetAutoTraceStatus(VME_TRACE_REALTIME), 0U);
    std::vector<uint8_t> expected16;
    for (int i = 0; i < 20; ++i) {
        std::vector<int16_t> frame = Frame(160, static_cast<int16_t>(i * 160));
        VME_ADHook_Trace(2, 6, frame.data(), 16000, 0, 160);
        std::vector<uint8_t> b = Bytes(frame);
        expected16.insert(expected16.end(), b.begin(), b.end());
    }
    std::vector<int16_t> wide = Frame(480, 7);
    VME_ADHook_Trace(2, 6, wide.data(), 48000, 0, 480);  // a new rate: a new file
    VME_ADHook_Trace(3, 6, wide.data(), 48000, 0, 480);  // not switched on
    // Read without waiting: the change to 48000 Hz has to finish the 16000 Hz file before the
    // trace call returns. All 20 frames must be there, 20 * 160 * 2 = 6400 bytes.
    EXPECT_EQ(dodada_test::ReadFileBytes(File("VME_Trace_EncodeIn_2_16000.pcm")), expected16) << "closed with everything queued";
    // This file is still open for more frames at its rate, so its 480 samples (960 bytes) may
    // arrive later and the test has to wait for them.
    ASSERT_TRUE(WaitFor([&] { return dodada_test::ReadFileBytes(File("VME_Trace_EncodeIn_2_48000.pcm")).size() == 960; }));
    EXPECT_EQ(dodada_test::ReadFileBytes(File("VME_Trace_EncodeIn_2_48000.pcm")), Bytes(wide));
    EXPECT_TRUE(dodada_test::ReadFileBytes(File("VME_Trace_EncodeIn_3_48000.pcm")).empty());
}

TEST_F(HookTrace, PreStoredFramesAreWrittenWhenTracingStops)
{
    VME_SAMPLE_TRACE_POINT_STRU points {};
    // Engine-wide points have no channel index. This entry belongs to point 1, the number passed
    // to VME_ADHook_Trace below, and its file name carries no channel either.
    points.aiEngine[0] = 1;      // microphone input
    points.aiChannel[1][0] = 1;  // point 7 (decoder output) of channel 0
    ASSERT_EQ(VME_ADHook_SetTracePoint(&points), 0U);
    ASSERT_EQ(VME_ADHook_SetAutoTraceStatus(VME_TRACE_PRESTORE), 0U);
    std::vector<uint8_t> mic;
    std::vector<uint8_t> decoded;
    for (int i = 0; i < 5; ++i) {
        std::vector<int16_t> frame = Frame(441, static_cast<int16_t>(i));
        VME_ADHook_Trace(0, 1, frame.data(), 44100, 0, 441);
        std::vector<uint8_t> b = Bytes(frame);
        mic.insert(mic.end(), b.begin(), b.end());
        // The frame length alternates between 480 and 960 samples at one rate, so the store has to
        // remember the length of each frame. The five frames make 3 * 480 + 2 * 960 = 3360 samples
        // in a single file.
        std::vector<int16_t> out = Frame(i % 2 == 0 ? 480 : 960, static_cast<int16_t>(100 * i));
        VME_ADHook_Trace(0, 7, out.data(), 48000, 0, static_cast<int32_t>(out.size()));
        std::vector<uint8_t> c = Bytes(out);
        decoded.insert(decoded.end(), c.begin(), c.end());
    }
    EXPECT_TRUE(dodada_test::ReadFileBytes(File("VME_Trace_MicIn_44100_pre.pcm")).empty()) << "kept in memory while tracing";
    // Switching off is what sends the stored frames to disk. The writing may go on after the call
    // returns, hence the waits for the full size before the contents are compared.
    ASSERT_EQ(VME_ADHook_SetAutoTraceStatus(VME_TRACE_OFF), 0U);
    ASSERT_TRUE(WaitFor([&] { return dodada_test::ReadFileBytes(File("VME_Trace_MicIn_44100_pre.pcm")).size() == mic.size(); }));
    EXPECT_EQ(dodada_test::ReadFileBytes(File("VME_Trace_MicIn_44100_pre.pcm")), mic);
    ASSERT_TRUE(WaitFor([&] { return dodada_test::ReadFileBytes(File("VME_Trace_DecodeOut_0_48000_pre.pcm")).size() == decoded.size(); }));
    EXPECT_EQ(dodada_test::ReadFileBytes(File("VME_Trace_DecodeOut_0_48000_pre.pcm")), decoded);
}

int32_t g_hookCalls = 0;
// Length that Hook writes back at the encoder output point; a test sets it before it triggers the
// hook.
int32_t g_newLength = 0;
// Serves two kinds of point. At the encoder output it plays an application that changes the
// payload length; elsewhere it checks the PCM description it is given. It relies on being
// registered with a pointer to an int32_t holding 42, which proves that the user data comes
// through.
int32_t Hook(VME_HOOK_DATA_STRU *data)
{
    g_hookCalls++;
    EXPECT_EQ(*static_cast<int32_t *>(data->pUser), 42);
    if (data->iPoint == VME_HOOK_POINT_ENCODE_OUT) {
        data->iLength = g_newLength;
    } else {
        EXPECT_EQ(data->iSampleRate, 16000);
        // The hook is told bytes while VME_ADHook_Trace takes samples: 160 samples of 16 bits are
        // 320 bytes.
        EXPECT_EQ(data->iLength, 320);
    }
    return 0;
}

// returned is the length the hook asks for, and kept is the length the caller must see afterwards.
struct LengthCase {
    std::string name;
    int32_t returned;
    int32_t kept;
};

class CodedHookLength : public HookTrace, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(CodedHookLength, TakenOnlyWithinTheBuffer)
{
    int32_t user = 42;
    ASSERT_EQ(VME_ADHook_SetCallback(1, VME_HOOK_POINT_ENCODE_OUT, reinterpret_cast<void *>(Hook), &user), 0U);
    uint8_t payload[100] = {1, 2, 3};
    int32_t length = 60;
    g_newLength = GetParam().returned;
    // The counter is a global shared by several tests, so it is cleared before the call that is
    // counted.
    g_hookCalls = 0;
    // length goes in as 60 and may come back changed, while sizeof(payload), 100, is the limit for
    // it. Tracing was never switched on in this test, yet the hook has to run.
    VME_ADHook_Trace2(1, VME_HOOK_POINT_ENCODE_OUT, payload, &length, sizeof(payload), 0, 0, 0, 0, 1);
    EXPECT_EQ(g_hookCalls, 1);
    EXPECT_EQ(length, GetParam().kept);
}

// The limit itself is allowed and one byte more is not: 100 is taken, while 101 and -1 leave the
// 60 bytes the call started with.
INSTANTIATE_TEST_SUITE_P(HookTrace, CodedHookLength,
                         ::testing::Values(LengthCase {"Shortened", 20, 20}, LengthCase {"LengthenedWithinBuffer", 100, 100},
                                           LengthCase {"BeyondBuffer", 101, 60}, LengthCase {"Negative", -1, 60}),
                         [](const auto &info) { return info.param.name; });

TEST_F(HookTrace, PcmHooksAreCalledTracingOrNotAndRemovable)
{
    int32_t user = 42;
    // Point 0 and a null callback are both refused with 1, so the hook registered next is the one
    // that gets counted.
    EXPECT_EQ(VME_ADHook_SetCallback(0, 0, reinterpret_cast<void *>(Hook), &user), 1U);
    EXPECT_EQ(VME_ADHook_SetCallback(0, 2, nullptr, &user), 1U);
    // Set for channel 5, triggered from channel 9 and cleared through channel 0: at an engine-wide
    // point the channel argument makes no difference to any of the three calls.
    ASSERT_EQ(VME_ADHook_SetCallback(5, 2, reinterpret_cast<void *>(Hook), &user), 0U);
    std::vector<int16_t> frame = Frame(160, 0);
    g_hookCalls = 0;
    VME_ADHook_Trace(9, 2, frame.data(), 16000, 0, 160);  // engine-wide point: any channel
    EXPECT_EQ(g_hookCalls, 1);
    VME_ADHook_ClearCallback(0, 2);
    VME_ADHook_Trace(0, 2, frame.data(), 16000, 0, 160);
    EXPECT_EQ(g_hookCalls, 1);
}

// The application sets a hook, sets it again and clears it while the audio
// thread passes the point: every call the hook gets carries user data it
// was set with, and the entry is never read half-changed (the thread tool
// checks that).
std::atomic<int32_t> g_racingCalls {0};
std::atomic<int32_t> g_wrongUser {0};
// Runs on the audio thread, so it only counts in atomics and leaves the judging to the test's own
// thread after the join.
int32_t RacingHook(VME_HOOK_DATA_STRU *data)
{
    g_racingCalls++;
    if (data->pUser == nullptr || *static_cast<int32_t *>(data->pUser) != 7) {
        g_wrongUser++;
    }
    return 0;
}

TEST_F(HookTrace, HookSetAndClearedWhileTheAudioThreadPassesItsPoint)
{
    int32_t user = 7;
    // Both variables hold 7, so a call may carry either pointer while the hook is being replaced.
    // A null pointer or one to another value counts as wrong.
    int32_t otherUser = 7;
    std::atomic<bool> stop {false};
    std::atomic<int32_t> passes {0};
    std::vector<int16_t> frame = Frame(160, 0);
    g_racingCalls = 0;
    g_wrongUser = 0;
    std::thread audio([&] {
        while (!stop.load()) {
            VME_ADHook_Trace(3, 12, frame.data(), 16000, 0, 160);
            passes++;
        }
    });
    // Both sides run at once for a few thousand passes of the point.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The loop ends after 5000 passes, or after 5 seconds on a slow machine, so a stalled audio
    // thread cannot hang the test here.
    while (passes.load() < 5000 && std::chrono::steady_clock::now() < until) {
        // Set again over a set hook (a stream update), then cleared.
        ASSERT_EQ(VME_ADHook_SetCallback(3, 12, reinterpret_cast<void *>(RacingHook), &user), 0U);
        ASSERT_EQ(VME_ADHook_SetCallback(3, 12, reinterpret_cast<void *>(RacingHook), &otherUser), 0U);
        VME_ADHook_ClearCallback(3, 12);
    }
    // The loop leaves the hook cleared and its calls may all have fallen into cleared moments.
    // Setting it once more and waiting makes sure that the final zero in g_wrongUser rests on at
    // least one call.
    ASSERT_EQ(VME_ADHook_SetCallback(3, 12, reinterpret_cast<void *>(RacingHook), &user), 0U);
    EXPECT_TRUE(WaitFor([] { return g_racingCalls.load() > 0; }));
    stop = true;
    // The thread must be finished before user, otherUser and frame go out of scope, since the hook
    // and the trace call read them through pointers.
    audio.join();
    VME_ADHook_ClearCallback(3, 12);
    EXPECT_EQ(g_wrongUser.load(), 0);
}

TEST_F(HookTrace, CodedTraceFileHoldsTheCodecAndPayloadRecords)
{
    VME_SAMPLE_TRACE_POINT_STRU points {};
    points.aiChannel[3][4] = 1;  // point 9 of channel 4
    ASSERT_EQ(VME_ADHook_SetTracePoint(&points), 0U);
    // Given before tracing starts, the codec information has to be remembered and still appear
    // ahead of the first payload record.
    VME_ADHook_Trace2_WriteCodecInfo(4, VME_HOOK_POINT_ENCODE_OUT, "opus", 111);
    ASSERT_EQ(VME_ADHook_SetAutoTraceStatus(VME_TRACE_REALTIME), 0U);
    uint8_t payload[3] = {0xAA, 0xBB, 0xCC};
    int32_t length = 3;
    VME_ADHook_Trace2(4, VME_HOOK_POINT_ENCODE_OUT, payload, &length, sizeof(payload), 0, 1, 2, 3, 1);
    std::string header = "#!Velora Media Engine Codec TraceFile v1.0 \n";
    std::vector<uint8_t> expected(header.begin(), header.end());
    // Gives 0x040006F0, stored low byte first as F0 06 00 04; payload type 111 is 0x6F, shifted up
    // by four bits.
    uint32_t codecWord = (4U << 24) | (111U << 4);
    for (int i = 0; i < 4; ++i) {
        expected.push_back(static_cast<uint8_t>(codecWord >> (8 * i)));
    }
    expected.insert(expected.end(), {'o', 'p', 'u', 's'});
    // Gives 0x3211, stored as 11 32 00 00. The lowest four bits are 1 here and 0 in the codec
    // word, so the two records differ from their first byte.
    uint32_t payloadWord = 1U | (1U << 4) | (2U << 8) | (3U << 12);
    for (int i = 0; i < 4; ++i) {
        expected.push_back(static_cast<uint8_t>(payloadWord >> (8 * i)));
    }
    // The payload length follows as 16 bits, low byte first (3, 0), and then the three payload
    // bytes.
    expected.insert(expected.end(), {3, 0, 0xAA, 0xBB, 0xCC});
    std::string path = File("VME_Trace_EncodeOut_4.dat");
    ASSERT_TRUE(WaitFor([&] { return dodada_test::ReadFileBytes(path).size() == expected.size(); }));
    EXPECT_EQ(dodada_test::ReadFileBytes(path), expected);
}

TEST(HookTracePath, UnusableDirectoryFallsBackToTheDocumentsFolder)
{
    vme_test::LogFolder log;
    std::string tooLong(300, 'd');
    // Init reports the unusable folder with 1 but still leaves the module working on the fallback
    // path, which is why UnInit is called at the end.
    ASSERT_EQ(VME_ADHook_Init(tooLong.c_str()), 1U);
    char path[260] = {0};
    ASSERT_EQ(VME_ADHook_GetCurrentPath(path, sizeof(path)), 0U);
    EXPECT_EQ(std::string(path), log.Path() + "/");
    EXPECT_EQ(VME_ADHook_GetCurrentPath(path, 3), 1U) << "does not fit";
    VME_ADHook_UnInit();
}

// rtpdump parser of the tests: the text line, the zero header, records.
struct DumpRecord {
    // Counts the 8 bytes of the record header as well as the packet.
    uint16_t length;
    uint16_t packetLength;
    uint32_t offset;
    std::vector<uint8_t> bytes;
};

// Appends to records and returns false at the first malformed part; records read up to then stay
// in the vector, so callers have to check the result first.
bool ParseDump(const std::vector<uint8_t> &file, std::vector<DumpRecord> *records)
{
    const std::string line = "#!rtpplay1.0 \n";
    // The size is tested before memcmp and before the 16 header bytes are read, so a short file is
    // rejected without reading past its end.
    if (file.size() < line.size() + 16 || memcmp(file.data(), line.data(), line.size()) != 0) {
        return false;
    }
    for (size_t i = line.size(); i < line.size() + 16; ++i) {
        if (file[i] != 0) {
            return false;
        }
    }
    size_t at = line.size() + 16;
    while (at < file.size()) {
        if (at + 8 > file.size()) {
            return false;
        }
        DumpRecord r {};
        // The record's numbers are stored high byte first: a length of 108 is the bytes 00 6C.
        r.length = static_cast<uint16_t>(file[at] << 8 | file[at + 1]);
        r.packetLength = static_cast<uint16_t>(file[at + 2] << 8 | file[at + 3]);
        r.offset = static_cast<uint32_t>(file[at + 4]) << 24 | static_cast<uint32_t>(file[at + 5]) << 16 |
                   static_cast<uint32_t>(file[at + 6]) << 8 | file[at + 7];
        // A length below 8 would put the end of the copied range before its start, and a length of
        // 0 would also keep the loop at the same place. The second test catches a packet cut off
        // by the end of the file.
        if (r.length < 8 || at + r.length > file.size()) {
            return false;
        }
        r.bytes.assign(file.begin() + static_cast<long>(at) + 8, file.begin() + static_cast<long>(at) + r.length);
        records->push_back(r);
        at += r.length;
    }
    return true;
}

uint32_t g_now = 5000;
uint32_t Now()
{
    return g_now;
}

TEST(RtpDump, RecordsPacketsInTheRtpdumpFormat)
{
    vme_test::LogFolder log;
    dodada_test::TempDir dir("rtpdump");
    // The fixed tick has to be in place before the dump starts: the start time is then 5000, and
    // the offsets below come out exact.
    VME_OS_SetTickHook(Now);
    VME_RTPDUMP_STRU *dump = nullptr;
    ASSERT_EQ(VME_RtpDump_Create(&dump), 0U);
    std::vector<uint8_t> rtp(100, 0x80);
    EXPECT_EQ(VME_RtpDump_Write(dump, rtp.data(), 100, 0, g_now), 0) << "not started: nothing";
    std::string path = dir.Join("dump.rtp");
    ASSERT_EQ(VME_RtpDump_Start(dump, path.c_str()), 0);
    // The second start answers success but must not move the dump to other.rtp; the records are
    // later read from the first path.
    EXPECT_EQ(VME_RtpDump_Start(dump, dir.Join("other.rtp").c_str()), 0) << "already started";
    EXPECT_EQ(VME_RtpDump_IsStarted(dump), 1);
    std::vector<uint8_t> rtcp(60, 0x81);
    EXPECT_EQ(VME_RtpDump_Write(dump, rtp.data(), 100, 0, 5010), 0);
    EXPECT_EQ(VME_RtpDump_Write(dump, rtcp.data(), 60, 1, 5020), 0);
    EXPECT_EQ(VME_RtpDump_Write(dump, rtp.data(), 100, 0, 5000 - 50), 0) << "50 ms early: dropped";
    EXPECT_EQ(VME_RtpDump_Write(dump, rtp.data(), 100, 0, 5000 - 150), 0) << "150 ms early: kept";
    EXPECT_EQ(VME_RtpDump_Write(dump, nullptr, 100, 0, 5030), -1);
    EXPECT_EQ(VME_RtpDump_Write(dump, rtp.data(), 0, 0, 5030), -1);
    // Stopped before the file is parsed, so that what was written is complete on disk.
    ASSERT_EQ(VME_RtpDump_Stop(dump), 0);
    EXPECT_EQ(VME_RtpDump_IsStarted(dump), 0);
    VME_RtpDump_Release(dump);
    // The hook is global, so the normal clock is restored for the tests that follow.
    VME_OS_SetTickHook(nullptr);

    std::vector<DumpRecord> records;
    ASSERT_TRUE(ParseDump(dodada_test::ReadFileBytes(path), &records));
    // The three are those stamped 5010, 5020 and 4850. The write before the start, the one 50 ms
    // early and the two refused ones leave no record.
    ASSERT_EQ(records.size(), 3U);
    // 8 bytes of record header plus the 100-byte packet.
    EXPECT_EQ(records[0].length, 108);
    EXPECT_EQ(records[0].packetLength, 100);
    EXPECT_EQ(records[0].offset, 10U);
    EXPECT_EQ(records[0].bytes, rtp);
    EXPECT_EQ(records[1].length, 68) << "RTCP of 60 bytes";
    // A packet length of 0 marks the record as RTCP; its size then follows from length alone, 68 -
    // 8 = 60.
    EXPECT_EQ(records[1].packetLength, 0);
    EXPECT_EQ(records[1].bytes, rtcp);
    // 4850 - 5000 is stored in an unsigned field, so it wraps to 4294967146.
    EXPECT_EQ(records[2].offset, static_cast<uint32_t>(-150));
}

TEST(RtpDump, RefusedCalls)
{
    vme_test::LogFolder log;
    dodada_test::TempDir dir("rtpdump");
    EXPECT_EQ(VME_RtpDump_Start(nullptr, "x"), -1);
    EXPECT_EQ(VME_RtpDump_IsStarted(nullptr), -1);
    uint8_t byte = 0;
    // A null dump is quietly accepted by Write with 0, while Start and IsStarted answer -1 for it.
    EXPECT_EQ(VME_RtpDump_Write(nullptr, &byte, 1, 0, 0), 0);
    VME_RTPDUMP_STRU *dump = nullptr;
    ASSERT_EQ(VME_RtpDump_Create(&dump), 0U);
    // When the file cannot be created the dump stays stopped, and it can still be released without
    // a Stop.
    EXPECT_EQ(VME_RtpDump_Start(dump, dir.Join("missing/dump.rtp").c_str()), -1);
    EXPECT_EQ(VME_RtpDump_IsStarted(dump), 0);
    VME_RtpDump_Release(dump);
}

}  // namespace
