// Tests of the room-scoped remote media and room settings functions: each
// function's checks, result, posted message (id, values, payload) and
// trace, and the refusal of handles that are not live.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/log_capture.h"
#include "flat_api_fixture.h"

namespace {

using flat_api_test::ApiHarness;
using flat_api_test::Bytes;
using flat_api_test::Masked;
using flat_api_test::Posted;
using flat_api_test::Recorder;
using flat_api_test::WithHandle;
using flat_api_test::WithTerminator;

// The comma expression makes the call run during static initialisation and then yields true. The
// variable's value has no use of its own, hence the maybe_unused mark.
[[maybe_unused]] const bool g_stopTimers = (dodada_test::StopTimerTaskAtExit(), true);

// The answer the row test tells the harness to give. A row that expects 777 shows that the
// function waits for the handler and hands its result back; a row that expects 0 although the
// harness would answer 777 shows that the function does not pass that answer on.
constexpr uint32_t kReply = 777;

// One message that a call is expected to post. The payload is a string used as a byte buffer, so
// it may hold zero bytes, as the copied structs do.
struct Post {
    uint32_t msgId;
    uint32_t v1;
    uint32_t v2;
    std::string payload;
};

// One call together with everything it should leave behind. Several rows can test the same
// function with different arguments, so a row is identified by its name and not by its api.
struct Row {
    // Becomes the last part of the generated test name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char *name;
    const char *api;
    // Takes the handle as an argument because the table is built before any test runs, while the
    // connection is made inside the test.
    std::function<uint32_t(RtcRoomHandle)> call;
    uint32_t result;
    // Empty in each row that expects an error code: a refused call must not reach the service. The
    // accepted rows hold exactly one message.
    std::vector<Post> posts;
    std::string params;  // trace argument text; "{H}" stands for the handle
    std::string log;     // a log line the call writes, when not empty
};

// Builds a view entry whose other fields stay zero; the expected traces rely on that with their
// streamType 0 and disableAdjustRes 0. The user id is copied without a length check, so it must
// fit the field together with its terminator.
RtcRemoteViewInfo View(uintptr_t view, const char *userId)
{
    RtcRemoteViewInfo v{};
    // The address is a made-up number that only has to be recognisable later: 0x10 appears in the
    // trace as 16 and 0x20 as 32. It points at nothing, so it must not be dereferenced.
    v.view = reinterpret_cast<void *>(view);
    std::strcpy(v.userId, userId);
    return v;
}

// These constants must stay above kRows. Objects in one source file are initialised in the order
// they are defined, and the kRows initialiser already reads them, for example through
// ViewsPayload(kTwoViews, 2).
const std::vector<RtcRemoteViewInfo> kTwoViews = {View(0x10, "v1"), View(0x20, "v2")};
// The bad entry is the second one, so a check that looked at the first entry only would miss it.
// The expected log text "i:1, view is null" names its index.
const std::vector<RtcRemoteViewInfo> kNullSecondView = {View(0x10, "v1"), View(0, "v2")};
// One entry more than the largest accepted count. The same array serves the accepted call with 25
// and the refused one with 26, because the count is passed separately.
const std::vector<RtcRemoteViewInfo> k26Views(26, View(0x30, "many"));
// The longest user id that is accepted; kId65 is one character over the limit and is refused with
// 90000005.
const std::string kId64(64, 'u');
const std::string kId65(65, 'u');
// The longest user name that is accepted. kName257 is one over; it is used for the refusal with an
// error notify and for the dead handle case.
const std::string kName256(256, 'n');
const std::string kName257(257, 'n');
// The first three values appear in the trace and the log line as -2, 1 and 0. The 9 appears in
// neither, so only the payload comparison would notice if it got lost.
const RtcMediaProcessEnableParam kProcess{-2, 1, 0, 9};
// Two different fake callback addresses, so that swapped fields would show: the trace must read 64
// for encrypt and 80 for decrypt.
const RtcExtEncryptionConfig kEncryption{1, reinterpret_cast<void *>(0x40), reinterpret_cast<void *>(0x50)};

// The payload expected for the first count entries, as their raw memory. The count must not exceed
// views.size(), as nothing here checks it; with k26Views and 25 the last entry is left out.
std::string ViewsPayload(const std::vector<RtcRemoteViewInfo> &views, size_t count)
{
    // The length is passed explicitly because the structs contain zero bytes, at which a plain C
    // string would end.
    return std::string(reinterpret_cast<const char *>(views.data()), count * sizeof(RtcRemoteViewInfo));
}

// Builds the expected trace of count identical entries, with the user id masked as in the trace. A
// count of 0 would give "[]". The row that passes 26 views still expects 25 entries here, since
// the trace stops at the limit although the call itself is refused.
std::string ViewsTrace(size_t count, uintptr_t view, const char *userId)
{
    std::string out = "[";
    for (size_t i = 0; i < count; ++i) {
        // Every entry but the first gets a comma in front, so the list needs no trimming at its
        // end. The view is written as a decimal number: 0x30 becomes 48.
        out += std::string(i == 0 ? "" : ",") + "{\"view\":" + std::to_string(view) +
               ",\"streamType\":0,\"userId\":\"" + Masked(userId) + "\",\"disableAdjustRes\":0}";
    }
    return out + "]";
}

// Limits are tested on both sides: 25 and 26 views, 1 to 17 voices against 0 and 18, intervals 1
// to 60 against 0 and 61. Some rows fix the order of checks: 26 views without an array give
// 90000014, not 90000005, so the count is checked before the pointer. No views and no array is a
// valid request. The interval is posted multiplied by 1000, so 60 becomes 60000. User ids are
// posted with their terminator, but the user name without it.
const std::vector<Row> kRows = {
    {"SetupAllRemoteView", "VL_RTC_SetupAllRemoteView",
     [](RtcRoomHandle h) { return VL_RTC_SetupAllRemoteView(h, 2, kTwoViews.data()); }, kReply,
     {{RTC_SERVICE_MSG_SETUP_ALL_REMOTE_VIEW, 2, 0, ViewsPayload(kTwoViews, 2)}},
     "{\"handle\":{H},\"counts\":2,\"viewInfo\":[{\"view\":16,\"streamType\":0,\"userId\":\"" + Masked("v1") +
         "\",\"disableAdjustRes\":0},{\"view\":32,\"streamType\":0,\"userId\":\"" + Masked("v2") +
         "\",\"disableAdjustRes\":0}]}",
     "VL_RTC_SetupAllRemoteView interface called, counts[2]"},
    {"SetupAllRemoteViewNone", "VL_RTC_SetupAllRemoteView",
     [](RtcRoomHandle h) { return VL_RTC_SetupAllRemoteView(h, 0, nullptr); }, kReply,
     {{RTC_SERVICE_MSG_SETUP_ALL_REMOTE_VIEW, 0, 0, ""}}, R"({"handle":{H},"counts":0,"viewInfo":"void"})", ""},
    {"SetupAllRemoteView25", "VL_RTC_SetupAllRemoteView",
     [](RtcRoomHandle h) { return VL_RTC_SetupAllRemoteView(h, 25, k26Views.data()); }, kReply,
     {{RTC_SERVICE_MSG_SETUP_ALL_REMOTE_VIEW, 25, 0, ViewsPayload(k26Views, 25)}},
     "{\"handle\":{H},\"counts\":25,\"viewInfo\":" + ViewsTrace(25, 0x30, "many") + "}", ""},
    {"SetupAllRemoteView26", "VL_RTC_SetupAllRemoteView",
     [](RtcRoomHandle h) { return VL_RTC_SetupAllRemoteView(h, 26, k26Views.data()); }, 90000014, {},
     "{\"handle\":{H},\"counts\":26,\"viewInfo\":" + ViewsTrace(25, 0x30, "many") + "}",
     "set all remote view error, counts = 26"},
    {"SetupAllRemoteView26WithoutArray", "VL_RTC_SetupAllRemoteView",
     [](RtcRoomHandle h) { return VL_RTC_SetupAllRemoteView(h, 26, nullptr); }, 90000014, {},
     R"({"handle":{H},"counts":26,"viewInfo":"void"})", "set all remote view error, counts = 26"},
    {"SetupAllRemoteViewWithoutArray", "VL_RTC_SetupAllRemoteView",
     [](RtcRoomHandle h) { return VL_RTC_SetupAllRemoteView(h, 1, nullptr); }, 90000005, {},
     R"({"handle":{H},"counts":1,"viewInfo":"void"})", "invalid param, viewInfo is null!"},
    {"SetupAllRemoteViewNullView", "VL_RTC_SetupAllRemoteView",
     [](RtcRoomHandle h) { return VL_RTC_SetupAllRemoteView(h, 2, kNullSecondView.data()); }, 90000005, {},
     "", "i:1, view is null"},
    {"SetupAllRemoteViewForBatch", "VL_RTC_SetupAllRemoteViewForBatch",
     [](RtcRoomHandle h) { return VL_RTC_SetupAllRemoteViewForBatch(h, 2, kTwoViews.data()); }, kReply,
     {{RTC_SERVICE_MSG_SETUP_ALL_REMOTE_VIEW_FOR_BATCH, 2, 0, ViewsPayload(kTwoViews, 2)}}, "",
     "VL_RTC_SetupAllRemoteViewForBatch interface called, counts[2]"},
    {"SetupAllRemoteViewForBatchNullView", "VL_RTC_SetupAllRemoteViewForBatch",
     [](RtcRoomHandle h) { return VL_RTC_SetupAllRemoteViewForBatch(h, 2, kNullSecondView.data()); }, 90000005,
     {}, "", "view is invalid param"},
    {"TopNVoice1", "VL_RTC_SetRemoteAudioTopNVoice",
     [](RtcRoomHandle h) { return VL_RTC_SetRemoteAudioTopNVoice(h, 1); }, kReply,
     {{RTC_SERVICE_MSG_SET_TOP_N_VOICE, 1, 0, ""}}, R"({"handle":{H},"topNVoice":1})", ""},
    {"TopNVoice17", "VL_RTC_SetRemoteAudioTopNVoice",
     [](RtcRoomHandle h) { return VL_RTC_SetRemoteAudioTopNVoice(h, 17); }, kReply,
     {{RTC_SERVICE_MSG_SET_TOP_N_VOICE, 17, 0, ""}}, "", ""},
    {"TopNVoice0", "VL_RTC_SetRemoteAudioTopNVoice",
     [](RtcRoomHandle h) { return VL_RTC_SetRemoteAudioTopNVoice(h, 0); }, 90000005, {}, "",
     "invalid input param, topNVoice:0"},
    {"TopNVoice18", "VL_RTC_SetRemoteAudioTopNVoice",
     [](RtcRoomHandle h) { return VL_RTC_SetRemoteAudioTopNVoice(h, 18); }, 90000005, {}, "",
     "invalid input param, topNVoice:18"},
    {"MuteRemoteAudio", "VL_RTC_MuteRemoteAudio",
     [](RtcRoomHandle h) { return VL_RTC_MuteRemoteAudio(h, kId64.c_str(), 1); }, 0,
     {{RTC_SERVICE_MSG_SET_REMOTE_AUDIO_MUTE, 1, 0, WithTerminator(kId64)}},
     "{\"handle\":{H},\"userId\":\"" + Masked(kId64) + "\",\"muted\":1}", "VL_RTC_MuteRemoteAudio interface called"},
    {"MuteRemoteAudioEmptyId", "VL_RTC_MuteRemoteAudio",
     [](RtcRoomHandle h) { return VL_RTC_MuteRemoteAudio(h, "", 1); }, 90000005, {}, "", "invalide input param"},
    {"MuteRemoteAudioLongId", "VL_RTC_MuteRemoteAudio",
     [](RtcRoomHandle h) { return VL_RTC_MuteRemoteAudio(h, kId65.c_str(), 1); }, 90000005, {}, "",
     "invalide input param"},
    {"MuteRemoteAudioNullId", "VL_RTC_MuteRemoteAudio",
     [](RtcRoomHandle h) { return VL_RTC_MuteRemoteAudio(h, nullptr, 0); }, 90000005, {},
     R"({"handle":{H},"userId":"void","muted":0})", "invalide input param"},
    {"MuteAllRemoteAudio", "VL_RTC_MuteAllRemoteAudio",
     [](RtcRoomHandle h) { return VL_RTC_MuteAllRemoteAudio(h, 1); }, 0,
     {{RTC_SERVICE_MSG_SET_ALL_REMOTE_AUDIO_MUTE, 1, 0, ""}}, R"({"handle":{H},"muted":1})",
     "VL_RTC_MuteAllRemoteAudio interface called, muted[1]"},
    {"EnableTopThreeAudioMode", "VL_RTC_EnableTopThreeAudioMode",
     [](RtcRoomHandle h) { return VL_RTC_EnableTopThreeAudioMode(h, 1); }, 0,
     {{RTC_SERVICE_MSG_SET_TOP_THREE_AUDIO_MODE, 1, 0, ""}}, R"({"handle":{H},"enabled":1})",
     "VL_RTC_EnableTopThreeAudioMode interface called, enabled[1]"},
    {"SetRemoteAudioMode", "VL_RTC_SetRemoteAudioMode",
     [](RtcRoomHandle h) { return VL_RTC_SetRemoteAudioMode(h, 2); }, 0,
     {{RTC_SERVICE_MSG_SET_REMOTE_AUDIO_MODE, 2, 0, ""}}, R"({"handle":{H},"mode":2})",
     "VL_RTC_SetRemoteAudioMode interface called, mode[2]"},
    {"MuteRemoteVideo", "VL_RTC_MuteRemoteVideo",
     [](RtcRoomHandle h) { return VL_RTC_MuteRemoteVideo(h, "peer", 0); }, 0,
     {{RTC_SERVICE_MSG_SET_REMOTE_VIDEO_MUTE, 0, 0, WithTerminator("peer")}},
     "{\"handle\":{H},\"userId\":\"" + Masked("peer") + "\",\"muted\":0}",
     "VL_RTC_MuteRemoteVideo interface called, muted[0]"},
    {"MuteRemoteVideoLongId", "VL_RTC_MuteRemoteVideo",
     [](RtcRoomHandle h) { return VL_RTC_MuteRemoteVideo(h, kId65.c_str(), 0); }, 90000005, {}, "",
     "invalide input param"},
    {"MuteAllRemoteVideo", "VL_RTC_MuteAllRemoteVideo",
     [](RtcRoomHandle h) { return VL_RTC_MuteAllRemoteVideo(h, 1); }, 0,
     {{RTC_SERVICE_MSG_SET_ALL_REMOTE_VIDEO_MUTE, 1, 0, ""}}, R"({"handle":{H},"muted":1})", ""},
    {"SetMediaProcessEnable", "VL_RTC_SetMediaProcessEnable",
     [](RtcRoomHandle h) { return VL_RTC_SetMediaProcessEnable(h, &kProcess); }, 0,
     {{RTC_SERVICE_MSG_SET_MEDIA_PROCESS_ENABLE, 0, 0, Bytes(kProcess)}},
     R"({"handle":{H},"param->type":-2,"param->preEnable":1,"param->postEnable":0})",
     "VL_RTC_SetMediaProcessEnable interface called, handle[{H}], type:[-2], pre[1], post[0]"},
    {"SetMediaProcessEnableNull", "VL_RTC_SetMediaProcessEnable",
     [](RtcRoomHandle h) { return VL_RTC_SetMediaProcessEnable(h, nullptr); }, 90000005, {},
     R"({"handle":{H},"param->type":"void","param->preEnable":"void","param->postEnable":"void"})",
     "invalid param, param is null!"},
    {"SetPriorRemoteVideoStreamType", "VL_RTC_SetPriorRemoteVideoStreamType",
     [](RtcRoomHandle h) { return VL_RTC_SetPriorRemoteVideoStreamType(h, 1); }, 0,
     {{RTC_SERVICE_MSG_SET_DEFAULT_REMOTE_STREAM_TYPE, 1, 0, ""}}, R"({"handle":{H},"type":1})",
     "VL_RTC_SetPriorRemoteVideoStreamType interface called, type: 1"},
    {"SetRemoteVideoStreamType", "VL_RTC_SetRemoteVideoStreamType",
     [](RtcRoomHandle h) { return VL_RTC_SetRemoteVideoStreamType(h, "a.b_c-d", 1); }, 0,
     {{RTC_SERVICE_MSG_SET_USER_REMOTE_STREAM_TYPE, 1, 0, WithTerminator("a.b_c-d")}},
     "{\"handle\":{H},\"userId\":\"" + Masked("a.b_c-d") + "\",\"type\":1}",
     "VL_RTC_SetRemoteVideoStreamType interface called, type: 1"},
    {"SetRemoteVideoStreamTypeIllegalId", "VL_RTC_SetRemoteVideoStreamType",
     [](RtcRoomHandle h) { return VL_RTC_SetRemoteVideoStreamType(h, "bad id", 1); }, 90000005, {}, "",
     "Invalid userId"},
    {"SetRemoteVideoStreamTypeNullId", "VL_RTC_SetRemoteVideoStreamType",
     [](RtcRoomHandle h) { return VL_RTC_SetRemoteVideoStreamType(h, nullptr, 1); }, 90000005, {}, "",
     "Invalid param, userId NULL"},
    {"SetRemoteVideoAdjustResolution", "VL_RTC_SetRemoteVideoAdjustResolution",
     [](RtcRoomHandle h) { return VL_RTC_SetRemoteVideoAdjustResolution(h, 0); }, 0,
     {{RTC_SERVICE_MSG_SET_REMOTE_VIDEO_ADJUST_RES, 0, 0, ""}}, R"({"handle":{H},"enable":0})", ""},
    {"DisableRejoinRoom", "VL_RTC_DisableRejoinRoom",
     [](RtcRoomHandle h) { return VL_RTC_DisableRejoinRoom(h, 1); }, 0,
     {{RTC_SERVICE_MSG_DISABLE_REJOIN_ROOM, 1, 0, ""}}, R"({"handle":{H},"disable":1})",
     "VL_RTC_DisableRejoinRoom interface called, disable[1]"},
    {"SetDefaultMuteAllRemoteVideoStreams", "VL_RTC_SetDefaultMuteAllRemoteVideoStreams",
     [](RtcRoomHandle h) { return VL_RTC_SetDefaultMuteAllRemoteVideoStreams(h, 0); }, 0,
     {{RTC_SERVICE_MSG_SET_DEFAULT_MUTE_ALL_REMOTE_VIDEO, 0, 0, ""}}, R"({"handle":{H},"enable":0})", ""},
    {"EnableEncryption", "VL_RTC_EnableEncryption", [](RtcRoomHandle h) { return VL_RTC_EnableEncryption(h, 1); },
     0, {{RTC_SERVICE_MSG_ENABLE_ENCRYPTION, 1, 0, ""}}, R"({"handle":{H},"enable":1})",
     "VL_RTC_EnableEncryption interface called, enable[1]"},
    {"SetExtEncryptionConfig", "VL_RTC_SetExtEncryptionConfig",
     [](RtcRoomHandle h) { return VL_RTC_SetExtEncryptionConfig(h, &kEncryption); }, 0,
     {{RTC_SERVICE_MSG_SET_EXT_ENCRYPTION_CONFIG, 0, 0, Bytes(kEncryption)}},
     R"({"handle":{H},"config":{"enableExtEncrypt":1,"encryptCallback":64,"decryptCallback":80}})",
     "VL_RTC_SetExtEncryptionConfig interface called, enable[1]"},
    {"SetExtEncryptionConfigNull", "VL_RTC_SetExtEncryptionConfig",
     [](RtcRoomHandle h) { return VL_RTC_SetExtEncryptionConfig(h, nullptr); }, 90000005, {},
     R"({"handle":{H},"config":"null"})", "invalid param, config is null!"},
    {"StreamRecvPacketNotify60", "VL_RTC_EnableStreamRecvPacketNotify",
     [](RtcRoomHandle h) { return VL_RTC_EnableStreamRecvPacketNotify(h, 1, 60); }, 0,
     {{RTC_SERVICE_MSG_ENABLE_STREAM_RECV_PACKET_NOTIFY, 1, 60000, ""}},
     R"({"handle":{H},"enable":1,"interval":60})",
     "VL_RTC_EnableStreamRecvPacketNotify interface called, enable[1], time interval[60]"},
    {"StreamRecvPacketNotify1", "VL_RTC_EnableStreamRecvPacketNotify",
     [](RtcRoomHandle h) { return VL_RTC_EnableStreamRecvPacketNotify(h, 0, 1); }, 0,
     {{RTC_SERVICE_MSG_ENABLE_STREAM_RECV_PACKET_NOTIFY, 0, 1000, ""}}, "", ""},
    {"StreamRecvPacketNotify0", "VL_RTC_EnableStreamRecvPacketNotify",
     [](RtcRoomHandle h) { return VL_RTC_EnableStreamRecvPacketNotify(h, 1, 0); }, 90000005, {}, "",
     "time interval is not support"},
    {"StreamRecvPacketNotify61", "VL_RTC_EnableStreamRecvPacketNotify",
     [](RtcRoomHandle h) { return VL_RTC_EnableStreamRecvPacketNotify(h, 1, 61); }, 90000005, {}, "",
     "time interval is not support"},
    {"ChangeUserName256", "VL_RTC_ChangeUserName",
     [](RtcRoomHandle h) { return VL_RTC_ChangeUserName(h, kName256.c_str()); }, 0,
     {{RTC_SERVICE_MSG_UPDATE_USERNAME, 0, 0, kName256}},
     "{\"handle\":{H},\"userName\":\"" + Masked(kName256) + "\"}", "VL_RTC_ChangeUserName interface called"},
    {"ChangeUserNameNull", "VL_RTC_ChangeUserName",
     [](RtcRoomHandle h) { return VL_RTC_ChangeUserName(h, nullptr); }, 90000005, {},
     R"({"handle":{H},"userName":"void"})", "invalid param, userName is null!"},
};

class RemoteMediaRowTest : public ::testing::TestWithParam<Row> {
protected:
    // googletest makes a new fixture object for each row, so every row starts with its own harness
    // and no messages from the row before.
    ApiHarness harness_;
};

TEST_P(RemoteMediaRowTest, ChecksPostsAndTraces)
{
    const Row &row = GetParam();
    // Must be set before the call, as the functions that wait for an answer return this value.
    harness_.replyResult = kReply;
    const RtcRoomHandle handle = harness_.Connection("room-1");
    // The handle is passed twice: the lambda uses it for the call, and the checker needs it to
    // fill in "{H}" in the expected texts.
    flat_api_test::CheckRowCall(harness_, row, [&] { return row.call(handle); }, handle);
}

// Names each test after its row, so a failure reads as, for example, TopNVoice18 instead of a bare
// index.
INSTANTIATE_TEST_SUITE_P(Rows, RemoteMediaRowTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

// Every function refuses a handle that is not live before it looks at
// anything else, and posts nothing.
struct DeadHandleCase {
    // Serves three purposes: the generated test name, the failure messages and the function name
    // expected in the log record.
    const char *api;
    std::function<uint32_t(RtcRoomHandle)> call;
};

// Some arguments are wrong on purpose, to prove that the handle is checked first. On a live
// handle, 26 views would give 90000014 instead of 90000005, the interval 99 would log a different
// text, and the name of 257 characters would also send an error notify. A new room-scoped function
// needs an entry here besides its rows above.
const std::vector<DeadHandleCase> kDeadHandleCases = {
    {"VL_RTC_SetupAllRemoteView", [](RtcRoomHandle h) { return VL_RTC_SetupAllRemoteView(h, 26, nullptr); }},
    {"VL_RTC_SetupAllRemoteViewForBatch",
     [](RtcRoomHandle h) { return VL_RTC_SetupAllRemoteViewForBatch(h, 1, kTwoViews.data()); }},
    {"VL_RTC_SetRemoteAudioTopNVoice", [](RtcRoomHandle h) { return VL_RTC_SetRemoteAudioTopNVoice(h, 3); }},
    {"VL_RTC_MuteRemoteAudio", [](RtcRoomHandle h) { return VL_RTC_MuteRemoteAudio(h, "u", 1); }},
    {"VL_RTC_MuteAllRemoteAudio", [](RtcRoomHandle h) { return VL_RTC_MuteAllRemoteAudio(h, 1); }},
    {"VL_RTC_EnableTopThreeAudioMode", [](RtcRoomHandle h) { return VL_RTC_EnableTopThreeAudioMode(h, 1); }},
    {"VL_RTC_SetRemoteAudioMode", [](RtcRoomHandle h) { return VL_RTC_SetRemoteAudioMode(h, 1); }},
    {"VL_RTC_MuteRemoteVideo", [](RtcRoomHandle h) { return VL_RTC_MuteRemoteVideo(h, "u", 1); }},
    {"VL_RTC_MuteAllRemoteVideo", [](RtcRoomHandle h) { return VL_RTC_MuteAllRemoteVideo(h, 1); }},
    {"VL_RTC_SetMediaProcessEnable", [](RtcRoomHandle h) { return VL_RTC_SetMediaProcessEnable(h, &kProcess); }},
    {"VL_RTC_SetPriorRemoteVideoStreamType",
     [](RtcRoomHandle h) { return VL_RTC_SetPriorRemoteVideoStreamType(h, 1); }},
    {"VL_RTC_SetRemoteVideoStreamType",
     [](RtcRoomHandle h) { return VL_RTC_SetRemoteVideoStreamType(h, "u", 1); }},
    {"VL_RTC_SetRemoteVideoAdjustResolution",
     [](RtcRoomHandle h) { return VL_RTC_SetRemoteVideoAdjustResolution(h, 1); }},
    {"VL_RTC_DisableRejoinRoom", [](RtcRoomHandle h) { return VL_RTC_DisableRejoinRoom(h, 1); }},
    {"VL_RTC_SetDefaultMuteAllRemoteVideoStreams",
     [](RtcRoomHandle h) { return VL_RTC_SetDefaultMuteAllRemoteVideoStreams(h, 1); }},
    {"VL_RTC_EnableEncryption", [](RtcRoomHandle h) { return VL_RTC_EnableEncryption(h, 1); }},
    {"VL_RTC_SetExtEncryptionConfig",
     [](RtcRoomHandle h) { return VL_RTC_SetExtEncryptionConfig(h, &kEncryption); }},
    {"VL_RTC_EnableStreamRecvPacketNotify",
     [](RtcRoomHandle h) { return VL_RTC_EnableStreamRecvPacketNotify(h, 1, 99); }},
    {"VL_RTC_ChangeUserName", [](RtcRoomHandle h) { return VL_RTC_ChangeUserName(h, kName257.c_str()); }},
};

class DeadHandleTest : public ::testing::TestWithParam<DeadHandleCase> {
protected:
    ApiHarness harness_;
};

// Tries each function with three dead handles and checks the result, the log and the absence of
// any message.
TEST_P(DeadHandleTest, RefusedAndNothingPosted)
{
    const DeadHandleCase &c = GetParam();
    // A handle that was valid once, so the test covers a stale value as well as the never valid 0
    // and -1.
    const RtcRoomHandle released = harness_.Connection("");
    VL_RTC_DestroyConnection(released);
    // The braced list compiles only while RtcRoomHandle is the same type as the literals 0 and -1;
    // with another type the element type could not be deduced.
    for (RtcRoomHandle handle : {released, 0, -1}) {
        // Made anew for each handle, so the record left by one handle cannot satisfy the check for
        // the next.
        dodada_test::LogCapture log;
        // Starts as 0, which is not the expected code, so the check fails if the call never stores
        // its result.
        uint32_t result = 0;
        EXPECT_TRUE(harness_.PostsOf([&] { return c.call(handle); }, &result).empty()) << c.api;
        EXPECT_EQ(result, 90000005U) << c.api << " " << handle;
        bool logged = false;
        for (const auto &r : log.Records()) {
            // The record must match in all three parts. The function name in it is that of the
            // inner function, for example VL_RTC_MuteRemoteAudio_Real, not the exported name.
            logged |= r.text == "handle invalid" && r.level == 0 && r.func == std::string(c.api) + "_Real";
        }
        EXPECT_TRUE(logged) << c.api;
        // The entry line that many of these functions write on a live handle must be absent: the
        // refusal comes before it.
        EXPECT_FALSE(log.Contains("interface called")) << c.api;
    }
    // Checked once after the loop, as the bus belongs to the fixture and has gathered the messages
    // of all three handles.
    EXPECT_EQ(harness_.Bus().Messages("RtcNty").size(), 0U) << "no error notify for a refused handle";
}

INSTANTIATE_TEST_SUITE_P(Exports, DeadHandleTest, ::testing::ValuesIn(kDeadHandleCases),
                         [](const ::testing::TestParamInfo<DeadHandleCase> &info) {
                             // Cuts off the 7 characters of "VL_RTC_", so VL_RTC_EnableEncryption
                             // is listed as EnableEncryption. Each api in the table must start
                             // with that prefix.
                             return std::string(info.param.api).substr(7);
                         });

// The counterpart of the row SetupAllRemoteViewNullView: the same array is refused there with
// 90000005 and accepted here, because only the remoteVideoOut setting differs.
TEST(RemoteViewTest, NullViewsPassWhileRemoteVideoGoesToTheApplication)
{
    ApiHarness harness;
    const RtcRoomHandle handle = harness.Connection("room-1");
    Recorder::Get().remoteVideoOut = 1;
    // Starts as 1 so that the expected 0 has to come from the call. The harness reply is not
    // changed in this test, so 0 and not 777 is the accepted result.
    uint32_t result = 1;
    const auto posts =
        harness.PostsOf([&] { return VL_RTC_SetupAllRemoteView(handle, 2, kNullSecondView.data()); }, &result);
    EXPECT_EQ(result, 0U);
    ASSERT_EQ(posts.size(), 1U);
    // Both entries must arrive unchanged, the one with the null view included; it is neither
    // dropped nor replaced.
    EXPECT_EQ(posts[0].payload, ViewsPayload(kNullSecondView, 2));
}

TEST(RemoteViewTest, UnansweredRequestFailsAfterTheWait)
{
    ApiHarness harness;
    const RtcRoomHandle handle = harness.Connection("room-1");
    // Without a handler nobody answers the request. SetRemoteAudioTopNVoice fits this test because
    // it returns the handler's answer and so has to wait for one.
    harness.Bus().SetMainHandler(nullptr);
    // The wait is a global setting and not part of the harness, so it is set only around this one
    // call and put to 0 before the checks, where a failed assertion could leave the test early.
    RtcServiceMsgSetSynTimeout(100);
    uint32_t result = 0;
    const auto posts = harness.PostsOf([&] { return VL_RTC_SetRemoteAudioTopNVoice(handle, 3); }, &result);
    RtcServiceMsgSetSynTimeout(0);
    EXPECT_EQ(result, 90000004U);
    // The message was posted before the wait ran out, so an error result here does not mean that
    // nothing was sent.
    EXPECT_EQ(posts.size(), 1U);
    const auto traces = Recorder::Get().TracesOf("VL_RTC_SetRemoteAudioTopNVoice");
    ASSERT_EQ(traces.size(), 1U);
    // The trace holds the result as text, and it must be the same code that the caller got.
    EXPECT_EQ(traces[0].result, "90000004");
}

// An overlong name is reported in two ways: the caller gets the general code 90000005, and an
// error notify carries the more specific 90000047.
TEST(ChangeUserNameTest, OverlongNameIsRefusedAndReported)
{
    ApiHarness harness;
    const RtcRoomHandle handle = harness.Connection("room-1");
    dodada_test::LogCapture log;
    uint32_t result = 0;
    EXPECT_TRUE(harness.PostsOf([&] { return VL_RTC_ChangeUserName(handle, kName257.c_str()); }, &result).empty());
    EXPECT_EQ(result, 90000005U);
    EXPECT_TRUE(log.Contains("userName length is too long"));
    // Waits for the notify instead of expecting it at once. It is an assertion because the next
    // statement takes element 0, which must exist.
    ASSERT_TRUE(harness.Bus().WaitMessages("RtcNty", 1));
    const Posted notify = flat_api_test::PostedTo(harness.Bus(), "RtcNty")[0];
    EXPECT_EQ(notify.head.msgId, static_cast<uint32_t>(RTC_NOTIFY_ERROR));
    RtcErrorCodeInfo body{};
    // The size must match before the copy below, which reads sizeof(body) bytes whatever the
    // payload holds.
    ASSERT_EQ(notify.payload.size(), sizeof(body));
    std::memcpy(&body, notify.payload.data(), sizeof(body));
    EXPECT_EQ(body.code, 90000047U);
}

}  // namespace
