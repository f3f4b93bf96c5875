// The Linux platform under the glue: camera rotations, the network rules
// over injected interface lists, the resource copies, the in-memory audio
// session and the camera switch.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/temp_dir.h"
#include "dodada/rtc/vrtc_platform_folders.h"
#include "flat_api/flat_api_fixture.h"
#include "platform/linux_network.h"
#include "platform/linux_network_watcher.h"
#include "platform/linux_platform.h"

namespace {

using flat_api_test::Recorder;

// The four inputs of one VRTCCameraRotation call and what it must give. When given is false,
// capture and display are placeholders that the test does not compare.
struct RotationRow {
    const char *name;
    bool autoRotation;
    int32_t s;
    int32_t last;
    int32_t camera;
    bool given;
    uint32_t capture;
    uint32_t display;
};

// With s 1 and last 3, camera 1 expects capture 2 and camera 0 expects capture 0, while display is
// 3 for both. The fixed rows keep last at 1 and vary s, so s alone decides their result. Each name
// also becomes part of a test name, so names must stay distinct after Named has rewritten them.
const RotationRow kRotations[] = {
    {"portrait front camera", true, 1, 1, 1, true, 3, 0},
    {"portrait back camera", true, 1, 1, 0, true, 3, 0},
    {"landscape right device front camera", true, 1, 3, 1, true, 2, 3},
    {"landscape right device back camera", true, 1, 3, 0, true, 0, 3},
    {"landscape left interface and device", true, 4, 4, 1, true, 0, 2},
    {"fixed landscape right front camera", false, 3, 1, 1, true, 0, 0},
    {"fixed landscape right back camera", false, 3, 1, 0, true, 2, 0},
    {"fixed unknown interface as portrait", false, 0, 1, 1, true, 3, 0},
    {"automatic with a face-up device gives nothing", true, 1, 5, 1, false, 0, 0},
};

class CameraRotation : public ::testing::TestWithParam<RotationRow> {};

TEST_P(CameraRotation, FollowsTheTables)
{
    const RotationRow &row = GetParam();
    // No row expects 99, so an output left alone can be told from one written as 0.
    uint32_t capture = 99;
    uint32_t display = 99;
    EXPECT_EQ(VRTCCameraRotation(row.autoRotation, row.s, row.last, row.camera, &capture, &display), row.given);
    if (row.given) {
        EXPECT_EQ(capture, row.capture);
        EXPECT_EQ(display, row.display);
    } else {
        EXPECT_EQ(capture, 99U) << "not written";
    }
}

// Makes a gtest parameter name, which may hold only letters, digits and underscores: "fixed
// unknown interface as portrait" becomes "fixed_unknown_interface_as_portrait". Descriptions that
// differ only in punctuation would come out the same, and gtest refuses duplicates.
std::string Named(const char *description)
{
    std::string name;
    for (const char *p = description; *p != '\0'; ++p) {
        // The cast matters because isalnum is undefined for a negative char other than EOF.
        name += std::isalnum(static_cast<unsigned char>(*p)) != 0 ? *p : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, CameraRotation, ::testing::ValuesIn(kRotations),
                         [](const auto &info) { return Named(info.param.name); });

TEST(LinuxNetwork, InterfacesMapToTheGlueKeys)
{
    // Two entries must vanish: the loopback, and eth1, whose empty address may neither add a key
    // nor replace the en0 address. WLAN0 shows that case does not matter.
    const auto map = VRTCLocalAddresses({{"lo", "127.0.0.1"},
                                         {"eth0", "10.0.0.5"},
                                         {"WLAN0", "192.168.1.9"},
                                         {"tun0", "10.8.0.2"},
                                         {"wwan0", "100.64.0.7"},
                                         {"eth1", ""}});
    EXPECT_EQ(map, (std::map<std::string, std::string>{
                       {"en0", "10.0.0.5"}, {"en1", "192.168.1.9"}, {"vpn", "10.8.0.2"}, {"pdp_ip0", "100.64.0.7"}}));
    EXPECT_EQ(VRTCChooseLocalIp(map), "10.8.0.2") << "a tunnel first";
    // The link-local address sits under the key that sorts first, so simply taking the first entry
    // would fail here.
    EXPECT_EQ(VRTCChooseLocalIp({{"en0", "169.254.3.3"}, {"en1", "192.168.1.9"}}), "192.168.1.9")
        << "never link-local";
    EXPECT_EQ(VRTCChooseLocalIp({}), "");
    EXPECT_EQ(VRTCNetworkStatus({{"pdp_ip0", "100.64.0.7"}}), 2);
    // With both kinds present, en0 decides the status; 2 is given when pdp_ip0 stands alone, and 0
    // when there is no address.
    EXPECT_EQ(VRTCNetworkStatus({{"en0", "10.0.0.5"}, {"pdp_ip0", "100.64.0.7"}}), 1);
    EXPECT_EQ(VRTCNetworkStatus({}), 0);
}

TEST(LinuxNetwork, ChangesReportADropBeforeANewAddress)
{
    // One object serves all the calls below, and each result depends on the interfaces passed the
    // time before, so their order is part of the test.
    VRTCNetworkWatch watch;
    EXPECT_EQ(watch.OnChange({{"eth0", "10.0.0.5"}}), (std::vector<int32_t>{1})) << "first: address stored";
    EXPECT_EQ(watch.OnChange({{"eth0", "10.0.0.5"}}), (std::vector<int32_t>{})) << "nothing changed";
    EXPECT_EQ(watch.OnChange({{"eth0", "10.0.0.6"}}), (std::vector<int32_t>{0, 1})) << "new address";
    // The change of interface is a drop followed by the status of the new one, 2 for wwan0.
    EXPECT_EQ(watch.OnChange({{"wwan0", "100.64.0.7"}}), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(watch.OnChange({}), (std::vector<int32_t>{0})) << "gone";
}

// Points the platform at two temporary folders and brackets each test with init and release. The
// folders are members, so they are removed only after TearDown has released the platform and
// restored the default folders.
class LinuxPlatform : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folders are set before init; if that fails, init is skipped and gtest does not run
        // the test body.
        ASSERT_EQ(VRTCSetPlatformFolders(resources_.Path().c_str(), data_.Path().c_str()), 0);
        VRTCLinuxPlatform().init();
    }
    void TearDown() override
    {
        VRTCLinuxPlatform().release();
        EXPECT_EQ(VRTCSetPlatformFolders(nullptr, ""), 0) << "back to the defaults";
    }
    flat_api_test::Neighbours neighbours_;
    dodada_test::TempDir resources_{"dodada-res"};
    dodada_test::TempDir data_{"dodada-data"};
};

TEST_F(LinuxPlatform, CopiesTheResourcesIntoTheDataFolder)
{
    std::filesystem::create_directories(resources_.Join("ct-krs"));
    ASSERT_TRUE(dodada_test::WriteFileText(resources_.Join("ct-krs/route.conf"), "route"));
    std::filesystem::create_directories(resources_.Join("cer"));
    ASSERT_TRUE(dodada_test::WriteFileText(resources_.Join("cer/ca.pem"), "pem"));
    char path[256] = {};
    // The resource files were written after SetUp had called init, so it is this call that must
    // bring them over. It also copies the cer folder, which arrives under the name ks.
    VRTCLinuxPlatform().getKrsConfigPath(path, sizeof(path));
    EXPECT_EQ(std::string(path), data_.Join("ct-krs"));
    EXPECT_EQ(dodada_test::ReadFileText(data_.Join("ct-krs/route.conf")), "route");
    EXPECT_EQ(dodada_test::ReadFileText(data_.Join("ks/ca.pem")), "pem");

    // A copy that is there already stays as it is.
    ASSERT_TRUE(dodada_test::WriteFileText(data_.Join("ct-krs/route.conf"), "edited"));
    VRTCLinuxPlatform().getKrsConfigPath(path, sizeof(path));
    EXPECT_EQ(dodada_test::ReadFileText(data_.Join("ct-krs/route.conf")), "edited");
}

TEST_F(LinuxPlatform, RelativeFoldersAreRefusedAndChangeNothing)
{
    std::filesystem::create_directories(resources_.Join("ct-krs"));
    // Each of the two calls has one relative and one absolute folder, so a single bad argument is
    // enough to refuse the pair.
    EXPECT_EQ(VRTCSetPlatformFolders("relative/res", data_.Path().c_str()), -1);
    EXPECT_EQ(VRTCSetPlatformFolders(resources_.Path().c_str(), "data"), -1);
    char path[256] = {};
    VRTCLinuxPlatform().getKrsConfigPath(path, sizeof(path));
    EXPECT_EQ(std::string(path), data_.Join("ct-krs")) << "the folders set before stay";
    EXPECT_TRUE(std::filesystem::is_directory(data_.Join("ct-krs")));
}

TEST_F(LinuxPlatform, AudioSessionKeepsCategoryAndRoute)
{
    const VRTCPlatformAdaptor &p = VRTCLinuxPlatform();
    // The result is 1 on the receiver and 0 on the speaker, and also 0 while no route has been set
    // up, so the checks below read the session's speaker flag as well.
    EXPECT_EQ(p.isSpeakerphoneEnabled(), 0U) << "no route control yet";
    EXPECT_EQ(p.setSpeakerModel(1), 0U);
    EXPECT_FALSE(VRTCLinuxAudioSession().speaker) << "nothing to switch before the route is set up";
    p.initAudioRoute();
    EXPECT_EQ(p.isSpeakerphoneEnabled(), 1U) << "the receiver by default";
    (void)p.setSpeakerModel(1);
    EXPECT_TRUE(VRTCLinuxAudioSession().speaker);
    EXPECT_EQ(p.isSpeakerphoneEnabled(), 0U);

    p.setCategoryPlayAndRec();
    // The repeat must not save the category again: that would store "playAndRecord" as the one to
    // return to, and the unset below would no longer bring back "ambient".
    p.setCategoryPlayAndRec();
    EXPECT_EQ(VRTCLinuxAudioSession().category, "playAndRecord");
    p.unsetCategoryPlayAndRec();
    EXPECT_EQ(VRTCLinuxAudioSession().category, "ambient") << "the saved category";
    EXPECT_FALSE(VRTCLinuxAudioSession().playAndRecord);

    (void)p.setSpeakerModel(0);
    (void)p.setDefaultSpeakerModel(1);
    EXPECT_FALSE(VRTCLinuxAudioSession().speaker) << "the default applies at the next route set-up";
    p.initAudioRoute();
    EXPECT_TRUE(VRTCLinuxAudioSession().speaker);
    p.init();
    EXPECT_FALSE(VRTCLinuxAudioSession().routeControl) << "a new platform object starts afresh";
}

TEST_F(LinuxPlatform, SwitchingTheCameraTogglesTheIndex)
{
    const VRTCPlatformAdaptor &p = VRTCLinuxPlatform();
    // Starting from index 1, the first switch must give 0 and the second 1 again.
    p.setPlatFormInit(nullptr);  // camera index 1
    (void)p.switchCamera();
    (void)p.switchCamera();
    const auto traces = Recorder::Get().TracesOf("VL_RTC_SwitchCamera");
    // Stops the test before traces[0] and traces[1] are read from a shorter list.
    ASSERT_EQ(traces.size(), 2U);
    EXPECT_NE(traces[0].params.find("\"captureIndex\":0"), std::string::npos) << traces[0].params;
    EXPECT_NE(traces[0].params.find("\"captureRotation\":3"), std::string::npos) << traces[0].params;
    EXPECT_NE(traces[1].params.find("\"captureIndex\":1"), std::string::npos) << traces[1].params;
}

}  // namespace

namespace {

// Network reports as the watcher makes them.
class Reports {
public:
    void Add(int32_t status)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        list_.push_back(status);
        changed_.notify_all();
    }
    // Waits up to five seconds for the total since construction to reach count, not for that many
    // new reports. It returns a copy of the whole list, shorter after a timeout and longer if
    // extra reports came in, so comparing the list or its size shows both.
    std::vector<int32_t> WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate is tested before sleeping, so reports added earlier count and a spurious
        // wake-up does not end the wait.
        changed_.wait_for(lock, std::chrono::seconds(5), [&] { return list_.size() >= count; });
        return list_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int32_t> list_;
};

// The interfaces the watcher reads, changed by the test, and the reports
// it makes; both hooks are undone at the end.
class WatchedNetwork {
public:
    explicit WatchedNetwork(std::vector<VRTCInterface> interfaces) : interfaces_(std::move(interfaces))
    {
        // Both hooks capture this, so the object has to stay in place until its destructor removes
        // them.
        VRTCSetInterfaceSource([this] {
            // Set may replace the list while the source is being read, so both take the lock and
            // the reader gets a copy.
            std::lock_guard<std::mutex> lock(mutex_);
            return interfaces_;
        });
        VRTCNetworkWatcherSetReport([this](int32_t status) { reports.Add(status); });
    }
    // Runs before the members are destroyed, so the hooks are taken out while the list and the
    // reports still exist.
    ~WatchedNetwork()
    {
        VRTCNetworkWatcherSetReport(nullptr);
        VRTCSetInterfaceSource(nullptr);
    }
    // Only swaps the list; the tests call VRTCNetworkWatcherPoke afterwards to have it read.
    void Set(std::vector<VRTCInterface> interfaces)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        interfaces_ = std::move(interfaces);
    }

    Reports reports;

private:
    std::mutex mutex_;
    std::vector<VRTCInterface> interfaces_;
};

TEST_F(LinuxPlatform, OneNetworkWatcherPerPlatformObject)
{
    WatchedNetwork network(std::vector<VRTCInterface>{{"eth0", "10.0.0.5"}});
    Reports &reports = network.reports;

    const VRTCPlatformAdaptor &p = VRTCLinuxPlatform();
    p.setPlatFormInit(nullptr);
    // There is no release between the two setPlatFormInit calls, so the second meets whatever the
    // first one started.
    p.init();
    p.setPlatFormInit(nullptr);
    EXPECT_EQ(VRTCNetworkWatcherCount(), 1) << "two initialisations, one watcher";

    network.Set({{"eth0", "10.0.0.6"}});
    VRTCNetworkWatcherPoke();
    EXPECT_EQ(reports.WaitFor(2), (std::vector<int32_t>{0, 1})) << "the new address: a drop, then the network";

    p.release();
    EXPECT_EQ(VRTCNetworkWatcherCount(), 0);
}

TEST_F(LinuxPlatform, ListenerWatchReportsNothingAndOutlivesThePlatformWatch)
{
    WatchedNetwork network(std::vector<VRTCInterface>{{"eth0", "10.0.0.5"}});
    Reports &reports = network.reports;
    Reports changes;
    // Each call of the listener adds one entry, so the size of changes counts the calls. The
    // lambda holds changes by reference, which is why the listener is removed before the test
    // ends.
    VRTCNetworkWatcherListen([&] { changes.Add(1); });
    EXPECT_EQ(VRTCNetworkWatcherCount(), 1) << "a listener starts a watcher";
    EXPECT_EQ(VRTCNetworkWatcherReports(), 0);

    network.Set({{"eth0", "10.0.0.6"}});
    VRTCNetworkWatcherPoke();
    EXPECT_EQ(changes.WaitFor(1).size(), 1U);

    const VRTCPlatformAdaptor &p = VRTCLinuxPlatform();
    p.setPlatFormInit(nullptr);
    EXPECT_EQ(VRTCNetworkWatcherReports(), 1) << "the platform object's watch takes over";
    network.Set({{"eth0", "10.0.0.7"}});
    VRTCNetworkWatcherPoke();
    EXPECT_EQ(changes.WaitFor(2).size(), 2U) << "the listener stays";
    EXPECT_EQ(reports.WaitFor(2), (std::vector<int32_t>{0, 1})) << "only the platform object's watch reports";

    p.release();
    EXPECT_EQ(VRTCNetworkWatcherCount(), 1) << "the listener's watch goes on";
    EXPECT_EQ(VRTCNetworkWatcherReports(), 0);
    // The interfaces are the same as at the last poke, yet the listener is expected to be called a
    // third time.
    VRTCNetworkWatcherPoke();
    EXPECT_EQ(changes.WaitFor(3).size(), 3U);

    VRTCNetworkWatcherListen(nullptr);
    EXPECT_EQ(VRTCNetworkWatcherCount(), 0);
    // Two reports are already there, so this returns at once; the exact size shows that the poke
    // after release added none.
    EXPECT_EQ(reports.WaitFor(2).size(), 2U);
}

}  // namespace
