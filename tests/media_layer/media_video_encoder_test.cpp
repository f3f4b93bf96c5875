// The encoder channel wrapper over the recording fake engine: the layer's
// parameter record (codec choice, bit rates, reversed and capped ladder,
// quality-mode pairs), the fixed settings, the ARS fold, the H.264 update,
// the extension attributes and the channel's life with its failures.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "media_fake_video_engine.h"
#include "media_layer/engine/media_video_codec_config.h"
#include "media_layer/common/media_types.h"
#include "media_layer/video/media_video_encoder.h"
#include "media_layer/session/media_video_member.h"

namespace {

using media_test::FakeVideoEngine;
using Calls = std::vector<std::string>;

// A ladder of n rows: row i is (100 + i) x (200 + i), frame rates i+1 to
// i+10, bit rates 10*i to 10*i + 100.
std::unique_ptr<SvcResolutionSet> Ladder(uint32_t rows, uint16_t bandwidth)
{
    // The caller owns the set. Row 3, for example, is 103 x 203 with frame rates 4 to 13 and bit
    // rates 30 to 130, so a value found in the wrong row or field shows at once.
    auto set = std::make_unique<SvcResolutionSet>();
    // The count is stored as asked, even past kSvcLayersMax, while the loop below stops at the end
    // of the table. A test can so claim more rows than the set holds without this helper writing
    // out of bounds.
    set->uiTableNum = rows;
    set->usBandwidth = bandwidth;
    for (uint32_t i = 0; i < rows && i < kSvcLayersMax; ++i) {
        SvcResolutionRow &row = set->astTable[i];
        row.usWidth = static_cast<uint16_t>(100 + i);
        row.usHeight = static_cast<uint16_t>(200 + i);
        row.usMinFrameRate = static_cast<uint16_t>(i + 1);
        row.usMaxFrameRate = static_cast<uint16_t>(i + 10);
        row.usMinBitRate = static_cast<uint16_t>(10 * i);
        row.usMaxBitRate = static_cast<uint16_t>(10 * i + 100);
    }
    return set;
}

// Every test gets its own fake engine and one open encoder channel. The tests drive the wrapper
// and then read back which calls and records reached the engine.
class EncoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        encoder_.reset(CRTCVideoEncoder::CreateEncoder(0));
        // A fatal failure here skips the test body but still runs TearDown, which is why TearDown
        // checks the pointer for null.
        ASSERT_NE(encoder_, nullptr);
        // Drops the calls made while creating the channel, so that tests can compare the whole
        // call list with just their own steps.
        engine_.ClearCalls();
    }
    // Closes the channel if a test left it open. Delete on an already closed channel makes no
    // engine call, so tests that close it themselves need no special care.
    void TearDown() override
    {
        if (encoder_ != nullptr) {
            (void)encoder_->Delete();
        }
        // The loaded codec list outlives a single test, so it is emptied and loaded again here.
        // The order matters: the reload has to see the empty list, or the hardware entry of the
        // codec test would stay in force.
        engine_.SetCodecs({});
        RTCVideoCodecConfig().LoadCodecConfig();
    }
    // Fields not set here are zero, which means protocol 0, no hardware encoder and a main
    // channel, and leads to codec type 1000. The result holds only the bare pointer to the set, so
    // the caller must keep the set alive until SetEncoderParams has returned.
    static EncoderParams Params(const SvcResolutionSet *set)
    {
        EncoderParams p{};
        p.uiWidth = 1280;
        p.uiHeight = 720;
        p.pResSet = set;
        p.fFrameRate = 25.0F;
        p.uiPayloadType = 106;
        p.uiKeyInterval = 300;
        p.uiMaxPktLen = 1100;
        return p;
    }
    VME_V_ENC_PARAMS LastParams() const
    {
        // Returns the newest record, as several calls in one test pile up. An ASSERT cannot be
        // used in a function that returns a value, so an empty list is reported by EXPECT and
        // answered with a zeroed record instead of calling back() on an empty vector.
        const auto records = engine_.Records<VME_V_ENC_PARAMS>("VME_V_Encoder_SetParams");
        EXPECT_FALSE(records.empty());
        return records.empty() ? VME_V_ENC_PARAMS{} : records.back();
    }

    // Declared before the encoder on purpose: members are destroyed in reverse order, so the
    // engine outlives the wrapper that calls into it.
    FakeVideoEngine engine_;
    std::unique_ptr<CRTCVideoEncoder> encoder_;
};

// Sends one parameter set per case and checks both engine calls it leads to: the main record and
// the quality-mode pairs.
TEST_F(EncoderTest, LayerParametersAndLadder)
{
    // The first fields up to antiLoss are inputs, the rest are what the engine's record must hold.
    struct Case {
        const char *name;
        uint32_t mode;  // net-adapt mode
        uint32_t rows;
        uint16_t bandwidth;
        uint32_t dataChannel;
        uint32_t rcOverride;
        uint32_t antiLoss;
        uint32_t levels;
        // The start rate is the smaller of the bandwidth and a cap for main channels. In mode 1
        // the cap is 200, so 2000 gives 200 and 150 stays 150; in mode 0 it is 1536, so 2000 gives
        // 1536 and 1200 stays 1200.
        uint32_t bitRate;
        // Becomes 1 for a data channel or when bRcOverride is set, otherwise 0.
        uint32_t rcType;
        uint32_t channelMode;
        // Anti-loss mode 1 gives 40; modes 0 and 2 both give 30.
        uint32_t antiPktLoss;
    };
    const Case cases[] = {
        // Over the RTP stack (mode 1) a main layer starts at the call's start
        // rate (200) whatever its bandwidth above it; in mode 0 at most at
        // 1536; a data channel at its whole bandwidth.
        {"main 2000 starts at 200", 1, 3, 2000, 0, 0, 0, 3, 200, 0, 2, 30},
        {"main 2000 starts at 1536 in mode 0", 0, 3, 2000, 0, 0, 0, 3, 1536, 0, 2, 30},
        {"data 2000 starts at 2000", 1, 3, 2000, 1, 0, 1, 3, 2000, 1, 3, 40},
        {"main 800 starts at 200", 1, 1, 800, 0, 0, 2, 1, 200, 0, 2, 30},
        {"main 800 starts at 800 in mode 0", 0, 1, 800, 0, 0, 2, 1, 800, 0, 2, 30},
        {"main 1536 starts at 200", 1, 2, 1536, 0, 1, 1, 2, 200, 1, 2, 40},
        {"main 150 starts at 150", 1, 2, 150, 0, 1, 1, 2, 150, 1, 2, 40},
        {"12 rows cut to 11", 1, 12, 1200, 0, 0, 0, 11, 200, 0, 2, 30},
        {"16 rows cut to 11", 0, 16, 1200, 0, 0, 0, 11, 1200, 0, 2, 30},
    };
    // The net-adapt mode is shared state outside the fixture, so the value found here is put back
    // after the loop for the tests that follow.
    const uint32_t mode = MediaVideoNetAdaptMode();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MediaVideoSetNetAdaptMode(c.mode);
        const auto set = Ladder(c.rows, c.bandwidth);
        EncoderParams p = Params(set.get());
        p.bDataChannel = c.dataChannel;
        p.bRcOverride = c.rcOverride;
        p.uiAntiLossMode = c.antiLoss;
        p.bMirrorY = 1;
        // A value other than zero, because the two records use the name differently: this word
        // must arrive in the engine's uiExtParam, while the engine's own uiReserved stays 0.
        p.uiReserved = 9;
        p.bPaddingSwitch = 1;
        ASSERT_EQ(encoder_->SetEncoderParams(&p), 0U);
        const VME_V_ENC_PARAMS e = LastParams();
        EXPECT_EQ(e.uiResolutionLevel, c.levels);
        EXPECT_EQ(e.uiBitRate, c.bitRate);
        // The maximum and the send rate both carry the full bandwidth; only uiBitRate is lowered
        // to the start rate. The first case therefore has 200 beside 2000 and 2000.
        EXPECT_EQ(e.uiMaxBitRate, c.bandwidth);
        EXPECT_EQ(e.uiSendBitRate, c.bandwidth);
        EXPECT_EQ(e.eRCType, c.rcType);
        EXPECT_EQ(e.eChannelMode, c.channelMode);
        EXPECT_EQ(e.bDataChannel, c.dataChannel);
        EXPECT_EQ(e.eAntiPktLoss, c.antiPktLoss);
        EXPECT_EQ(e.eCodecType, 1000U);
        // Fixed choices and the layer's own values.
        EXPECT_EQ(e.eChannelPriority, 2U);
        EXPECT_EQ(e.uiEncQuality, 2U);
        EXPECT_EQ(e.eEffectPriority, 1U);
        EXPECT_EQ(e.bRtpExtHeader, 1U);
        EXPECT_EQ(e.eCodecDataType, 0U);
        EXPECT_EQ(e.uiPayloadType, 106U);
        EXPECT_EQ(e.uiKeyInterval, 300U);
        EXPECT_EQ(e.uiMaxPktLen, 1100U);
        EXPECT_EQ(e.uiWidth, 1280U);
        EXPECT_EQ(e.uiHeight, 720U);
        EXPECT_FLOAT_EQ(e.fFrameRate, 25.0F);
        EXPECT_EQ(e.bMirrorY, 1U);
        EXPECT_EQ(e.uiReserved, 0U);
        EXPECT_EQ(e.uiExtParam, 9U) << "the reserved word after bInternalBtrCtrl";
        EXPECT_EQ(e.bPaddingSwitch, 1U);
        EXPECT_EQ(e.bExternalResample, 0U);
        // The engine's rows are the ladder reversed, and nothing past them.
        for (uint32_t i = 0; i < c.levels; ++i) {
            // With three levels, ladder row 0 lands in entry 2 and row 2 in entry 0. With 12 rows
            // cut to 11, row 0 lands in entry 10 and row 10 in entry 0, so the cut drops the
            // ladder's last rows before the order is reversed.
            const VME_V_RESOLUTION_ARCH &row = e.stResolutionArch[c.levels - 1 - i];
            EXPECT_EQ(row.uiWidth, 100 + i);
            EXPECT_EQ(row.uiHeight, 200 + i);
            EXPECT_EQ(row.uiMinFrameRate, i + 1);
            EXPECT_EQ(row.uiMaxFrameRate, i + 10);
        }
        // The entry just past the last level must be empty. In the two cut cases that is entry 11,
        // so a twelfth row copied by mistake would show here.
        EXPECT_EQ(e.stResolutionArch[c.levels].uiWidth, 0U);
        // The ladder's bit rates travel in this second record, not in the resolution rows. They
        // are reversed in the same way, so that entry k of both records describes the same layer.
        const auto qm = engine_.Records<VME_V_QM_PARAMS>("VME_V_Encoder_SetQulityModeParams");
        ASSERT_FALSE(qm.empty());
        EXPECT_EQ(qm.back().uiResolutionLevel, c.levels);
        for (uint32_t i = 0; i < c.levels; ++i) {
            EXPECT_EQ(qm.back().qmRateArch[c.levels - 1 - i].uiMinQmRate, 10 * i);
            EXPECT_EQ(qm.back().qmRateArch[c.levels - 1 - i].uiMaxQmRate, 10 * i + 100);
        }
    }
    MediaVideoSetNetAdaptMode(mode);
    // The call list is not cleared between cases, so the count must equal the number of cases:
    // exactly one quality-mode call for each SetEncoderParams.
    EXPECT_EQ(engine_.Count("VME_V_Encoder_SetQulityModeParams(1)"), std::size(cases));
}

// Runs each protocol with and without the hardware flag and checks the codec type the engine is
// given.
TEST_F(EncoderTest, CodecTypeFromProtocolAndHardwareChoice)
{
    struct Case {
        uint32_t protocol;
        uint32_t hard;
        uint32_t type;
    };
    // Only protocols 0 and 1 heed the hardware flag, which adds one to the type. Protocol 2 gives
    // 1030 either way, and a protocol the layer does not know, here 7, falls back to 1000 either
    // way.
    const Case cases[] = {{0, 0, 1000}, {0, 1, 1001}, {1, 0, 1030}, {1, 1, 1031},
                          {2, 0, 1030}, {2, 1, 1030}, {7, 0, 1000}, {7, 1, 1000}};
    // The hardware H.264 encoder's two values go to the engine with 1001.
    VME_V_CODEC_INFO hardware{};
    hardware.eCodecType = static_cast<VME_V_CODEC_TYPE>(1001);
    hardware.uiExtParam = 1;
    hardware.ulExtValue = 1;
    engine_.SetCodecs({hardware});
    // The wrapper takes the hardware values from the loaded configuration, so the load must come
    // after SetCodecs and before the first SetEncoderParams.
    RTCVideoCodecConfig().LoadCodecConfig();
    const auto set = Ladder(1, 500);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.protocol) + "/" + std::to_string(c.hard));
        EncoderParams p = Params(set.get());
        p.enProtocolType = c.protocol;
        p.bHardEncoder = c.hard;
        ASSERT_EQ(encoder_->SetEncoderParams(&p), 0U);
        const VME_V_ENC_PARAMS e = LastParams();
        EXPECT_EQ(e.eCodecType, c.type);
        // Both flags follow the codec type, not the hardware request: protocol 1 with hardware
        // yields 1031 and still has them at 0.
        EXPECT_EQ(e.bExternalResample, c.type == 1001 ? 1U : 0U);
        EXPECT_EQ(e.bExternalStreamCtrl, c.type == 1001 ? 1U : 0U);
    }
}

TEST_F(EncoderTest, ParameterFailures)
{
    // A missing ladder is refused by the wrapper itself, before any engine call.
    EncoderParams p = Params(nullptr);
    EXPECT_EQ(encoder_->SetEncoderParams(&p), MEDIA_ERR_INVALID);
    EXPECT_EQ(engine_.Count("VME_V_Encoder_SetParams"), 0U);

    const auto set = Ladder(2, 900);
    p.pResSet = set.get();
    // A scripted result stays in force for that engine function until it is scripted again; 0
    // brings back success.
    engine_.Script("VME_V_Encoder_SetParams", VME_V_ERR_INVALID_PARAM);
    EXPECT_EQ(encoder_->SetEncoderParams(&p), VME_V_ERR_INVALID_PARAM) << "the engine's code";
    // The quality-mode call is made only after the main record was accepted, so a refused record
    // leaves the second step out.
    EXPECT_EQ(engine_.Count("VME_V_Encoder_SetQulityModeParams(1)"), 0U);
    engine_.Script("VME_V_Encoder_SetParams", 0);
    engine_.Script("VME_V_Encoder_SetQulityModeParams", VME_V_ERR_NOT_INITED);
    // A failure in the second step is also handed back with the engine's own code, although the
    // main record has been accepted by then.
    EXPECT_EQ(encoder_->SetEncoderParams(&p), VME_V_ERR_NOT_INITED);
}

TEST_F(EncoderTest, FixedSettingRecords)
{
    // These first three settings are sent without any earlier SetEncoderParams, so they do not
    // depend on layer parameters.
    ASSERT_EQ(encoder_->SetFecParams(), 0U);
    const auto fec = engine_.Records<VME_V_FEC_PARAMS>("VME_V_Encoder_SetFecParams");
    ASSERT_EQ(fec.size(), 1U);
    EXPECT_FLOAT_EQ(fec[0].fLossRate, 5.0F);
    EXPECT_EQ(fec[0].bMultiFrm, 1U);

    ASSERT_EQ(encoder_->SetChrParams(), 0U);
    const auto chr = engine_.Records<VME_V_ENC_CHR_PARAMS>("VME_V_Encoder_SetChrParams");
    ASSERT_EQ(chr.size(), 1U);
    EXPECT_EQ(chr[0].uiEncOverTimeInterval, 33U);
    EXPECT_EQ(chr[0].uiEncDelayOverTimeInterval, 5U);
    EXPECT_EQ(chr[0].uiSecPackOverTimeInterval, 18U);

    // The argument is passed on as the resize mode; denoising and colour enhancement stay off.
    ASSERT_EQ(encoder_->SetPreProcessParams(4), 0U);
    const auto pre = engine_.Records<VME_V_PREPROCESS_PARAMS>("VME_V_Encoder_SetPreProcessParams");
    ASSERT_EQ(pre.size(), 1U);
    EXPECT_EQ(pre[0].bDenoise, 0U);
    EXPECT_EQ(pre[0].bColorEnhance, 0U);
    EXPECT_EQ(pre[0].eResizeMode, 4U);

    // H.264 and H.265 take the temporal layers and long-term references
    // of the last layer parameters.
    const auto set = Ladder(1, 500);
    EncoderParams p = Params(set.get());
    p.uiScalePNum = 2;
    p.bEnableLtrf = 1;
    // This has to come before the codec-specific calls: the wrapper keeps uiScalePNum and
    // bEnableLtrf from here and fills them into the later records.
    ASSERT_EQ(encoder_->SetEncoderParams(&p), 0U);
    // The argument becomes the peak ratio, whereas the H.265 call below has a fixed peak ratio of
    // 5.
    ASSERT_EQ(encoder_->SetEncoder264Params(7), 0U);
    const auto h264 = engine_.Records<VME_V_H264_PARAMS>("VME_V_Encoder_SetH264Params");
    ASSERT_EQ(h264.size(), 1U);
    const VME_V_H264_PARAMS &a = h264[0];
    EXPECT_EQ(a.eRtpType, 1U);
    EXPECT_EQ(a.bSvcPasciNal, 1U);
    EXPECT_EQ(a.eProfile, 100U);
    EXPECT_EQ(a.bCabac, 1U);
    EXPECT_EQ(a.uiSliceBytes, 0U);
    EXPECT_EQ(a.uiPeakRatio, 7U);
    EXPECT_EQ(a.uiScalePNum, 2U);
    EXPECT_EQ(a.bEnableEmptyFrame, 0U);
    EXPECT_EQ(a.iShortTermRefFrmCnt, 0);
    EXPECT_EQ(a.iLongTermRefFrmCnt, 1);
    EXPECT_EQ(a.iLongTermRefFrmInterval, 0);
    EXPECT_EQ(a.bEnableLtrf, 1U);

    struct H265Case {
        uint32_t smooth;
        uint32_t quality;
        uint32_t skipStatic;
    };
    // The smooth flag picks two settings together: 1 gives quality level 4 without skipping static
    // frames, 0 gives level 3 with skipping.
    for (const H265Case c : {H265Case{1, 4, 0}, H265Case{0, 3, 1}}) {
        ASSERT_EQ(encoder_->SetEncoder265Params(c.smooth), 0U);
        const VME_V_H265_PARAMS b = engine_.Records<VME_V_H265_PARAMS>("VME_V_Encoder_SetH265Params").back();
        EXPECT_EQ(b.eRtpType, 1U);
        EXPECT_EQ(b.uiPeakRatio, 5U);
        EXPECT_EQ(b.uiWppThreadNum, 2U);
        EXPECT_EQ(b.iHierarchical, 1);
        EXPECT_EQ(b.bTransformSkipOn, 0U);
        EXPECT_EQ(b.iTemporallayerNum, 2);
        EXPECT_EQ(b.eQualityLevel, c.quality);
        EXPECT_EQ(b.bSkipStaticFrameOn, c.skipStatic);
    }
    engine_.Script("VME_V_Encoder_SetH265Params", VME_V_ERR_INVALID_PARAM);
    // This setter replaces the engine's code with the layer's general error, unlike
    // SetEncoderParams, which hands the code through. Callers may depend on either, so the tests
    // pin down which one each method returns.
    EXPECT_EQ(encoder_->SetEncoder265Params(1), MEDIA_ERR_INVALID);
}

// The update reads the engine's current H.264 record, compares it with the values kept from the
// last layer parameters and writes back only on a difference.
TEST_F(EncoderTest, UpdateOfTheH264RecordWritesOnlyWhatChanged)
{
    const auto set = Ladder(1, 500);
    EncoderParams p = Params(set.get());
    p.uiScalePNum = 3;
    p.bEnableLtrf = 1;
    ASSERT_EQ(encoder_->SetEncoderParams(&p), 0U);

    VME_V_H264_PARAMS current{};
    current.uiScalePNum = 3;
    current.bEnableLtrf = 1;
    current.eProfile = 100;
    // Sets what the engine's get call will report. Both compared fields match the layer's 3 and 1
    // here, so no write may follow.
    engine_.SetH264Current(current);
    EXPECT_EQ(encoder_->UpdateEncoder264Params(), 0U);
    EXPECT_EQ(engine_.Count("VME_V_Encoder_SetH264Params"), 0U) << "nothing changed";

    current.uiScalePNum = 1;
    current.bEnableLtrf = 0;
    engine_.SetH264Current(current);
    EXPECT_EQ(encoder_->UpdateEncoder264Params(), 0U);
    const auto written = engine_.Records<VME_V_H264_PARAMS>("VME_V_Encoder_SetH264Params");
    // Each differing field has its own write, made on top of the record just read: 1/0 becomes 3/0
    // with the first write and 3/1 with the second. The unchanged round before added none, so two
    // is the total.
    ASSERT_EQ(written.size(), 2U);
    EXPECT_EQ(written[0].uiScalePNum, 3U);
    EXPECT_EQ(written[0].bEnableLtrf, 0U) << "first write: the temporal layers only";
    EXPECT_EQ(written[1].uiScalePNum, 3U);
    EXPECT_EQ(written[1].bEnableLtrf, 1U);
    EXPECT_EQ(written[1].eProfile, 100U) << "the rest of the read record is kept";

    // Without a current record there is nothing to compare, so a failed read ends the update with
    // the engine's code.
    engine_.Script("VME_V_Encoder_GetH264Params", VME_V_ERR_NOT_STARTED);
    EXPECT_EQ(encoder_->UpdateEncoder264Params(), VME_V_ERR_NOT_STARTED);
}

// The ladder is folded into a single range: the lowest minimum and the highest maximum over its
// rows, for bit rate and frame rate separately.
TEST_F(EncoderTest, ArsFoldsTheLadderRows)
{
    auto set = Ladder(4, 1000);
    // The edits spread the extremes over different rows. The minimum bit rates become 20, 10, 5
    // and 30, so 5 comes from row 2; the maximum ones are 50, 110, 120 and 130, so 130 comes from
    // row 3. Taking just the first or the last row would give a wrong minimum.
    set->astTable[0].usMaxBitRate = 50;
    set->astTable[0].usMinBitRate = 20;
    set->astTable[2].usMinBitRate = 5;
    set->astTable[3].usMinFrameRate = 0;
    ASSERT_EQ(encoder_->SetArsParams(set.get(), 0), 0U);
    ASSERT_EQ(engine_.Count("VME_V_Encoder_SetArsParams(1)"), 1U);
    VME_V_ARS_PARAMS ars = engine_.Records<VME_V_ARS_PARAMS>("VME_V_Encoder_SetArsParams").back();
    EXPECT_EQ(ars.uiMaxBitRate, 130U);
    EXPECT_EQ(ars.uiMinBitRate, 5U);
    EXPECT_EQ(ars.uiMaxFrameRate, 13U);
    // The minimum frame rates are 1, 2, 3 and 0. A zero counts as an ordinary value in the fold
    // and is not skipped as unset.
    EXPECT_EQ(ars.uiMinFrameRate, 0U);
    EXPECT_EQ(ars.bCtrlResolution, 1U);
    EXPECT_EQ(ars.bCtrlFrameRate, 1U);
    EXPECT_EQ(ars.bCtrlFec, 1U);
    EXPECT_EQ(ars.bDateTrafficShaping, 1U);
    EXPECT_EQ(ars.bMotiondetect, 0U);
    EXPECT_EQ(ars.bBandWidthRiseCtrl, 0U);

    // One row: its values; resolution adaptation off.
    auto one = Ladder(1, 1000);
    ASSERT_EQ(encoder_->SetArsParams(one.get(), 1), 0U);
    ars = engine_.Records<VME_V_ARS_PARAMS>("VME_V_Encoder_SetArsParams").back();
    EXPECT_EQ(ars.uiMaxBitRate, 100U);
    EXPECT_EQ(ars.uiMinFrameRate, 1U);
    EXPECT_EQ(ars.bCtrlResolution, 0U);

    // A row count past the set's table folds only the rows it has (the
    // set is a heap object of its own size: a read past it would fault).
    auto wide = Ladder(kSvcLayersMax, 1000);
    wide->uiTableNum = 4000;
    ASSERT_EQ(encoder_->SetArsParams(wide.get(), 0), 0U);
    ars = engine_.Records<VME_V_ARS_PARAMS>("VME_V_Encoder_SetArsParams").back();
    // The highest rate belongs to the table's last row, index kSvcLayersMax - 1, which shows that
    // the fold is limited by the table size and still reaches its end.
    EXPECT_EQ(ars.uiMaxBitRate, 10U * (kSvcLayersMax - 1) + 100U);

    engine_.Script("VME_V_Encoder_SetArsParams", VME_V_ERR_INVALID_PARAM);
    EXPECT_EQ(encoder_->SetArsParams(one.get(), 0), MEDIA_ERR_INVALID);
}

TEST_F(EncoderTest, ExtensionAttributesAndSequenceNumbers)
{
    EXPECT_EQ(encoder_->SetHarqExtParams(), 0U);
    // The stream id is sent with 5000000 added, so 77 goes out as 5000077.
    EXPECT_EQ(encoder_->SetStreamIdParams(77), 0U);
    EXPECT_EQ(encoder_->SetEnableRTCPExtParams(1), 0U);
    // The caller gives the last number used and the wrapper sends the next one, kept to 16 bits:
    // 99 becomes 100 and 65535 becomes 0. An input beyond 16 bits is ignored but still reported as
    // success.
    EXPECT_EQ(encoder_->SetSeqExtParams(65535), 0U);
    EXPECT_EQ(encoder_->SetSeqExtParams(99), 0U);
    EXPECT_EQ(encoder_->SetSeqExtParams(65536), 0U);
    // The whole list is compared, so order matters and an extra call for 65536 would fail the test
    // as well.
    EXPECT_EQ(engine_.Calls(), (Calls{"VME_V_Encoder_SetHighExtAttribute(101,1)",
                                      "VME_V_Encoder_SetHighExtAttribute(107,5000077)",
                                      "VME_V_Encoder_SetHighExtAttribute(106,1)",
                                      "VME_V_Encoder_SetHighExtAttribute(104,0)",
                                      "VME_V_Encoder_SetHighExtAttribute(104,100)"}))
        << "65535 wraps to 0; 65536 sets nothing";
    engine_.Script("VME_V_Encoder_SetHighExtAttribute", VME_V_ERR_INVALID_PARAM);
    EXPECT_EQ(encoder_->SetHarqExtParams(), MEDIA_ERR_INVALID);
    EXPECT_EQ(encoder_->SetSeqExtParams(1), MEDIA_ERR_INVALID);
}

TEST_F(EncoderTest, RtcpRetransmissionFirSsrcAndRates)
{
    // On this channel, created with type 0, the RTCP settings are followed by a second call that
    // sets up the packet store with 1000.
    ASSERT_EQ(encoder_->SetRtcpParams(1), 0U);
    EXPECT_EQ(engine_.Calls(), (Calls{"VME_V_Encoder_SetRtcpParams", "VME_V_Encoder_SetArqParams(1000)"}));
    const VME_V_RTCP_PARAMS rtcp = engine_.Records<VME_V_RTCP_PARAMS>("VME_V_Encoder_SetRtcpParams").back();
    EXPECT_EQ(rtcp.eRtcpType, 1U);
    EXPECT_EQ(rtcp.bEnableTmmbr, 1U);

    std::unique_ptr<CRTCVideoEncoder> rtcpOnly(CRTCVideoEncoder::CreateEncoder(2));
    ASSERT_NE(rtcpOnly, nullptr);
    // Clears the earlier calls and those of creating the second channel, leaving just the RTCP
    // step to compare.
    engine_.ClearCalls();
    ASSERT_EQ(rtcpOnly->SetRtcpParams(0), 0U);
    EXPECT_EQ(engine_.Calls(), (Calls{"VME_V_Encoder_SetRtcpParams"})) << "no packet store on an RTCP-only channel";
    // TearDown closes only the fixture's encoder, so this second channel is closed here.
    EXPECT_EQ(rtcpOnly->Delete(), 0U);

    engine_.ClearCalls();
    // An interval of zero is refused before the engine is asked, hence the empty call list.
    EXPECT_EQ(encoder_->SetFirResponseInterval(0), MEDIA_ERR_INVALID);
    EXPECT_TRUE(engine_.Calls().empty());
    EXPECT_EQ(encoder_->SetFirResponseInterval(500), 0U);
    EXPECT_EQ(encoder_->SetAssignedTMMBR(800), 0U);
    EXPECT_EQ(encoder_->SetFlowCtrlBitrate(640), 0U);
    EXPECT_EQ(engine_.Calls(), (Calls{"VME_V_Encoder_SetFirResponseInterval(500)",
                                      "VME_V_Encoder_SetAssignedTMMBR(800)", "VME_V_Encoder_SetFlowCtrlBitrate(640)"}));

    // The first number is for RTP and the second for RTCP; LocalSsrc reports the RTP one.
    ASSERT_EQ(encoder_->SetLocalSSRC(0x1234, 0x5678), 0U);
    EXPECT_EQ(encoder_->LocalSsrc(), 0x1234U);
    const VME_V_LOCAL_SSRC_PARAMS ssrc = engine_.Records<VME_V_LOCAL_SSRC_PARAMS>("VME_V_Encoder_SetLocalSSRC").back();
    EXPECT_EQ(ssrc.uiRtpPriorityId, 0U);
    EXPECT_EQ(ssrc.uiRtpLocalSSRC, 0x1234U);
    EXPECT_EQ(ssrc.uiRtcpLocalSSRC, 0x5678U);
    engine_.Script("VME_V_Encoder_SetLocalSSRC", VME_V_ERR_INVALID_PARAM);
    EXPECT_EQ(encoder_->SetLocalSSRC(9, 9), MEDIA_ERR_INVALID);
    // The wrapper stores the new number only once the engine has accepted it, so LocalSsrc keeps
    // matching what the engine uses.
    EXPECT_EQ(encoder_->LocalSsrc(), 0x1234U) << "kept on failure";
    engine_.Script("VME_V_Encoder_SetAssignedTMMBR", VME_V_ERR_INVALID_PARAM);
    EXPECT_EQ(encoder_->SetAssignedTMMBR(9000), VME_V_ERR_INVALID_PARAM) << "the engine's code";
}

// Walks one channel through its whole life in order. Later steps build on the state left by
// earlier ones, so moving a step can change what the following checks mean.
TEST_F(EncoderTest, ChannelLifeDecoderPairingAndCallbacks)
{
    EXPECT_EQ(encoder_->Stop(), 0U) << "stop before start";
    EXPECT_EQ(encoder_->UpdateRtpStreamTypePadding(1), MEDIA_ERR_INVALID) << "not started";
    // Neither early call may reach the engine: stopping an idle channel counts as done, while
    // changing the padding needs a started channel and is an error.
    EXPECT_TRUE(engine_.Calls().empty());

    VME_V_DEC_HANDLE decoder = nullptr;
    // The decoder is made directly on the engine interface, as the encoder needs nothing but a
    // handle to connect to.
    ASSERT_EQ(MediaVmeV()->VME_V_Decoder_Create(&decoder, 1, 2), 0U);
    EXPECT_EQ(encoder_->DisconnectDecoder(), 0U) << "never connected";
    ASSERT_EQ(encoder_->ConnectDecoder(decoder), 0U);
    EXPECT_EQ(encoder_->IsDecoderConnected(), 1U);
    engine_.Script("VME_V_Encoder_Disconnect", VME_V_ERR_NOT_CONNECTED);
    EXPECT_EQ(encoder_->DisconnectDecoder(), MEDIA_ERR_INVALID);
    // A refused disconnect keeps the connected state, which is what lets the next
    // DisconnectDecoder try again instead of returning early.
    EXPECT_EQ(encoder_->IsDecoderConnected(), 1U);
    engine_.Script("VME_V_Encoder_Disconnect", 0);
    EXPECT_EQ(encoder_->DisconnectDecoder(), 0U);
    EXPECT_EQ(encoder_->DisconnectDecoder(), 0U) << "the second one only logs";
    // Four disconnects were asked for, but only the refused and the successful one reached the
    // engine; the calls made while unconnected stopped in the wrapper.
    EXPECT_EQ(engine_.Count("VME_V_Encoder_Disconnect"), 2U);
    EXPECT_EQ(MediaVmeV()->VME_V_Decoder_Delete(decoder), 0U);

    // Both callbacks do nothing, since the test looks at registration and does not send frames
    // through them.
    const VME_V_HOOK_CALLBACK hook = [](uint64_t, uint32_t, VME_V_HOOK_DATA *) {};
    const VME_V_PKT_CALLBACK packets = [](uint64_t, int32_t, const void *, int32_t, int32_t) { return 0; };
    // A null hook is refused, so it cannot take the place of a real one.
    EXPECT_EQ(encoder_->RegisterEncryptAfterEncoderCallback(7, nullptr), MEDIA_ERR_INVALID);
    ASSERT_EQ(encoder_->RegisterEncoderPktCallBack(7, packets), 0U);
    ASSERT_EQ(encoder_->RegisterEncryptAfterEncoderCallback(7, hook), 0U);
    EXPECT_TRUE(engine_.HookRegistered(encoder_->GetHandle(), VME_V_HOOK_ENCRYPT_AFTER_ENCODER));
    EXPECT_EQ(encoder_->DeregisterEncryptAfterEncoderCallback(), 0U);
    EXPECT_FALSE(engine_.HookRegistered(encoder_->GetHandle(), VME_V_HOOK_ENCRYPT_AFTER_ENCODER));

    ASSERT_EQ(encoder_->Start(), 0U);
    EXPECT_EQ(encoder_->IsStarted(), 1U);
    EXPECT_EQ(encoder_->UpdateRtpStreamTypePadding(2), 0U);
    EXPECT_EQ(engine_.Count("VME_V_Encoder_UpdateRtpStreamTypePadding(2)"), 1U);
    VME_V_ENC_CHR_STATISTICS chr{};
    VME_V_ENC_STATISTICS stat{};
    // Only the second of the two queries is made to fail. Both must still be made, and the caller
    // gets 0 regardless, so the return value does not tell whether the statistics were filled.
    engine_.Script("VME_V_Encoder_GetStatistics", VME_V_ERR_NOT_STARTED);
    EXPECT_EQ(encoder_->GetSendStatisticInfo(&chr, &stat), 0U) << "failures only logged";
    EXPECT_EQ(engine_.Count("VME_V_Encoder_GetChrStatistics"), 1U);
    EXPECT_EQ(engine_.Count("VME_V_Encoder_GetStatistics(0)"), 1U);
    engine_.Script("VME_V_Encoder_Stop", VME_V_ERR_FAILED);
    EXPECT_EQ(encoder_->Stop(), MEDIA_ERR_INVALID);
    // After a failed stop the channel still counts as started, so the next Stop goes to the engine
    // again.
    EXPECT_EQ(encoder_->IsStarted(), 1U);
    engine_.Script("VME_V_Encoder_Stop", 0);
    EXPECT_EQ(encoder_->Stop(), 0U);
    EXPECT_EQ(encoder_->IsStarted(), 0U);
    EXPECT_EQ(encoder_->DeregisterEncoderPktCallback(), 0U);

    // Counted before the delete to compare at the end. The refused delete releases nothing in the
    // fake, and the second Delete makes no engine call because the handle is already null, so the
    // number stays the same.
    const size_t live = engine_.LiveHandles();
    engine_.Script("VME_V_Encoder_Delete", VME_V_ERR_FAILED);
    EXPECT_EQ(encoder_->Delete(), VME_V_ERR_FAILED);
    EXPECT_EQ(encoder_->GetHandle(), nullptr) << "cleared whatever the engine said";
    engine_.Script("VME_V_Encoder_Delete", 0);
    engine_.ClearCalls();
    EXPECT_EQ(encoder_->Delete(), 0U);
    EXPECT_TRUE(engine_.Calls().empty()) << "already closed";
    EXPECT_EQ(engine_.LiveHandles(), live);
}

// A channel that cannot start is not left half open: Start itself deletes it and clears the
// handle, so the wrapper cannot be started again and a new one has to be created.
TEST_F(EncoderTest, AFailedStartDeletesTheChannel)
{
    const size_t live = engine_.LiveHandles();
    engine_.Script("VME_V_Encoder_Start", VME_V_ERR_CALL_ORDER);
    EXPECT_EQ(encoder_->Start(), MEDIA_ERR_INVALID);
    EXPECT_EQ(encoder_->IsStarted(), 0U);
    EXPECT_EQ(encoder_->GetHandle(), nullptr);
    EXPECT_EQ(engine_.LiveHandles(), live - 1) << "the engine channel is gone";
    // The order shows that the delete is a consequence of the refused start, with no stop in
    // between.
    EXPECT_EQ(engine_.Calls(), (Calls{"VME_V_Encoder_Start", "VME_V_Encoder_Delete"}));
    engine_.ClearCalls();
    EXPECT_EQ(encoder_->Delete(), 0U);
    EXPECT_TRUE(engine_.Calls().empty());

    // When the engine cannot create a channel, the caller gets null and no wrapper object, so the
    // result must be checked before use.
    engine_.Script("VME_V_Encoder_Create", VME_V_ERR_NO_RESOURCE);
    EXPECT_EQ(CRTCVideoEncoder::CreateEncoder(0), nullptr);
    // Success is restored first so that the null for type 3 comes from the fake's own check of the
    // type and not from the script.
    engine_.Script("VME_V_Encoder_Create", 0);
    EXPECT_EQ(CRTCVideoEncoder::CreateEncoder(3), nullptr) << "the engine refuses data type 3";
}

}  // namespace
