/* The engine facade's device lists over the real engine on a real
 * PulseAudio server (started by the test, with null sinks): the playback
 * and recording lists are the server's sinks and sources as pactl lists
 * them, the default first, each with its description; a device chosen by
 * id becomes the current one and one the server does not list is refused.
 * The test fails, never skips, when the server cannot start. */
#import "dodada/objc/DODadAdirev.h"
#import "dodada/objc/VLRtcUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/pulse_server.h"
#import "objc_test_support.h"

namespace {

using dodada_test::PulseServer;

constexpr int kSetDeviceFailed = 90000009;

std::string Str(NSString *s)
{
    return s != nil ? std::string([s UTF8String]) : std::string("(nil)");
}

struct Listed {
    std::vector<std::string> ids;
    std::vector<std::string> names;
};

Listed Of(NSMutableArray *devices)
{
    Listed out;
    for (NSUInteger i = 0; i < [devices count]; ++i) {
        VLRtcDeviceInfo *device = [devices objectAtIndex:i];
        out.ids.push_back(Str([device deviceId]));
        out.names.push_back(Str([device deviceName]));
    }
    return out;
}

class ObjcPulseDevicesTest : public testing::Test {
protected:
    ObjcPulseDevicesTest()
        : server_(dodada_test::TwoSpeakers())
    {
    }
    void SetUp() override
    {
        ASSERT_TRUE(server_.Ok()) << "the PulseAudio server did not start:\n" << server_.Log();
        ASSERT_TRUE(backend_.Ok());
        char pattern[] = "/tmp/dodada-objc-pulse.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        logs_ = pattern;
        engine_ = [DODadAdirev sharedEngine];
        DODadAdirevConfig *config = [[[DODadAdirevConfig alloc] init] autorelease];
        [config setDomain:@"127.0.0.1"];
        [config setAppId:@"objc-pulse-test"];
        [config setLogPath:[NSString stringWithUTF8String:logs_.c_str()]];
        ASSERT_EQ([engine_ initWithConfig:config], 0);
    }
    void TearDown() override
    {
        [DODadAdirev destroy];
        RunMainLoopOnce();
        std::error_code ignored;
        std::filesystem::remove_all(logs_, ignored);
    }

    PulseServer server_;
    dodada_test::ScopedAudioBackend backend_{"pulse"};
    std::string logs_;
    DODadAdirev *engine_ = nil;
};

TEST_F(ObjcPulseDevicesTest, ListsAreTheServersAndAChoiceByIdIsCurrent)
{
    const struct {
        const char *kind;
        bool playback;
        std::vector<std::string> names;
    } cases[] = {{"sinks", true, {"SpeakerA", "SpeakerB"}},
                 {"sources", false, {"Monitor of SpeakerA", "Monitor of SpeakerB"}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        const std::vector<std::string> listed = server_.ShortNames(c.kind);
        ASSERT_EQ(listed.size(), 2U);
        NSMutableArray *devices = c.playback ? [engine_ getPlaybackDevices] : [engine_ getRecordDevices];
        ASSERT_NE(devices, nil);
        const Listed got = Of(devices);
        EXPECT_EQ(std::set<std::string>(got.ids.begin(), got.ids.end()),
                  std::set<std::string>(listed.begin(), listed.end()));
        EXPECT_EQ(got.ids.size(), listed.size());
        EXPECT_EQ(got.names, c.names) << "the server's default first, each with its description";
    }

    EXPECT_EQ([engine_ setCurrentPlaybackDevice:@"dodada_b"], 0);
    EXPECT_EQ([engine_ setRecordDevice:@"dodada_b.monitor"], 0);
    EXPECT_EQ(Str([engine_ getCurrentPlaybackDevice]), "dodada_b");
    EXPECT_EQ(Str([engine_ getCurrentRecordDevice]), "dodada_b.monitor");
    EXPECT_EQ([engine_ setCurrentPlaybackDevice:@"no_such_sink"], kSetDeviceFailed);
    EXPECT_EQ([engine_ setRecordDevice:@"dodada_a"], kSetDeviceFailed) << "a sink is no recording device";
    EXPECT_EQ(Str([engine_ getCurrentPlaybackDevice]), "dodada_b") << "a refused choice changes nothing";
}

}  // namespace
