// Raw media frames for the application, pending raw-data settings, the
// mixing hooks, the external frame encryption hooks and the video transport
// switch, through the callbacks media control registers with the (fake)
// media layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "api/vrtc_frame_crypt.h"
#include "common/case_name.h"
#include "common/log_capture.h"
#include "dodada/rtc_api_records.h"
#include "dodada/rtc_local_media_records.h"
#include "media_ctrl/session/media_ctrl_join.h"
#include "media_ctrl/device/media_ctrl_raw.h"
#include "media_feature/rtc_feature_handlers.h"
#include "media_transport/media_frame_crypt.h"
#include "room_block_test.h"

namespace {

using dodada_test::FakeMediaLayer;

constexpr uint32_t kRoomHandle = 42;
constexpr uint32_t kRemoteSsrc = 777;

// One call of the application's raw-data callback. hasUser keeps a null user id apart from an
// empty one, which userId alone could not do. The frame record is copied, but the data address in
// it still points to the test's buffer.
struct RawCall {
    uint32_t roomHandle;
    std::string userId;
    bool hasUser;
    uint32_t type;
    MediaCtrlRawDataFrame frame;
};
// Global because the registered callback is a plain function without a context argument. SetUp
// empties it before each test.
std::vector<RawCall> g_raw;

uint32_t RecordRaw(uint32_t roomHandle, const char *userId, uint32_t type, MediaCtrlRawDataFrame *frame)
{
    // The null check is needed because a std::string must not be built from a null pointer.
    g_raw.push_back({roomHandle, userId != nullptr ? userId : "", userId != nullptr, type, *frame});
    return 0;
}

// length is the payload in use and capacity the size of the whole buffer; the encryption tests
// depend on the gap between them. The default SSRC is the one RawData gives to bob's stream, so a
// frame counts as known unless a test passes another.
MediaRawFrame VideoFrame(uint8_t *data, uint32_t length, uint32_t capacity, uint32_t ssrc = kRemoteSsrc)
{
    MediaRawFrame f{};
    f.enMediaType = 1;
    f.param.stVideoFrame.uiWidth = 320;
    f.param.stVideoFrame.uiHeight = 240;
    f.param.stVideoFrame.pcData = data;
    f.param.stVideoFrame.uiDataLen = length;
    f.param.stVideoFrame.uiBufferLen = capacity;
    f.param.stVideoFrame.uiSsrc = ssrc;
    return f;
}

// The format describes 160 samples of 2 bytes on one channel, 320 bytes or 10 ms at 16000 samples
// a second. length is passed separately and need not match: the encryption rows use 100 bytes.
MediaRawFrame AudioFrame(uint8_t *data, uint32_t length, uint32_t capacity)
{
    MediaRawFrame f{};
    f.enMediaType = 0;
    MediaAudioFrame &a = f.param.stAudioFrame;
    a.iSamples = 160;
    a.iSamplesPerSec = 16000;
    a.iBytesPerSample = 2;
    a.iChannels = 1;
    a.pBuffer = data;
    a.uiDataLen = length;
    a.uiBufferLen = capacity;
    return f;
}

class RawData : public dodada_test::RoomBlockTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first because it provides block. The stream in slot 3 is 640x360
        // while VideoFrame makes 320x240 frames, so a test can tell the stream's size from the
        // frame's.
        RoomBlockTest::SetUp();
        g_raw.clear();
        block->roomHandle = kRoomHandle;
        MediaCtrlDownStream &s = block->downStreams[3];
        s.inUse = 1;
        s.ssrc = kRemoteSsrc;
        s.width = 640;
        s.height = 360;
        std::strcpy(s.userId, "bob");
        MediaCtrlSetRawDataCallback(&RecordRaw);
    }
    void TearDown() override
    {
        // The callback registration is not part of the block, so it is taken back here; otherwise
        // RecordRaw would stay registered for later tests.
        MediaCtrlSetRawDataCallback(nullptr);
        RoomBlockTest::TearDown();
    }
    // The first value picks the medium, 0 for audio and 1 for video. For audio the next three
    // switch pfnBeforeEncode, pfnPostProcess and pfnAllStream in that order, as the tests with
    // single switches show: {0, 0, 1, 0} leaves pfnPostProcess alone set.
    void EnableAll()
    {
        const MediaCtrlMediaProcessSettings audio{0, 1, 1, 1};
        const MediaCtrlMediaProcessSettings video{1, 1, 1, 0};
        ASSERT_EQ(MediaCtrlSetMediaProcessEnableProc(block, &audio), 0U);
        ASSERT_EQ(MediaCtrlSetMediaProcessEnableProc(block, &video), 0U);
    }
    MediaAudioCallbacks AudioHooks() const
    {
        // back() needs at least one recorded call, so the hooks can be asked for after something
        // has been registered. The last registration counts.
        return media.Calls("MEDIA_SetAudioCaps").back().Record<MediaAudioCaps>().stAudioCallbacks;
    }
    MediaVideoCallbacks VideoHooks() const
    {
        return media.Calls("MEDIA_SetVideoCaps").back().Record<MediaVideoCaps>().stVideoCalbacks;
    }
};

struct RawRow {
    const char *name;
    uint32_t type;
    bool video;
    uint32_t roomHandle;
    const char *userId;  // null: none
};

void PrintTo(const RawRow &row, std::ostream *os)
{
    *os << row.name;
}

// type is both the value the application must receive and the index into the hooks array of the
// test. The played-out row expects 0xFFFFFFFF instead of the room's handle, and the decoded video
// row is the one with a user.
const RawRow kRawRows[] = {
    {"captured video", 0, true, kRoomHandle, nullptr},
    {"decoded remote video", 1, true, kRoomHandle, "bob"},
    {"played out audio", 2, false, 0xFFFFFFFFU, nullptr},
    {"mixed remote audio", 3, false, kRoomHandle, nullptr},
    {"captured audio", 4, false, kRoomHandle, nullptr},
};

class RawFrames : public RawData, public ::testing::WithParamInterface<RawRow> {};

TEST_P(RawFrames, ReachTheApplicationInTheirForm)
{
    const RawRow &row = GetParam();
    EnableAll();
    const MediaAudioCallbacks audio = media.Calls("MEDIA_SetAudioCaps").back().Record<MediaAudioCaps>().stAudioCallbacks;
    ASSERT_NE(audio.pfnBeforeEncode, nullptr);
    ASSERT_NE(audio.pfnPostProcess, nullptr);
    ASSERT_NE(audio.pfnAllStream, nullptr);
    // The order has to follow the type numbers 0 to 4 of the rows. The hook for captured video is
    // read from g_mediaCfg, the other four from the capabilities handed to the media layer.
    const MediaFrameCallback hooks[] = {g_mediaCfg.rawDataRreProcessVideoFrameOutFun,
                                        VideoHooks().pfnDecoderPostProcOutput, audio.pfnPostProcess,
                                        audio.pfnAllStream, audio.pfnBeforeEncode};
    ASSERT_NE(hooks[row.type], nullptr);
    uint8_t data[400] = {};
    MediaRawFrame frame = row.video ? VideoFrame(data, 300, 400) : AudioFrame(data, 320, 400);
    hooks[row.type](kSession, &frame);
    ASSERT_EQ(g_raw.size(), 1U);
    const RawCall &call = g_raw[0];
    EXPECT_EQ(call.type, row.type);
    EXPECT_EQ(call.roomHandle, row.roomHandle);
    EXPECT_EQ(call.hasUser, row.userId != nullptr);
    if (row.userId != nullptr) {
        EXPECT_EQ(call.userId, row.userId);
    }
    if (row.video) {
        EXPECT_EQ(call.frame.video.mediaType, 1U);
        EXPECT_EQ(call.frame.video.width, 320U);
        EXPECT_EQ(call.frame.video.height, 240U);
        // The record carries the buffer's address as an integer. Equality shows that the
        // application gets the media layer's own buffer and not a copy.
        EXPECT_EQ(call.frame.video.pcData, reinterpret_cast<uintptr_t>(data));
        EXPECT_EQ(call.frame.video.uiDataLen, 300U);
        // width and height above come from the frame, 320x240. The stream size comes from the
        // watched slot found by SSRC, 640x360, and is filled for decoded remote video; captured
        // video has no such slot and gives 0.
        EXPECT_EQ(call.frame.video.streamWidth, row.type == 1 ? 640U : 0U);
        EXPECT_EQ(call.frame.video.streamHeight, row.type == 1 ? 360U : 0U);
    } else {
        EXPECT_EQ(call.frame.audio.mediaType, 0U);
        EXPECT_EQ(call.frame.audio.iSamples, 160U);
        EXPECT_EQ(call.frame.audio.iSamplesPerSec, 16000U);
        EXPECT_EQ(call.frame.audio.iBytesPerSample, 2U);
        EXPECT_EQ(call.frame.audio.iChannels, 1U);
        EXPECT_EQ(call.frame.audio.pBuffer, reinterpret_cast<uintptr_t>(data));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RawFrames, ::testing::ValuesIn(kRawRows),
                         [](const auto &info) { return dodada_test::CaseName(info.param.name); });

// The application reads these records by position, so a field added or resized in front of the
// addresses would break it. The address at 24 takes 8 bytes, which puts uiDataLen at 32.
TEST_F(RawData, RecordLayoutIsFixed)
{
    EXPECT_EQ(offsetof(MediaCtrlRawVideoForm, pcData), 24U);
    EXPECT_EQ(offsetof(MediaCtrlRawVideoForm, uiDataLen), 32U);
    EXPECT_EQ(offsetof(MediaCtrlRawVideoForm, streamHeight), 40U);
    EXPECT_EQ(offsetof(MediaCtrlRawAudioForm, iChannels), 24U);
    EXPECT_EQ(offsetof(MediaCtrlRawAudioForm, pBuffer), 32U);
}

TEST_F(RawData, UnknownStreamsAndBadFramesDoNotReachTheApplication)
{
    EnableAll();
    uint8_t data[16] = {};
    // 778 is one off the watched SSRC 777, so the session has a block but no stream matches. The
    // next frame is the reverse: a known SSRC on a session without a block.
    MediaRawFrame unknown = VideoFrame(data, 10, 16, 778);
    EXPECT_EQ(MediaCtrlRawDataRenderFrameOutputCallback(kSession, &unknown), 1U);
    MediaRawFrame known = VideoFrame(data, 10, 16);
    EXPECT_EQ(MediaCtrlRawDataRenderFrameOutputCallback(kSession + 1, &known), 1U) << "no block has the session";
    EXPECT_EQ(MediaCtrlRawDataRenderFrameOutputCallback(kSession, nullptr), 1U);
    MediaRawFrame badAudio = AudioFrame(data, 10, 16);
    // The rest of this audio frame is like the accepted ones, so the frame type is what gets it
    // refused, on the render side and on the capture side.
    badAudio.param.stAudioFrame.eFrameType = 3;
    EXPECT_EQ(MediaCtrlRawDataRenderFrameOutputCallback(kSession, &badAudio), 1U);
    EXPECT_EQ(MediaCtrlRawDataCaptureFrameOutputCallback(kSession, &badAudio), 1U);
    EXPECT_TRUE(g_raw.empty());
}

TEST_F(RawData, OutputsSwitchedOffAreNotRegistered)
{
    const MediaCtrlMediaProcessSettings audio{0, 0, 1, 0};
    ASSERT_EQ(MediaCtrlSetMediaProcessEnableProc(block, &audio), 0U);
    const MediaAudioCaps caps = media.Calls("MEDIA_SetAudioCaps").back().Record<MediaAudioCaps>();
    EXPECT_EQ(caps.uiSessionID, 0U) << "the global audio caps";
    EXPECT_EQ(caps.uiParamMask, 128U);
    EXPECT_EQ(caps.stAudioCallbacks.uiParamMask, 37U);
    // Two of the three outputs are off and their pointers are null, while the callback mask still
    // has its full value. The null pointers are thus handed to the media layer as settings.
    EXPECT_EQ(caps.stAudioCallbacks.pfnBeforeEncode, nullptr);
    EXPECT_NE(caps.stAudioCallbacks.pfnPostProcess, nullptr);
    EXPECT_EQ(caps.stAudioCallbacks.pfnAllStream, nullptr);
    media.SetResult("MEDIA_SetAudioCaps", 1);
    // The media layer's failure of 1 comes back as 15.
    EXPECT_EQ(MediaCtrlSetAudioRawCallbacks(block->rawDataCfg), 15U);
}

TEST_F(RawData, PendingAudioSettingsServeEverySessionAndVideoOnlyTheNext)
{
    const MediaCtrlMediaProcessSettings audio{0, 1, 0, 0};
    const MediaCtrlMediaProcessSettings video{1, 0, 1, 0};
    ASSERT_EQ(MediaCtrlSetMediaProcessEnableProc(nullptr, &audio), 0U);
    ASSERT_EQ(MediaCtrlSetMediaProcessEnableProc(nullptr, &video), 0U);
    EXPECT_EQ(media.Count("MEDIA_SetAudioCaps") + media.Count("MEDIA_SetVideoCaps"), 0U) << "stored only";
    for (int session = 0; session < 2; ++session) {
        // The reset wipes the block between sessions, so whatever its raw-data settings hold after
        // the initialisation came from the pending settings. The session id is wiped as well and
        // has to be put back first.
        MediaCtrlCbReset(block);
        block->mediaSessionId = kSession;
        media.ClearCalls();
        MediaCtrlExtFrameOutAndRawDataConfigInit(block);
        EXPECT_EQ(block->rawDataCfg.rawOut[0], 1U) << session;
        EXPECT_NE(media.Calls("MEDIA_SetAudioCaps").front().Record<MediaAudioCaps>().stAudioCallbacks.pfnBeforeEncode,
                  nullptr)
            << session;
        // The first session uses up the pending video setting, so the second finds 0. The audio
        // setting is still there both times, as rawOut[0] shows.
        EXPECT_EQ(block->rawDataCfg.mediaProcess[1], session == 0 ? 1U : 0U) << session;
    }
}

TEST_F(RawData, MixingHooksStayRegisteredWhenMixingStops)
{
    MediaCtrlEnableAudioMixing(block);
    const MediaAudioCaps caps = media.Calls("MEDIA_SetAudioCaps").back().Record<MediaAudioCaps>();
    EXPECT_EQ(caps.uiSessionID, kSession);
    EXPECT_EQ(caps.uiParamMask, 129U);
    EXPECT_EQ(caps.stAudioDevice.uiParamMask, 32U);
    EXPECT_EQ(caps.stAudioCallbacks.uiParamMask, 33U);
    EXPECT_EQ(caps.stAudioCallbacks.pfnBeforeEncode, &MediaCtrlRawDataCaptureFrameOutputHook);
    EXPECT_EQ(caps.stAudioCallbacks.pfnPostProcess, &MediaCtrlRawDataRenderFrameOutputHook);
    EXPECT_EQ(media.Count("MEDIA_UpdataAudioBeforeEncodeCallBack"), 1U);
    EXPECT_EQ(block->audioMixing, 1U);
    // Counted just before the stop, so an unchanged count afterwards proves that stopping
    // registered nothing. The stop clears audioMixing in the block and leaves the hooks in place.
    const size_t before = media.Count("MEDIA_SetAudioCaps");
    MediaCtrlDisableAudioMixing(block);
    EXPECT_EQ(block->audioMixing, 0U);
    EXPECT_EQ(media.Count("MEDIA_SetAudioCaps"), before) << "the hooks stay";

    // Played-out audio with local audio off also feeds the publish side
    // (from silence); with the stand-in player the frame is unchanged.
    block->audioMixing = 1;
    g_mediaCfg.localAudioEnabled = 0;
    // The buffer is filled with 7, not zeros, so that silence written into the played-out frame by
    // mistake would be noticed.
    std::vector<uint8_t> big(1920, 7);
    MediaRawFrame frame = AudioFrame(big.data(), 1920, 1920);
    EXPECT_EQ(MediaCtrlRawDataRenderFrameOutputCallback(kSession, &frame), 0U);
    EXPECT_EQ(big, std::vector<uint8_t>(1920, 7));
}

// The application's cipher for the encryption hooks: appends a 16-byte tag
// and flips the payload, or returns what the test asks.
uint32_t g_returnLength = 0;
// Filled on each run of AppEncrypt. Both lists stay empty when the hook drops a frame before it
// reaches the cipher, and tests use that to decide whether there is anything to compare.
std::vector<uint32_t> g_seenCapacity;
std::vector<uint32_t> g_seenKinds;

// With length 100, bytes 0 to 99 are flipped, bytes 100 to 115 become the tag and the length
// becomes 116. The function does not check for those 16 spare bytes; the hook has to. When
// g_returnLength is set, only the length changes, so even a value above the capacity writes
// nothing.
void AppEncrypt(uint64_t roomValue, uint32_t kind, RtcFrameCryptParams *frame)
{
    EXPECT_EQ(roomValue, kRoomHandle);
    g_seenCapacity.push_back(frame->capacity);
    g_seenKinds.push_back(kind);
    if (g_returnLength != 0) {
        frame->length = g_returnLength;
        return;
    }
    for (uint32_t i = 0; i < frame->length; ++i) {
        frame->pSamples[i] ^= 0xFF;
    }
    std::memset(frame->pSamples + frame->length, 0xEE, 16);
    frame->length += 16;
}

void AppDecrypt(uint64_t, uint32_t, RtcFrameCryptParams *frame)
{
    // The tag comes off first so that the loop flips the payload alone; flipping with 0xFF twice
    // restores it. The frame must be at least 16 bytes long.
    frame->length -= 16;
    for (uint32_t i = 0; i < frame->length; ++i) {
        frame->pSamples[i] ^= 0xFF;
    }
}

class ExtEncryption : public RawData {
protected:
    void SetUp() override
    {
        // These globals are shared by the tests, so a returned length or a seen frame from an
        // earlier one has to go before the next starts.
        RawData::SetUp();
        g_returnLength = 0;
        g_seenCapacity.clear();
        g_seenKinds.clear();
    }
    void TearDown() override
    {
        (void)MediaCtrlSetExtEncryptionConfigProc(nullptr, 0, nullptr, nullptr);
        RawData::TearDown();
    }
    void Enable()
    {
        ASSERT_EQ(MediaCtrlSetExtEncryptionConfigProc(block, 1, reinterpret_cast<void *>(&AppEncrypt),
                                                      reinterpret_cast<void *>(&AppDecrypt)),
                  0U);
    }
    // The encryption hooks registered last for video.
    MediaVideoCallbacks Video() const
    {
        MediaVideoCallbacks found{};
        for (const auto &call : media.Calls("MEDIA_SetVideoCaps")) {
            const MediaVideoCaps caps = call.Record<MediaVideoCaps>();
            // Other MEDIA_SetVideoCaps calls register the data hooks or the raw outputs, so the
            // two masks pick out the video encryption hooks. A later match replaces an earlier
            // one, and without a match the result has null pointers.
            if (caps.uiParamMask == 4 && caps.stVideoCalbacks.uiParamMask == 6) {
                found = caps.stVideoCalbacks;
            }
        }
        return found;
    }
};

TEST_F(ExtEncryption, EnablingRegistersAllThreeMediaAndNeedsBothCallbacks)
{
    // The decrypt callback is missing, so the call is refused as a whole: encryption stays off and
    // no video hook is registered, not even the one for encrypting.
    EXPECT_EQ(MediaCtrlSetExtEncryptionConfigProc(block, 1, reinterpret_cast<void *>(&AppEncrypt), nullptr), 1U);
    EXPECT_EQ(MediaCtrlIsExtEncryptEnable(), 0U);
    EXPECT_EQ(media.Count("MEDIA_SetVideoCaps"), 0U);

    Enable();
    EXPECT_EQ(MediaCtrlIsExtEncryptEnable(), 1U);
    const MediaAudioCaps audio = media.Calls("MEDIA_SetAudioCaps").back().Record<MediaAudioCaps>();
    EXPECT_EQ(audio.uiParamMask, 128U);
    EXPECT_EQ(audio.stAudioCallbacks.uiParamMask, 24U);
    EXPECT_EQ(audio.stAudioCallbacks.pfnAfterEncode, &MediaCtrlMediaEncryptFrameOutputHook);
    EXPECT_EQ(audio.stAudioCallbacks.pfnBeforeDecode, &MediaCtrlMediaDecryptFrameOutputHook);
    const auto videoCalls = media.Calls("MEDIA_SetVideoCaps");
    // Video and data both go through MEDIA_SetVideoCaps but in separate calls, video first with
    // mask 4 and then data with mask 8. Audio has a call of its own.
    ASSERT_EQ(videoCalls.size(), 2U);
    const MediaVideoCaps video = videoCalls[0].Record<MediaVideoCaps>();
    EXPECT_EQ(video.uiParamMask, 4U);
    EXPECT_EQ(video.stVideoCalbacks.uiParamMask, 6U);
    EXPECT_EQ(video.stVideoCalbacks.pfnEncryptAfterEncode, &MediaCtrlMediaEncryptFrameOutputHook);
    const MediaVideoCaps data = videoCalls[1].Record<MediaVideoCaps>();
    EXPECT_EQ(data.uiParamMask, 8U);
    EXPECT_EQ(data.stDataCallbacks.uiParamMask, 6U);
    EXPECT_EQ(data.stDataCallbacks.pfnDecryptBeforeDecode, &MediaCtrlMediaDecryptFrameOutputHook);

    media.ClearCalls();
    ASSERT_EQ(MediaCtrlSetExtEncryptionConfigProc(block, 0, nullptr, nullptr), 0U);
    EXPECT_EQ(media.Calls("MEDIA_SetVideoCaps").back().Record<MediaVideoCaps>().stDataCallbacks.pfnEncryptAfterEncode,
              nullptr)
        << "disabling passes empty hooks";
    // The mask is the same as on enabling, so both hook fields are still passed, now with null
    // pointers.
    EXPECT_EQ(media.Calls("MEDIA_SetVideoCaps").back().Record<MediaVideoCaps>().stDataCallbacks.uiParamMask, 6U);
}

struct CryptRow {
    const char *name;
    uint32_t kind;
    uint32_t length;
    uint32_t capacity;
    uint32_t returned;  // 0: the cipher's own result
    uint32_t lengthAfter;
};

void PrintTo(const CryptRow &row, std::ostream *os)
{
    *os << row.name;
}

// The cipher adds 16 bytes, so 100 becomes 116: a capacity of 116 just fits, 115 is one short and
// the frame is dropped. The last two rows test the length the cipher returns against a buffer of
// 200: 201 is dropped and 200 is kept.
const CryptRow kCryptRows[] = {
    {"video passes the cipher", 1, 100, 200, 0, 116},
    {"audio passes the cipher", 0, 100, 116, 0, 116},
    {"data passes the cipher", 2, 50, 100, 0, 66},
    {"no room for sixteen bytes is dropped", 1, 100, 115, 0, 0},
    {"a length above the buffer is dropped", 1, 100, 200, 201, 0},
    {"a length within the buffer is kept", 1, 100, 200, 200, 200},
};

class EncryptHook : public ExtEncryption, public ::testing::WithParamInterface<CryptRow> {};

TEST_P(EncryptHook, FrameLengthAndBuffer)
{
    const CryptRow &row = GetParam();
    Enable();
    g_returnLength = row.returned;
    // Allocated with exactly the row's capacity, so a tag written where there is no room would
    // leave the allocation instead of landing unnoticed in spare bytes.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[row.capacity]());
    MediaRawFrame frame = row.kind == 0 ? AudioFrame(buffer.get(), row.length, row.capacity)
                                        : VideoFrame(buffer.get(), row.length, row.capacity);
    // Data frames are built with VideoFrame and keep their length in the video part, so the medium
    // is set afterwards. That is also why the length below is read from the audio part for kind 0
    // alone.
    frame.enMediaType = row.kind;
    // A dropped frame also returns 0. The drop shows in the length, which becomes 0.
    EXPECT_EQ(MediaCtrlMediaEncryptFrameOutputCallback(kSession, &frame), 0U);
    const uint32_t after = row.kind == 0 ? frame.param.stAudioFrame.uiDataLen : frame.param.stVideoFrame.uiDataLen;
    EXPECT_EQ(after, row.lengthAfter);
    if (!g_seenCapacity.empty()) {
        EXPECT_EQ(g_seenCapacity[0], row.capacity) << "the cipher knows the buffer size";
        EXPECT_EQ(g_seenKinds[0], row.kind);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, EncryptHook, ::testing::ValuesIn(kCryptRows),
                         [](const auto &info) { return dodada_test::CaseName(info.param.name); });

TEST_F(ExtEncryption, FramesRoundTripAndEveryFiveHundredthIsLogged)
{
    Enable();
    dodada_test::LogCapture log;
    std::vector<size_t> logged;
    for (size_t i = 0; i < 1001; ++i) {
        uint8_t data[64] = {1, 2, 3, 4};
        MediaRawFrame frame = VideoFrame(data, 4, 64);
        // Taken right before the encryption, so records written by the decryption further down are
        // not counted for this frame.
        const size_t before = log.Records().size();
        ASSERT_EQ(MediaCtrlMediaEncryptFrameOutputCallback(kSession, &frame), 0U);
        ASSERT_EQ(frame.param.stVideoFrame.uiDataLen, 20U);
        if (log.Records().size() > before) {
            logged.push_back(i);
        }
        ASSERT_EQ(MediaCtrlMediaDecryptFrameOutputCallback(kSession, &frame), 0U);
        ASSERT_EQ(frame.param.stVideoFrame.uiDataLen, 4U);
        ASSERT_EQ(data[3], 4);
    }
    // Three records 500 frames apart within indices 0 to 1000 fit in one way: 0, 500 and 1000. The
    // count and the two distances therefore fix the first one as well.
    ASSERT_EQ(logged.size(), 3U) << "frames 1, 501 and 1001 of the count";
    EXPECT_EQ(logged[1] - logged[0], 500U);
    EXPECT_EQ(logged[2] - logged[1], 500U);
}

TEST_F(ExtEncryption, WithoutABlockOrFrameTheHookRefuses)
{
    Enable();
    uint8_t data[32] = {};
    MediaRawFrame frame = VideoFrame(data, 4, 32);
    // A refusal differs from a drop: the hook returns 1 and leaves the length at 4, whereas a
    // dropped frame returns 0 and gets length 0.
    EXPECT_EQ(MediaCtrlMediaEncryptFrameOutputCallback(kSession + 1, &frame), 1U);
    EXPECT_EQ(MediaCtrlMediaEncryptFrameOutputCallback(kSession, nullptr), 1U);
    EXPECT_EQ(frame.param.stVideoFrame.uiDataLen, 4U);
}

TEST_F(ExtEncryption, NetworkAdaptationModeKeepsEncryptionOn)
{
    Enable();
    media.ClearCalls();
    // The test depends on starting in mode 1. Asking for 0 is then a real change, which brings the
    // re-initialisation; the two values of 2 leave the other switches as they are.
    ASSERT_EQ(g_mediaCfg.videoPoorNetworkMode, 1U);
    EXPECT_EQ(MediaCtrlCheckVideoPoorNetworkMode("room", 0, 2, 2), 11U) << "the service posts 90000046";
    EXPECT_EQ(media.Count("MEDIA_ReInitVideo"), 1U);
    EXPECT_EQ(g_mediaCfg.videoPoorNetworkMode, 0U);
    EXPECT_EQ(MediaCtrlIsExtEncryptEnable(), 1U) << "the setting stays";

    // The next session start registers the hooks all the same, and frames
    // pass the application's cipher.
    media.ClearCalls();
    // The calls were cleared just before, so Video() can find no registration but the one made
    // here.
    MediaCtrlExtFrameOutAndRawDataConfigInit(block);
    EXPECT_EQ(Video().pfnEncryptAfterEncode, &MediaCtrlMediaEncryptFrameOutputHook);
    uint8_t data[64] = {9, 9, 9, 9};
    MediaRawFrame frame = VideoFrame(data, 4, 64);
    Video().pfnEncryptAfterEncode(kSession, &frame);
    EXPECT_EQ(frame.param.stVideoFrame.uiDataLen, 20U);
    // The byte is flipped once, so the frame went through the application's cipher exactly once
    // and the hooks were not stacked.
    EXPECT_EQ(data[0], 9 ^ 0xFF);

    // Back to mode 1: no refusal.
    EXPECT_EQ(MediaCtrlCheckVideoPoorNetworkMode("room", 1, 2, 2), 0U);
}

// One request and the state expected after it. mode, secCap and bwe are the arguments of the call;
// in each of them 2 means to leave the setting as it is. reInits counts calls of
// MEDIA_ReInitVideo.
struct ModeRow {
    const char *name;
    uint32_t mode;
    uint32_t secCap;
    uint32_t bwe;
    uint32_t result;
    uint32_t reInits;
    uint32_t modeAfter;
    uint32_t bweAfter;
};

void PrintTo(const ModeRow &row, std::ostream *os)
{
    *os << row.name;
}

// Each row starts in mode 1 with bweEnabled 1. The second asks for the mode already set, so bwe
// drops to 0 without a re-initialisation. The third changes to mode 0 and ends with bwe 0 although
// 1 was asked for. Its result is 0, not 11, because no external encryption is on.
const ModeRow kModeRows[] = {
    {"all unchanged changes nothing", 2, 2, 2, 0, 0, 1, 1},
    {"same mode needs no re-initialisation", 1, 2, 0, 0, 0, 1, 0},
    {"adaptation mode clears the switches", 0, 1, 1, 0, 1, 0, 0},
};

class PoorNetwork : public RawData, public ::testing::WithParamInterface<ModeRow> {};

TEST_P(PoorNetwork, Switches)
{
    const ModeRow &row = GetParam();
    g_mediaCfg.bweEnabled = 1;
    EXPECT_EQ(MediaCtrlCheckVideoPoorNetworkMode("room", row.mode, row.secCap, row.bwe), row.result);
    EXPECT_EQ(media.Count("MEDIA_ReInitVideo"), row.reInits);
    EXPECT_EQ(g_mediaCfg.videoPoorNetworkMode, row.modeAfter);
    EXPECT_EQ(g_mediaCfg.bweEnabled, row.bweAfter);
    EXPECT_EQ(g_mediaCfg.secCap, 0U) << "only sec3.0";
    EXPECT_EQ(media.OutstandingLists(), 0U);
}

INSTANTIATE_TEST_SUITE_P(Rows, PoorNetwork, ::testing::ValuesIn(kModeRows),
                         [](const auto &info) { return dodada_test::CaseName(info.param.name); });

TEST_F(RawData, PoorNetworkCheckWithoutABlock)
{
    // A null room id gives the same 19 as an unknown room here, where other calls of media control
    // answer null with 3.
    EXPECT_EQ(MediaCtrlCheckVideoPoorNetworkMode("other", 0, 2, 2), 19U);
    EXPECT_EQ(MediaCtrlCheckVideoPoorNetworkMode(nullptr, 0, 2, 2), 19U);
}

TEST_F(RawData, ReInitialisationWaitsForTheCaptureToClose)
{
    block->captureOn = 1;
    media.SetClosePolls(3);
    EXPECT_EQ(MediaCtrlReInitVideo(block, 0), 0U);
    EXPECT_EQ(block->captureOn, 0U);
    EXPECT_EQ(media.Count("MEDIA_CloseCapture"), 1U);
    // Three polls answer that the capture is still open and the fourth that it is closed, hence 4.
    // The close itself is asked for once, and the re-initialisation comes after the wait.
    EXPECT_EQ(media.Count("MEDIA_IsCaptureClosed"), 4U);
    media.SetResult("MEDIA_ReInitVideo", 6);
    EXPECT_EQ(MediaCtrlReInitVideo(block, 1), 6U);
}

}  // namespace

namespace {

// The built-in frame cipher of the C++ interface behind the hooks: an
// encrypting room sends H.264 frames encrypted, and a frame the cipher
// cannot handle is dropped, not sent in clear.
class BuiltInCipher : public ExtEncryption {
protected:
    void SetUp() override
    {
        // The base fixture provides the block, and the keys for video and audio are set before the
        // hooks are registered, so no frame can reach the cipher without a key. The inherited
        // TearDown switches the encryption off again.
        ExtEncryption::SetUp();
        ASSERT_EQ(SetEncryptSec("0123456789abcdef", 16), 0);
        ASSERT_EQ(AudioSetEncryptSec("0123456789abcdef", 16), 0U);
        ASSERT_EQ(MediaCtrlSetExtEncryptionConfigProc(block, 1, reinterpret_cast<void *>(&EncryptFrameCallback),
                                                      reinterpret_cast<void *>(&DecryptFrameCallback)),
                  0U);
    }
};

TEST_F(BuiltInCipher, FramesLeaveEncryptedOrNotAtAll)
{
    // Two H.264 units, each behind the start code 0, 0, 0, 1: a parameter set, 0x67, and a key
    // picture slice, 0x65. The slice is filled with the values 1 to 250 in turn, with no zero
    // among them, so no further start code can arise inside it.
    std::vector<uint8_t> frame = {0, 0, 0, 1, 0x67, 1, 2, 3, 0, 0, 0, 1, 0x65};
    for (int i = 0; i < 300; ++i) {
        frame.push_back(static_cast<uint8_t>(i % 250 + 1));
    }
    // The frame has 13 + 300 = 313 bytes. The 64 extra bytes give the cipher room to grow it, by
    // 16 or more as checked below.
    std::vector<uint8_t> buffer(frame.size() + 64);
    std::memcpy(buffer.data(), frame.data(), frame.size());
    MediaRawFrame video = VideoFrame(buffer.data(), static_cast<uint32_t>(frame.size()),
                                     static_cast<uint32_t>(buffer.size()));
    MediaCtrlMediaEncryptFrameOutputHook(kSession, &video);
    ASSERT_GE(video.param.stVideoFrame.uiDataLen, frame.size() + 16);
    // Compares the first 313 bytes, the length of the plain frame. After decryption the same range
    // has to match again and the length must be back at 313.
    EXPECT_FALSE(std::equal(frame.begin(), frame.end(), buffer.begin()));
    MediaCtrlMediaDecryptFrameOutputHook(kSession, &video);
    ASSERT_EQ(video.param.stVideoFrame.uiDataLen, frame.size());
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), buffer.begin()));

    // No start code: the frame cannot be split into units.
    std::vector<uint8_t> garbage(200, 0x42);
    // 100 bytes in a buffer of 200 leave ample room, so the drop cannot be due to the capacity.
    MediaRawFrame bad = VideoFrame(garbage.data(), 100, 200);
    MediaCtrlMediaEncryptFrameOutputHook(kSession, &bad);
    EXPECT_EQ(bad.param.stVideoFrame.uiDataLen, 0U) << "dropped";
}

}  // namespace

namespace {

TEST_F(RawData, JoinPreparationRegistersTheBlocksOutputsAgain)
{
    // The flags are written straight into the block and nothing is registered for them here, so
    // the calls counted below come from the join preparation. rawOut[2] stands behind pfnAllStream
    // and mediaProcess[1] behind the decoder output; rawOut[0] is off, so pfnBeforeEncode stays
    // null.
    block->rawDataCfg.rawOut[2] = 1;
    block->rawDataCfg.mediaProcess[1] = 1;
    const MediaCtrlDevice device{};
    MediaCtrlJoinPreDeal("room", 2, 0, &device);
    ASSERT_EQ(media.Count("MEDIA_SetAudioCaps"), 1U);
    EXPECT_NE(AudioHooks().pfnAllStream, nullptr);
    EXPECT_EQ(AudioHooks().pfnBeforeEncode, nullptr);
    const auto videoSets = media.Calls("MEDIA_SetVideoCaps");
    // The position matters: the raw outputs are looked up in the first of the two calls, and the
    // second carries the default image.
    ASSERT_EQ(videoSets.size(), 2U) << "the raw outputs, then the default image";
    EXPECT_EQ(videoSets[0].Record<MediaVideoCaps>().stVideoCalbacks.pfnDecoderPostProcOutput,
              &MediaCtrlRawDataRenderFrameOutputHook);
}

}  // namespace

namespace {

TEST_F(ExtEncryption, ServiceHandsTheSettingsToMediaControl)
{
    EXPECT_EQ(RtcServiceSetRawDataCallback(nullptr), 90000005U);
    // A record that is present but holds a null callback is refused with the same code as a
    // missing record, so neither replaces the callback in use.
    const RtcRawDataCallback none{nullptr};
    EXPECT_EQ(RtcServiceSetRawDataCallback(&none), 90000005U);
    const RtcRawDataCallback raw{reinterpret_cast<void *>(&RecordRaw)};
    EXPECT_EQ(RtcServiceSetRawDataCallback(&raw), 0U);
    EXPECT_EQ(MediaCtrlGetRawDataCallback(), &RecordRaw);

    EXPECT_EQ(RtcServiceSetExtEncryptionConfig(nullptr), 90000005U);
    const RtcExtEncryptionConfig config{1, reinterpret_cast<void *>(&AppEncrypt), reinterpret_cast<void *>(&AppDecrypt)};
    EXPECT_EQ(RtcServiceSetExtEncryptionConfig(&config), 0U);
    // Checked with a fatal assertion because back() on an empty list would be undefined.
    ASSERT_FALSE(fake.calls.empty());
    EXPECT_EQ(fake.calls.back(), "MediaCtrlSetExtEncryptionConfigProc:none:1")
        << "no room: media control applies it at the next session start";

    const RtcMediaProcessEnableParam process{0, 1, 0, 0};
    // Unlike the encryption setting, which succeeds without a room, this one needs a room control
    // block and returns 1.
    EXPECT_EQ(RtcServiceSetMediaProcessEnable(&process), 1U) << "no room control block";
}

}  // namespace
