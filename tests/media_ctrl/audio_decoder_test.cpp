// Tests of the audio file decoder on real files made by ffmpeg: frames,
// durations, the seek and state rules, the end of the file, the resampler,
// open failures and what may be opened at all.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common/audio_file_fixture.h"
#include "common/speech_fixture.h"
#include "media_ctrl/player/audio_decoder.h"
#include "platform/media_framework.h"

namespace {

using namespace std::chrono_literals;
using dodada_test::AudioFiles;

const AudioFiles &Files()
{
    return dodada_test::SharedAudioFiles();
}

// Collects the decoded frames; the waits are bounded.
class FrameSink : public IAudioFrameObserver {
public:
    struct Frame {
        MediaAudioFrame format;
        std::vector<int16_t> samples;
        bool end;
    };

    void onAudioFrame(PlayerAudioFrame *frame) override
    {
        Frame copy {frame->frame, {}, frame->endOfStream != 0};
        if (!copy.end) {
            const auto *samples = reinterpret_cast<const int16_t *>(frame->frame.pBuffer);
            copy.samples.assign(samples, samples + frame->frame.uiDataLen / 2);
            std::free(frame->frame.pBuffer);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        frames_.push_back(std::move(copy));
        changed_.notify_all();
    }

    // Waits until the count of end-of-file records reaches ends.
    bool WaitEnds(size_t ends, std::chrono::milliseconds limit = 10s)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return CountEnds() >= ends; });
    }
    // Waits until there are frames data frames after the index from.
    bool WaitData(size_t from, size_t frames, std::chrono::milliseconds limit = 10s)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return frames_.size() >= from + frames; });
    }
    std::vector<Frame> Frames()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_;
    }
    size_t Size()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_.size();
    }

private:
    size_t CountEnds() const
    {
        size_t ends = 0;
        for (const Frame &f : frames_) {
            ends += f.end ? 1 : 0;
        }
        return ends;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Frame> frames_;
};

uint64_t g_nowMs = 0;
uint64_t TestClock()
{
    return g_nowMs;
}

class AudioDecoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Files().Made()) << "ffmpeg could not make the fixtures";
        g_nowMs = 100000;
        AudioDecoderSetClock(TestClock);
        ASSERT_EQ(decoder_.initialize(), 0);
        ASSERT_EQ(decoder_.setAudioFrameObserver(&sink_), 0);
    }
    void TearDown() override { AudioDecoderSetClock(nullptr); }

    int32_t Start(const std::string &path, int64_t startMs = 0)
    {
        reason_ = -1;
        return decoder_.start(path.c_str(), startMs, &reason_);
    }

    FrameSink sink_;  // outlives the decoder's thread
    AudioDecoder decoder_;
    int32_t reason_ = -1;
};

TEST_F(AudioDecoderTest, AdtsFileOf431FramesLasts10000Ms)
{
    ASSERT_EQ(Start(Files().Adts()), 0);
    EXPECT_TRUE(decoder_.isAdts());
    uint64_t duration = 0;
    ASSERT_EQ(decoder_.getDuration(&duration), 0);
    // 431 frames of 23220 us make 10007820 us, reported in whole seconds.
    EXPECT_EQ(duration, 10000U);
    // The file decodes to the end after the header walk.
    ASSERT_TRUE(sink_.WaitEnds(1));
    EXPECT_GE(sink_.Size(), 990U) << "about 10 s of 10 ms frames";
}

TEST_F(AudioDecoderTest, WavDurationComesFromTheStream)
{
    ASSERT_EQ(Start(Files().Stereo48k()), 0);
    EXPECT_FALSE(decoder_.isAdts());
    uint64_t duration = 0;
    ASSERT_EQ(decoder_.getDuration(&duration), 0);
    EXPECT_EQ(duration, 3000U);
}

// Every frame is 10 ms of 16 kHz mono 16-bit, the file's 5 s give exactly
// 500 of them, then one end-of-file record, and nothing more until the
// decoder is woken.
TEST_F(AudioDecoderTest, FileBecomesTenMsFramesThenOneEndRecord)
{
    ASSERT_EQ(Start(Files().Mono16k()), 0);
    ASSERT_TRUE(sink_.WaitEnds(1));
    std::vector<FrameSink::Frame> frames = sink_.Frames();
    ASSERT_EQ(frames.size(), 501U);
    for (size_t i = 0; i < 500; ++i) {
        const MediaAudioFrame &f = frames[i].format;
        ASSERT_FALSE(frames[i].end) << i;
        ASSERT_EQ(f.iSamples, 160);
        ASSERT_EQ(f.iSamplesPerSec, 16000);
        ASSERT_EQ(f.iBytesPerSample, 2);
        ASSERT_EQ(f.iChannels, 1);
        ASSERT_EQ(f.uiDataLen, 320U);
        ASSERT_EQ(f.uiBufferLen, 640U);
    }
    EXPECT_TRUE(frames[500].end);
    EXPECT_EQ(frames[500].format.pBuffer, nullptr);
    EXPECT_NEAR(frames[0].samples[80], AudioFiles::StepLevel(0), 2);
    EXPECT_NEAR(frames[499].samples[80], AudioFiles::StepLevel(4), 2);

    // Woken by a seek to the start, the next record is data again: no
    // second end record was produced while the decoder slept.
    ASSERT_EQ(decoder_.seek(0, 1), 0);
    ASSERT_EQ(decoder_.wakeup(), 0);
    ASSERT_TRUE(sink_.WaitData(501, 1));
    frames = sink_.Frames();
    EXPECT_FALSE(frames[501].end);
    EXPECT_NEAR(frames[501].samples[0], AudioFiles::StepLevel(0), 2);
}

TEST_F(AudioDecoderTest, SeekGoesToTheWholeSecondAndIsSpacedUnlessForced)
{
    ASSERT_EQ(Start(Files().Mono16k()), 0);
    ASSERT_TRUE(sink_.WaitEnds(1));
    const size_t before = sink_.Size();

    ASSERT_EQ(decoder_.seek(2500, 0), 0) << "first seek after opening";
    g_nowMs += 999;
    EXPECT_EQ(decoder_.seek(3000, 0), -1) << "999 ms after the last accepted seek";
    EXPECT_EQ(decoder_.seek(2500, 1), 0) << "forced";
    g_nowMs += 999;
    EXPECT_EQ(decoder_.seek(2500, 0), -1) << "the forced seek counts as the last one";
    g_nowMs += 1;
    EXPECT_EQ(decoder_.seek(2500, 0), 0) << "1000 ms later";

    ASSERT_EQ(decoder_.wakeup(), 0);
    ASSERT_TRUE(sink_.WaitData(before, 1));
    const std::vector<FrameSink::Frame> frames = sink_.Frames();
    EXPECT_NEAR(frames[before].samples[0], AudioFiles::StepLevel(2), 2) << "2500 ms seeks to 2 s";
}

struct StateStep {
    const char *name;
    int32_t (*call)(AudioDecoder &);
    int32_t expected;
};

TEST_F(AudioDecoderTest, PauseResumeAndWakeupFollowTheState)
{
    const StateStep stopped[] = {
        {"pause while stopped", [](AudioDecoder &d) { return d.pause(); }, -1},
        {"resume while stopped", [](AudioDecoder &d) { return d.resume(); }, -1},
        {"wakeup while stopped", [](AudioDecoder &d) { return d.wakeup(); }, 0},
        {"seek while stopped", [](AudioDecoder &d) { return d.seek(0, 1); }, -1},
        {"stop while stopped", [](AudioDecoder &d) { return d.stop(); }, 0},
    };
    for (const StateStep &s : stopped) {
        EXPECT_EQ(s.call(decoder_), s.expected) << s.name;
    }
    uint64_t duration = 7;
    EXPECT_EQ(decoder_.getDuration(&duration), -1);
    EXPECT_EQ(duration, 0U);

    ASSERT_EQ(Start(Files().Mono16k()), 0);
    const StateStep playing[] = {
        {"resume when not paused", [](AudioDecoder &d) { return d.resume(); }, -1},
        {"first pause", [](AudioDecoder &d) { return d.pause(); }, 0},
        {"second pause", [](AudioDecoder &d) { return d.pause(); }, 0},
        {"resume when paused", [](AudioDecoder &d) { return d.resume(); }, 0},
        {"stop", [](AudioDecoder &d) { return d.stop(); }, 0},
        {"stop again", [](AudioDecoder &d) { return d.stop(); }, 0},
    };
    for (const StateStep &s : playing) {
        EXPECT_EQ(s.call(decoder_), s.expected) << s.name;
    }
}

TEST_F(AudioDecoderTest, StartWhilePlayingIsRefusedAndTheFileGoesOn)
{
    ASSERT_EQ(Start(Files().Mono16k()), 0);
    EXPECT_EQ(Start(Files().Stereo48k()), -1);
    EXPECT_EQ(reason_, AUDIO_DECODER_REASON_RUNNING);
    ASSERT_TRUE(sink_.WaitEnds(1));
    EXPECT_EQ(sink_.Size(), 501U) << "the first file played to its end";
    EXPECT_FALSE(decoder_.hasResampler());
}

TEST_F(AudioDecoderTest, SixteenKilohertzMonoNeedsNoResampler)
{
    ASSERT_EQ(Start(Files().Mono16k()), 0);
    ASSERT_TRUE(sink_.WaitEnds(1));
    EXPECT_FALSE(decoder_.hasResampler());
}

// 48 kHz stereo is resampled to 16 kHz mono. The sine stays clean: runs
// measured 70 dB against the best-fitting 440 Hz sine; 40 dB leaves a wide
// margin and still catches a wrong rate or channel mix-up.
TEST_F(AudioDecoderTest, StereoFortyEightKilohertzIsResampledCleanly)
{
    ASSERT_EQ(Start(Files().Stereo48k()), 0);
    ASSERT_TRUE(sink_.WaitEnds(1));
    EXPECT_TRUE(decoder_.hasResampler());
    std::vector<int16_t> all;
    for (const FrameSink::Frame &f : sink_.Frames()) {
        all.insert(all.end(), f.samples.begin(), f.samples.end());
    }
    EXPECT_NEAR(static_cast<double>(all.size()), 48000.0, 320.0) << "3 s at 16 kHz";
    EXPECT_GT(dodada_test::SineFitSnrDb(all, 440.0, 16000, 1600), 40.0);
}

TEST_F(AudioDecoderTest, StartPositionSkipsToIt)
{
    ASSERT_EQ(Start(Files().Mono16k(), 3000), 0);
    ASSERT_TRUE(sink_.WaitEnds(1));
    const std::vector<FrameSink::Frame> frames = sink_.Frames();
    ASSERT_GT(frames.size(), 1U);
    EXPECT_NEAR(frames[0].samples[0], AudioFiles::StepLevel(3), 2);
    EXPECT_EQ(frames.size(), 201U) << "the last 2 s";
}

struct OpenCase {
    const char *name;
    std::string (*path)();
    int32_t reason;
};

class AudioDecoderOpenFailure : public AudioDecoderTest, public ::testing::WithParamInterface<OpenCase> {};

// A failed start leaves the decoder stopped with nothing open: the next
// good file opens.
TEST_P(AudioDecoderOpenFailure, GivesTheReasonAndLeavesTheDecoderStopped)
{
    EXPECT_EQ(Start(GetParam().path()), -1);
    EXPECT_EQ(reason_, GetParam().reason);
    uint64_t duration = 0;
    EXPECT_EQ(decoder_.getDuration(&duration), -1);
    EXPECT_EQ(Start(Files().Mono16k()), 0);
}

std::string WriteFixture(const std::string &name, const std::string &content)
{
    const std::string path = Files().Join(name);
    EXPECT_TRUE(dodada_test::WriteFileText(path, content));
    return path;
}

// Only local files of plain audio containers open: no network protocol, no
// playlist, no concatenation of other files.
const OpenCase kOpenCases[] = {
    {"TruncatedFile", [] { return Files().Truncated(); }, AUDIO_DECODER_REASON_OPEN},
    {"MissingFile", [] { return Files().Join("missing.wav"); }, AUDIO_DECODER_REASON_OPEN},
    // Both lists open with the framework's defaults (checked with ffprobe).
    {"ConcatList", [] { return WriteFixture("list.ffconcat", "ffconcat version 1.0\nfile 'steps-16k-mono.wav'\n"); },
     AUDIO_DECODER_REASON_OPEN},
    {"Playlist",
     [] {
         return WriteFixture("list.m3u8",
                             "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\ntone-44k.aac\n#EXT-X-ENDLIST\n");
     },
     AUDIO_DECODER_REASON_OPEN},
    {"PathLongerThan254", [] { return std::string(255, 'a'); }, AUDIO_DECODER_REASON_OPEN},
};

INSTANTIATE_TEST_SUITE_P(Files, AudioDecoderOpenFailure, ::testing::ValuesIn(kOpenCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A listener on 127.0.0.1 that counts the connections made to it.
class LoopbackListener {
public:
    LoopbackListener()
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0 && listen(fd_, 4) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr *>(&addr), &len) == 0) {
            port_ = ntohs(addr.sin_port);
        }
    }
    ~LoopbackListener()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    uint16_t Port() const { return port_; }
    // Connections waiting to be accepted (a refused open never connects).
    int Pending()
    {
        int count = 0;
        for (int c = accept(fd_, nullptr, nullptr); c >= 0; c = accept(fd_, nullptr, nullptr)) {
            close(c);
            ++count;
        }
        return count;
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// A URL is refused before any connection is made.
TEST_F(AudioDecoderTest, NetworkUrlIsRefusedWithoutConnecting)
{
    LoopbackListener listener;
    ASSERT_NE(listener.Port(), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(listener.Port()) + "/steps.wav";
    EXPECT_EQ(Start(url), -1);
    EXPECT_EQ(reason_, AUDIO_DECODER_REASON_OPEN);
    EXPECT_EQ(listener.Pending(), 0);
}

const MediaFrameworkOps *NoFramework()
{
    return nullptr;
}

// The framework is taken by the first start, not by the set-up: without
// one the set-up succeeds and every start fails as an open.
TEST(AudioDecoderFramework, MissingFrameworkFailsTheStartNotTheSetUp)
{
    MediaFrameworkSetGetter(NoFramework);
    {
        AudioDecoder decoder;
        EXPECT_EQ(decoder.initialize(), 0);
        for (int i = 0; i < 2; ++i) {
            int32_t reason = 0;
            EXPECT_EQ(decoder.start(Files().Mono16k().c_str(), 0, &reason), -1);
            EXPECT_EQ(reason, AUDIO_DECODER_REASON_OPEN);
        }
    }
    MediaFrameworkSetGetter(nullptr);
}

TEST(AudioDecoderObserver, OneObserverAtATime)
{
    AudioDecoder decoder;
    FrameSink first;
    FrameSink second;
    EXPECT_EQ(decoder.unregisterAudioFrameObserver(), -1);
    EXPECT_EQ(decoder.setAudioFrameObserver(&first), 0);
    EXPECT_EQ(decoder.setAudioFrameObserver(&second), -1);
    EXPECT_EQ(decoder.unregisterAudioFrameObserver(), 0);
    EXPECT_EQ(decoder.setAudioFrameObserver(&second), 0);
}

}  // namespace
