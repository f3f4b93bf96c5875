// Encoder parameters over the recording fake core: checks and adjustments
// as a table, the send codec each codec family receives with and without
// its codec settings, the network-adaptation record written back, FEC
// payload types and the quality-mode ranges.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "vme_v_enc_test_env.h"

namespace {

using vme_test::ValidEncParams;
using vme_test::VmeVEncoderTest;

// One row of the table. change edits a valid record, so a row deviates from good input just where
// it says. An expected 0 also makes the loop require the applied flag and an identical stored
// copy.
struct ParamsCase {
    const char *name;
    std::function<void(VME_V_ENC_PARAMS &)> change;
    uint32_t expected;
    // Checks the caller's record afterwards (adjustments are written back).
    std::function<void(const VME_V_ENC_PARAMS &)> check;
    // Text that must occur in the API log; null skips the search. It separates rows that fail with
    // the same error code for different reasons.
    const char *logLine;
    // Set before the row's channel is created. With 1, anti-loss mode 40 is accepted; with 0, the
    // same parameters are refused.
    int32_t netAdaptMode;
};

// Writes the entries and their count together. It does no bounds check, so the list must fit the
// record's array; the longest one used has twelve entries, one more than the encoder accepts.
void Ladder(VME_V_ENC_PARAMS &params, std::vector<VME_V_RESOLUTION_ARCH> entries)
{
    params.uiResolutionLevel = static_cast<uint32_t>(entries.size());
    for (size_t index = 0; index < entries.size(); ++index) {
        params.stResolutionArch[index] = entries[index];
    }
}

// Also pins the frame-rate range of 15 to 30 that generated entries get. A wrong count returns
// from this helper before the loop, but the calling test continues.
void ExpectLadder(const VME_V_ENC_PARAMS &params, std::vector<std::pair<uint32_t, uint32_t>> sizes)
{
    ASSERT_EQ(sizes.size(), params.uiResolutionLevel);
    for (size_t index = 0; index < sizes.size(); ++index) {
        EXPECT_EQ(sizes[index].first, params.stResolutionArch[index].uiWidth) << "entry " << index;
        EXPECT_EQ(sizes[index].second, params.stResolutionArch[index].uiHeight) << "entry " << index;
        EXPECT_EQ(15U, params.stResolutionArch[index].uiMinFrameRate);
        EXPECT_EQ(30U, params.stResolutionArch[index].uiMaxFrameRate);
    }
}

// Returns an edit for the table. Level 0 asks the encoder to generate its own ladder, and the low
// bit rate stays under both the maximum and the compression cap, so neither interferes with the
// size being tested.
auto Size(uint32_t width, uint32_t height, uint32_t level = 0)
{
    return [=](VME_V_ENC_PARAMS &params) {
        params.uiWidth = width;
        params.uiHeight = height;
        params.uiResolutionLevel = level;
        params.uiBitRate = 100;
    };
}

// Size runs first because it sets the bit rate to 100, which is then overwritten. The maximum is
// raised to 3000 as well; otherwise a rate of 3000 would be refused as above the maximum instead
// of being lowered to the cap.
auto Rate(uint32_t width, uint32_t height, float frameRate, uint32_t bitRate)
{
    return [=](VME_V_ENC_PARAMS &params) {
        Size(width, height)(params);
        params.fFrameRate = frameRate;
        params.uiBitRate = bitRate;
        params.uiMaxBitRate = 3000;
    };
}

// Looks at the caller's own record after the call, since a capped rate is written back there.
auto BitRateIs(uint32_t expected)
{
    return [=](const VME_V_ENC_PARAMS &params) { EXPECT_EQ(expected, params.uiBitRate); };
}

TEST_F(VmeVEncoderTest, ParametersAreCheckedAndAdjustedInPlace)
{
    // Generated ladders halve the picture: 1280x720 gives two steps, 1920x1088 gives quarter, half
    // and full, and 320x240 stays alone. The expected caps lie at or just under a fifth of the raw
    // 12-bit-per-pixel rate: 176x144 at 10 frames is 3041 kbit/s, a fifth is 608. For 320x240 at
    // 15 frames a fifth is 2764.8 but 2763 is expected, so do not recompute these constants from
    // the plain formula.
    const std::vector<ParamsCase> cases = {
        {"default ladder of 1280x720", Size(1280, 720), 0,
         [](const VME_V_ENC_PARAMS &p) { ExpectLadder(p, {{640, 360}, {1280, 720}}); }, nullptr, 0},
        {"default ladder of 1920x1088", Size(1920, 1088), 0,
         [](const VME_V_ENC_PARAMS &p) { ExpectLadder(p, {{480, 272}, {960, 544}, {1920, 1088}}); }, nullptr, 0},
        {"default ladder of 320x240", Size(320, 240), 0,
         [](const VME_V_ENC_PARAMS &p) { ExpectLadder(p, {{320, 240}}); }, nullptr, 0},
        {"scalable type aligns size and ladder",
         [](VME_V_ENC_PARAMS &p) {
             // Neither side is a multiple of 16, which is what makes the alignment visible.
             Size(1278, 718)(p);
             p.eCodecType = VME_V_ENCODER_SVC_SW;
         },
         0,
         [](const VME_V_ENC_PARAMS &p) {
             // Sizes are rounded down to multiples of 16: 1278 becomes 79 * 16 = 1264 and 718
             // becomes 44 * 16 = 704. The lower ladder step is halved from these and rounded
             // again, so 632 becomes 624 while 352 already fits.
             EXPECT_EQ(1264U, p.uiWidth);
             EXPECT_EQ(704U, p.uiHeight);
             ExpectLadder(p, {{624, 352}, {1264, 704}});
         },
         "Input height change to (704)!", 0},
        {"software type keeps an unaligned size", Size(1278, 718), 0,
         [](const VME_V_ENC_PARAMS &p) {
             // The same input as in the row above, but here the halves 639 and 359 stay odd
             // because no rounding is applied.
             EXPECT_EQ(1278U, p.uiWidth);
             ExpectLadder(p, {{639, 359}, {1278, 718}});
         },
         nullptr, 0},
        {"frame rate 30.0", [](VME_V_ENC_PARAMS &p) { p.fFrameRate = 30.0F; }, 0, nullptr, nullptr, 0},
        {"frame rate 30.5", [](VME_V_ENC_PARAMS &p) { p.fFrameRate = 30.5F; }, VME_V_ERR_INVALID_PARAM, nullptr,
         "fFrameRate(30.500000) is invalid", 0},
        {"frame rate 0.5", [](VME_V_ENC_PARAMS &p) { p.fFrameRate = 0.5F; }, VME_V_ERR_INVALID_PARAM, nullptr,
         nullptr, 0},
        {"cap 2763", Rate(320, 240, 15.0F, 3000), 0, BitRateIs(2763),
         "Compression ratio is smaller than 5:1, set uiBitrate (3000) to (2763)!", 0},
        {"cap 608", Rate(176, 144, 10.0F, 3000), 0, BitRateIs(608), nullptr, 0},
        {"cap 19", Rate(90, 90, 1.0F, 3000), 0, BitRateIs(19), nullptr, 0},
        {"at the cap", Rate(320, 240, 15.0F, 2763), 0, BitRateIs(2763), nullptr, 0},
        {"eleven levels",
         [](VME_V_ENC_PARAMS &p) { Ladder(p, std::vector<VME_V_RESOLUTION_ARCH>(11, {640, 480, 10, 30})); }, 0,
         nullptr, nullptr, 0},
        {"twelve levels",
         [](VME_V_ENC_PARAMS &p) { Ladder(p, std::vector<VME_V_RESOLUTION_ARCH>(12, {640, 480, 10, 30})); },
         VME_V_ERR_INVALID_PARAM, nullptr, nullptr, 0},
        {"shrinking ladder", [](VME_V_ENC_PARAMS &p) { Ladder(p, {{640, 480, 15, 30}, {320, 240, 15, 30}}); },
         VME_V_ERR_INVALID_PARAM, nullptr, "ARS uiFrameSize[0](640*480) is bigger than uiFrameSize[1](320*240)!", 0},
        {"ladder frame rate above 30", [](VME_V_ENC_PARAMS &p) { Ladder(p, {{640, 480, 15, 31}}); },
         VME_V_ERR_INVALID_PARAM, nullptr, nullptr, 0},
        {"mode 40 outside the RTP stack", [](VME_V_ENC_PARAMS &p) { p.eAntiPktLoss = 40; }, VME_V_ERR_INVALID_PARAM,
         nullptr, "RERS is only for VRTP", 0},
        {"mode 40 in the RTP stack", [](VME_V_ENC_PARAMS &p) { p.eAntiPktLoss = 40; }, 0, nullptr, nullptr, 1},
        {"mode 13", [](VME_V_ENC_PARAMS &p) { p.eAntiPktLoss = 13; }, VME_V_ERR_INVALID_PARAM, nullptr, nullptr, 1},
        {"rate control 2", [](VME_V_ENC_PARAMS &p) { p.eRCType = 2; }, 0, nullptr, nullptr, 0},
        {"rate control 3", [](VME_V_ENC_PARAMS &p) { p.eRCType = 3; }, VME_V_ERR_INVALID_PARAM, nullptr,
         "eRCType(3) is invalid !Range[0, 1]", 0},
        {"data channel needs VBR", [](VME_V_ENC_PARAMS &p) { p.bDataChannel = 1; }, VME_V_ERR_INVALID_PARAM, nullptr,
         "DataChannel is only support VBR", 0},
        {"payload type 0", [](VME_V_ENC_PARAMS &p) { p.uiPayloadType = 0; }, VME_V_ERR_INVALID_PARAM, nullptr,
         nullptr, 0},
        {"packet length 399", [](VME_V_ENC_PARAMS &p) { p.uiMaxPktLen = 399; }, VME_V_ERR_INVALID_PARAM, nullptr,
         nullptr, 0},
        {"bit rate above maximum", [](VME_V_ENC_PARAMS &p) { p.uiBitRate = 1600; }, VME_V_ERR_INVALID_PARAM, nullptr,
         nullptr, 0},
        {"hardware H.264 narrower than 192", [](VME_V_ENC_PARAMS &p) {
             p.eCodecType = VME_V_ENCODER_H264_VL;
             Size(176, 144)(p);
         },
         VME_V_ERR_INVALID_PARAM, nullptr, nullptr, 0},
        {"hardware H.265 without support",
         [](VME_V_ENC_PARAMS &p) {
             // The data channel comes with rate control 1 so that the VBR check passes and the
             // missing hardware support is what refuses the call, as the log line confirms.
             p.eCodecType = VME_V_ENCODER_H265_VL;
             p.bDataChannel = 1;
             p.eRCType = 1;
         },
         VME_V_ERR_INVALID_PARAM, nullptr, "VME_V_ENCODER_H265_SCC_AUTO or VME_V_ENCODER_H265_VL is not supported!", 0},
        {"unknown codec type", [](VME_V_ENC_PARAMS &p) { p.eCodecType = 2000; }, VME_V_ERR_INVALID_PARAM, nullptr,
         nullptr, 0},
    };
    for (const ParamsCase &item : cases) {
        SCOPED_TRACE(item.name);
        // The mode is set without a handle and so is not tied to one channel. Setting it in each
        // row, 0 included, keeps a 1 from leaking into the next row.
        VME_V_Engine_SetNetAdaptMode(item.netAdaptMode);
        // A fresh channel starts without parameters, so a flag of 1 below can come only from this
        // row's call.
        VME_V_ENC_HANDLE handle = Create();
        VME_V_ENC_PARAMS params = ValidEncParams();
        item.change(params);
        EXPECT_EQ(item.expected, VME_V_Encoder_SetParams(handle, &params));
        // A refused call must leave the channel marked as having no parameters.
        EXPECT_EQ(item.expected == 0 ? 1U : 0U, Record(handle)->bParamsSet);
        // A row with nullptr yields an empty std::function, which tests false; calling it would
        // throw.
        if (item.check) {
            item.check(params);
        }
        if (item.logLine != nullptr) {
            EXPECT_NE(std::string::npos, ApiLog().find(item.logLine));
        }
        if (item.expected == 0) {
            VME_V_ENC_PARAMS stored;
            ASSERT_EQ(0U, VME_V_Encoder_GetParams(handle, &stored));
            // params holds the adjusted values by now, so in the cap row the stored rate must be
            // 2763 and not the requested 3000. stored starts uninitialized, hence the getter has
            // to fill the whole record for the bytes to match.
            EXPECT_EQ(0, memcmp(&params, &stored, sizeof(stored))) << "the applied record is stored";
        }
        ASSERT_EQ(0U, VME_V_Encoder_Delete(handle));
    }
}

// The hardware encoder belongs to the channel whose parameters were accepted first and is given
// back when that channel is deleted.
TEST_F(VmeVEncoderTest, OneHardwareH264ChannelAtATime)
{
    VME_V_ENC_HANDLE first = Create();
    VME_V_ENC_HANDLE second = Create();
    VME_V_ENC_PARAMS params = ValidEncParams(VME_V_ENCODER_H264_VL);
    ASSERT_EQ(0U, VME_V_Encoder_SetParams(first, &params));
    // The parameters are the ones the first channel was just given, so the code reports a taken
    // resource, not bad input.
    EXPECT_EQ(VME_V_ERR_NO_RESOURCE, VME_V_Encoder_SetParams(second, &params));
    EXPECT_EQ(0U, VME_V_Encoder_SetParams(first, &params)) << "the same channel again";
    ASSERT_EQ(0U, VME_V_Encoder_Delete(first));
    // The earlier refusal has not spoiled the second channel: it can take over as soon as the
    // encoder is free.
    EXPECT_EQ(0U, VME_V_Encoder_SetParams(second, &params));
}

TEST_F(VmeVEncoderTest, GetParamsNeedsParametersOnAMediaChannel)
{
    VME_V_ENC_HANDLE media = Create();
    VME_V_ENC_HANDLE rtcpOnly = Create(VME_V_DATATYPE_ONLY_RTCP);
    VME_V_ENC_PARAMS params = ValidEncParams();
    // The channel exists but has no parameters yet, which is reported as a wrong call order and
    // not as a bad handle.
    EXPECT_EQ(VME_V_ERR_CALL_ORDER, VME_V_Encoder_GetParams(media, &params));
    // On an RTCP-only channel the getter reports an invalid handle while the setter on the next
    // line reports an invalid parameter; callers see two codes for one cause.
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Encoder_GetParams(rtcpOnly, &params));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_SetParams(rtcpOnly, &params));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_GetParams(media, nullptr));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_SetParams(media, nullptr));
}

TEST_F(VmeVEncoderTest, FecPayloadTypesAreDerivedFromTheEncoderPayloadType)
{
    // Each row is encoder, FEC and RED payload type. Each type is the previous one plus one, and a
    // result of 127 or more wraps to 1. So 125 gives 126 and then 1, while 126 and 127 both give 1
    // and 2.
    const std::vector<std::array<uint32_t, 3>> cases = {{96, 97, 98}, {125, 126, 1}, {126, 1, 2}, {127, 1, 2}};
    for (const auto &[payload, fec, red] : cases) {
        SCOPED_TRACE(payload);
        VME_V_ENC_HANDLE handle = Create();
        VME_V_ENC_PARAMS params = ValidEncParams();
        params.uiPayloadType = payload;
        params.eAntiPktLoss = VME_V_ANTI_PACKET_LOSS_FEC;
        // Taken after creation, so the sequence check below sees the calls of SetParams alone.
        const size_t from = core_.Calls().size();
        ASSERT_EQ(0U, VME_V_Encoder_SetParams(handle, &params));
        // The engine takes RED before FEC, the opposite of the order in the table rows.
        EXPECT_EQ(std::vector<int64_t>({Channel(handle), 1, red, fec}), LastArgs("ViERTP_RTCP::SetFECStatus"));
        // Protection has to be configured before the send codec, and the MTU comes last.
        // SetSECStatus is in the filter but not in the expected list, so a stray call to the other
        // protection method would fail the comparison.
        EXPECT_EQ(std::vector<std::string>({"ViERTP_RTCP::SetFECStatus", "ViECodec::EnableProtectionType",
                                            "ViECodec::SetSendCodec", "ViENetwork::SetMTU"}),
                  CallsSince(from, {"ViERTP_RTCP::SetFECStatus", "ViECodec::EnableProtectionType",
                                    "ViECodec::SetSendCodec", "ViENetwork::SetMTU", "ViERTP_RTCP::SetSECStatus"}));
        VME_V_PRIVATE_FEC_PARAMS stored{};
        ASSERT_EQ(0U, VME_V_Encoder_GetPrivateFecParams(handle, &stored));
        EXPECT_EQ(fec, stored.uiFecPktPT);
        EXPECT_EQ(red, stored.uiRedPktPT);
        ASSERT_EQ(0U, VME_V_Encoder_Delete(handle));
    }
}

TEST_F(VmeVEncoderTest, SecModesProtectWithTheirMethod)
{
    VME_V_ENC_HANDLE handle = Create();
    VME_V_ENC_PARAMS params = ValidEncParams();
    params.eAntiPktLoss = VME_V_ANTI_PACKET_LOSS_RS;
    ASSERT_EQ(0U, VME_V_Encoder_SetParams(handle, &params));
    // The second argument switches protection on and the third selects the method, 3 for this
    // mode.
    EXPECT_EQ(std::vector<int64_t>({Channel(handle), 1, 3, 0}), LastArgs("ViERTP_RTCP::SetSECStatus"));
    params.eAntiPktLoss = VME_V_ANTI_PACKET_LOSS_STND;
    // Refuses the next SEC call; its error value 12500 must come out of SetParams unchanged.
    core_.Script("ViERTP_RTCP::SetSECStatus", -1, 12500);
    EXPECT_EQ(12500U, VME_V_Encoder_SetParams(handle, &params));
    // The first, accepted SetParams made one such call. The count must still be one, which shows
    // that the second SetParams stopped at the refused step.
    EXPECT_EQ(0, core_.Count("ViECodec::EnableProtectionType") - 1) << "nothing after the refused step";
}

// Uses EXPECT because gtest's ASSERT macros need a function returning void. If the channel has no
// send codec, the test is marked failed and the caller goes on with a zeroed record.
vme_engine::VideoCodec SendCodecOf(vme_test::FakeVideoCore &core, int32_t channel)
{
    vme_engine::VideoCodec codec{};
    EXPECT_TRUE(core.SendCodec(channel, codec));
    return codec;
}

TEST_F(VmeVEncoderTest, SoftwareH264SendCodecWithAndWithoutSettings)
{
    VME_V_ENC_HANDLE handle = Create();
    VME_V_ENC_PARAMS params = ValidEncParams(VME_V_ENCODER_H264_SW);
    params.uiEncQuality = 2;
    params.eRCType = 1;
    params.uiKeyInterval = 4;
    params.eCodecDataType = 1;
    params.eChannelMode = 2;
    // The second entry is larger than the 640-wide picture. The encoder must therefore reserve
    // 800x600 while still sending at 640.
    Ladder(params, {{320, 240, 15, 30}, {800, 600, 15, 30}});
    params.uiBitRate = 700;
    ASSERT_EQ(0U, VME_V_Encoder_SetParams(handle, &params));
    vme_engine::VideoCodec codec = SendCodecOf(core_, Channel(handle));
    EXPECT_EQ(vme_engine::kVideoCodecH264, codec.codecType);
    EXPECT_STREQ("H264", codec.plName);
    EXPECT_EQ(96, codec.plType);
    EXPECT_EQ(640, codec.width);
    EXPECT_EQ(700U, codec.startBitrate);
    EXPECT_EQ(1500U, codec.maxBitrate);
    EXPECT_EQ(12U, codec.minBitrate);
    EXPECT_EQ(30, codec.maxFramerate);
    // The caller's interval goes into the general codec field; the H.264 block further down is
    // told not to insert periodic key frames.
    EXPECT_EQ(4U, codec.keyInterval);
    EXPECT_EQ(vme_engine::kVideoCodecDataNative, codec.dataType);
    EXPECT_EQ(2, codec.encoderMode);
    // A reference into codec, so it shows new values once codec is assigned again. The second half
    // of the test reads through codec for that reason.
    const vme_engine::H264Settings &h264 = codec.codecSpecific.H264;
    EXPECT_EQ(1, h264.packetizationMode);
    // Profile 66 is Baseline, which has no CABAC, so the entropy flag has to be 0 with it.
    EXPECT_EQ(66, h264.profile);
    EXPECT_EQ(0, h264.cabac);
    EXPECT_FLOAT_EQ(2.0F, h264.peakRatio);
    // Without codec settings the slice size is derived from the maximum packet length of 1200,
    // less 156 bytes, which gives 1044.
    EXPECT_EQ(1200U - 156U, h264.sliceBytes);
    EXPECT_EQ(800, h264.usMaxWidth) << "raised to the largest ladder entry";
    EXPECT_EQ(600, h264.usMaxHeight);
    EXPECT_EQ(2, h264.quality);
    EXPECT_EQ(1, h264.rcType);
    EXPECT_EQ(0, h264.svcExtension);
    EXPECT_EQ(1, h264.shortTermRefCount);
    EXPECT_EQ(vme_engine::kNoPeriodicKeyFrame, h264.keyFrameInterval);
    EXPECT_EQ(66U, Record(handle)->stH264Params.eProfile) << "defaults stored";
    EXPECT_EQ(2U, Record(handle)->stH264Params.uiPeakRatio);
    // Storing the defaults must not raise this flag; otherwise the next SetParams would treat them
    // as settings chosen by the caller.
    EXPECT_EQ(0U, Record(handle)->bH264ParamsSet);

    // With codec settings (as the H.264 settings function leaves them).
    Record(handle)->bH264ParamsSet = 1;
    // Refers to the channel's own record, so the edits below take effect at the next SetParams and
    // the reference is good only while the channel exists.
    VME_V_H264_PARAMS &set = Record(handle)->stH264Params;
    // The API value and the engine value differ: type 1 arrives as packetization mode 3.
    set.eRtpType = 1;
    // Profile 100 is High. On the software encoder it turns on CABAC and the 8x8 transform without
    // a separate request.
    set.eProfile = 100;
    // An explicit size is used as it is and replaces the 1044 derived from the packet length.
    set.uiSliceBytes = 900;
    set.uiPeakRatio = 3;
    set.uiScalePNum = 2;
    set.iShortTermRefFrmCnt = 2;
    set.iLongTermRefFrmCnt = 1;
    set.iLongTermRefFrmInterval = 8;
    set.bEnableLtrf = 1;
    // The parameters are the same as before, so the changes checked below come from the codec
    // settings.
    ASSERT_EQ(0U, VME_V_Encoder_SetParams(handle, &params));
    codec = SendCodecOf(core_, Channel(handle));
    EXPECT_EQ(3, codec.codecSpecific.H264.packetizationMode);
    EXPECT_EQ(100, codec.codecSpecific.H264.profile);
    EXPECT_EQ(1, codec.codecSpecific.H264.cabac);
    EXPECT_EQ(1, codec.codecSpecific.H264.transform8x8);
    EXPECT_FLOAT_EQ(3.0F, codec.codecSpecific.H264.peakRatio);
    EXPECT_EQ(900U, codec.codecSpecific.H264.sliceBytes);
    EXPECT_EQ(2, codec.codecSpecific.H264.temporalLayerMode);
    EXPECT_EQ(1, codec.enableLtrf);
    EXPECT_EQ(2, codec.codecSpecific.H264.shortTermRefCount);
    EXPECT_EQ(8, codec.codecSpecific.H264.longTermRefInterval);

    // The 8x8 transform goes exactly with the high profile.
    for (uint32_t profile : {66U, 77U, 100U}) {
        // Main profile, 77, is the telling case: it allows CABAC but not the 8x8 transform, so the
        // two must not share one condition.
        set.eProfile = profile;
        ASSERT_EQ(0U, VME_V_Encoder_SetParams(handle, &params));
        codec = SendCodecOf(core_, Channel(handle));
        EXPECT_EQ(profile == 100 ? 1 : 0, codec.codecSpecific.H264.transform8x8) << profile;
    }
}

TEST_F(VmeVEncoderTest, HardwareH264SendCodecWithAndWithoutSettings)
{
    VME_V_ENC_HANDLE handle = Create();
    VME_V_ENC_PARAMS params = ValidEncParams(VME_V_ENCODER_H264_VL);
    // Quality and rate control get non-zero values so that their absence from the hardware codec
    // record can be seen.
    params.uiEncQuality = 2;
    params.eRCType = 1;
    ASSERT_EQ(0U, VME_V_Encoder_SetParams(handle, &params));
    vme_engine::VideoCodec codec = SendCodecOf(core_, Channel(handle));
    EXPECT_EQ(vme_engine::kVideoCodecH264Hard, codec.codecType);
    EXPECT_STREQ("H264", codec.plName);
    // The defaults differ from the software encoder's, which uses packetization mode 1 and peak
    // ratio 2. They are kept in the channel record too, as the two checks on it show.
    EXPECT_EQ(2, codec.codecSpecific.H264.packetizationMode);
    EXPECT_FLOAT_EQ(5.0F, codec.codecSpecific.H264.peakRatio);
    EXPECT_EQ(0, codec.codecSpecific.H264.quality) << "quality and rate control are not set";
    EXPECT_EQ(0, codec.codecSpecific.H264.rcType);
    EXPECT_EQ(2U, Record(handle)->stH264Params.eRtpType);
    EXPECT_EQ(5U, Record(handle)->stH264Params.uiPeakRatio);

    Record(handle)->bH264ParamsSet = 1;
    Record(handle)->stH264Params.eProfile = 100;
    // On the software encoder profile 100 brought CABAC along; here the caller's flag decides, so
    // 0 has to survive the High profile.
    Record(handle)->stH264Params.bCabac = 0;
    // Three is asked for and one is expected back, so this setting must be ignored for hardware.
    Record(handle)->stH264Params.iShortTermRefFrmCnt = 3;
    ASSERT_EQ(0U, VME_V_Encoder_SetParams(handle, &params));
    codec = SendCodecOf(core_, Channel(handle));
    EXPECT_EQ(1, codec.codecSpecific.H264.transform8x8);
    EXPECT_EQ(0, codec.codecSpecific.H264.cabac) << "the caller's CABAC choice";
    EXPECT_EQ(1, codec.codecSpecific.H264.shortTermRefCount) << "hardware reference counts are fixed";
    // Any non-zero flag must reach the engine as exactly 1, not as 7.
    Record(handle)->stH264Params.bCabac = 7;
    ASSERT_EQ(0U, VME_V_Encoder_SetParams(handle, &params));
    EXPECT_EQ(1, SendCodecOf(core_, Channel(handle)).codecSpecific.H264.cabac);
}

TEST_F(VmeVEncoderTest, H265SendCodecsWithAndWithoutSettings)
{
    VME_V_ENC_HANDLE handle = Create();
    VME_V_ENC_PARAMS params = ValidEncParams(VME_V_ENCODER_H265_SCC_SW);
    params.uiEncQuality = 1;
    ASSERT_EQ(0U, VME_V_Encoder_SetParams(handle, &params));
    vme_engine::VideoCodec codec = SendCodecOf(core_, Channel(handle));
    EXPECT_EQ(vme_engine::kVideoCodecH265Scc, codec.codecType);
    EXPECT_STREQ("H265", codec.plName);
    // Refers into codec like the H.264 case, so it must not be relied on for the first result once
    // codec is reassigned below.
    const vme_engine::H265Settings &h265 = codec.codecSpecific.H265;
    EXPECT_EQ(3, h265.packetizationMode);
    EXPECT_FLOAT_EQ(5.0F, h265.peakRatio);
    EXPECT_EQ(1, h265.wppThreadNum);
    EXPECT_EQ(4, h265.qualityLevel);
    EXPECT_EQ(1, h265.hierarchical);
    EXPECT_EQ(1, h265.temporalLayerNum);
    EXPECT_EQ(1, h265.quality);
    EXPECT_EQ(640, h265.usMaxWidth);
    // The channel record and the network record keep the API value 1, while the codec record
    // carries the engine's value 3 for the same choice.
    EXPECT_EQ(1U, Record(handle)->stH265Params.eRtpType);
    const vme_engine::NetATESendParam net = core_.NetParam(Channel(handle));
    EXPECT_EQ(2U, net.codecFamily);
    EXPECT_EQ(1U, net.h265Packetization);

    Record(handle)->bH265ParamsSet = 1;
    // A positional initializer, so it depends on the field order of the struct: 7 returns as the
    // peak ratio and the last value, 2, as the number of temporal layers. The values checked below
    // all differ from the defaults above, so leftover defaults cannot pass.
    Record(handle)->stH265Params = {1, 7, 3, 3, 0, 1, 0, 2};
    ASSERT_EQ(0U, VME_V_Encoder_SetParams(handle, &params));
    codec = SendCodecOf(core_, Channel(handle));
    EXPECT_FLOAT_EQ(7.0F, codec.codecSpecific.H265.peakRatio);
    EXPECT_EQ(3, codec.codecSpecific.H265.wppThreadNum);
    EXPECT_EQ(3, codec.codecSpecific.H265.qualityLevel);
    EXPECT_EQ(0, codec.codecSpecific.H265.hierarchical);
    EXPECT_EQ(2, codec.codecSpecific.H265.temporalLayerNum);

    // The automatic type: a data channel on a platform with the hardware
    // encoder.
    core_.SetHardCodec(1, 0x100);
    VME_V_ENC_HANDLE automatic = Create();
    VME_V_ENC_PARAMS autoParams = ValidEncParams(VME_V_ENCODER_H265_SCC_AUTO);
    // A data channel is accepted only with VBR, so the rate control type on the next line belongs
    // to this one.
    autoParams.bDataChannel = 1;
    autoParams.eRCType = 1;
    autoParams.bInternalBtrCtrl = 1;
    ASSERT_EQ(0U, VME_V_Encoder_SetParams(automatic, &autoParams));
    codec = SendCodecOf(core_, Channel(automatic));
    EXPECT_EQ(vme_engine::kVideoCodecH265Auto, codec.codecType);
    EXPECT_STREQ("H265_AUTO", codec.plName);
    EXPECT_EQ(1, codec.codecSpecific.H265.autoMode);
    EXPECT_EQ(41, codec.codecSpecific.H265.autoParam);
    // Follows bInternalBtrCtrl in the caller's parameters, not the H.265 settings record, which
    // has not been filled for this channel.
    EXPECT_EQ(1, codec.codecSpecific.H265.internalBitrateCtrl);
    EXPECT_EQ(3, codec.codecSpecific.H265.packetizationMode);
    EXPECT_EQ(1, codec.codecSpecific.H265.temporalLayerNum);
    EXPECT_EQ(0, codec.codecSpecific.H265.wppThreadNum) << "without settings only two fields";
    EXPECT_EQ(0, codec.codecSpecific.H265.usMaxWidth);
    // The argument after the channel id carries the data-channel flag.
    EXPECT_EQ(1, LastArgs("ViECodec::SetSendCodec").at(1)) << "data channel";
}

TEST_F(VmeVEncoderTest, TheNetworkAdaptationRecordMirrorsTheParameters)
{
    VME_V_ENC_HANDLE handle = Create(VME_V_DATATYPE_ONLY_RTP);
    // Stands for a channel on which the adaptive range and TMMBR were configured earlier.
    vme_engine::NetATESendParam ars{};
    ars.ars = 1;
    ars.arsMaxBitrate = 1100;
    ars.arsMinBitrate = 90;
    ars.tmmbr = 1;
    // Has to happen before SetParams, which reads the range from this record and updates the
    // record instead of replacing it.
    core_.StoreNetParam(Channel(handle), ars);
    VME_V_ENC_PARAMS params = ValidEncParams();
    // Level 0 has the ladder generated, which the record must flag as the default one. Its two
    // steps are half and full size, so a width of 640 starts at 320.
    params.uiResolutionLevel = 0;
    params.eAntiPktLoss = 21;
    // An out-of-range channel mode is not refused: the call succeeds, logs the value and passes 0
    // on. The software H.264 test shows mode 2 passing through unchanged.
    params.eChannelMode = 5;
    params.bRtpExtHeader = 1;
    params.bPaddingSwitch = 1;
    ASSERT_EQ(0U, VME_V_Encoder_SetParams(handle, &params));
    const vme_engine::NetATESendParam net = core_.NetParam(Channel(handle));
    EXPECT_EQ(1U, net.defaultLadder);
    EXPECT_EQ(2U, net.ladderCount);
    EXPECT_EQ(320U, net.ladder[0].width);
    EXPECT_EQ(15U, net.ladder[1].minFrameRate);
    EXPECT_EQ(1200U, net.maxPacketLength);
    EXPECT_EQ(21U, net.antiLossMode);
    EXPECT_EQ(96, net.payloadType);
    EXPECT_EQ(handle, net.encoderHandle);
    EXPECT_EQ(30U, net.frameRate);
    EXPECT_EQ(640U, net.width);
    EXPECT_EQ(1U, net.codecFamily);
    EXPECT_EQ(1U, net.onlyRtp);
    EXPECT_EQ(0U, net.channelMode) << "mode 5 reaches the engine as 0";
    // TMMBR is not part of these parameters. It survives only if SetParams changes its own fields
    // in the existing record and leaves the rest alone.
    EXPECT_EQ(1U, net.tmmbr) << "fields of other settings stay";
    EXPECT_NE(std::string::npos, ApiLog().find("input params is invaild:5"));
    const vme_engine::VideoCodec codec = SendCodecOf(core_, Channel(handle));
    // 1100 and 90 come from the seeded record and replace the 1500 and 12 seen without adaptation.
    EXPECT_EQ(1100U, codec.maxBitrate) << "the adaptive range takes over";
    EXPECT_EQ(90U, codec.minBitrate);
    // The replaced maximum is written back into the caller's record as well, so passing that
    // record in again starts from 1100.
    EXPECT_EQ(1100U, params.uiMaxBitRate);
    EXPECT_EQ(std::vector<int64_t>({Channel(handle), 1}), LastArgs("ViEBase::SetNetATERtpExtHeader"));
    EXPECT_EQ(std::vector<int64_t>({Channel(handle), 1}), LastArgs("ViEBase::SetPaddingSwitch"));
}

TEST_F(VmeVEncoderTest, QualityModeRanges)
{
    VME_V_QM_PARAMS qm{};
    // Its address is no encoder handle, which shows that switching the mode off returns 0 before
    // the handle is looked at.
    int foreign = 0;
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_SetQulityModeParams(&foreign, 1, nullptr));
    EXPECT_EQ(0U, VME_V_Encoder_SetQulityModeParams(&foreign, 0, &qm)) << "disabling checks nothing";
    VME_V_ENC_HANDLE handle = Create();
    struct QmCase {
        uint16_t level;
        uint16_t minimum;
        uint16_t maximum;
        uint32_t expected;
    };
    // Levels run from 1 to 11 and rates from 12 to 8000, with the minimum not above the maximum;
    // the rows step just outside each limit. The accepted row with level 11 must stay last,
    // because the checks after the loop read what it left behind.
    const std::vector<QmCase> cases = {{0, 100, 200, VME_V_ERR_INVALID_PARAM}, {12, 100, 200, VME_V_ERR_INVALID_PARAM},
                                       {1, 12, 8000, 0},                        {1, 11, 8000, VME_V_ERR_INVALID_PARAM},
                                       {1, 12, 8001, VME_V_ERR_INVALID_PARAM},  {1, 300, 200, VME_V_ERR_INVALID_PARAM},
                                       {11, 50, 60, 0}};
    for (const QmCase &item : cases) {
        SCOPED_TRACE(std::to_string(item.level) + " " + std::to_string(item.minimum) + "-" +
                     std::to_string(item.maximum));
        // Cleared in each row so that nothing from the previous one remains.
        qm = {};
        qm.uiResolutionLevel = item.level;
        // Fills the whole array whatever the level, so a refusal cannot come from an entry left at
        // zero.
        for (auto &range : qm.qmRateArch) {
            range = {item.minimum, item.maximum};
        }
        EXPECT_EQ(item.expected, VME_V_Encoder_SetQulityModeParams(handle, 1, &qm));
    }
    const vme_engine::NetATESendParam net = core_.NetParam(Channel(handle));
    EXPECT_EQ(1U, net.qualityMode);
    // Level n sits at index n - 1, so index 10 is the eleventh level and is reached only because
    // the last row uses all eleven.
    EXPECT_EQ(50U, net.ladder[10].minQualityBitrate);
    EXPECT_EQ(60U, net.ladder[0].maxQualityBitrate);
}

}  // namespace
