// The Linux device on a real PulseAudio server started by the test (null
// sinks in a temporary runtime folder): the device lists are the server's
// sinks and sources (as pactl lists them), the default first; audio is
// played and captured in 10 ms frames through the chosen devices, and a
// running stream follows a new choice; plugs, unplugs and default changes
// become device notifies once each, in order; a sink of a headphone form
// taking over the output is a headset plug and a route change; the server
// going away and coming back restarts the device (the media-services
// reset of the engine's device watchdog); "auto" takes the server when one
// answers, else ALSA when its device opens, else the WAV device. The tests
// fail, never skip, when the server cannot start.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>
#include <pulse/thread-mainloop.h>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio_engine/api/vme_api_devices.h"
#include "audio_engine/device/vme_dev_events.h"
#include "audio_engine/device/vme_linuxdev.h"
#include "audio_engine/device/vme_linuxdev_devices.h"
#include "audio_engine/device/vme_pulse_client.h"
#include "audio_engine/notify/vme_notify.h"
#include "common/process_threads.h"
#include "common/pulse_server.h"
#include "common/temp_dir.h"
#include "linuxdev_fixture.h"

namespace {

using dodada_test::NullSink;
using dodada_test::PulseServer;
using linuxdev_test::EngineFrames;
using linuxdev_test::LinuxDevice;
using linuxdev_test::WaitFor;

constexpr int32_t kCapture = VME_AUDDEV_DIR_CAPTURE;
constexpr int32_t kRender = VME_AUDDEV_DIR_RENDER;
constexpr int32_t kRate = 44100;
constexpr size_t kFrame = kRate / 100;

// One notify the device raised: id, direction, state and device id for the
// device notifies; the value for plug (15) and route (18) notifies.
struct Notified {
    int32_t id;
    int32_t direction;
    int32_t value;
    std::string device;
    bool operator==(const Notified &o) const
    {
        return id == o.id && direction == o.direction && value == o.value && device == o.device;
    }
};

std::ostream &operator<<(std::ostream &out, const Notified &n)
{
    return out << "{" << n.id << ", " << n.direction << ", " << n.value << ", \"" << n.device << "\"}";
}

std::mutex g_notifyLock;
std::vector<Notified> g_notified;

int32_t RecordNotify(const VME_NOTIFY_STRU *notify)
{
    Notified n{notify->iNotifyId, 0, 0, ""};
    if (notify->iNotifyId == VME_AUDIO_DEVICE_STATE_NOTIFY || notify->iNotifyId == VME_AUDIO_DEFAULT_DEVICE_NOTIFY) {
        const auto *event = static_cast<const VME_AUDIO_DEVICE_EVENT_STRU *>(notify->pData);
        n.direction = event->iDirection;
        n.value = event->iState;
        n.device = event->acId;
    } else if (notify->iNotifyId == VME_AUDIO_DEV_PLUGIN_NOTIFY || notify->iNotifyId == VME_AUDIO_ROUTE_CHANGE_NOTIFY) {
        n.value = *static_cast<const int32_t *>(notify->pData);
    } else {
        return 0;
    }
    std::lock_guard<std::mutex> guard(g_notifyLock);
    g_notified.push_back(n);
    return 0;
}

std::vector<Notified> NotifiedSoFar()
{
    std::lock_guard<std::mutex> guard(g_notifyLock);
    return g_notified;
}

void ClearNotified()
{
    std::lock_guard<std::mutex> guard(g_notifyLock);
    g_notified.clear();
}

// The notifies up to (without) the first one equal to marker, once it came.
std::vector<Notified> NotifiedBefore(const Notified &marker)
{
    std::vector<Notified> before;
    EXPECT_TRUE(WaitFor([&] {
        const std::vector<Notified> all = NotifiedSoFar();
        return std::find(all.begin(), all.end(), marker) != all.end();
    })) << "no " << marker;
    for (const Notified &n : NotifiedSoFar()) {
        if (n == marker) {
            break;
        }
        before.push_back(n);
    }
    return before;
}

std::vector<std::string> Ids(const std::vector<VME_AUDIO_DEVICE_INFO_STRU> &devices)
{
    std::vector<std::string> ids;
    for (const auto &d : devices) {
        ids.emplace_back(d.acId);
    }
    return ids;
}

std::vector<VME_AUDIO_DEVICE_INFO_STRU> Devices(int32_t direction, uint32_t capacity = 20)
{
    std::vector<VME_AUDIO_DEVICE_INFO_STRU> devices(capacity);
    uint32_t count = capacity;
    EXPECT_EQ(VME_LinuxDev_GetDevices(direction, devices.data(), &count), 0U);
    devices.resize(count);
    return devices;
}

// The name of the sink (or source) a stream of `pactl list short
// sink-inputs` (source-outputs) plays into (records from).
std::vector<std::string> StreamDevices(const PulseServer &server, const std::string &streams,
                                       const std::string &devices)
{
    std::vector<std::string> names;
    std::istringstream deviceLines(server.Pactl("list short " + devices));
    std::vector<std::pair<std::string, std::string>> byIndex;
    std::string line;
    while (std::getline(deviceLines, line)) {
        std::istringstream fields(line);
        std::string index;
        std::string name;
        if (fields >> index >> name) {
            byIndex.emplace_back(index, name);
        }
    }
    std::istringstream streamLines(server.Pactl("list short " + streams));
    while (std::getline(streamLines, line)) {
        std::istringstream fields(line);
        std::string index;
        std::string device;
        if (fields >> index >> device) {
            for (const auto &d : byIndex) {
                if (d.first == device) {
                    names.push_back(d.second);
                }
            }
        }
    }
    return names;
}

// Whether samples hold kFrame samples in a row of what the engine served
// for render: the device played them and captured them back unchanged.
bool HoldsServedAudio(const std::vector<int16_t> &samples)
{
    // The served ramp repeats every 20000 samples and takes each value once
    // in a period: the value gives the place in the period.
    constexpr size_t kPeriod = 20000;
    static const std::vector<size_t> placeOf = [] {
        std::vector<size_t> places(kPeriod);
        for (size_t i = 0; i < kPeriod; ++i) {
            places[static_cast<size_t>(EngineFrames::ServedSample(i) + 10000)] = i;
        }
        return places;
    }();
    for (size_t at = 0; at + kFrame <= samples.size(); ++at) {
        const int32_t value = samples[at] + 10000;
        if (value < 0 || value >= static_cast<int32_t>(kPeriod)) {
            continue;
        }
        const size_t start = placeOf[static_cast<size_t>(value)];
        bool all = true;
        for (size_t i = 1; i < kFrame && all; ++i) {
            all = samples[at + i] == EngineFrames::ServedSample(start + i);
        }
        if (all) {
            return true;
        }
    }
    return false;
}

bool Silent(const std::vector<int16_t> &samples)
{
    return std::all_of(samples.begin(), samples.end(), [](int16_t s) { return s == 0; });
}

class PulseDevice : public ::testing::Test {
protected:
    PulseDevice()
        : server_({{"dodada_a", "device.description=SpeakerA"},
                   {"dodada_b", "device.description=SpeakerB"},
                   {"dodada_phones", "device.description=Phones device.form_factor=headphone"}})
    {
    }
    void SetUp() override
    {
        ASSERT_TRUE(server_.Ok()) << "the PulseAudio server did not start:\n" << server_.Log();
        ClearNotified();
        ASSERT_EQ(VME_Notify_SetCallBack(RecordNotify), 0U);
    }
    void TearDown() override
    {
        (void)VME_LinuxDev_SelectDevice(kCapture, "");
        (void)VME_LinuxDev_SelectDevice(kRender, "");
    }
    VME_LINUXDEV_CONFIG_STRU PulseConfig(int32_t backend = VME_LINUXDEV_PULSE)
    {
        VME_LINUXDEV_CONFIG_STRU config{};
        VME_LinuxDev_DefaultConfig(&config);
        config.iBackend = backend;
        return config;
    }
    // Captured samples from the index given on.
    std::vector<int16_t> CapturedFrom(size_t from)
    {
        std::vector<int16_t> all = dev_.frames.Captured();
        return from < all.size() ? std::vector<int16_t>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end())
                                 : std::vector<int16_t>();
    }
    // Waits until seconds of audio more than `from` are captured.
    bool CaptureMore(size_t from, double seconds)
    {
        const auto need = from + static_cast<size_t>(seconds * kRate);
        return WaitFor([&] { return dev_.frames.CapturedSamples() >= need; });
    }

    PulseServer server_;
    LinuxDevice dev_;
};

TEST_F(PulseDevice, ListsTheServersSinksAndSourcesWithTheDefaultFirst)
{
    ASSERT_EQ(dev_.Init(PulseConfig()), 0U);
    const struct {
        int32_t direction;
        const char *kind;
        const char *defaultId;
        const char *defaultName;
    } cases[] = {{kRender, "sinks", "dodada_a", "SpeakerA"}, {kCapture, "sources", "dodada_a.monitor", "Monitor of SpeakerA"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        const std::vector<std::string> listed = server_.ShortNames(c.kind);
        const std::vector<VME_AUDIO_DEVICE_INFO_STRU> devices = Devices(c.direction);
        std::vector<std::string> ids = Ids(devices);
        ASSERT_FALSE(ids.empty());
        EXPECT_EQ(ids[0], c.defaultId);
        EXPECT_STREQ(devices[0].acName, c.defaultName);
        EXPECT_EQ(devices[0].iDefault, 1);
        for (size_t i = 1; i < devices.size(); ++i) {
            EXPECT_EQ(devices[i].iDefault, 0) << devices[i].acId;
        }
        EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()), std::set<std::string>(listed.begin(), listed.end()));
        EXPECT_EQ(ids.size(), listed.size());
        // The engine's interface gives the same list, cut to the capacity.
        std::vector<VME_AUDIO_DEVICE_INFO_STRU> some(2);
        uint32_t count = 2;
        ASSERT_EQ(VME_GetAudioDevices(c.direction, some.data(), &count), 0);
        ASSERT_EQ(count, 2U);
        EXPECT_EQ(std::string(some[0].acId), ids[0]);
        EXPECT_EQ(std::string(some[1].acId), ids[1]);
    }
}

TEST_F(PulseDevice, TheClientsLoopThreadIsNamedAndTheCallersNameIsKept)
{
    ASSERT_EQ(pthread_setname_np(pthread_self(), "pulse_caller"), 0);
    ASSERT_EQ(dev_.Init(PulseConfig()), 0U);
    ASSERT_FALSE(Devices(kRender).empty());
    char name[16] = {};
    ASSERT_EQ(pthread_getname_np(pthread_self(), name, sizeof(name)), 0);
    EXPECT_STREQ(name, "pulse_caller");
    EXPECT_EQ(dodada_test::ThreadsNamed("VME_Pulse_Loop"), 1);
}

// Each start of the client hands its loop's thread a one-off call through a
// deferred event of the running loop. libpulse adds the event and then sets
// its destroy hook; made without the loop's lock, the loop's thread could
// run and free the event in between, and libpulse aborted the process
// (about one run of this program in fourteen beside a busy neighbour). The
// program puts itself between the client and libpulse: the once-call must
// come with the loop's lock held by the caller. Many starts in a row, each
// connecting.
thread_local int t_loopLocks = 0;
std::atomic<int> g_onceCalls{0};
std::atomic<int> g_onceCallsUnlocked{0};

template <typename Fn>
Fn Next(const char *name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" void pa_threaded_mainloop_lock(pa_threaded_mainloop *m)
{
    static const auto next = Next<void (*)(pa_threaded_mainloop *)>("pa_threaded_mainloop_lock");
    next(m);
    ++t_loopLocks;
}

extern "C" void pa_threaded_mainloop_unlock(pa_threaded_mainloop *m)
{
    static const auto next = Next<void (*)(pa_threaded_mainloop *)>("pa_threaded_mainloop_unlock");
    --t_loopLocks;
    next(m);
}

extern "C" void pa_threaded_mainloop_once_unlocked(pa_threaded_mainloop *m,
                                                   void (*callback)(pa_threaded_mainloop *, void *), void *userdata)
{
    static const auto next = Next<void (*)(pa_threaded_mainloop *, void (*)(pa_threaded_mainloop *, void *), void *)>(
        "pa_threaded_mainloop_once_unlocked");
    ++g_onceCalls;
    if (t_loopLocks <= 0) {
        ++g_onceCallsUnlocked;
    }
    next(m, callback, userdata);
}

namespace {

TEST_F(PulseDevice, TheClientStartsManyTimesOverHandingItsLoopWorkUnderTheLoopsLock)
{
    const int before = g_onceCalls.load();
    const int beforeUnlocked = g_onceCallsUnlocked.load();
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(VmePulseClientAcquire(5000)) << "start " << i;
        EXPECT_TRUE(VmePulseClientConnected()) << "start " << i;
        VmePulseClientRelease();
    }
    EXPECT_GE(g_onceCalls.load() - before, 100);
    EXPECT_EQ(g_onceCallsUnlocked.load() - beforeUnlocked, 0);
}

TEST_F(PulseDevice, PlaysAndCapturesInTenMillisecondFramesThroughTheChosenDevices)
{
    ASSERT_EQ(VME_LinuxDev_SelectDevice(kRender, "dodada_b"), 0U);
    ASSERT_EQ(VME_LinuxDev_SelectDevice(kCapture, "dodada_b.monitor"), 0U);
    ASSERT_EQ(dev_.Start(PulseConfig()), 0U);
    ASSERT_TRUE(WaitFor([&] {
        return StreamDevices(server_, "sink-inputs", "sinks") == std::vector<std::string>{"dodada_b"} &&
               StreamDevices(server_, "source-outputs", "sources") == std::vector<std::string>{"dodada_b.monitor"};
    })) << server_.Pactl("list short sink-inputs") << server_.Pactl("list short source-outputs");
    ASSERT_TRUE(CaptureMore(0, 1.0));
    EXPECT_EQ(dev_.frames.FrameBytes(), static_cast<int32_t>(kFrame * 2));
    EXPECT_TRUE(HoldsServedAudio(CapturedFrom(0))) << "what was played on B did not come back from B's monitor";

    // The render moves to A while running: B's monitor falls silent.
    ASSERT_EQ(VME_LinuxDev_SelectDevice(kRender, "dodada_a"), 0U);
    ASSERT_TRUE(WaitFor([&] { return StreamDevices(server_, "sink-inputs", "sinks") == std::vector<std::string>{"dodada_a"}; }));
    size_t mark = dev_.frames.CapturedSamples();
    ASSERT_TRUE(CaptureMore(mark, 0.5));
    mark = dev_.frames.CapturedSamples();
    ASSERT_TRUE(CaptureMore(mark, 0.5));
    EXPECT_TRUE(Silent(CapturedFrom(mark))) << "B's monitor still carries the render";

    // The capture follows to A's monitor: the render comes back.
    ASSERT_EQ(VME_LinuxDev_SelectDevice(kCapture, "dodada_a.monitor"), 0U);
    ASSERT_TRUE(WaitFor([&] {
        return StreamDevices(server_, "source-outputs", "sources") == std::vector<std::string>{"dodada_a.monitor"};
    }));
    mark = dev_.frames.CapturedSamples();
    ASSERT_TRUE(CaptureMore(mark, 0.5));
    EXPECT_TRUE(HoldsServedAudio(CapturedFrom(mark)));
    dev_.Stop();
}

// The call's streams say what they are: media.role "phone" on both, and the
// connection named after the process, or after the application's setting.
TEST_F(PulseDevice, TheCallsStreamsArePhoneStreamsNamedAfterTheApplication)
{
    const auto both = [&](const std::string &piece) {
        return server_.Pactl("list sink-inputs").find(piece) != std::string::npos &&
               server_.Pactl("list source-outputs").find(piece) != std::string::npos;
    };
    ASSERT_EQ(dev_.Start(PulseConfig()), 0U);
    ASSERT_TRUE(WaitFor([&] { return both("media.role = \"phone\""); }))
        << server_.Pactl("list sink-inputs") << server_.Pactl("list source-outputs");
    EXPECT_TRUE(both(std::string("application.name = \"") + program_invocation_short_name + "\""))
        << server_.Pactl("list sink-inputs");
    EXPECT_FALSE(both("application.name = \"dodadadirev\""));
    EXPECT_NE(server_.Pactl("list sink-inputs").find("media.name = \"call playout\""), std::string::npos);
    EXPECT_NE(server_.Pactl("list source-outputs").find("media.name = \"call capture\""), std::string::npos);

    // The application's own name, taken at the next connection (here the
    // one after the server came back).
    ASSERT_EQ(setenv(VME_PULSE_APPLICATION_NAME_ENV, "Example Softphone", 1), 0);
    EXPECT_EQ(VmePulseApplicationName(), "Example Softphone");
    server_.Stop();
    ASSERT_TRUE(WaitFor([] { return VME_LinuxDev_GetInterruptFlag() == 1; }));
    ASSERT_TRUE(server_.Restart()) << server_.Log();
    EXPECT_TRUE(WaitFor([&] {
        VME_LinuxDev_CheckOtherAudioAndReActive();
        return both("application.name = \"Example Softphone\"");
    })) << server_.Pactl("list sink-inputs");
    EXPECT_TRUE(both("media.role = \"phone\""));
    dev_.Stop();
    ASSERT_EQ(unsetenv(VME_PULSE_APPLICATION_NAME_ENV), 0);
    EXPECT_EQ(VmePulseApplicationName(), program_invocation_short_name);
}

TEST_F(PulseDevice, RefusesDevicesTheServerDoesNotList)
{
    ASSERT_EQ(dev_.Init(PulseConfig()), 0U);
    struct Case {
        int32_t direction;
        const char *id;
        uint32_t result;
    };
    const Case cases[] = {{kRender, "no_such_sink", VME_AUDDEV_ERR_PARAM},
                          {kCapture, "dodada_a", VME_AUDDEV_ERR_PARAM},  // a sink is no source
                          {kRender, "dodada_a.monitor", VME_AUDDEV_ERR_PARAM},
                          {3, "dodada_a", VME_AUDDEV_ERR_PARAM},
                          {kRender, "dodada_b", 0U},
                          {kRender, "", 0U}};
    for (const Case &c : cases) {
        EXPECT_EQ(VME_LinuxDev_SelectDevice(c.direction, c.id), c.result) << c.direction << " " << c.id;
    }
    EXPECT_EQ(VME_SetAudioDevice(kRender, "no_such_sink"), -1);
    EXPECT_EQ(VME_SetAudioDevice(kRender, nullptr), -1);
}

TEST_F(PulseDevice, PlugUnplugAndDefaultChangeAreNotifiedOnceEachInOrder)
{
    ASSERT_EQ(dev_.Init(PulseConfig()), 0U);
    int status = -1;
    const std::string module = server_.Pactl("load-module module-null-sink sink_name=plugged", &status);
    ASSERT_EQ(status, 0) << module;
    ASSERT_TRUE(WaitFor([&] { return NotifiedSoFar().size() >= 2; }));
    EXPECT_EQ(Ids(Devices(kRender)).back(), "plugged");
    ASSERT_EQ((server_.Pactl("unload-module " + module.substr(0, module.find('\n')), &status), status), 0);
    ASSERT_EQ((server_.Pactl("set-default-sink dodada_b", &status), status), 0);
    // A last change marks the end: what came before it came once.
    ASSERT_EQ((server_.Pactl("set-default-source dodada_b.monitor", &status), status), 0);
    const std::vector<Notified> expected = {
        {VME_AUDIO_DEVICE_STATE_NOTIFY, kRender, VME_AUDIO_DEVICE_ADDED, "plugged"},
        {VME_AUDIO_DEVICE_STATE_NOTIFY, kCapture, VME_AUDIO_DEVICE_ADDED, "plugged.monitor"},
        {VME_AUDIO_DEVICE_STATE_NOTIFY, kRender, VME_AUDIO_DEVICE_REMOVED, "plugged"},
        {VME_AUDIO_DEVICE_STATE_NOTIFY, kCapture, VME_AUDIO_DEVICE_REMOVED, "plugged.monitor"},
        {VME_AUDIO_DEFAULT_DEVICE_NOTIFY, kRender, 0, "dodada_b"},
    };
    EXPECT_EQ(NotifiedBefore({VME_AUDIO_DEFAULT_DEVICE_NOTIFY, kCapture, 0, "dodada_b.monitor"}), expected);
    EXPECT_EQ(Ids(Devices(kRender))[0], "dodada_b");
}

TEST_F(PulseDevice, HeadphonesTakingOverTheOutputAreAHeadsetPlugAndARouteChange)
{
    ASSERT_EQ(dev_.Start(PulseConfig()), 0U);
    const auto currentRoute = [&] {
        uint32_t value = 0;
        EXPECT_EQ(VME_AudDev_GetAudioRoute(&value), 0U);
        return static_cast<int32_t>(value);
    };
    EXPECT_EQ(currentRoute(), VME_AUDDEV_ROUTE_SPEAKER);
    int status = -1;
    ASSERT_EQ((server_.Pactl("set-default-sink dodada_phones", &status), status), 0);
    ASSERT_EQ((server_.Pactl("set-default-source dodada_b.monitor", &status), status), 0);
    std::vector<Notified> expected = {{VME_AUDIO_DEFAULT_DEVICE_NOTIFY, kRender, 0, "dodada_phones"},
                                      {VME_AUDIO_DEV_PLUGIN_NOTIFY, 0, 3, ""},
                                      {VME_AUDIO_ROUTE_CHANGE_NOTIFY, 0, VME_AUDDEV_ROUTE_HEADSET, ""}};
    EXPECT_EQ(NotifiedBefore({VME_AUDIO_DEFAULT_DEVICE_NOTIFY, kCapture, 0, "dodada_b.monitor"}), expected);
    EXPECT_EQ(currentRoute(), VME_AUDDEV_ROUTE_HEADSET);

    ClearNotified();
    ASSERT_EQ((server_.Pactl("set-default-sink dodada_a", &status), status), 0);
    ASSERT_EQ((server_.Pactl("set-default-source dodada_a.monitor", &status), status), 0);
    expected = {{VME_AUDIO_DEFAULT_DEVICE_NOTIFY, kRender, 0, "dodada_a"},
                {VME_AUDIO_DEV_PLUGIN_NOTIFY, 0, 2, ""},
                {VME_AUDIO_ROUTE_CHANGE_NOTIFY, 0, VME_AUDDEV_ROUTE_SPEAKER, ""}};
    EXPECT_EQ(NotifiedBefore({VME_AUDIO_DEFAULT_DEVICE_NOTIFY, kCapture, 0, "dodada_a.monitor"}), expected);
    EXPECT_EQ(currentRoute(), VME_AUDDEV_ROUTE_SPEAKER);

    // Choosing the headphones by id is the same plug.
    ClearNotified();
    ASSERT_EQ(VME_LinuxDev_SelectDevice(kRender, "dodada_phones"), 0U);
    EXPECT_EQ(NotifiedSoFar(), (std::vector<Notified>{{VME_AUDIO_DEV_PLUGIN_NOTIFY, 0, 3, ""},
                                                      {VME_AUDIO_ROUTE_CHANGE_NOTIFY, 0, VME_AUDDEV_ROUTE_HEADSET, ""}}));
    dev_.Stop();
}

TEST_F(PulseDevice, ServerGoingAwayAndComingBackRestartsTheDevice)
{
    ASSERT_EQ(VME_LinuxDev_SelectDevice(kRender, "dodada_b"), 0U);
    ASSERT_EQ(VME_LinuxDev_SelectDevice(kCapture, "dodada_b.monitor"), 0U);
    ASSERT_EQ(dev_.Start(PulseConfig()), 0U);
    ASSERT_TRUE(CaptureMore(0, 0.5));
    server_.Stop();
    // The I/O thread finds the streams gone.
    ASSERT_TRUE(WaitFor([] { return VME_LinuxDev_GetInterruptFlag() == 1; }));
    // The device watchdog's checks while the server is away do not restart
    // on nothing; once it is back they do.
    for (int i = 0; i < 3; ++i) {
        VME_LinuxDev_CheckOtherAudioAndReActive();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(VME_LinuxDev_GetInterruptFlag(), 1) << "the reset waits for the server";
    ASSERT_TRUE(server_.Restart()) << server_.Log();
    const size_t before = dev_.frames.CapturedSamples();
    ASSERT_TRUE(WaitFor([&] {
        VME_LinuxDev_CheckOtherAudioAndReActive();
        return dev_.frames.CapturedSamples() >= before + kRate;
    })) << "capture did not come back";
    EXPECT_EQ(VME_LinuxDev_IsRunning(), 1);
    EXPECT_EQ(VME_LinuxDev_GetInterruptFlag(), 0);
    EXPECT_TRUE(HoldsServedAudio(CapturedFrom(before)));
    dev_.Stop();
}

TEST_F(PulseDevice, AutoTakesTheServerWhenOneAnswers)
{
    ASSERT_EQ(dev_.Init(PulseConfig(VME_LINUXDEV_AUTO)), 0U);
    VME_AUDDEV_INFO_STRU info{};
    ASSERT_EQ(VME_LinuxDev_Factory()->ops->factory_get_dev_info(&info), 0U);
    EXPECT_STREQ(info.szName, "PulseAudio device");
    EXPECT_EQ(Ids(Devices(kRender)).size(), 3U);
}

// Without a server "auto" takes the next backend: ALSA when its device
// opens (the "null" PCM), else the WAV device; either lists its one device
// each way.
TEST(PulseDeviceAbsent, AutoFallsBackToAlsaThenWavWhenNoServerAnswers)
{
    dodada_test::TempDir dir("nopulse");
    const std::string address = "unix:" + dir.Join("none");
    (void)setenv("PULSE_SERVER", address.c_str(), 1);
    const struct {
        const char *alsaDevice;
        const char *backend;
    } cases[] = {{"null", "ALSA device"}, {"no_such_alsa_device", "WAV file device"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.alsaDevice);
        LinuxDevice dev;
        VME_LINUXDEV_CONFIG_STRU config{};
        VME_LinuxDev_DefaultConfig(&config);
        config.iBackend = VME_LINUXDEV_AUTO;
        (void)snprintf(config.szAlsaDevice, sizeof(config.szAlsaDevice), "%s", c.alsaDevice);
        ASSERT_EQ(dev.Init(config), 0U);
        VME_AUDDEV_INFO_STRU info{};
        ASSERT_EQ(VME_LinuxDev_Factory()->ops->factory_get_dev_info(&info), 0U);
        EXPECT_STREQ(info.szName, c.backend);
        for (int32_t direction : {kCapture, kRender}) {
            const std::vector<VME_AUDIO_DEVICE_INFO_STRU> devices = Devices(direction);
            ASSERT_EQ(devices.size(), 1U);
            EXPECT_STREQ(devices[0].acId, direction == kCapture ? "microphone" : "speaker");
            EXPECT_EQ(VME_LinuxDev_SelectDevice(direction, "any"), 0U);
        }
    }
    (void)unsetenv("PULSE_SERVER");
}

}  // namespace
