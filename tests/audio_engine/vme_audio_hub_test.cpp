/*
 * Runs the audio hub against a faked device layer: the tests install hooks with VME_Ops_Set,
 * create the hub, push 10 ms frames through the capture and playout paths, and check frame sizes,
 * rates, tone levels and counters. The hooks are captureless lambdas, so the state they share with
 * the tests sits in static atomics that each fixture's SetUp resets. Hooks go in before
 * VME_Audio_Create, and TearDown destroys the hub before taking them out. One fixture covers frame
 * processing and the clock monitors, the other covers switching the render device, and the last
 * test uses the resampler calls without a hub.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <atomic>
#include <thread>
#include <cstdint>
#include <vector>

#include "audio_engine/clkcomp/vme_clk_comp.h"
#include "audio_engine/hub/vme_audio.h"
#include "audio_engine/vme_ops.h"
#include "vme_tone.h"

namespace {

using vme_test::Tone;
using vme_test::ToneAmplitude;

// Device layer fake: the device rates, route changes reported once each,
// and a count of clock-compensation monitors made.
struct FakeDevice {
    // Capture and render both report this one rate. Tests that need another rate set it before
    // VME_Audio_Create.
    static inline std::atomic<uint32_t> rate{44100};
    static inline std::atomic<uint32_t> routeCount{0};
    // Taken with exchange(0) by the route hook, so one store is seen by one query and the next
    // query reads 0 again.
    static inline std::atomic<uint32_t> repeatedPending{0};
    // Goes up on a successful create and down on destroy, so it holds the number of monitors now
    // alive rather than a running total.
    static inline std::atomic<int> clockMonitors{0};
    static inline std::atomic<uint32_t> systemInitResult{0};
    // Gives a test access to the statistics of the hub's current monitor. Destroying a monitor
    // does not clear it, so use it only while the hub that made the monitor still exists.
    static inline std::atomic<VME_HANDLE> lastMonitor{nullptr};
};

class Hub : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The statics outlive a test, so values left by the previous one have to be put back
        // before the hub can read them.
        FakeDevice::rate = 44100;
        FakeDevice::routeCount = 0;
        FakeDevice::repeatedPending = 0;
        FakeDevice::clockMonitors = 0;
        FakeDevice::systemInitResult = 0;
        FakeDevice::lastMonitor = nullptr;
        VME_ENGINE_OPS_STRU ops{};
        // The load() matters: a lambda without a return type would otherwise deduce std::atomic
        // itself, which cannot be copied.
        ops.pfnDeviceSystemInit = [](int32_t) { return FakeDevice::systemInitResult.load(); };
        ops.pfnDeviceGetFreq = [](uint32_t *capture, uint32_t *render) {
            *capture = FakeDevice::rate;
            *render = FakeDevice::rate;
            return 0U;
        };
        ops.pfnDeviceRouteState = [](uint32_t *repeated, uint32_t *count) {
            *repeated = FakeDevice::repeatedPending.exchange(0);
            *count = FakeDevice::routeCount;
        };
        // The real clock compensation, counted: the apply and reset entries
        // stay the defaults, so the handles must be the defaults' own.
        ops.pfnClkCompCreate = [](uint32_t captureRate, uint32_t procRate, uint32_t depth, VME_HANDLE *monitor) {
            // Creation goes through the default table, and only a zero result is counted. A failed
            // creation leaves both the count and lastMonitor as they were.
            const uint32_t ret = VME_Ops_Default()->pfnClkCompCreate(captureRate, procRate, depth, monitor);
            if (ret == 0) {
                ++FakeDevice::clockMonitors;
                FakeDevice::lastMonitor = *monitor;
            }
            return ret;
        };
        ops.pfnClkCompDestroy = [](VME_HANDLE monitor) {
            VME_Ops_Default()->pfnClkCompDestroy(monitor);
            --FakeDevice::clockMonitors;
        };
        VME_Ops_Set(&ops);
    }
    void TearDown() override
    {
        // The hub goes first, while the counting destroy hook is still installed. Restoring the
        // defaults earlier would leave clockMonitors above 0 although the monitor was gone.
        EXPECT_EQ(VME_Audio_Destory(), 0U);
        EXPECT_EQ(FakeDevice::clockMonitors, 0) << "every monitor made was destroyed";
        VME_Ops_Set(nullptr);
    }

    // One captured frame through the up path; its samples come back.
    std::vector<int16_t> Up(const std::vector<int16_t> &captured, int32_t rate, VME_AUDIO_FRAME_STRU *outFrame = nullptr)
    {
        std::vector<int16_t> in = captured;
        // 480 samples are 10 ms at 48000 Hz, the highest rate used here. Lower rates fill only the
        // front, and the frame's byte count says how much is valid: 44100 / 50 = 882 bytes, or 441
        // samples.
        in.resize(480);
        // A non-zero filler, so samples the hub does not write cannot pass for silence.
        std::vector<int16_t> out(480, 0x55);
        VME_AUDIO_FRAME_STRU inFrame{in.data(), rate / 50, rate, 16, 1, 0, 0, 0, 0};
        VME_AUDIO_FRAME_STRU result{out.data(), 0, 0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(VME_Audio_VQEUp(&inFrame, &result), 0U);
        if (outFrame != nullptr) {
            *outFrame = result;
        }
        // Cuts the buffer to the length the hub reported, so comparing two results also compares
        // their lengths.
        out.resize(static_cast<size_t>(result.iBytes / 2));
        return out;
    }

    std::vector<int16_t> Down(const std::vector<int16_t> &mixed, int32_t rate, VME_AUDIO_FRAME_STRU *outFrame = nullptr)
    {
        std::vector<int16_t> in = mixed;
        in.resize(480);
        // Playout can grow a frame: 160 samples at 16000 Hz become 441 for a 44100 Hz device, or
        // 480 at 48000 Hz, which still fits.
        std::vector<int16_t> out(480, 0x55);
        VME_AUDIO_FRAME_STRU inFrame{in.data(), rate / 50, rate, 16, 1, 0, 0, 0, 0};
        VME_AUDIO_FRAME_STRU result{out.data(), 0, 0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(VME_Audio_VQEDown(nullptr, &inFrame, &result), 0U);
        if (outFrame != nullptr) {
            *outFrame = result;
        }
        out.resize(static_cast<size_t>(result.iBytes / 2));
        return out;
    }
};

TEST_F(Hub, ConvertsBetweenDeviceAndProcessingRates)
{
    ASSERT_EQ(VME_Audio_Create(), 0U);
    EXPECT_EQ(VME_Audio_Create(), 0U) << "a second creation keeps the first hub";
    std::vector<int16_t> up;
    std::vector<int16_t> down;
    VME_AUDIO_FRAME_STRU upFrame{};
    VME_AUDIO_FRAME_STRU downFrame{};
    for (int i = 0; i < 10; ++i) {
        // The offset i * 441 continues the tone where the last frame ended. Without it the phase
        // would jump at frame borders and the converters would see clicks.
        up = Up(Tone(1000, 44100, 8000, 441, i * 441), 44100, &upFrame);
        down = Down(Tone(500, 16000, 8000, 160, i * 160), 16000, &downFrame);
    }
    // 10 ms at the processing rate of 16000 Hz is 160 samples of two bytes, whatever the device
    // rate was.
    EXPECT_EQ(upFrame.iBytes, 320);
    EXPECT_EQ(upFrame.iFrequency, 16000);
    EXPECT_EQ(downFrame.iBytes, 882);
    EXPECT_EQ(downFrame.iFrequency, 44100);
    // Measured conversion losses stay below 2 %; 10 % is allowed.
    EXPECT_NEAR(ToneAmplitude(up.data(), 160, 1000, 16000), 8000, 800);
    // Only the last of the ten frames is measured, when the converters have left their start-up
    // behind.
    EXPECT_NEAR(ToneAmplitude(down.data(), 441, 500, 44100), 8000, 800);
    EXPECT_EQ(VME_Audio_RebuildCount(), 0U) << "frames at the device rates rebuild nothing";
}

TEST_F(Hub, OneRebuildPerRateChange)
{
    ASSERT_EQ(VME_Audio_Create(), 0U);
    // Taken after creation, so it already includes the monitor the new hub holds. The comparison
    // at the end then shows that two rebuilds left no extra one alive.
    const int monitorsAtStart = FakeDevice::clockMonitors;
    struct Step {
        int32_t rate;
        uint32_t rebuilds;
    };
    // The hub starts at the fake's 44100 Hz, so the first step costs nothing. The move to 48000
    // counts one rebuild, the repeats none, and the return to 44100 makes two. The fake's own rate
    // stays at 44100 throughout, so it is the rate of the incoming frame that triggers the
    // rebuild.
    const Step steps[] = {{44100, 0}, {48000, 1}, {48000, 1}, {48000, 1}, {44100, 2}, {44100, 2}};
    for (const Step &step : steps) {
        VME_AUDIO_FRAME_STRU frame{};
        (void)Up(Tone(1000, step.rate, 8000, step.rate / 100), step.rate, &frame);
        EXPECT_EQ(VME_Audio_RebuildCount(), step.rebuilds) << step.rate;
        EXPECT_EQ(frame.iBytes, 320);
    }
    EXPECT_EQ(FakeDevice::clockMonitors, monitorsAtStart) << "a rebuild replaces the monitor";
}

// The first route change mutes nothing; a repeated one mutes the next 100
// frames with the comfort frame and without the microphone gain.
TEST_F(Hub, RepeatedRouteChangeMutesOneSecondWithComfortFrame)
{
    ASSERT_EQ(VME_Audio_Create(), 0U);
    VME_Audio_SetMicVolumeScale(0.5f);
    const std::vector<int16_t> loud = Tone(1000, 44100, 8000, 441);
    // Only the count moves here; repeatedPending stays 0, which is what makes this a first change.
    FakeDevice::routeCount = 1;
    for (int i = 0; i < 20; ++i) {
        const std::vector<int16_t> out = Up(loud, 44100);
        EXPECT_GT(ToneAmplitude(out.data(), 160, 1000, 16000), 1000) << "frame " << i << " after the first change";
    }
    // The count is raised before the flag. Both are in place before the next frame is processed,
    // since this test runs frames on its own thread.
    FakeDevice::routeCount = 2;
    FakeDevice::repeatedPending = 1;
    std::vector<int16_t> first;
    for (int i = 0; i < VME_AUDIO_ROUTE_MUTE_FRAMES; ++i) {
        const std::vector<int16_t> out = Up(loud, 44100);
        for (int16_t s : out) {
            // The input has an amplitude of 8000, so a single captured frame leaking through the
            // mute would go far outside this range.
            ASSERT_TRUE(s >= -1 && s <= 1) << "frame " << i;
        }
        if (i == 0) {
            first = out;
        } else {
            // Each muted frame has to repeat the first one exactly, so the comfort signal is one
            // fixed frame and not fresh noise.
            ASSERT_EQ(out, first) << "frame " << i;
        }
    }
    EXPECT_NE(first, std::vector<int16_t>(160, 0)) << "the comfort frame is not plain silence";
    // Frame 101 after the repeated change: the mute has to end by itself, with no further route
    // event.
    const std::vector<int16_t> after = Up(loud, 44100);
    EXPECT_GT(ToneAmplitude(after.data(), 160, 1000, 16000), 1000);
}

TEST_F(Hub, OutputSpeechLevelFollowsRenderedLevel)
{
    ASSERT_EQ(VME_Audio_Create(), 0U);
    struct Case {
        const char *name;
        int16_t amplitude;
        uint8_t level;
    };
    // 1036 / 32767 is about 0.0316, and 20 * log10 of that is about -30 dB, which has to read as
    // level 50. The cases run on one hub from loud to silent, so the level must also fall.
    const Case cases[] = {{"full scale", 32767, 100}, {"30 dB below full scale", 1036, 50}, {"silence", 0, 0}};
    for (const Case &c : cases) {
        std::vector<int16_t> square(160);
        for (size_t i = 0; i < square.size(); ++i) {
            // Flipping the sign on every sample keeps the magnitude constant, so peak and RMS are
            // the same and the expected level does not depend on which of them is measured.
            square[i] = static_cast<int16_t>(i % 2 == 0 ? c.amplitude : -c.amplitude);
        }
        // Twelve frames are 120 ms, the time the reported level is given to move from the previous
        // case to this one.
        for (int i = 0; i < 12; ++i) {
            (void)Down(square, 16000);
        }
        EXPECT_EQ(VME_Audio_GetOutputSpeechLevel(), c.level) << c.name;
    }
}

// With the voice-processing word at 0 a frame at the processing rate passes
// unchanged; switched on, the voice processor works on it.
TEST_F(Hub, VoiceProcessingSwitch)
{
    // With device and processing rates equal no conversion is needed, which is what allows the
    // sample-exact comparison below.
    FakeDevice::rate = 16000;
    ASSERT_EQ(VME_Audio_Create(), 0U);
    EXPECT_EQ(VME_Audio_GetVoiceProcessing(), 0U);
    std::vector<int16_t> noise(160);
    uint32_t seed = 12345;
    for (int16_t &s : noise) {
        seed = seed * 1103515245U + 12345U;
        // The mask gives 0 to 2047, so samples lie between -1024 and 1023. The fixed seed makes
        // the noise the same on every run.
        s = static_cast<int16_t>(static_cast<int32_t>((seed >> 16) & 0x7FF) - 1024);
    }
    EXPECT_EQ(Up(noise, 16000), noise);
    VME_Audio_SetVoiceProcessing(1);
    bool changed = false;
    for (int i = 0; i < 20 && !changed; ++i) {
        // The processor may need some frames before it alters the signal, so up to 20 are tried
        // and the loop ends at the first difference.
        changed = Up(noise, 16000) != noise;
    }
    EXPECT_TRUE(changed);
    // The voice-processing word is still 1 here. The up status overrides it, and the frame passes
    // untouched again.
    VME_Audio_SetUpVqeStatus(0);
    EXPECT_EQ(VME_AUDIO_GetUpVqeStatus(), 0);
    EXPECT_EQ(Up(noise, 16000), noise) << "up processing switched off";
}

// The engine's own choice after a device stream: on when voice processing
// was asked for and the platform's stream gives none; off when the
// platform gives it, when nothing asked, or when the setting says "off";
// and a word set by hand is never changed by it.
TEST_F(Hub, TheEngineRunsItsOwnVoiceProcessorWhereThePlatformGivesNone)
{
    struct Case {
        uint8_t asked;
        uint8_t platform;
        const char *setting;  // null: unset
        uint32_t word;
    };
    const Case cases[] = {
        {1, 0, nullptr, 1}, {1, 0, "auto", 1}, {1, 1, nullptr, 0}, {0, 0, nullptr, 0},
        {1, 0, "off", 0},   {1, 0, "0", 0},    {1, 1, "off", 0},
    };
    ASSERT_EQ(VME_Audio_Create(), 0U);
    for (const Case &c : cases) {
        // The variable changes between calls on the same hub, so the setting has to be read at
        // each follow call and not once at creation. "auto" gives the same result as an unset
        // variable.
        if (c.setting != nullptr) {
            ASSERT_EQ(setenv(VME_AUDIO_VOICE_PROCESSING_ENV, c.setting, 1), 0);
        } else {
            ASSERT_EQ(unsetenv(VME_AUDIO_VOICE_PROCESSING_ENV), 0);
        }
        VME_Audio_FollowPlatformVoiceProcessing(c.asked, c.platform);
        EXPECT_EQ(VME_Audio_GetVoiceProcessing(), c.word)
            << "asked " << int(c.asked) << " platform " << int(c.platform) << " setting "
            << (c.setting != nullptr ? c.setting : "unset");
    }
    // The environment belongs to the whole process, so the setting must not stay behind for later
    // tests.
    ASSERT_EQ(unsetenv(VME_AUDIO_VOICE_PROCESSING_ENV), 0);
    VME_Audio_SetVoiceProcessing(0);
    // The same arguments gave 1 in the first case. Only the explicit store of 0 just before makes
    // the difference.
    VME_Audio_FollowPlatformVoiceProcessing(1, 0);
    EXPECT_EQ(VME_Audio_GetVoiceProcessing(), 0U) << "a word set by hand stays";
    // The mark that the word was set by hand belongs to the hub, so destroying and creating it
    // again clears that mark.
    ASSERT_EQ(VME_Audio_Destory(), 0U);
    ASSERT_EQ(VME_Audio_Create(), 0U);
    VME_Audio_FollowPlatformVoiceProcessing(1, 0);
    EXPECT_EQ(VME_Audio_GetVoiceProcessing(), 1U) << "a new hub follows the platform again";
}

// The noise-suppression switch rebuilds the up instance from an
// application thread while the process thread runs frames.
TEST_F(Hub, TnrSwitchWhileFramesFlow)
{
    FakeDevice::rate = 16000;
    ASSERT_EQ(VME_Audio_Create(), 0U);
    VME_Audio_SetVoiceProcessing(1);
    std::atomic<bool> stop{false};
    // Stands in for the process thread. It holds references to stop and to the fixture, so it must
    // be joined before either goes away.
    std::thread frames([&] {
        const std::vector<int16_t> tone = Tone(1000, 16000, 4000, 160);
        while (!stop) {
            (void)Up(tone, 16000);
        }
    });
    for (uint32_t i = 0; i < 20; ++i) {
        VME_Audio_SetVqeTnrStatus(i % 2);
        // Neither 0 nor 1, so a getter that leaves the variable untouched fails the check.
        uint32_t status = 9;
        VME_Audio_GetVqeTnrStatus(&status);
        // EXPECT rather than ASSERT: a fatal failure would return before join(), and destroying a
        // joinable std::thread ends the program.
        EXPECT_EQ(status, i % 2);
    }
    stop = true;
    frames.join();
}

// Every played frame is stored for the echo reference and every captured
// frame reads one back, in samples at the processing rate: once calibrated
// the reference runs the devices' 70 ms behind (plus the frame just played).
TEST_F(Hub, PlayedFramesFeedTheEchoReferenceInProcessingSamples)
{
    // Installs the latency hooks for the length of the test. The destructor removes them even when
    // an ASSERT leaves early. The two latencies add up to 800 + 320 = 1120 samples, which is 70 ms
    // at 16000 Hz.
    struct Latencies {
        static uint32_t Playout(int32_t *samples)
        {
            *samples = 800;  // 50 ms at 16000 Hz
            return 0;
        }
        static uint32_t Capture(int32_t *samples)
        {
            *samples = 320;  // 20 ms
            return 0;
        }
        static int32_t Estimate() { return 80; }
        Latencies() { VME_ClkComp_SetDeviceHooks(Playout, Capture, Estimate); }
        ~Latencies() { VME_ClkComp_SetDeviceHooks(nullptr, nullptr, nullptr); }
    } latencies;
    FakeDevice::rate = 16000;
    ASSERT_EQ(VME_Audio_Create(), 0U);
    constexpr int kCycles = 50;
    // Playout runs before capture in each cycle, so a reference frame has been stored by the time
    // the captured frame reads one.
    for (int i = 0; i < kCycles; ++i) {
        (void)Down(Tone(500, 16000, 8000, 160, i * 160), 16000);
        (void)Up(Tone(1000, 16000, 8000, 160, i * 160), 16000);
    }
    VME_CLK_MONITOR_STRU stats{};
    // The cast holds because the create hook hands out the default implementation's own handle.
    ASSERT_EQ(VME_ClkComp_GetStats(static_cast<VME_CLK_COMP_STRU *>(FakeDevice::lastMonitor.load()), &stats), 0);
    EXPECT_EQ(stats.iWriteCount, kCycles);
    // Reads made before calibration are not counted, so the exact number is left open, while the
    // writes must match the cycles.
    EXPECT_GT(stats.iReadCount, 0) << "calibrated reads are counted";
    // 70 ms of device latency plus the 10 ms frame just stored.
    EXPECT_EQ(stats.iCurLenMs, 80);
    EXPECT_EQ(stats.iEmptyRefCount, 0);
    EXPECT_EQ(stats.iFullRefCount, 0);
}

TEST_F(Hub, FailedDeviceStartLeavesNoHub)
{
    FakeDevice::systemInitResult = 7;
    // The hub's own code is returned, not the 7 from the device layer.
    EXPECT_EQ(VME_Audio_Create(), VME_AUDIO_ERR_CREATE);
    EXPECT_EQ(VME_Audio_Exists(), 0);
    std::vector<int16_t> in(480);
    std::vector<int16_t> out(480);
    // Valid buffers and sizes, so the refusal below can only come from the missing hub.
    VME_AUDIO_FRAME_STRU inFrame{in.data(), 882, 44100, 16, 1, 0, 0, 0, 0};
    VME_AUDIO_FRAME_STRU outFrame{out.data(), 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(VME_Audio_VQEUp(&inFrame, &outFrame), VME_AUDIO_ERR_NO_HUB);
}

}  // namespace

namespace {

// Device state indexed by device type. Type 2 is the render device: the start and stop output
// hooks change running[2].
struct DeviceSwitch {
    static inline std::atomic<int> external[3] = {0, 0, 0};
    static inline std::atomic<int> running[3] = {0, 0, 0};
    // When not 0, the set-external hook returns this code and leaves the external state unchanged.
    static inline std::atomic<uint32_t> failWith{0};
    static inline std::atomic<uint32_t> builtInRenderRate{44100};
};

class HubDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i) {
            DeviceSwitch::external[i] = 0;
            DeviceSwitch::running[i] = 0;
        }
        DeviceSwitch::failWith = 0;
        DeviceSwitch::builtInRenderRate = 44100;
        VME_ENGINE_OPS_STRU ops{};
        // The explicit return type converts the atomic element to a plain integer; deduction would
        // try to copy the atomic.
        ops.pfnDeviceIsExternal = [](int32_t type) -> int32_t { return DeviceSwitch::external[type]; };
        ops.pfnDeviceIsRunning = [](int32_t type) -> int32_t { return DeviceSwitch::running[type]; };
        ops.pfnDeviceStartOutput = [] {
            DeviceSwitch::running[2] = 1;
            return 0U;
        };
        ops.pfnDeviceStopOutput = [] {
            DeviceSwitch::running[2] = 0;
            return 0U;
        };
        ops.pfnDeviceSetExternal = [](int32_t type, int32_t external) {
            if (DeviceSwitch::failWith != 0) {
                return DeviceSwitch::failWith.load();
            }
            DeviceSwitch::external[type] = external;
            return 0U;
        };
        ops.pfnDeviceGetFreq = [](uint32_t *capture, uint32_t *render) {
            *capture = 44100;
            *render = DeviceSwitch::builtInRenderRate;
            return 0U;
        };
        VME_Ops_Set(&ops);
        // Created after the hooks are set, with the render device built in, stopped and at 44100
        // Hz. Tests change the state only afterwards, so the hub starts from these values.
        ASSERT_EQ(VME_Audio_Create(), 0U);
    }
    void TearDown() override
    {
        EXPECT_EQ(VME_Audio_Destory(), 0U);
        VME_Ops_Set(nullptr);
    }
};

// Going back to the built-in render device fails: the code comes back, the
// hub stays for the frames in flight, and playout stays stopped.
TEST_F(HubDevices, FailedSwitchKeepsTheHub)
{
    // Starts from external playout that is running; the request below asks for the built-in
    // device.
    DeviceSwitch::external[2] = 1;
    DeviceSwitch::running[2] = 1;
    DeviceSwitch::failWith = 0x2011;
    const VME_AUDIO_DEVICE_PARAMS_STRU params{2, 0, 0, 0};
    EXPECT_EQ(VME_Audio_SetDeviceParams(&params), 0x2011U);
    EXPECT_EQ(VME_Audio_Exists(), 1);
    // Output is stopped before the switch is tried, and a failed switch does not start it again.
    EXPECT_EQ(DeviceSwitch::running[2], 0);
    std::vector<int16_t> in(480);
    std::vector<int16_t> out(480);
    VME_AUDIO_FRAME_STRU inFrame{in.data(), 320, 16000, 16, 1, 0, 0, 0, 0};
    VME_AUDIO_FRAME_STRU outFrame{out.data(), 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(VME_Audio_VQEDown(nullptr, &inFrame, &outFrame), 0U);
}

TEST_F(HubDevices, SwitchToBuiltInRenderTakesItsRateAndRestarts)
{
    DeviceSwitch::external[2] = 1;
    DeviceSwitch::running[2] = 1;
    // Differs from the 44100 Hz the hub was created with, so the switch has to pick up the new
    // rate.
    DeviceSwitch::builtInRenderRate = 48000;
    const VME_AUDIO_DEVICE_PARAMS_STRU params{2, 0, 0, 0};
    EXPECT_EQ(VME_Audio_SetDeviceParams(&params), 0U);
    EXPECT_EQ(DeviceSwitch::external[2], 0);
    EXPECT_EQ(DeviceSwitch::running[2], 1) << "playout runs again";
    EXPECT_EQ(VME_Audio_RebuildCount(), 1U);
    std::vector<int16_t> in(480);
    std::vector<int16_t> out(480);
    VME_AUDIO_FRAME_STRU inFrame{in.data(), 320, 16000, 16, 1, 0, 0, 0, 0};
    VME_AUDIO_FRAME_STRU outFrame{out.data(), 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(VME_Audio_VQEDown(nullptr, &inFrame, &outFrame), 0U);
    // 480 samples of two bytes, 10 ms at 48000 Hz. A hub still using the old rate would give 882.
    EXPECT_EQ(outFrame.iBytes, 960);
    EXPECT_EQ(VME_Audio_SetDeviceParams(&params), 0U) << "no change of state does nothing";
    EXPECT_EQ(VME_Audio_RebuildCount(), 1U);
    // A null parameter returns the same code as a missing hub, although the hub exists here.
    EXPECT_EQ(VME_Audio_SetDeviceParams(nullptr), VME_AUDIO_ERR_NO_HUB);
}

}  // namespace

namespace {

// The resampler service converts 10 ms frames and refuses what it cannot.
TEST(HubResampler, ConvertsFramesAndRefusesBadArguments)
{
    void *handle = nullptr;
    ASSERT_EQ(VME_Audio_ResampleCreate(16000, 48000, &handle), 0);
    std::vector<int16_t> out(480);
    // Each pass overwrites out, so the check after the loop sees the fifth frame: 160 samples in,
    // 480 out.
    for (int i = 0; i < 5; ++i) {
        const std::vector<int16_t> in = vme_test::Tone(1000, 16000, 8000, 160, i * 160);
        ASSERT_EQ(VME_Audio_ResampleApply(in.data(), out.data(), handle), 0);
    }
    // Measured conversion losses stay below 2 %; 10 % is allowed.
    EXPECT_NEAR(vme_test::ToneAmplitude(out.data(), 480, 1000, 48000), 8000, 800);
    VME_Audio_ResampleReset(handle);
    EXPECT_NE(VME_Audio_ResampleApply(nullptr, out.data(), handle), 0);
    VME_Audio_ResampleDestroy(handle);
    // handle still holds the destroyed converter's address, so the null check below shows that a
    // refused creation clears it.
    EXPECT_NE(VME_Audio_ResampleCreate(0, 16000, &handle), 0);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(VME_Audio_SetVqeAiPath(nullptr), -1);
}

}  // namespace
