// The Linux devices through the device layer with an initialised engine
// whose frame exchange is recorded: the WAV device moves every input sample
// into the engine and every served sample into the output WAV at each
// buffer size; ALSA runs its real code on the "null" PCM; the device
// setting comes from the environment.
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio_engine/api/vme_api.h"
#include "audio_engine/device/vme_auddev.h"
#include "audio_engine/device/vme_device_frame.h"
#include "audio_engine/device/vme_linuxdev.h"
#include "audio_engine/device/vme_linuxdev_config.h"
#include "audio_engine/file/vme_wav_format.h"
#include "audio_engine/vme_ops.h"
#include "common/process_threads.h"
#include "linuxdev_fixture.h"

namespace {

using linuxdev_test::EngineFrames;
using linuxdev_test::LinuxDevice;
using linuxdev_test::ReadWav;
using linuxdev_test::WaitFor;
using linuxdev_test::WriteWav;

std::vector<int16_t> Ramp(size_t count)
{
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i) {
        out[i] = static_cast<int16_t>((i * 7) % 30000 - 15000);
    }
    return out;
}

struct WavCase {
    std::string name;
    int32_t buffer;
    int32_t rate;
};

class WavDevice : public ::testing::TestWithParam<WavCase> {};

TEST_P(WavDevice, EveryInputSampleReachesTheEngineAndEveryServedSampleTheFile)
{
    const WavCase &c = GetParam();
    LinuxDevice dev;
    std::vector<int16_t> input = Ramp(static_cast<size_t>(c.rate / 2));  // 0.5 s
    ASSERT_TRUE(WriteWav(dev.Path("in.wav"), input, c.rate));
    VME_LINUXDEV_CONFIG_STRU config = dev.WavConfig(c.rate, c.buffer, false);
    ASSERT_EQ(dev.Start(config), 0U);
    size_t wanted = input.size() + static_cast<size_t>(c.rate / 10);
    // The device takes 10 ms frames from the engine into buffers of its own
    // size and writes whole buffers, so what the engine served last (at most
    // one buffer and one frame) may not be in the file yet when it stops.
    const size_t carried = static_cast<size_t>(c.buffer + c.rate / 100);
    ASSERT_TRUE(WaitFor(
        [&] { return dev.frames.CapturedSamples() >= wanted && dev.frames.Served() >= wanted + carried; }));
    dev.Stop();

    std::vector<int16_t> captured = dev.frames.Captured();
    ASSERT_GE(captured.size(), wanted);
    EXPECT_TRUE(std::equal(input.begin(), input.end(), captured.begin())) << "input arrives whole and in order";
    for (size_t i = input.size(); i < captured.size(); ++i) {
        ASSERT_EQ(captured[i], 0) << "silence after the input ended, at " << i;
    }
    EXPECT_EQ(dev.frames.FrameBytes(), c.rate / 50) << "10 ms frames";

    int rate = 0;
    std::vector<int16_t> written = ReadWav(dev.Path("out.wav"), &rate);
    EXPECT_EQ(rate, c.rate);
    ASSERT_GE(written.size(), wanted);
    for (size_t i = 0; i < written.size(); ++i) {
        ASSERT_EQ(written[i], EngineFrames::ServedSample(i)) << "render sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(LinuxDev, WavDevice,
                         ::testing::Values(WavCase {"Buffer256", 256, 44100}, WavCase {"Buffer512", 512, 44100},
                                           WavCase {"Buffer1024", 1024, 44100}, WavCase {"Odd333", 333, 44100},
                                           WavCase {"Rate48000", 480, 48000}),
                         [](const auto &info) { return info.param.name; });

TEST(LinuxDev, WithoutFilesCapturesSilenceAndDiscardsRender)
{
    LinuxDevice dev;
    VME_LINUXDEV_CONFIG_STRU config = dev.WavConfig(44100, 512, false);
    config.szInput[0] = '\0';
    config.szOutput[0] = '\0';
    ASSERT_EQ(dev.Start(config), 0U);
    ASSERT_TRUE(WaitFor([&] { return dev.frames.CapturedSamples() >= 44100 && dev.frames.Served() >= 44100; }));
    dev.Stop();
    for (int16_t s : dev.frames.Captured()) {
        ASSERT_EQ(s, 0);
    }
    uint64_t first = 0;
    uint64_t firstRender = 0;
    VME_LinuxDev_FirstFrameTimes(&first, &firstRender);
    EXPECT_NE(first, 0U) << "monotonic time of the first frame noted";
    EXPECT_NE(firstRender, 0U);
}

TEST(LinuxDev, FirstBufferTimesAreWrittenForAProcessOutside)
{
    LinuxDevice dev;
    VME_LINUXDEV_CONFIG_STRU config = dev.WavConfig(44100, 512, false);
    config.szInput[0] = '\0';
    (void)snprintf(config.szTimes, sizeof(config.szTimes), "%s", dev.Path("times.txt").c_str());
    ASSERT_EQ(dev.Start(config), 0U);
    ASSERT_TRUE(WaitFor([&] { return dev.frames.CapturedSamples() >= 4410 && dev.frames.Served() >= 4410; }));
    dev.Stop();
    uint64_t capture = 0;
    uint64_t render = 0;
    VME_LinuxDev_FirstFrameTimes(&capture, &render);
    ASSERT_NE(capture, 0U);
    ASSERT_NE(render, 0U);
    std::vector<uint8_t> bytes = dodada_test::ReadFileBytes(dev.Path("times.txt"));
    std::string expected = "capture " + std::to_string(capture) + "\nrender " + std::to_string(render) + "\n";
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected) << "both times, on the monotonic clock the device noted";
}

// A cued input is silence until its cue file appears, then starts whole at
// a buffer's start; the times file places its first sample on the capture's
// clock by the samples captured before it.
TEST(LinuxDev, CuedInputStartsWhenTheCueAppearsAndItsTimeIsWritten)
{
    constexpr int32_t kRate = 44100;
    constexpr int32_t kBuffer = 441;
    LinuxDevice dev;
    const std::vector<int16_t> input = Ramp(static_cast<size_t>(kRate / 5));
    ASSERT_NE(input.front(), 0) << "the input's first sample tells where it began";
    ASSERT_TRUE(WriteWav(dev.Path("in.wav"), input, kRate));
    VME_LINUXDEV_CONFIG_STRU config = dev.WavConfig(kRate, kBuffer, true);
    (void)snprintf(config.szInputCue, sizeof(config.szInputCue), "%s", dev.Path("cue").c_str());
    (void)snprintf(config.szTimes, sizeof(config.szTimes), "%s", dev.Path("times.txt").c_str());
    ASSERT_EQ(dev.Start(config), 0U);
    ASSERT_TRUE(WaitFor([&] { return dev.frames.CapturedSamples() >= static_cast<size_t>(kRate / 10); }));
    std::vector<int16_t> before = dev.frames.Captured();
    EXPECT_TRUE(std::all_of(before.begin(), before.end(), [](int16_t s) { return s == 0; }))
        << "silence until the cue";
    {
        std::vector<uint8_t> times = dodada_test::ReadFileBytes(dev.Path("times.txt"));
        EXPECT_EQ(std::string(times.begin(), times.end()).find("input"), std::string::npos);
    }
    FILE *cue = fopen(dev.Path("cue").c_str(), "w");
    ASSERT_NE(cue, nullptr);
    (void)fclose(cue);
    size_t lead = 0;
    ASSERT_TRUE(WaitFor([&] {
        std::vector<int16_t> now = dev.frames.Captured();
        auto first = std::find_if(now.begin(), now.end(), [](int16_t s) { return s != 0; });
        lead = static_cast<size_t>(first - now.begin());
        return first != now.end() && now.size() >= lead + input.size();
    }));
    dev.Stop();

    std::vector<int16_t> captured = dev.frames.Captured();
    EXPECT_GE(lead, before.size());
    EXPECT_EQ(lead % kBuffer, 0U) << "the input begins at a buffer's start";
    ASSERT_GE(captured.size(), lead + input.size());
    EXPECT_TRUE(std::equal(input.begin(), input.end(), captured.begin() + static_cast<std::ptrdiff_t>(lead)))
        << "the input arrives whole from its first sample";
    uint64_t capture = 0;
    VME_LinuxDev_FirstFrameTimes(&capture, nullptr);
    ASSERT_NE(capture, 0U);
    std::vector<uint8_t> bytes = dodada_test::ReadFileBytes(dev.Path("times.txt"));
    const std::string times(bytes.begin(), bytes.end());
    const uint64_t inputNs = capture + static_cast<uint64_t>(lead) * 1000000000ULL / kRate;
    EXPECT_NE(times.find("input " + std::to_string(inputNs) + "\n"), std::string::npos) << times;
}

TEST(LinuxDev, RealTimePacingNeverRunsAheadOfTheClock)
{
    LinuxDevice dev;
    VME_LINUXDEV_CONFIG_STRU config = dev.WavConfig(44100, 441, true);
    config.szInput[0] = '\0';
    auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(dev.Start(config), 0U);
    ASSERT_TRUE(WaitFor([&] { return dev.frames.CapturedSamples() >= 441 * 20; }));
    uint64_t captured = 0;
    VME_LinuxDev_BufferCounts(&captured, nullptr);
    double elapsedMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    dev.Stop();
    // One 10 ms buffer per 10 ms at most (plus the first, due at once).
    EXPECT_LE(static_cast<double>(captured), elapsedMs / 10.0 + 2.0);
}

// The scheduling policy of this process's thread of the given name (-1
// when there is none).
int PolicyOfThread(const std::string &name)
{
    const std::vector<int> ids = dodada_test::ThreadIdsNamed(name);
    return ids.empty() ? -1 : sched_getscheduler(static_cast<pid_t>(ids.front()));
}

// A paced device's I/O thread runs at round-robin priority where the
// system allows it; one that runs as fast as it can never waits, so it runs
// at the normal priority (at round-robin it held a processor for as long as
// the stream ran: on two busy cores this program took 152 s instead of 18).
TEST(LinuxDev, OnlyAPacedDeviceRunsItsThreadInRealTime)
{
    for (const bool paced : {true, false}) {
        SCOPED_TRACE(paced ? "paced" : "as fast as it can");
        LinuxDevice dev;
        VME_LINUXDEV_CONFIG_STRU config = dev.WavConfig(44100, 441, paced);
        config.szInput[0] = '\0';
        ASSERT_EQ(dev.Start(config), 0U);
        ASSERT_TRUE(WaitFor([&] { return dev.frames.CapturedSamples() >= 441 * 2; }));
        int policy = -1;
        // The thread names itself as its loop starts.
        ASSERT_TRUE(WaitFor([&] { return (policy = PolicyOfThread("VME_LinuxDev_IO")) >= 0; }));
        dev.Stop();
        if (paced) {
            struct sched_param param {};
            param.sched_priority = sched_get_priority_min(SCHED_RR);
            const bool permitted = sched_setscheduler(0, SCHED_RR, &param) == 0;
            if (permitted) {
                param.sched_priority = 0;
                (void)sched_setscheduler(0, SCHED_OTHER, &param);
            }
            EXPECT_EQ(policy, permitted ? SCHED_RR : SCHED_OTHER);
        } else {
            EXPECT_EQ(policy, SCHED_OTHER);
        }
    }
}

struct BadInputCase {
    std::string name;
    int fileRate;  // 0: no file at all
};

class BadInput : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(BadInput, StartIsRefusedAndLeftPendingForARestart)
{
    LinuxDevice dev;
    if (GetParam().fileRate != 0) {
        ASSERT_TRUE(WriteWav(dev.Path("in.wav"), Ramp(1000), GetParam().fileRate));
    }
    VME_LINUXDEV_CONFIG_STRU config = dev.WavConfig(44100, 512, false);
    ASSERT_EQ(dev.Init(config), 0U);
    EXPECT_EQ(VME_AudDev_StartCapture(), VME_AUDDEV_ERR_NO_STREAM);
    EXPECT_EQ(VME_AudDev_IsCaptureRunning(), 0);
    EXPECT_EQ(VME_LinuxDev_IsRunning(), 0);
}

INSTANTIATE_TEST_SUITE_P(LinuxDev, BadInput,
                         ::testing::Values(BadInputCase {"MissingFile", 0}, BadInputCase {"WrongRate", 22050}),
                         [](const auto &info) { return info.param.name; });

TEST(LinuxDev, AlsaRunsOnTheNullPcm)
{
    LinuxDevice dev;
    VME_LINUXDEV_CONFIG_STRU config = dev.WavConfig(44100, 0, true);
    config.iBackend = VME_LINUXDEV_ALSA;
    (void)snprintf(config.szAlsaDevice, sizeof(config.szAlsaDevice), "%s", "null");
    ASSERT_EQ(dev.Start(config), 0U);
    ASSERT_TRUE(WaitFor([&] { return dev.frames.CapturedSamples() >= 4410 && dev.frames.Served() >= 4410; }));
    int32_t delay = -1;
    EXPECT_EQ(VME_AudDev_GetRenderDelay(&delay), 0U);
    EXPECT_GE(delay, 0);
    ASSERT_EQ(VME_AudDev_StopCapture(), 0U);
    ASSERT_EQ(VME_AudDev_StopOutputStream(), 0U);
    EXPECT_EQ(VME_LinuxDev_IsRunning(), 0);
    // Start again, then a whole restart, then shut down.
    ASSERT_EQ(VME_AudDev_StartCapture(), 0U);
    ASSERT_EQ(VME_AudDev_StartOutputStream(), 0U);
    EXPECT_EQ(VME_AudDev_RestartDevice(3), 0U);
    EXPECT_EQ(VME_LinuxDev_IsRunning(), 1);
    dev.frames.Clear();
    ASSERT_TRUE(WaitFor([&] { return dev.frames.CapturedSamples() >= 4410; }));
    dev.Stop();
}

TEST(LinuxDev, UnknownAlsaDeviceIsRefusedAtStart)
{
    LinuxDevice dev;
    VME_LINUXDEV_CONFIG_STRU config = dev.WavConfig(44100, 0, true);
    config.iBackend = VME_LINUXDEV_ALSA;
    (void)snprintf(config.szAlsaDevice, sizeof(config.szAlsaDevice), "%s", "no_such_device_here");
    ASSERT_EQ(dev.Init(config), 0U);
    EXPECT_EQ(VME_AudDev_StartOutputStream(), VME_AUDDEV_ERR_NO_STREAM);
}

TEST(LinuxDev, NoDeviceConfiguredMeansNoFactory)
{
    LinuxDevice dev;
    VME_LINUXDEV_CONFIG_STRU config = dev.WavConfig(44100, 0, true);
    config.iBackend = VME_LINUXDEV_NONE;
    ASSERT_EQ(VME_LinuxDev_SetConfig(&config), 0U);
    EXPECT_EQ(VME_AudDev_System_Init(3), VME_AUDDEV_ERR_NO_FACTORY);
}

TEST(LinuxDev, CapabilitiesOfThisPlatform)
{
    LinuxDevice dev;
    ASSERT_EQ(dev.Init(dev.WavConfig(44100, 441, true)), 0U);
    VME_AUDDEV_STREAM_STRU *stream = VME_AudDev_CaptureStream();
    int32_t value = -1;
    EXPECT_EQ(stream->ops->stream_get_cap(stream, VME_AUDDEV_CAP_VOICE_PROCESSING, &value), 0U);
    EXPECT_EQ(value, 0) << "no system voice processing";
    EXPECT_EQ(VME_AudDev_SetAudioRoute(1), VME_AUDDEV_ERR_NO_STREAM);
    EXPECT_EQ(VME_AudDev_SetAudioRoute(2), VME_AUDDEV_ERR_PARAM);
    EXPECT_EQ(VME_AudDev_PlayAlertSound(), 0U);
    // Delays: latency + buffer (10 ms) + 1 or + 2, in samples (render twice).
    EXPECT_EQ(VME_AudDev_GetCaptureDelay(&value), 0U);
    EXPECT_EQ(value, (10 + 10 + 1) * 441 / 10);
    EXPECT_EQ(VME_AudDev_GetRenderDelay(&value), 0U);
    EXPECT_EQ(value, (20 + 10 + 2) * 2 * 441 / 10);
    EXPECT_EQ(stream->ops->stream_get_cap(stream, 12345, &value), VME_AUDDEV_ERR_PARAM);
}

// The audio threads measure the delays while a channel's creation copies
// the stream parameters on the caller's thread: the copy sees each delay
// whole, as measured (ThreadSanitizer reports the race if either side
// goes around the device's parameter lock).
TEST(LinuxDev, DelaysMeasuredWhileTheParametersAreCopied)
{
    LinuxDevice dev;
    ASSERT_EQ(dev.Init(dev.WavConfig(44100, 441, true)), 0U);
    VME_AUDDEV_STREAM_STRU *stream = VME_AudDev_CaptureStream();
    VME_AUDDEV_STREAM_PARAM_STRU before {};
    ASSERT_EQ(stream->ops->stream_get_param(stream, &before), 0U);
    std::atomic<bool> done {false};
    // The copies made so far; relaxed, so that it orders neither thread's
    // parameter accesses for the race checker.
    std::atomic<int> copies {0};
    std::thread measuring([&] {
        int32_t value = 0;
        // On until this thread's copies have run beside the measurements: on
        // a loaded machine the 2000 measurements can all be over before the
        // first copy.
        for (int i = 0; i < 2000 || copies.load(std::memory_order_relaxed) < 100; ++i) {
            (void)VME_AudDev_GetCaptureDelay(&value);
            (void)VME_AudDev_GetRenderDelay(&value);
        }
        done = true;
    });
    int wrong = 0;
    while (!done.load()) {
        VME_AUDDEV_STREAM_PARAM_STRU params {};
        EXPECT_EQ(stream->ops->stream_get_param(stream, &params), 0U);
        copies.fetch_add(1, std::memory_order_relaxed);
        // Each delay is the one set before, or the measured one (latency
        // + buffer + 1 or + 2, in milliseconds).
        wrong += (params.iCaptureDelay != before.iCaptureDelay && params.iCaptureDelay != 10 + 10 + 1) ? 1 : 0;
        wrong += (params.iRenderDelay != before.iRenderDelay && params.iRenderDelay != 20 + 10 + 2) ? 1 : 0;
    }
    measuring.join();
    EXPECT_GE(copies.load(), 100);
    EXPECT_EQ(wrong, 0);
    VME_AUDDEV_STREAM_PARAM_STRU after {};
    ASSERT_EQ(stream->ops->stream_get_param(stream, &after), 0U);
    EXPECT_EQ(after.iCaptureDelay, 10 + 10 + 1);
    EXPECT_EQ(after.iRenderDelay, 20 + 10 + 2);
}

struct FrameCase {
    std::string name;
    int32_t rate;
    int32_t bytes;
    bool withData;
    int32_t expected;
};

class DeviceEntries : public ::testing::TestWithParam<FrameCase> {};

TEST_P(DeviceEntries, FrameChecks)
{
    const FrameCase &c = GetParam();
    LinuxDevice dev;  // engine initialised, frames recorded
    std::vector<int16_t> data(960, 0);
    VME_AUDIO_FRAME_STRU frame {};
    frame.pData = c.withData ? data.data() : nullptr;
    frame.iBytes = c.bytes;
    frame.iFrequency = c.rate;
    frame.iBitsPerSample = 16;
    frame.iChannels = 1;
    EXPECT_EQ(VME_Device_PutRecordFrame(&frame), c.expected);
    EXPECT_EQ(VME_Device_GetPlayFrame(&frame), c.expected);
}

INSTANTIATE_TEST_SUITE_P(LinuxDev, DeviceEntries,
                         ::testing::Values(FrameCase {"Wideband10Ms", 16000, 320, true, 0},
                                           FrameCase {"Wideband20MsRefused", 16000, 640, true, -1},
                                           FrameCase {"Device44k", 44100, 882, true, 0},
                                           FrameCase {"Device48k", 48000, 960, true, 0},
                                           FrameCase {"Narrowband", 8000, 160, true, 0},
                                           FrameCase {"Rate22050Refused", 22050, 441, true, -1},
                                           FrameCase {"NoDataRefused", 16000, 320, false, -1}),
                         [](const auto &info) { return info.param.name; });

TEST(LinuxDev, DeviceEntriesRefuseFramesBeforeTheEngineStarts)
{
    std::vector<int16_t> data(160, 0);
    VME_AUDIO_FRAME_STRU frame {data.data(), 320, 16000, 16, 1, 0, 0, 0, 0};
    EXPECT_EQ(VME_Device_PutRecordFrame(&frame), -1);
    EXPECT_EQ(VME_Device_GetPlayFrame(&frame), -1);
    EXPECT_EQ(VME_Device_PutRecordFrame(nullptr), -1);
}

// Sets and unsets variables; each gets its old value back at the end.
class EnvVars {
public:
    void Set(const char *name, const char *value)
    {
        Remember(name);
        ASSERT_EQ(setenv(name, value, 1), 0);
    }
    void Unset(const char *name)
    {
        Remember(name);
        ASSERT_EQ(unsetenv(name), 0);
    }
    ~EnvVars()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->had) {
                (void)setenv(it->name.c_str(), it->value.c_str(), 1);
            } else {
                (void)unsetenv(it->name.c_str());
            }
        }
    }

private:
    struct Saved {
        std::string name;
        bool had;
        std::string value;
    };
    void Remember(const char *name)
    {
        const char *old = getenv(name);
        saved_.push_back(Saved{name, old != nullptr, old != nullptr ? old : ""});
    }
    std::vector<Saved> saved_;
};

TEST(LinuxDevConfig, EnvironmentChoosesBackendFilesAndTimings)
{
    EnvVars env;
    env.Set("DODADA_AUDIO_DEVICE", "alsa");
    env.Set("DODADA_AUDIO_ALSA", "hw:1");
    env.Set("DODADA_AUDIO_IN", "/tmp/in.wav");
    env.Set("DODADA_AUDIO_IN_CUE", "/tmp/cue");
    env.Set("DODADA_AUDIO_RATE", "48000");
    env.Set("DODADA_AUDIO_BUFFER", "1024");
    env.Set("DODADA_AUDIO_PACE", "fast");
    env.Set("DODADA_AUDIO_DELAY_MS", "37");
    env.Set("DODADA_AUDIO_ECHO_MS", "40");
    env.Set("DODADA_AUDIO_ECHO_LEVEL", "30");
    env.Set("DODADA_AUDIO_TIMES", "/tmp/times.txt");
    VME_LINUXDEV_CONFIG_STRU config {};
    EXPECT_EQ(VME_LinuxDev_ConfigFromEnv(&config), 0U);
    EXPECT_EQ(config.iBackend, VME_LINUXDEV_ALSA);
    EXPECT_STREQ(config.szAlsaDevice, "hw:1");
    EXPECT_STREQ(config.szInput, "/tmp/in.wav");
    EXPECT_STREQ(config.szInputCue, "/tmp/cue");
    EXPECT_EQ(config.iRate, 48000);
    EXPECT_EQ(config.iBufferSamples, 1024);
    EXPECT_EQ(config.iRealTime, 0);
    EXPECT_EQ(config.iDelayEstimateMs, 37);
    EXPECT_EQ(config.iEchoDelayMs, 40);
    EXPECT_EQ(config.iEchoLevelPct, 30);
    EXPECT_STREQ(config.szTimes, "/tmp/times.txt");
}

// Each name of DODADA_AUDIO_DEVICE, and none at all.
TEST(LinuxDevConfig, EnvironmentNamesTheBackend)
{
    const struct {
        const char *value;  // null: the variable is not set
        int32_t backend;
    } cases[] = {{nullptr, VME_LINUXDEV_AUTO},     {"auto", VME_LINUXDEV_AUTO}, {"pulse", VME_LINUXDEV_PULSE},
                 {"alsa", VME_LINUXDEV_ALSA},      {"wav", VME_LINUXDEV_WAV},   {"none", VME_LINUXDEV_NONE}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
        EnvVars env;
        if (c.value != nullptr) {
            env.Set("DODADA_AUDIO_DEVICE", c.value);
        } else {
            env.Unset("DODADA_AUDIO_DEVICE");
        }
        VME_LINUXDEV_CONFIG_STRU config {};
        EXPECT_EQ(VME_LinuxDev_ConfigFromEnv(&config), 0U);
        EXPECT_EQ(config.iBackend, c.backend);
        EXPECT_EQ(VME_LinuxDev_CheckConfig(&config), 0U);
    }
}

const std::string kLongPath(300, 'x');

struct BadEnvCase {
    std::string name;
    const char *variable;
    const char *value;
};

class BadEnvironment : public ::testing::TestWithParam<BadEnvCase> {};

TEST_P(BadEnvironment, InvalidValueKeepsTheDefaults)
{
    EnvVars env;
    env.Unset("DODADA_AUDIO_DEVICE");
    env.Set(GetParam().variable, GetParam().value);
    VME_LINUXDEV_CONFIG_STRU config {};
    EXPECT_EQ(VME_LinuxDev_ConfigFromEnv(&config), 1U);
    VME_LINUXDEV_CONFIG_STRU defaults {};
    VME_LinuxDev_DefaultConfig(&defaults);
    EXPECT_EQ(config.iRate, defaults.iRate);
    EXPECT_EQ(config.iDelayEstimateMs, defaults.iDelayEstimateMs);
    // The environment's backend is "auto" unless named; a name not known
    // gives the WAV device.
    const bool backendNamed = std::string(GetParam().variable) == "DODADA_AUDIO_DEVICE";
    EXPECT_EQ(config.iBackend, backendNamed ? VME_LINUXDEV_WAV : VME_LINUXDEV_AUTO);
    EXPECT_EQ(config.iEchoDelayMs, 0) << "no echo path by default";
    EXPECT_EQ(config.iEchoLevelPct, defaults.iEchoLevelPct);
}

INSTANTIATE_TEST_SUITE_P(LinuxDevConfig, BadEnvironment,
                         ::testing::Values(BadEnvCase {"RateNotSupported", "DODADA_AUDIO_RATE", "22050"},
                                           BadEnvCase {"RateNotANumber", "DODADA_AUDIO_RATE", "44k"},
                                           BadEnvCase {"DelayEstimateUnknown", "DODADA_AUDIO_DELAY_MS", "50"},
                                           BadEnvCase {"BackendUnknown", "DODADA_AUDIO_DEVICE", "jack"},
                                           BadEnvCase {"PathTooLong", "DODADA_AUDIO_IN", kLongPath.c_str()},
                                           BadEnvCase {"TimesPathTooLong", "DODADA_AUDIO_TIMES", kLongPath.c_str()},
                                           BadEnvCase {"CuePathTooLong", "DODADA_AUDIO_IN_CUE", kLongPath.c_str()},
                                           BadEnvCase {"EchoDelayTooLong", "DODADA_AUDIO_ECHO_MS", "1001"},
                                           BadEnvCase {"EchoLevelAboveFull", "DODADA_AUDIO_ECHO_LEVEL", "101"}),
                         [](const auto &info) { return info.param.name; });

}  // namespace
