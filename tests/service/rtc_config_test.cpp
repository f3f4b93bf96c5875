// Tests of the global configuration, the websocket configuration and the
// remembered media configuration.
#include "service/rtc_config.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/alloc_failure.h"
#include "common/case_name.h"
#include "common/log_capture.h"
#include "common/service_fakes.h"
#include "common/service_bus.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_feature/rtc_feature_handlers.h"
#include "media_feature/rtc_local_media.h"
#include "service/rtc_log_service.h"
#include "service/rtc_media_cfg.h"
#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_msg.h"

namespace {

bool IsUuidText(const char *text)
{
    if (std::strlen(text) != 36) {
        return false;
    }
    for (int i = 0; i < 36; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit((unsigned char)text[i])) {
            return false;
        }
    }
    return true;
}

class ConfigTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        RtcConfigUnInit();
        RtcConfigSetDomainQueryOps(nullptr);
        RtcLogStateReset();
    }
    RtcInitConfig Init(const char *appId, const char *countryCode = "CN", uint32_t areaCode = 86)
    {
        RtcInitConfig cfg{};
        cfg.domain = "route.example.org";
        cfg.appId = appId;
        cfg.countryCode = countryCode;
        cfg.areaCode = areaCode;
        return cfg;
    }
};

TEST_F(ConfigTest, FreshStartDefaults)
{
    const RtcInitConfig init = Init("app-1234", "DE", 49);
    ASSERT_EQ(RtcConfigInit(&init), 0U);
    const RtcServiceGlobalCfg *cfg = RtcConfigGetGlobalCfg();
    ASSERT_NE(cfg, nullptr);
    EXPECT_STREQ(cfg->appId, "app-1234");
    EXPECT_STREQ(g_mediaCtrlAppId, "app-1234");
    EXPECT_STREQ(cfg->countryCode, "DE");
    EXPECT_EQ(cfg->areaCode, 49U);
    EXPECT_EQ(cfg->speakerMode, 1U);
    EXPECT_EQ(cfg->defaultSpeakerMode, 1U);
    EXPECT_EQ(cfg->statsInterval, 2000U);
    EXPECT_EQ(cfg->userNotifyType, 0U);
    EXPECT_EQ(RtcGetUserNotifyType(), 0U);
    EXPECT_EQ(cfg->joinFlag, 0U);
    EXPECT_EQ(cfg->serverCfgReceived, 0U);
    EXPECT_STREQ(cfg->domain, "") << "filled by server discovery, not by the init record";
    EXPECT_TRUE(IsUuidText(cfg->deviceId)) << cfg->deviceId;
}

TEST_F(ConfigTest, EveryInitGeneratesANewDeviceId)
{
    const RtcInitConfig init = Init("app");
    std::vector<std::string> ids;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(RtcConfigInit(&init), 0U);
        ids.emplace_back(RtcConfigGetGlobalCfg()->deviceId);
        RtcConfigUnInit();
        EXPECT_EQ(RtcConfigGetGlobalCfg(), nullptr);
    }
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    EXPECT_NE(ids[0], ids[2]);
}

TEST_F(ConfigTest, TextsAreCutToTheirFields)
{
    const std::string appId(200, 'a');
    const std::string country(40, 'c');
    const RtcInitConfig init = Init(appId.c_str(), country.c_str());
    ASSERT_EQ(RtcConfigInit(&init), 0U);
    EXPECT_EQ(std::string(RtcConfigGetGlobalCfg()->appId), std::string(128, 'a'));
    EXPECT_EQ(std::string(RtcConfigGetGlobalCfg()->countryCode), std::string(32, 'c'));
}

TEST_F(ConfigTest, AbsentCountryCodeIsLoggedAndStartUpGoesOn)
{
    dodada_test::LogCapture log;
    const RtcInitConfig init = Init("app", nullptr);
    ASSERT_EQ(RtcConfigInit(&init), 0U);
    EXPECT_TRUE(log.Contains("secure func unsuccess, ret = "));
    EXPECT_STREQ(RtcConfigGetGlobalCfg()->countryCode, "");
}

struct MaskedIdCase {
    std::string appId;
    std::string masked;
};

class ConfigAppIdLogTest : public ConfigTest, public ::testing::WithParamInterface<MaskedIdCase> {};

TEST_P(ConfigAppIdLogTest, LogsTheApplicationIdMasked)
{
    dodada_test::LogCapture log;
    const RtcInitConfig init = Init(GetParam().appId.c_str());
    ASSERT_EQ(RtcConfigInit(&init), 0U);
    EXPECT_TRUE(log.Contains("appId:" + GetParam().masked));
    for (const dodada_test::LogRecord &record : log.Records()) {
        EXPECT_EQ(record.text.find(GetParam().appId), std::string::npos) << record.text;
    }
}

// A 4-character id keeps its first and last characters, a 20-character id
// its first 6 and last 6.
INSTANTIATE_TEST_SUITE_P(Lengths, ConfigAppIdLogTest,
                         ::testing::Values(MaskedIdCase{"abcd", "a**d"},
                                           MaskedIdCase{"abcdefghijklmnopqrst", "abcdef********opqrst"}),
    [](const ::testing::TestParamInfo<MaskedIdCase> &info) {
        [[maybe_unused]] const auto &c = info.param;
        return dodada_test::CaseName("Length", c.appId.size());
    });

TEST_F(ConfigTest, SettersWithoutConfigurationChangeNothing)
{
    EXPECT_EQ(RtcConfigGetGlobalCfg(), nullptr);
    EXPECT_EQ(RtcSetUserNotifyType(1), 1U);
    EXPECT_EQ(RtcGetUserNotifyType(), 0U);
    EXPECT_EQ(RtcConfigSetDefaultSpeakerMode(0), 1U);
    dodada_test::LogCapture log;
    RtcConfigUpdateDomainAndAppId("d", "a");
    EXPECT_TRUE(log.Contains("g_rtcServiceGlobalCfg NULL"));
}

// Without memory for the configuration the start-up fails with 90000003,
// the application hears of it by an error notify, and no configuration is
// left half made.
TEST_F(ConfigTest, InitWithoutMemoryFailsWithItsErrorNotify)
{
    ASSERT_EQ(RtcRoomHandleInit(), 0U);
    {
        dodada_test::ServiceBus bus;
        ASSERT_TRUE(bus.Started());
        const RtcInitConfig cfg = Init("app-1");
        {
            dodada_test::AllocFailure::Plan plan;
            plan.file = "rtc_config.cpp";
            plan.thisThreadOnly = true;
            dodada_test::AllocFailure failure(plan);
            EXPECT_EQ(RtcConfigInit(&cfg), 90000003U);
            EXPECT_EQ(failure.Failed(), 1U);
        }
        EXPECT_EQ(RtcConfigGetGlobalCfg(), nullptr);
        ASSERT_TRUE(bus.WaitMessages("RtcNty", 1));
        const std::vector<dodada_test::BusMessage> notifies = bus.Messages("RtcNty");
        ASSERT_EQ(notifies.size(), 1U);
        RtcServiceMsgHead head{};
        ASSERT_GE(notifies[0].body.size(), sizeof(head) + sizeof(uint32_t));
        std::memcpy(&head, notifies[0].body.data(), sizeof(head));
        EXPECT_EQ(head.msgId, (uint32_t)RTC_NOTIFY_ERROR);
        uint32_t code = 0;
        std::memcpy(&code, notifies[0].body.data() + RTC_SERVICE_MSG_HEAD_LEN, sizeof(code));
        EXPECT_EQ(code, 90000003U);
        // With memory back the same start-up succeeds.
        EXPECT_EQ(RtcConfigInit(&cfg), 0U);
        EXPECT_NE(RtcConfigGetGlobalCfg(), nullptr);
    }
    RtcRoomHandleUnInit();
}

// The default mute of the local video reaches media control as
// configuration item 9 with the switch as its value.
std::vector<std::pair<uint32_t, uint32_t>> g_mediaConfigCalls;
uint32_t RecordMediaConfig(uint32_t cfgId, const void *value)
{
    g_mediaConfigCalls.emplace_back(cfgId, value != nullptr ? *static_cast<const uint32_t *>(value) : 0xFFFFFFFFU);
    return 0;
}

TEST_F(ConfigTest, DefaultMuteLocalVideoIsMediaControlItemNine)
{
    RtcServiceOps table = dodada_test::ScopedServiceOps::DefaultTable();
    table.MediaCtrlSetConfig = &RecordMediaConfig;
    dodada_test::ScopedServiceOps ops(table);
    g_mediaConfigCalls.clear();
    EXPECT_EQ(RtcConfigSetDefaultMuteLocalVideo(1), 0U);
    EXPECT_EQ(RtcConfigSetDefaultMuteLocalVideo(0), 0U);
    EXPECT_EQ(g_mediaConfigCalls, (std::vector<std::pair<uint32_t, uint32_t>>{{9, 1}, {9, 0}}));
}

TEST_F(ConfigTest, NotifyTypeAndSpeakerMode)
{
    const RtcInitConfig init = Init("app");
    ASSERT_EQ(RtcConfigInit(&init), 0U);
    EXPECT_EQ(RtcSetUserNotifyType(1), 0U);
    EXPECT_EQ(RtcGetUserNotifyType(), 1U);
    EXPECT_EQ(RtcSetUserNotifyType(2), 0U);
    EXPECT_EQ(RtcGetUserNotifyType(), 0U) << "anything but 1 stores 0";
    EXPECT_EQ(RtcConfigSetDefaultSpeakerMode(0), 0U);
    EXPECT_EQ(RtcConfigGetGlobalCfg()->defaultSpeakerMode, 0U);
    EXPECT_EQ(RtcConfigGetGlobalCfg()->speakerMode, 0U);
}

std::vector<std::string> g_queryCalls;
void *g_queryCfg = nullptr;

void RecordQueryInit(void *cfg)
{
    g_queryCalls.emplace_back("init");
    g_queryCfg = cfg;
}

void RecordQueryUninit(void)
{
    g_queryCalls.emplace_back("uninit");
}

TEST_F(ConfigTest, DomainChangeRestartsTheDomainQuery)
{
    g_queryCalls.clear();
    const RtcConfigDomainQueryOps ops{RecordQueryInit, RecordQueryUninit};
    RtcConfigSetDomainQueryOps(&ops);
    const RtcInitConfig init = Init("app-1");
    ASSERT_EQ(RtcConfigInit(&init), 0U);
    dodada_test::LogCapture log;
    RtcConfigUpdateDomainAndAppId("signal.example.org", "app-1");
    EXPECT_EQ(g_queryCalls, (std::vector<std::string>{"uninit", "init"}));
    EXPECT_EQ(g_queryCfg, RtcConfigGetGlobalCfg());
    EXPECT_STREQ(RtcConfigGetGlobalCfg()->domain, "signal.example.org");
    EXPECT_FALSE(log.Contains("update appId"));

    g_queryCalls.clear();
    RtcConfigUpdateDomainAndAppId("signal.example.org", "app-2");
    EXPECT_TRUE(g_queryCalls.empty()) << "an unchanged domain does not restart the query";
    EXPECT_STREQ(RtcConfigGetGlobalCfg()->appId, "app-2");
    EXPECT_TRUE(log.Contains("update appId, new:app-2, old:app-1"));
    RtcConfigUpdateDomainAndAppId(nullptr, "app-2");
    EXPECT_TRUE(g_queryCalls.empty());
}

// A text's writer and a reader on two threads: the reader gets one whole
// value or the other, never a mix (the statistics, the join and the gateway
// ping read these texts while the application or the join changes them).
TEST_F(ConfigTest, TextsChangedOnOneThreadAreReadWholeOnAnother)
{
    const RtcInitConfig init = Init("app-1");
    ASSERT_EQ(RtcConfigInit(&init), 0U);
    RtcServiceGlobalCfg *cfg = RtcConfigGetGlobalCfg();
    const std::string longText(sizeof(cfg->remoteSignalAddr) - 1, 'a');
    const std::string shortText = "bbbbb";
    const std::string longAppId(sizeof(cfg->appId) - 1, 'c');
    const std::string shortAppId = "ddd";
    constexpr int kRounds = 2000;
    RtcConfigWriteText(cfg->remoteSignalAddr, sizeof(cfg->remoteSignalAddr), longText.c_str());
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < kRounds; ++i) {
            const bool odd = (i & 1) != 0;
            RtcConfigWriteText(cfg->remoteSignalAddr, sizeof(cfg->remoteSignalAddr),
                               (odd ? shortText : longText).c_str());
            RtcConfigUpdateDomainAndAppId(nullptr, (odd ? shortAppId : longAppId).c_str());
        }
        done.store(true);
    });
    int torn = 0;
    int reads = 0;
    while (!done.load() || reads == 0) {
        char addr[sizeof(cfg->remoteSignalAddr)] = {0};
        RtcConfigReadText(cfg->remoteSignalAddr, addr, sizeof(addr));
        char appId[sizeof(cfg->appId)] = {0};
        RtcConfigReadText(cfg->appId, appId, sizeof(appId));
        const std::string a = addr;
        const std::string b = appId;
        torn += (a != longText && a != shortText) ? 1 : 0;
        torn += (b != longAppId && b != shortAppId && b != "app-1") ? 1 : 0;
        ++reads;
    }
    writer.join();
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    char addr[sizeof(cfg->remoteSignalAddr)] = {0};
    RtcConfigReadText(cfg->remoteSignalAddr, addr, sizeof(addr));
    EXPECT_EQ(std::string(addr), shortText) << "the last write stands";
}

TEST_F(ConfigTest, WebsocketConfiguration)
{
    char domain[120] = "untouched";
    char path[120] = "untouched";
    char protocol[120] = "untouched";
    uint32_t port = 7;
    RtcWebsocketGlobalCfgReset();  // as before the first domain query
    EXPECT_EQ(RtcGetWebsocketGlobalCfg(domain, path, protocol, &port), 0U);
    EXPECT_STREQ(domain, "untouched");
    EXPECT_EQ(port, 7U);

    EXPECT_EQ(RtcSetWebsocketGlobalCfg(nullptr, "ws", "wss", 443), 0U);
    dodada_test::LogCapture log;
    EXPECT_EQ(RtcSetWebsocketGlobalCfg("signal.example.org", "ws", "wss", 443), 1U);
    EXPECT_TRUE(log.Contains("protocol=wss, domain="));
    EXPECT_FALSE(log.Contains("signal.example.org")) << "server names are masked in the log";
    EXPECT_EQ(RtcGetWebsocketGlobalCfg(domain, path, protocol, &port), 1U);
    EXPECT_STREQ(domain, "signal.example.org");
    EXPECT_STREQ(path, "/ws");
    EXPECT_STREQ(protocol, "wss");
    EXPECT_EQ(port, 443U);
    EXPECT_EQ(RtcGetWebsocketGlobalCfg(domain, nullptr, protocol, &port), 0U);

    const std::string longPath(130, 'p');
    EXPECT_EQ(RtcSetWebsocketGlobalCfg("d.example.org", longPath.c_str(), "ws", 80), 1U);
    EXPECT_EQ(RtcGetWebsocketGlobalCfg(domain, path, protocol, &port), 1U);
    EXPECT_EQ(std::string(path), std::string("/").append(118, 'p'));

    // The record survives a stop of the configuration.
    const RtcInitConfig init = Init("app");
    ASSERT_EQ(RtcConfigInit(&init), 0U);
    RtcConfigUnInit();
    EXPECT_EQ(RtcGetWebsocketGlobalCfg(domain, path, protocol, &port), 1U);
    EXPECT_STREQ(domain, "d.example.org");
}

// --- Media configuration ----------------------------------------------------

std::vector<std::string> g_applied;
uint32_t g_failWith = 0;

uint32_t Record(const char *what, uint32_t value)
{
    g_applied.push_back(std::string(what) + "=" + std::to_string(value));
    return g_failWith;
}

const RtcMediaConfigOps kRecordingOps = {
    [](uint32_t v) { return Record("video", v); },
    [](uint32_t v) { return Record("muteAudio", v); },
    [](uint32_t v) { return Record("muteVideo", v); },
    [](const char *path, uint32_t v) { return Record((std::string("padding:") + path).c_str(), v); },
    [](uint32_t v) { return Record("audio", v); },
    [](uint32_t v) { return Record("brighten", v); },
    [](uint32_t v) { return Record("superRes", v); },
    [](uint32_t v) { return Record("smooth", v); },
    [](uint32_t v) { return Record("viewMirror", v); },
    [](uint32_t v) { return Record("displayMode", v); },
    [](uint32_t v) { return Record("encoderMirror", v); },
};

class MediaConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_applied.clear();
        g_failWith = 0;
        RtcMediaConfigSetOps(&kRecordingOps);
        RtcMediaConfigReset();
    }
    void TearDown() override
    {
        RtcMediaConfigSetOps(nullptr);
        RtcMediaConfigClear();
    }
};

TEST_F(MediaConfigTest, ResetValuesAreAppliedInOrder)
{
    EXPECT_EQ(RtcMediaConfigApply(), 0U);
    EXPECT_EQ(g_applied, (std::vector<std::string>{"video=1", "muteAudio=0", "muteVideo=0", "padding:=0", "audio=1",
                                                   "brighten=0", "superRes=0", "smooth=0", "viewMirror=0",
                                                   "displayMode=1", "encoderMirror=0"}));
}

TEST_F(MediaConfigTest, SettingsMadeOutsideARoomReachTheNextJoin)
{
    // The application's setters, outside any room: each keeps its value.
    ASSERT_EQ(RtcRoomHandleInit(), 0U);
    MediaCtrlConfigReset();
    EXPECT_EQ(RtcServiceEnableLocalVideo(0), 1U);  // refused without a room, kept
    EXPECT_EQ(RtcServiceEnableLocalAudio(0), 0U);
    EXPECT_EQ(RtcServiceSetVideoBrighten(1), 0U);
    EXPECT_EQ(RtcServiceEnableVideoSuperResolution(1), 0U);
    (void)RtcServiceSetLocalViewDisplayMode(2);    // no preview to show it on, kept
    EXPECT_EQ(RtcServiceSetJoinerVideoMuteImage("/img/pad.png", 1), 1U);  // no joined room, kept
    RtcRoomHandleUnInit();
    EXPECT_EQ(RtcMediaConfigApply(), 0U);
    EXPECT_EQ(g_applied, (std::vector<std::string>{"video=0", "muteAudio=0", "muteVideo=0",
                                                   "padding:/img/pad.png=1", "audio=0", "brighten=1", "superRes=1",
                                                   "smooth=0", "viewMirror=0", "displayMode=2",
                                                   "encoderMirror=0"}));
    EXPECT_EQ(g_mediaCfg.localAudioEnabled, 0U);
    EXPECT_EQ(g_mediaCfg.brighten, 1U);
}

// The padding image set outside a room: kept for the next join when it
// fits the record, and handed to media control in every case.
struct PaddingCase {
    const char *name;
    std::string path;
    std::string kept;
};

void PrintTo(const PaddingCase &c, std::ostream *os)
{
    *os << c.name;
}

class PaddingImageOutsideRoom : public MediaConfigTest, public ::testing::WithParamInterface<PaddingCase> {};

TEST_P(PaddingImageOutsideRoom, IsKeptWhenItFitsAndAlwaysHandedToMediaControl)
{
    ASSERT_EQ(RtcRoomHandleInit(), 0U);
    MediaCtrlConfigReset();
    (void)RtcServiceSetJoinerVideoMuteImage("/img/old.bmp", 5);
    EXPECT_EQ(RtcServiceSetJoinerVideoMuteImage(GetParam().path.c_str(), 7), 1U);  // no joined room
    RtcRoomHandleUnInit();
    EXPECT_EQ(std::string(RtcMediaConfigGet()->paddingImagePath), GetParam().kept);
    EXPECT_EQ(RtcMediaConfigGet()->paddingImageFlag, 7U);
    char given[MEDIA_CTRL_PATH_LEN] = {};
    ASSERT_EQ(MediaCtrlGetConfig(MEDIA_CFG_MUTE_IMAGE_PATH, given), 0U);
    EXPECT_EQ(std::string(given), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(Cases, PaddingImageOutsideRoom,
                         ::testing::Values(PaddingCase{"Path", "/img/pad.bmp", "/img/pad.bmp"},
                                           PaddingCase{"EmptyClears", "", ""},
                                           PaddingCase{"LongestKept", "/" + std::string(253, 'p'),
                                                       "/" + std::string(253, 'p')},
                                           PaddingCase{"TooLongNotKept", "/" + std::string(254, 'p'), ""}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MediaConfigTest, EveryFailureIsLoggedAndTheRestStillApplied)
{
    g_failWith = 90000001;
    dodada_test::LogCapture log;
    EXPECT_EQ(RtcMediaConfigApply(), 0U);
    EXPECT_EQ(g_applied.size(), 11U);
    EXPECT_TRUE(log.Contains("RtcServiceEnableLocalVideo failed, ret: 90000001"));
    EXPECT_TRUE(log.Contains("RtcServiceSetVideoPaddingImage failed, ret: 90000001"));
    EXPECT_TRUE(log.Contains("RtcServiceSetVideoEncoderMirror failed, ret: 90000001"));
}

TEST_F(MediaConfigTest, ClearZeroFills)
{
    RtcMediaConfigClear();
    const RtcMediaConfig zero{};
    EXPECT_EQ(std::memcmp(RtcMediaConfigGet(), &zero, sizeof(zero)), 0);
}

}  // namespace
