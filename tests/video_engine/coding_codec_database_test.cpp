// The codec database: the default settings table, send registration checks,
// the encoder re-use rules and size limits, the platform release that
// hardware H.265 encoding needs, decoder creation per payload type with the
// hardware fallback and external decoders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trace_capture.h"
#include "video_engine/coding/codec_database.h"
#include "video_engine/coding/codecs/h264/h264_decoder.h"
#include "video_engine/coding/codecs/h264/h264_encoder.h"
#include "video_engine/coding/codecs/h265/h265_soft_decoder.h"
#include "video_engine/coding/codecs/hw/h264_hard_decoder.h"
#include "video_engine/coding/codecs/hw/h265_hard_decoder.h"
#include "video_engine/common/platform_version.h"

namespace {

using vme_engine::VCMCodecDatabase;
using vme_engine::VideoCodec;

// Settings that pass the send registration checks; tests then change the fields they are about.
// The name and the H264 part are filled in the same way for every type, H.265 included, and fields
// not set here are zero.
VideoCodec SendSettings(vme_engine::VideoCodecType type, uint16_t width, uint16_t height)
{
    VideoCodec s{};
    s.codecType = type;
    (void)snprintf(s.plName, sizeof(s.plName), "H264");
    s.plType = 122;
    s.width = width;
    s.height = height;
    s.startBitrate = 300;
    s.maxBitrate = 600;
    s.maxFramerate = 15;
    s.codecSpecific.H264.profile = 66;
    s.codecSpecific.H264.peakRatio = 1.5F;
    s.codecSpecific.H264.usMaxWidth = 1920;
    s.codecSpecific.H264.usMaxHeight = 1088;
    return s;
}

TEST(CodingCodecDatabase, DefaultTableAndSearchByType)
{
    struct Row {
        uint32_t index;
        vme_engine::VideoCodecType type;
        const char *name;
        uint8_t plType;
        uint16_t width;
        uint32_t start;
        uint32_t min;
        uint16_t maxWidth;
    };
    const std::vector<Row> rows = {
        {0, vme_engine::kVideoCodecH264, "H264", 122, 352, 512, 30, 1920},
        {7, vme_engine::kVideoCodecH264Hard, "H264_INTEL", 122, 352, 36495, 30, 1920},
        {5, vme_engine::kVideoCodecSvc, "H264", 122, 352, 36495, 30, 1920},
        {16, vme_engine::kVideoCodecH264HardDec, "H264_INTEL", 122, 352, 512, 30, 1920},
        {21, vme_engine::kVideoCodecH265HardDec2, "H265", 123, 352, 36495, 30, 1920},
        {24, vme_engine::kVideoCodecH265Dec, "H265", 123, 1920, 36495, 192, 4096},
        {31, vme_engine::kVideoCodecH265Auto, "H265_AUTO", 123, 1920, 36495, 192, 4096},
    };
    for (const Row &row : rows) {
        VideoCodec s{};
        ASSERT_EQ(VCMCodecDatabase::Codec(row.index, &s), 0) << row.index;
        EXPECT_EQ(s.codecType, row.type) << row.index;
        EXPECT_STREQ(s.plName, row.name) << row.index;
        EXPECT_EQ(s.plType, row.plType) << row.index;
        EXPECT_EQ(s.width, row.width) << row.index;
        EXPECT_EQ(s.startBitrate, row.start) << row.index;
        EXPECT_EQ(s.maxBitrate, 36495u) << row.index;
        EXPECT_EQ(s.minBitrate, row.min) << row.index;
        EXPECT_EQ(s.maxFramerate, 30) << row.index;
        // Payload type 123 marks the H.265 rows, whose size limits are read from the H265 part of
        // codecSpecific instead of the H264 part.
        const bool h265 = row.plType == 123;
        EXPECT_EQ(h265 ? s.codecSpecific.H265.usMaxWidth : s.codecSpecific.H264.usMaxWidth, row.maxWidth) << row.index;
    }
    VideoCodec first{};
    ASSERT_EQ(VCMCodecDatabase::Codec(0u, &first), 0);
    EXPECT_EQ(first.extSetting4, 4);
    EXPECT_EQ(first.layerNum, 3);
    EXPECT_EQ(first.codecSpecific.H264.keyFrameInterval, 300u);
    EXPECT_EQ(first.codecSpecific.H264.quality, 2);
    EXPECT_EQ(first.codecSpecific.H264.reservedTail[0], 2);

    vme_test::TraceCapture capture(4);
    VideoCodec s{};
    for (uint32_t unused : {4u, 6u, 12u, 25u, 32u, 33u}) {
        // The marker is set before each call but checked after the loop, so it is the last index,
        // 33, that is shown to leave the record untouched.
        s.plType = 9;
        EXPECT_EQ(VCMCodecDatabase::Codec(unused, &s), vme_engine::VCM_PARAMETER_ERROR) << unused;
    }
    EXPECT_EQ(s.plType, 9) << "an index above 32 leaves the record";
    EXPECT_TRUE(capture.WaitForText("failed"));
    EXPECT_EQ(VCMCodecDatabase::Codec(0u, nullptr), vme_engine::VCM_PARAMETER_ERROR);

    // By type only the first six entries are searched, and index 4 ends it.
    EXPECT_EQ(VCMCodecDatabase::Codec(vme_engine::kVideoCodecH264Hard, &s), 0);
    EXPECT_EQ(s.codecType, vme_engine::kVideoCodecH264Hard);
    // The enumerator selects the overload that searches by type. kVideoCodecSvc does exist at
    // index 5, as the table above shows, but the unused entry 4 stops the search before it.
    for (auto type : {vme_engine::kVideoCodecSvc, vme_engine::kVideoCodecH265Hard}) {
        EXPECT_EQ(VCMCodecDatabase::Codec(type, &s), vme_engine::VCM_PARAMETER_ERROR) << type;
    }
}

TEST(CodingCodecDatabase, SendRegistrationChecks)
{
    VCMCodecDatabase db(1);
    VideoCodec s = SendSettings(vme_engine::kVideoCodecH264, 640, 480);
    // A maximum of 0 asks for one derived from the picture: 640 * 480 * 30 / 1000 = 9216. A start
    // rate above that raises it, so 10000 gives a maximum of 10000 further down.
    s.maxBitrate = 0;
    s.maxFramerate = 30;
    ASSERT_EQ(db.RegisterSendCodec(&s, 1, 0), 0);
    // The payload size was passed as 0, which selects the default of 1440; the later call with
    // 1200 keeps its own value.
    EXPECT_EQ(db.MaxPayloadSize(), 1440u);
    EXPECT_EQ(db.GetSendCodec()->maxBitrate, 9216u);
    s.startBitrate = 10000;  // above the size-derived value
    ASSERT_EQ(db.RegisterSendCodec(&s, 1, 1200), 0);
    EXPECT_EQ(db.GetSendCodec()->maxBitrate, 10000u);
    EXPECT_EQ(db.MaxPayloadSize(), 1200u);

    // Pairs on either side of a limit: 32 cores and a start rate of 1000000 are still accepted,
    // one more is refused. The cases share one database, so a refusal must not spoil the
    // registration that follows it.
    struct Case {
        const char *what;
        uint32_t cores;
        uint32_t start;
        uint8_t plType;
        vme_engine::VideoCodecType type;
        int32_t expected;
    };
    const std::vector<Case> cases = {
        {"32 cores", 32, 300, 122, vme_engine::kVideoCodecH264, 0},
        {"33 cores", 33, 300, 122, vme_engine::kVideoCodecH264, vme_engine::VCM_PARAMETER_ERROR},
        {"start 1000000", 1, 1000000, 122, vme_engine::kVideoCodecH264, 0},
        {"start 1000001", 1, 1000001, 122, vme_engine::kVideoCodecH264, vme_engine::VCM_PARAMETER_ERROR},
        {"payload type 0", 1, 300, 0, vme_engine::kVideoCodecH264, vme_engine::VCM_PARAMETER_ERROR},
        {"unknown type", 1, 300, 122, vme_engine::kVideoCodecUnknown, vme_engine::VCM_PARAMETER_ERROR},
    };
    for (const Case &c : cases) {
        VideoCodec t = SendSettings(c.type, 320, 240);
        t.startBitrate = c.start;
        t.plType = c.plType;
        EXPECT_EQ(db.RegisterSendCodec(&t, c.cores, 1200), c.expected) << c.what;
    }
    // Missing settings have their own result here, unlike the bad values above, which give
    // VCM_PARAMETER_ERROR.
    EXPECT_EQ(db.RegisterSendCodec(nullptr, 1, 1200), vme_engine::VCM_UNINITIALIZED);
    VideoCodec out{};
    // Registration stores the settings but makes no encoder; SetEncoder does that. Until then both
    // forms of SendCodec report that there is nothing to describe, although GetSendCodec already
    // returns the stored settings.
    EXPECT_EQ(db.SendCodec(&out), vme_engine::VCM_UNINITIALIZED) << "no encoder yet";
    EXPECT_EQ(db.SendCodec(), vme_engine::kVideoCodecUnknown);
}

TEST(CodingCodecDatabase, EncoderReuseRulesAndSizeLimits)
{
    VCMCodecDatabase db(2);
    vme_engine::VCMEncodedFrameCallback callback(2);
    VideoCodec s = SendSettings(vme_engine::kVideoCodecSvc, 320, 240);
    ASSERT_EQ(db.RegisterSendCodec(&s, 1, 1200), 0);
    vme_engine::VCMGenericEncoder *first = db.SetEncoder(&s, &callback);
    ASSERT_NE(first, nullptr);
    // SetEncoder also passes the payload type on to the callback, so the callback must outlive the
    // encoder's use of it.
    EXPECT_EQ(callback.PayloadType(), 122);
    EXPECT_EQ(first->BitRate(), 300u);
    // Only the rate changed: the same encoder, initialised again.
    s.startBitrate = 450;
    EXPECT_EQ(db.SetEncoder(&s, &callback), first);
    EXPECT_EQ(first->BitRate(), 450u);
    // A width change re-creates an encoder of a type that is compared.
    s.width = 352;
    vme_engine::VCMGenericEncoder *second = db.SetEncoder(&s, &callback);
    // The new encoder is not compared with first by address, because the allocator may hand the
    // same address out again. first must not be used from here on.
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->BitRate(), 450u);
    EXPECT_EQ(db.SendCodec(), vme_engine::kVideoCodecSvc);

    // Software H.264 is kept even across a size change.
    VideoCodec h = SendSettings(vme_engine::kVideoCodecH264, 320, 240);
    vme_engine::VCMGenericEncoder *soft = db.SetEncoder(&h, &callback);
    ASSERT_NE(soft, nullptr);
    // Both layers are watched: the generic wrapper and the encoder inside it have to be the same
    // objects after the size has changed from 320 by 240 to 176 by 144.
    vme_engine::VideoEncoder *wrapped = soft->Encoder();
    h.width = 176;
    h.height = 144;
    EXPECT_EQ(db.SetEncoder(&h, &callback), soft);
    EXPECT_EQ(soft->Encoder(), wrapped);

    // Larger than 1920 wide: encoded at 1920, and the limit stays 1920.
    h.width = 2560;
    h.height = 1440;
    h.codecSpecific.H264.usMaxWidth = 4096;
    h.codecSpecific.H264.usMaxHeight = 2160;
    ASSERT_NE(db.SetEncoder(&h, &callback), nullptr);
    // SetEncoder writes the limited size back into the caller's settings: 2560 by 1440 becomes
    // 1920 by 1088, and the 4096 by 2160 maximum is lowered with it. Code that reuses the record
    // afterwards works with the reduced values.
    EXPECT_EQ(h.width, 1920);
    EXPECT_EQ(h.height, 1088);
    EXPECT_EQ(h.codecSpecific.H264.usMaxWidth, 1920);
    EXPECT_EQ(h.codecSpecific.H264.usMaxHeight, 1088);

    // Bad settings: no encoder is left behind.
    EXPECT_EQ(db.SetEncoder(nullptr, &callback), nullptr);
    h.startBitrate = 0;
    h.maxBitrate = 0;
    h.width = 0;
    h.height = 0;
    EXPECT_EQ(db.SetEncoder(&h, &callback), nullptr) << "the wrapper refuses a zero size";
    // The failed call has also removed the encoder that was current before, so soft and wrapped no
    // longer point at live objects.
    EXPECT_EQ(db.CurrentEncoder(), nullptr) << "a failed initialisation deletes the encoder";
    EXPECT_EQ(db.SendCodec(), vme_engine::kVideoCodecUnknown);
    VideoCodec hard = SendSettings(vme_engine::kVideoCodecH264Hard, 320, 240);
    VCMCodecDatabase::SetHardwareEncoderMakerForTest(nullptr);
    EXPECT_EQ(db.SetEncoder(&hard, &callback), nullptr) << "no maker, no hardware encoder";
    // The maker is a process-wide setting, so the usual one is put back at once; otherwise later
    // tests could make no hardware encoder.
    VCMCodecDatabase::SetHardwareEncoderMakerForTest(&vme_engine::MakeHardwareEncoderChannel);
    EXPECT_EQ(db.CurrentEncoder(), nullptr);
    // A decoder type cannot be used for sending, so no encoder comes out of it. ResetSender must
    // still succeed when there is nothing to delete.
    VideoCodec odd = SendSettings(vme_engine::kVideoCodecH264Dec, 320, 240);
    EXPECT_EQ(db.SetEncoder(&odd, &callback), nullptr);
    EXPECT_EQ(db.ResetSender(), 0);
}

// Stands for a hardware encoder channel: records the types it is made for
// and the sizes it is initialised with.
class StandInHardEncoder : public vme_engine::VideoEncoder {
public:
    // s_alive goes up here and down in the destructor, so a test can tell whether the database has
    // deleted what it was given, even after its own pointers have become useless.
    explicit StandInHardEncoder(vme_engine::VideoCodecType type) : type_(type) { ++s_alive; }
    ~StandInHardEncoder() override { --s_alive; }
    int32_t InitEncode(const VideoCodec &settings, int32_t, uint32_t, uint32_t) override
    {
        // Records type and width for each initialisation, which separates an encoder that is
        // initialised again from one that is made again: the first adds an entry here but none to
        // s_made.
        s_inits.emplace_back(type_, settings.width);
        return 0;
    }
    int32_t Encode(const vme_engine::RawImage &, const void *, vme_engine::VideoFrameType &, uint32_t) override
    {
        return 0;
    }
    int32_t EncodePixelBuffer(const vme_engine::PixelBufferFrame &, const void *, vme_engine::VideoFrameType &,
                              uint32_t) override
    {
        return 0;
    }
    int32_t RegisterEncodeCompleteCallback(vme_engine::EncodedImageCallback *) override { return 0; }
    int32_t GetStatistics(vme_engine::VideoEncoderStatistics &) override { return 0; }
    int32_t Release() override { return 0; }
    int32_t Reset() override { return 0; }
    int32_t SetRates(uint32_t, uint32_t) override { return 0; }

    // Has the signature that the maker hook expects. The object is created with new and its
    // ownership passes to the database, which has to delete it.
    static vme_engine::VideoEncoder *Make(vme_engine::VideoCodecType type)
    {
        s_made.push_back(type);
        return new StandInHardEncoder(type);
    }

    static int s_alive;
    static std::vector<vme_engine::VideoCodecType> s_made;
    static std::vector<std::pair<vme_engine::VideoCodecType, uint16_t>> s_inits;

private:
    vme_engine::VideoCodecType type_;
};

int StandInHardEncoder::s_alive = 0;
std::vector<vme_engine::VideoCodecType> StandInHardEncoder::s_made;
std::vector<std::pair<vme_engine::VideoCodecType, uint16_t>> StandInHardEncoder::s_inits;

// Installs the stand-in maker and restores the default maker and release.
struct HardEncoderScope {
    HardEncoderScope()
    {
        // The records are static and outlive a test, so they are emptied before the maker is
        // installed. s_alive is left alone, as constructors and destructors keep it balanced.
        StandInHardEncoder::s_made.clear();
        StandInHardEncoder::s_inits.clear();
        VCMCodecDatabase::SetHardwareEncoderMakerForTest(&StandInHardEncoder::Make);
    }
    ~HardEncoderScope()
    {
        // Done in a destructor so that the maker and the release are restored even when a failed
        // ASSERT leaves the test early.
        VCMCodecDatabase::SetHardwareEncoderMakerForTest(&vme_engine::MakeHardwareEncoderChannel);
        vme_engine::SetPlatformMajorVersion(vme_engine::kDefaultPlatformVersion);
    }
};

TEST(CodingCodecDatabase, HardwareH265EncoderNeedsPlatformRelease11)
{
    HardEncoderScope scope;
    vme_engine::VCMEncodedFrameCallback callback(6);
    struct Case {
        int32_t release;
        vme_engine::VideoCodecType type;
        bool made;
    };
    const std::vector<Case> cases = {
        {10, vme_engine::kVideoCodecH265Hard, false},
        {10, vme_engine::kVideoCodecH264Hard, true},  // H.264 at every release
        {11, vme_engine::kVideoCodecH265Hard, true},
        {16, vme_engine::kVideoCodecH265Hard, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("release " + std::to_string(c.release) + " type " + std::to_string(c.type));
        // The release has to be set before SetEncoder, which is where the choice shows. The same
        // H.265 settings give no encoder at 10 and one at 11.
        vme_engine::SetPlatformMajorVersion(c.release);
        StandInHardEncoder::s_made.clear();
        StandInHardEncoder::s_inits.clear();
        vme_test::TraceCapture capture(1);
        VCMCodecDatabase db(6);
        // Larger than 1920: H.265 sizes are not limited, H.264 ones are.
        VideoCodec s = SendSettings(c.type, 2560, 1440);
        // The settings allow more than 2560 by 1440, so any reduction that is seen comes from the
        // database's own limit for the type and not from these fields.
        s.codecSpecific.H264.usMaxWidth = 4096;
        s.codecSpecific.H264.usMaxHeight = 2160;
        ASSERT_EQ(db.RegisterSendCodec(&s, 1, 1200), 0);
        vme_engine::VCMGenericEncoder *encoder = db.SetEncoder(&s, &callback);
        if (!c.made) {
            EXPECT_EQ(encoder, nullptr);
            // The refusal has to come before the maker is called. A channel that was made and then
            // thrown away would also end in a null encoder, but it would leave an entry in s_made.
            EXPECT_TRUE(StandInHardEncoder::s_made.empty()) << "no channel is made on an older release";
            EXPECT_EQ(db.CurrentEncoder(), nullptr);
            EXPECT_TRUE(capture.WaitForText("_ptrEncoder == NULL"));
            continue;
        }
        ASSERT_NE(encoder, nullptr);
        EXPECT_EQ(StandInHardEncoder::s_made, std::vector<vme_engine::VideoCodecType>{c.type});
        EXPECT_NE(dynamic_cast<StandInHardEncoder *>(encoder->Encoder()), nullptr);
        const uint16_t width = c.type == vme_engine::kVideoCodecH265Hard ? 2560 : 1920;
        ASSERT_EQ(StandInHardEncoder::s_inits.size(), 1u);
        EXPECT_EQ(StandInHardEncoder::s_inits[0].second, width);
        EXPECT_EQ(db.SendCodec(), c.type);
        // The H.265 channel is kept across a size change, the H.264 one
        // made again.
        s.width = 1280;
        s.height = 720;
        ASSERT_NE(db.SetEncoder(&s, &callback), nullptr);
        // At 1280 by 720 H.265 ends with one channel initialised twice, at widths 2560 and 1280.
        // H.264 ends with two channels initialised once each, at 1920 and 1280. Both therefore
        // have two entries in s_inits.
        EXPECT_EQ(StandInHardEncoder::s_made.size(), c.type == vme_engine::kVideoCodecH265Hard ? 1u : 2u);
        EXPECT_EQ(StandInHardEncoder::s_inits.size(), 2u);
        EXPECT_EQ(StandInHardEncoder::s_inits.back().second, 1280);
        // The database is still in scope, so it is reset by hand to make it delete its channel
        // before the count of live ones is checked.
        EXPECT_EQ(db.ResetSender(), 0);
        EXPECT_EQ(StandInHardEncoder::s_alive, 0) << "the database destroys the channels it made";
    }
    // Without a maker the hardware types make nothing at any release.
    VCMCodecDatabase::SetHardwareEncoderMakerForTest(nullptr);
    // The platform release is still 16 from the last case, which allows H.265, so the missing
    // maker is what leaves this database without an encoder.
    VCMCodecDatabase db(6);
    VideoCodec s = SendSettings(vme_engine::kVideoCodecH265Hard, 640, 360);
    ASSERT_EQ(db.RegisterSendCodec(&s, 1, 1200), 0);
    EXPECT_EQ(db.SetEncoder(&s, &callback), nullptr);
}

TEST(CodingCodecDatabase, ExternalEncoderIsNeverDestroyedByTheDatabase)
{
    // Lives on the stack and outside the block, so it outlasts the database. A delete by the
    // database would be an error on this object, and the Release at the end shows that it still
    // answers.
    vme_engine::H264Encoder external;
    {
        VCMCodecDatabase db(3);
        vme_engine::VCMEncodedFrameCallback callback(3);
        ASSERT_EQ(db.RegisterExternalEncoder(&external, 100, 0), 0);
        VideoCodec s = SendSettings(vme_engine::kVideoCodecH264, 320, 240);
        // Matches the payload type that the external encoder was registered for. That match makes
        // SetEncoder wrap it instead of making a software H.264 encoder.
        s.plType = 100;
        ASSERT_EQ(db.RegisterSendCodec(&s, 1, 1200), 0);
        vme_engine::VCMGenericEncoder *encoder = db.SetEncoder(&s, &callback);
        ASSERT_NE(encoder, nullptr);
        EXPECT_EQ(encoder->Encoder(), &external);
        // Same type, another payload type: the external encoder is kept and
        // stays the application's.
        s.plType = 101;
        EXPECT_EQ(db.SetEncoder(&s, &callback), encoder);
        // Starts as true so that the false seen afterwards must have been written by the call,
        // which sets it even though payload type 99 is refused.
        bool wasSend = true;
        EXPECT_EQ(db.DeRegisterExternalEncoder(99, wasSend), vme_engine::VCM_PARAMETER_ERROR);
        EXPECT_FALSE(wasSend);
    }
    // The database is gone; the external encoder is still usable.
    EXPECT_EQ(external.Release(), 0);
}

class PtChanged : public vme_engine::DecoderPTChangedCallback {
public:
    void notifyDecoderPTChanged(uint32_t codecType, uint8_t payloadType) override
    {
        // The type is stored as a signed number so that it compares directly with the enumerators
        // in the tests.
        calls.emplace_back(static_cast<int32_t>(codecType), payloadType);
    }
    std::vector<std::pair<int32_t, uint8_t>> calls;
};

// hardwareDecode asks for a hardware decoder, but the type has a say as well:
// DecoderPerPayloadType shows where the flag decides and where it makes no difference.
VideoCodec ReceiveSettings(vme_engine::VideoCodecType type, uint8_t plType, int32_t hardwareDecode)
{
    VideoCodec s{};
    s.codecType = type;
    s.plType = plType;
    s.width = 176;
    s.height = 144;
    s.hardwareDecode = hardwareDecode;
    return s;
}

TEST(CodingCodecDatabase, DecoderPerPayloadType)
{
    VCMCodecDatabase db(4);
    vme_engine::VCMDecodedFrameCallback callback(nullptr, 4);
    PtChanged changed;
    struct Case {
        vme_engine::VideoCodecType type;
        uint8_t plType;
        int32_t hardwareDecode;
        const char *made;  // "h264", "h265" or "" (none)
    };
    const std::vector<Case> cases = {
        {vme_engine::kVideoCodecH264Dec, 96, 0, "h264"},
        {vme_engine::kVideoCodecH265Dec, 97, 0, "h265"},
        {vme_engine::kVideoCodecH265HardDec2, 98, 1, "hw265"},  // the platform's channel (release 11 on)
        {vme_engine::kVideoCodecH265HardDec, 99, 1, "hw265"},
        {vme_engine::kVideoCodecH265HardDec, 100, 0, "h265"},
        {vme_engine::kVideoCodecH264HardDec, 101, 1, "hw264"},
        {vme_engine::kVideoCodecH264HardDec, 102, 0, "hw264"},  // chosen by the type alone
    };
    // All types are registered before any is selected, because SetDecoder gets just a payload type
    // and looks the settings up by it.
    for (const Case &c : cases) {
        VideoCodec s = ReceiveSettings(c.type, c.plType, c.hardwareDecode);
        ASSERT_EQ(db.RegisterReceiveCodec(&s, 1, 1), 0);
    }
    int32_t previousType = 0;
    for (const Case &c : cases) {
        vme_engine::VCMGenericDecoder *decoder = db.SetDecoder(c.plType, &callback, &changed);
        const std::string made = c.made;
        if (made.empty()) {
            EXPECT_EQ(decoder, nullptr) << c.plType;
            EXPECT_EQ(db.ReceiveCodec(), vme_engine::kVideoCodecUnknown);
            continue;
        }
        ASSERT_NE(decoder, nullptr) << c.plType;
        if (made == "h264") {
            EXPECT_NE(dynamic_cast<vme_engine::H264Decoder *>(decoder->Decoder()), nullptr) << c.plType;
        } else if (made == "h265") {
            EXPECT_NE(dynamic_cast<vme_engine::H265SoftDecoder *>(decoder->Decoder()), nullptr) << c.plType;
        } else if (made == "hw264") {
            EXPECT_NE(dynamic_cast<vme_engine::H264HardDecoderChannel *>(decoder->Decoder()), nullptr) << c.plType;
        } else {
            EXPECT_NE(dynamic_cast<vme_engine::H265HardDecoderChannel *>(decoder->Decoder()), nullptr) << c.plType;
        }
        // The registered type is reported, not the kind of decoder that was made: payload type 100
        // gives kVideoCodecH265HardDec although a software decoder is running.
        EXPECT_EQ(db.ReceiveCodec(), c.type);
        EXPECT_TRUE(db.RenderTiming());
        // The callback is checked when the codec type differs from the previous case. Payload
        // types 99 and 100 share a type, as do 101 and 102, so the second of each pair is passed
        // over.
        if (previousType != c.type) {
            ASSERT_FALSE(changed.calls.empty());
            EXPECT_EQ(changed.calls.back().first, c.type);
            EXPECT_EQ(changed.calls.back().second, c.plType);
        }
        previousType = c.type;
    }
    // Switching between two payload types of the same codec type tells
    // nothing; the current payload type keeps its decoder without creation.
    ASSERT_NE(db.SetDecoder(99, &callback, &changed), nullptr);
    // Read after the switch to 99, which may itself notify since the loop ended on an H.264 type.
    // Going from 99 to 100 then stays within one type and must add no call.
    const size_t calls = changed.calls.size();
    vme_engine::VCMGenericDecoder *current = db.SetDecoder(100, &callback, &changed);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(changed.calls.size(), calls);
    {
        vme_test::TraceCapture capture(4);
        EXPECT_EQ(db.SetDecoder(100, &callback, &changed), current);
        // Payload type 0 and the unregistered 55 both leave the current decoder in place instead
        // of failing, so a non-null result does not prove that the payload type is known.
        EXPECT_EQ(db.SetDecoder(0, &callback, &changed), current);
        EXPECT_EQ(db.SetDecoder(55, &callback, &changed), current) << "unregistered payload type";
        for (const auto &line : capture.Lines()) {
            EXPECT_EQ(line.text.find("codecType"), std::string::npos) << line.text;
            EXPECT_EQ(line.text.find("payloadType:"), std::string::npos) << line.text;
        }
    }
    // Before platform release 11 there is no hardware H.265 decoding: the
    // retry without the hardware flag makes the software decoder.
    vme_engine::SetPlatformMajorVersion(10);
    {
        vme_test::TraceCapture capture(4);
        VideoCodec old = ReceiveSettings(vme_engine::kVideoCodecH265HardDec2, 103, 1);
        ASSERT_EQ(db.RegisterReceiveCodec(&old, 1, 1), 0);
        // With the flag set and release 10, the first attempt makes nothing and a second one
        // without the flag gives the software decoder. At the default release, the same type and
        // flag gave the hardware channel for payload type 98.
        vme_engine::VCMGenericDecoder *soft = db.SetDecoder(103, &callback, &changed);
        // Restored before the ASSERT below, which could leave the test and let release 10 leak
        // into later tests.
        vme_engine::SetPlatformMajorVersion(vme_engine::kDefaultPlatformVersion);
        ASSERT_NE(soft, nullptr);
        EXPECT_NE(dynamic_cast<vme_engine::H265SoftDecoder *>(soft->Decoder()), nullptr);
        EXPECT_TRUE(capture.WaitForText("hardware decoder create failed,now switch to create software decoder!"));
    }
    EXPECT_EQ(db.DeRegisterReceiveCodec(55), vme_engine::VCM_PARAMETER_ERROR);
    VideoCodec unknown = ReceiveSettings(vme_engine::kVideoCodecUnknown, 60, 0);
    EXPECT_EQ(db.RegisterReceiveCodec(&unknown, 1, 1), vme_engine::VCM_PARAMETER_ERROR);
    EXPECT_EQ(db.ResetReceiver(), 0);
    // ResetReceiver drops the current decoder, so pointers obtained from SetDecoder, such as
    // current and soft, are invalid after it.
    EXPECT_EQ(db.CurrentDecoder(), nullptr);
}

TEST(CodingCodecDatabase, ExternalDecoderRemovedWhileCurrent)
{
    // Declared before the database so that it is destroyed after it; the database holds a pointer
    // to it while it is registered.
    vme_engine::H264Decoder external;
    VCMCodecDatabase db(5);
    vme_engine::VCMDecodedFrameCallback callback(nullptr, 5);
    VideoCodec s = ReceiveSettings(vme_engine::kVideoCodecH264Dec, 96, 0);
    ASSERT_EQ(db.RegisterReceiveCodec(&s, 1, 1), 0);
    ASSERT_EQ(db.RegisterExternalDecoder(&external, 96, 1), 0);
    // The notification callback may be null, in which case a new codec type is simply not
    // reported.
    vme_engine::VCMGenericDecoder *decoder = db.SetDecoder(96, &callback, nullptr);
    ASSERT_NE(decoder, nullptr);
    // Payload type 96 has ordinary receive settings too, for which a software H.264 decoder would
    // be made; the external registration takes precedence.
    EXPECT_EQ(decoder->Decoder(), &external);
    EXPECT_EQ(decoder->External(), 1u);
    EXPECT_TRUE(db.RenderTiming());
    // Removing the decoder while it is current also clears the current one and deletes the receive
    // settings for 96. To receive that payload type again, RegisterReceiveCodec has to be called
    // first.
    ASSERT_EQ(db.DeRegisterExternalDecoder(96), 0);
    EXPECT_EQ(db.CurrentDecoder(), nullptr);
    EXPECT_EQ(db.DeRegisterExternalDecoder(96), vme_engine::VCM_PARAMETER_ERROR);
    EXPECT_EQ(db.SetDecoder(96, &callback, nullptr), nullptr) << "its receive settings went with it";
    // The application's decoder is still its own and usable.
    EXPECT_EQ(external.InitDecode(s, 1), 0);
    // The object accepts InitDecode and Release after its removal, so the database gave up its
    // wrapper and not the decoder inside.
    EXPECT_EQ(external.Release(), 0);
}

}  // namespace
