// The video loopback in one process over the real engine (own H.264 encoder
// and decoder, network adaptation or RTP stack, engine UDP transport or
// packet callback and external receive, SRTP, Y4M camera or pushed frames,
// Y4M render sink), in real time on a 320x240 clip of 60 frames at 15 fps
// made by ffmpeg at test time. Each run's rendered file is matched against
// the clip by the frame numbers drawn into it; the received-packet dump is
// read back with libpcap; after each run the engine's threads are gone.
// The CPU split by thread name the loop reports is checked on its own too.
#include <gtest/gtest.h>
#include <pcap/pcap.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "scratch_dir.h"
#include "common/process_threads.h"
#include "video_loopback.h"

// Debian's x265 keeps about 1 KiB per opened encoder that its close does
// not free (the engine's hardware probe opens one while it lists its
// codecs); allocations of x265's allocator are not counted as leaks.
extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions()
{
    return "leak:x265_malloc\n";
}

namespace {

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;
constexpr uint32_t kFps = 15;
constexpr uint32_t kFrames = 60;

// RTP sequence numbers of the dumped packets (synthetic Ethernet, IPv4 and
// UDP headers before each packet).
std::vector<uint16_t> DumpedSequenceNumbers(const std::string &path)
{
    std::vector<uint16_t> numbers;
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t *pcap = pcap_open_offline(path.c_str(), error);
    EXPECT_NE(pcap, nullptr) << path << ": " << error;
    if (pcap == nullptr) {
        return numbers;
    }
    pcap_pkthdr *header = nullptr;
    const u_char *data = nullptr;
    constexpr uint32_t kHeaders = 42;
    while (pcap_next_ex(pcap, &header, &data) == 1) {
        if (header->caplen >= kHeaders + 12 && (data[kHeaders] >> 6) == 2) {
            numbers.push_back(static_cast<uint16_t>((data[kHeaders + 2] << 8) | data[kHeaders + 3]));
        }
    }
    pcap_close(pcap);
    return numbers;
}

// Length of the range of RTP sequence numbers the packets cover, modulo
// 2^16 (they may arrive out of order: measured from the first one both ways).
uint32_t SequenceRange(const std::vector<uint16_t> &numbers)
{
    int32_t low = 0;
    int32_t high = 0;
    for (uint16_t number : numbers) {
        const auto offset = static_cast<int16_t>(static_cast<uint16_t>(number - numbers.front()));
        low = std::min<int32_t>(low, offset);
        high = std::max<int32_t>(high, offset);
    }
    return numbers.empty() ? 0 : static_cast<uint32_t>(high - low + 1);
}

class VideoLoopbackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        scratch_ = new dodada_scratch::ScratchDir("video_loopback");
        clip_ = scratch_->Path() + "/clip.y4m";
        std::string error;
        clipMade_ = dodada_video_compare::MakeNumberedClip(scratch_->Path(), clip_, kWidth, kHeight, kFps, kFrames,
                                                           error);
        clipError_ = error;
    }
    static void TearDownTestSuite()
    {
        delete scratch_;
        scratch_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(clipMade_) << clipError_; }

    video_loopback::Options Base(const std::string &name) const
    {
        video_loopback::Options options;
        options.in = clip_;
        options.out = scratch_->Path() + "/" + name + ".y4m";
        return options;
    }
    // The engine's threads are gone once a run returned.
    static void ExpectNoEngineThreads()
    {
        for (const char *name : {"VMEV_MainProc", "DecodingThread", "DeliverToRender", "SendingThread", "VrtpProc",
                                 "ViECaptureThread", "UdpSocketManagerLinuxImplThread"}) {
            EXPECT_EQ(dodada_test::ThreadsNamedAfterWait(name), 0) << name;
        }
    }
    static void Print(const std::string &name, const video_loopback::Report &report)
    {
        std::printf("[%s]\n%s", name.c_str(), video_loopback::FormatReport(report).c_str());
    }

    static dodada_scratch::ScratchDir *scratch_;
    static std::string clip_;
    static bool clipMade_;
    static std::string clipError_;
};

dodada_scratch::ScratchDir *VideoLoopbackTest::scratch_ = nullptr;
std::string VideoLoopbackTest::clip_;
bool VideoLoopbackTest::clipMade_ = false;
std::string VideoLoopbackTest::clipError_;

// Clean links, over the network adaptation engine and the engine's UDP
// transport (mode 0) and over the RTP stack with the packet callback,
// 127.0.0.1 sockets and external receive (mode 1); camera and pushed
// frames, with SRTP and without: nothing is lost, every received picture
// decodes, the clip arrives in order at a quality near the encoder's.
// Measured alone: mode 0 58 to 60 pictures captured and decoded, 56 to 58 of
// 60 shown, luma PSNR 48.7 to 48.8 dB (P pictures after the first key
// picture), about 430 kbit/s at 400 asked, delay median 22 to 25 ms; mode 1
// 57 to 58 decoded, 55 to 56 shown, 48.5 to 48.6 dB, about 406 kbit/s, delay
// median 230 to 260 ms (the connection paces at the codec's rate); SSIM
// 0.996. Beside a build the encoder and the delivery to the render drop more
// (51 of 58 shown), so the sent and shown counts are held to three quarters
// and the quality to 45 dB and 0.98.
TEST_F(VideoLoopbackTest, CleanLinksCarryTheClipInOrder)
{
    struct Case {
        const char *name;
        int mode;
        bool push;
        bool srtp;
    };
    const Case cases[] = {
        {"mode0_srtp", 0, false, true},
        {"mode0_push", 0, true, true},
        {"mode0_push_clear", 0, true, false},
        {"mode1_srtp", 1, false, true},
        {"mode1_push", 1, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        video_loopback::Options options = Base(c.name);
        options.mode = c.mode;
        options.push = c.push;
        options.srtp = c.srtp;
        const video_loopback::Report report = video_loopback::Run(options);
        Print(c.name, report);
        ASSERT_TRUE(report.ok) << report.error;
        const dodada_video_compare::CompareResult &compare = report.compare;
        EXPECT_EQ(compare.width, kWidth);
        EXPECT_EQ(compare.height, kHeight);
        EXPECT_GE(report.captured, kFrames * 3 / 4);
        // Alone every captured picture is sent (measured: all, or all but
        // one); beside a build the encoder drops some it cannot take in time
        // (measured: 42 of 53).
        EXPECT_GE(report.receivedFrames * 4, report.captured * 3);
        // The encoder's count is this run's alone, though every case runs
        // in the same process.
        EXPECT_GE(report.encoded, report.receivedFrames);
        // No picture is encoded that the capture did not deliver; a camera
        // asked for its next picture early gives the same one again, and
        // the encoder takes it again (seen on a loaded machine: 47 encoded
        // of 45 pictures, two of them shown twice).
        EXPECT_LE(report.encoded, report.captureDeliveries);
        EXPECT_EQ(report.decodedFrames, report.receivedFrames);
        // Every decoded picture is rendered, written once, or was dropped
        // before the render's input, where the renderer's frame decimator
        // drops: its two designed drops at the start, and in mode 1 those
        // while the pictures queued behind the first key picture catch up.
        EXPECT_EQ(report.decoderOutput, report.decodedFrames);
        EXPECT_EQ(report.renderInput, report.rendered);
        EXPECT_EQ(report.rendered + report.droppedBeforeRender, report.decodedFrames);
        EXPECT_GE(compare.matched, kFrames / 2);
        EXPECT_GE(compare.matched * 4, report.decodedFrames * 3);
        // Only pictures of the camera's next round may come out of order.
        EXPECT_LE(compare.outOfOrder, report.capturedAfterRestart);
        EXPECT_EQ(compare.unmatched, 0U);
        EXPECT_GT(compare.meanPsnr.y, 45.0);
        EXPECT_GT(compare.meanSsimY, 0.98);
        EXPECT_EQ(report.srtpFailures, 0U);
        EXPECT_EQ(report.packetsLost, 0U);
        EXPECT_GT(report.feedbackOffered, 0U) << "reports go both ways";
        if (c.mode == 0) {
            EXPECT_EQ(report.packetsReceived, report.packetsSent);
        } else {
            // The RTP-stack channels keep no packet counts of their own.
            EXPECT_GT(report.forwarderOffered, 0U);
            EXPECT_EQ(report.forwarderDelivered, report.forwarderOffered);
        }
        EXPECT_EQ(report.delaysMs.size(), compare.matched);
        for (double delay : report.delaysMs) {
            EXPECT_GT(delay, 0.0);
        }
        // The CPU split finds the codecs' threads by the names the benchmark
        // looks them up by, and is a part of the loop's total.
        EXPECT_GT(video_loopback::SecondsOf(report.threadCpu, video_loopback::kEncodingThread), 0.0);
        if (c.mode == 0) {
            EXPECT_GT(video_loopback::SecondsOf(report.threadCpu, video_loopback::kDecodingThread), 0.0);
        }
        double split = 0;
        for (const video_loopback::ThreadCpu &thread : report.threadCpu) {
            EXPECT_GE(thread.seconds, 0.0) << thread.name;
            split += thread.seconds;
        }
        EXPECT_LE(split, report.runCpuSeconds * 1.02 + 0.01);
        ExpectNoEngineThreads();
    }
}

// The decoder's received-packet dump: libpcap reads it back; the RTP
// sequence numbers of a clean run cover one unbroken range.
TEST_F(VideoLoopbackTest, PacketDumpListsTheReceivedSequenceNumbers)
{
    dodada_scratch::ScratchDir dumps("video_loopback_pcap");
    video_loopback::Options options = Base("pcap");
    options.pcapDir = dumps.Path();
    const video_loopback::Report report = video_loopback::Run(options);
    Print("pcap", report);
    ASSERT_TRUE(report.ok) << report.error;
    ASSERT_FALSE(report.pcapPath.empty());
    const std::vector<uint16_t> numbers = DumpedSequenceNumbers(report.pcapPath);
    ASSERT_FALSE(numbers.empty());
    const std::set<uint16_t> distinct(numbers.begin(), numbers.end());
    EXPECT_EQ(distinct.size(), report.packetsReceived);
    // One unbroken range: its length equals the count of distinct numbers.
    EXPECT_EQ(SequenceRange(numbers), distinct.size());
    ExpectNoEngineThreads();
}

// 3 % seeded loss with 20 ms jitter on every datagram, over the network
// adaptation engine: the receiver asks for what is missing, the sender
// resends it, and the dump of received packets holds every sequence number
// of the stream: the clip arrives whole and in order. Measured (seed 7): 11
// of 273 datagrams dropped, 46 packets resent (the receiver also asks for
// packets that jitter only delayed; their second copies fail the SRTP replay
// check as they should, 35), 227 of 227 sequence numbers received, 57 of 58
// pictures decoded, 55 shown at 48.8 dB, delay median 103 ms. A dropped last
// packet cannot be asked for (nothing after it shows the gap): two numbers
// may stay missing.
TEST_F(VideoLoopbackTest, ImpairedLinkIsRepairedByRetransmission)
{
    dodada_scratch::ScratchDir dumps("video_loopback_impaired_pcap");
    video_loopback::Options options = Base("impaired");
    options.lossPercent = 3;
    options.jitterMs = 20;
    options.seed = 7;
    options.pcapDir = dumps.Path();
    const video_loopback::Report report = video_loopback::Run(options);
    Print("impaired", report);
    ASSERT_TRUE(report.ok) << report.error;
    EXPECT_GT(report.forwarderDropped, 0U);
    EXPECT_GT(report.resentPackets, 0U) << "NACK requests reached the sender";
    EXPECT_EQ(report.packetsReceived, report.forwarderDelivered);
    const std::vector<uint16_t> numbers = DumpedSequenceNumbers(report.pcapPath);
    ASSERT_FALSE(numbers.empty());
    const std::set<uint16_t> distinct(numbers.begin(), numbers.end());
    const uint32_t range = SequenceRange(numbers);
    std::printf("impaired: %zu distinct sequence numbers over a range of %u\n", distinct.size(), range);
    EXPECT_GE(distinct.size() + 2, range);
    EXPECT_GE(report.captured, kFrames * 3 / 4);
    EXPECT_GE(report.decodedFrames * 4, report.captured * 3);
    EXPECT_GE(report.compare.matched * 4, report.decodedFrames * 3);
    EXPECT_LE(report.compare.outOfOrder, report.capturedAfterRestart);
    EXPECT_EQ(report.compare.unmatched, 0U);
    EXPECT_GT(report.compare.meanPsnr.y, 45.0);
    ExpectNoEngineThreads();
}

// What the program refuses: bad options, and a clip that cannot be read
// (the engine is not left running).
TEST_F(VideoLoopbackTest, RefusesBadOptionsAndUnreadableClips)
{
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--in", "a.y4m"},
        {"--in", "a.y4m", "--out", "b.y4m", "--mode", "2"},
        {"--in", "a.y4m", "--out", "b.y4m", "--loss", "101"},
        {"--in", "a.y4m", "--out", "b.y4m", "--bitrate", "x"},
        {"--in", "a.y4m", "--out", "b.y4m", "--seed"},
    };
    for (const std::vector<std::string> &args : bad) {
        std::vector<std::string> owned = {"video_loopback"};
        owned.insert(owned.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &arg : owned) {
            argv.push_back(arg.data());
        }
        video_loopback::Options options;
        std::string error;
        EXPECT_FALSE(video_loopback::ParseArgs(static_cast<int>(argv.size()), argv.data(), options, error))
            << owned.size();
        EXPECT_FALSE(error.empty());
    }
    video_loopback::Options options = Base("missing");
    options.in = scratch_->Path() + "/no_such_clip.y4m";
    const video_loopback::Report report = video_loopback::Run(options);
    EXPECT_FALSE(report.ok);
    EXPECT_NE(report.error.find("no_such_clip"), std::string::npos) << report.error;
    ExpectNoEngineThreads();
}

}  // namespace

// The CPU split by thread name: a thread seen in both snapshots counts what
// it spent in between, a thread made in between counts from 0, a thread id
// that now names another thread counts from 0, threads of one name add up.
TEST(VideoLoopbackThreadCpu, SplitsByNameBetweenSnapshots)
{
    using video_loopback::ThreadSnapshot;
    struct Case {
        const char *name;
        ThreadSnapshot before;
        ThreadSnapshot after;
        std::vector<std::pair<std::string, double>> expected;  // name, seconds, largest first
    };
    const Case cases[] = {
        {"spent in between", {{10, {"enc", 1.0}}}, {{10, {"enc", 1.5}}}, {{"enc", 0.5}}},
        {"made in between", {}, {{11, {"dec", 0.25}}}, {{"dec", 0.25}}},
        {"id taken by another thread", {{12, {"old", 0.25}}}, {{12, {"new", 0.5}}}, {{"new", 0.5}}},
        {"one name adds up",
         {{20, {"send", 1.0}}},
         {{20, {"send", 1.25}}, {21, {"send", 0.5}}, {22, {"enc", 1.0}}},
         {{"enc", 1.0}, {"send", 0.75}}},
        {"ended threads are not listed", {{30, {"gone", 1.0}}}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<video_loopback::ThreadCpu> split = video_loopback::ThreadCpuBetween(c.before, c.after);
        ASSERT_EQ(split.size(), c.expected.size());
        for (size_t i = 0; i < split.size(); ++i) {
            EXPECT_EQ(split[i].name, c.expected[i].first);
            EXPECT_DOUBLE_EQ(split[i].seconds, c.expected[i].second);
        }
    }
    const std::vector<video_loopback::ThreadCpu> two =
        video_loopback::ThreadCpuBetween({}, {{1, {"send", 0.5}}, {2, {"send", 0.5}}});
    ASSERT_EQ(two.size(), 1U);
    EXPECT_EQ(two[0].threads, 2U);
    EXPECT_DOUBLE_EQ(video_loopback::SecondsOf(two, "send"), 1.0);
    EXPECT_DOUBLE_EQ(video_loopback::SecondsOf(two, "absent"), 0.0);
}

// A real thread, named and kept busy until /proc shows it used the
// processor, is read back under its name.
TEST(VideoLoopbackThreadCpu, ReadsThisProcessThreads)
{
    const video_loopback::ThreadSnapshot before = video_loopback::ReadThreadTimes();
    ASSERT_FALSE(before.empty());
    std::atomic<bool> busy{true};
    std::atomic<bool> named{false};
    std::thread worker([&] {
        (void)pthread_setname_np(pthread_self(), "cpu split test");
        named = true;
        volatile uint64_t sum = 0;
        while (busy.load()) {
            for (int i = 0; i < 10000; ++i) {
                sum = sum + static_cast<uint64_t>(i);
            }
        }
    });
    double seen = 0;
    // Bounded: the worker is given up to 2000 looks (it needs a few ms of
    // processor time to show in the clock-tick fallback).
    for (int look = 0; look < 2000 && seen <= 0; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (named.load()) {
            seen = video_loopback::SecondsOf(
                video_loopback::ThreadCpuBetween(before, video_loopback::ReadThreadTimes()), "cpu split test");
        }
    }
    busy = false;
    worker.join();
    EXPECT_GT(seen, 0.0);
}
