// The media description JSON: the offer written from a local description,
// and the two parts of the server's answer read back, with the send-SSRC
// assignment and the remote crypto.
#include "media_ctrl/sdp/media_ctrl_sdp_json.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/json_tree.h"
#include "control_base/media_ctrl_result.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/config/media_ctrl_local_cap.h"
#include "media_ctrl_offer_fixture.h"
#include "support/base64.h"
#include "named_cases.h"

namespace {

// Cases print as their names.
using dodada_test::PrintTo;

using dodada_test::JsonTree;
using dodada_test::PrintJson;

// The offer of the default configuration with SRTP on.
MediaCtrlLocalSdp DefaultOffer()
{
    return dodada_test::DefaultLocalSdp(true);
}

// The offer takes its pncType from the global g_mediaCfg, so a value left over by another test
// would change the printed text. SetUp pins it to 1, for which the expected text has "vrtp", and
// TearDown puts the saved value back for tests outside this fixture.
class MediaCtrlSdpJsonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedPncType_ = g_mediaCfg.pncType;
        g_mediaCfg.pncType = 1;
    }
    void TearDown() override { g_mediaCfg.pncType = savedPncType_; }

    // Encodes into a fresh root object and returns the printed text, or an empty string when
    // nothing can be printed. The return code goes out through result only if the caller passes a
    // pointer, so a test that leaves it null sees a failed encode only through the text.
    static std::string Offer(uint32_t mediaFlags, uint32_t frameType, const MediaCtrlLocalSdp &local,
                             uint32_t ltrFrame = 0, uint32_t *result = nullptr)
    {
        JsonTree root(RtcJsonCreateObject());
        const uint32_t ret = MediaCtrlEncodeSdpJson(mediaFlags, frameType, &local, root.get(), ltrFrame);
        if (result != nullptr) {
            *result = ret;
        }
        return PrintJson(root.get()).value_or("");
    }

private:
    uint32_t savedPncType_ = 0;
};

// Builds the entry shared by main, the three middle layers and slides, which differ in content
// alone. The desktop entry has another bandwidth, an extra bitrateType and another member order,
// so the golden text spells it out instead.
std::string VideoEntry(const char *content)
{
    return std::string(R"({"codecs":[{"codec":"H264","pt":122}],"content":")") + content +
           R"(","bandwidth":4096000,"secCap":"sec3.0","pncType":"vrtp"})";
}

TEST_F(MediaCtrlSdpJsonTest, DefaultOfferGoldenText)
{
    const MediaCtrlLocalSdp local = DefaultOffer();
    char *key = nullptr;
    // Base64 writes four characters for each started group of three bytes, so 40 characters mean
    // ten groups. The check is an ASSERT because key is still null if the encoder gave nothing,
    // and building a std::string from null is undefined.
    ASSERT_EQ(QSP_BASE64Encode(local.srtp.local.keySalt, MEDIA_CTRL_KEY_SALT_LEN, &key), 40u);
    const std::string keyText(key);
    // The encoder allocated the text, so it goes back through the matching free function. keyText
    // already holds a copy, which is what the comparison below uses.
    QSP_BASE64Free(reinterpret_cast<void **>(&key));

    // Starts at a value other than MEDIA_CTRL_OK, so the check below can pass only if Offer stored
    // the encoder's return code.
    uint32_t result = 99;
    const std::string offer = Offer(MEDIA_CTRL_MEDIA_MASK_VIDEO, 0, local, 1, &result);
    EXPECT_EQ(result, MEDIA_CTRL_OK);
    // The whole text is compared, which pins the order of the members as well as their values:
    // moving one write in the encoder breaks this test even though the JSON means the same. The
    // ltrFrame argument of 1 appears as true, and frame type 0 with SRTP on gives crypto type 1
    // with method and key.
    EXPECT_EQ(offer, R"({"ltrFrame":true,"frameType":0,"secCap":"sec3.0","bandwidths":4096000,)"
                     R"("crypto":{"type":1,"method":"AES128-80","key":")" +
                         keyText +
                         R"("},"audios":[{"codecs":[{"codec":"opus","sampleRate":16000,"channels":1,"pt":112}],)"
                         R"("content":"main","bandwidth":64000,"secCap":"netate"}],"videos":[)" +
                         VideoEntry("main") + "," + VideoEntry("middle1") + "," + VideoEntry("middle2") + "," +
                         VideoEntry("middle3") + "," + VideoEntry("slides") +
                         R"(,{"codecs":[{"codec":"H264","pt":122}],"content":"desktop","secCap":"sec3.0",)"
                         R"("bitrateType":"VBR","pncType":"vrtp","bandwidth":2048000}]})");
}

TEST_F(MediaCtrlSdpJsonTest, OfferCryptoFollowsSrtpAndFrameType)
{
    MediaCtrlLocalSdp local = DefaultOffer();
    // With SRTP on, the crypto type depends on the frame type: frame type 1 gives crypto type 0
    // here, while frame type 0 gives type 1 in the golden text. MediaCtrlDecodeSdpCryptoJson reads
    // the same numbers back, 0 as frame encryption and 1 as SRTP, so both directions must change
    // together.
    JsonTree withFrame(RtcJsonParse(Offer(0, 1, local).c_str()));
    RtcJson *crypto = RtcJsonGetObjectItem(withFrame.get(), "crypto");
    EXPECT_EQ(RtcJsonGetNumberValue(crypto, "type"), 0);
    EXPECT_EQ(RtcJsonGetNumberValue(withFrame.get(), "frameType"), 1);

    local.srtp.local.enabled = 0;
    JsonTree off(RtcJsonParse(Offer(0, 0, local).c_str()));
    // Printing the whole crypto object shows that type 2 stands alone. Looking up the type by
    // itself would not notice a method or key still being written after SRTP was switched off.
    EXPECT_EQ(PrintJson(RtcJsonGetObjectItem(off.get(), "crypto")), std::optional<std::string>(R"({"type":2})"));
}

// With no media flag set the "videos" member is left out altogether, not written as an empty
// array, while "audios" is there without any flag asking for it.
TEST_F(MediaCtrlSdpJsonTest, AudioOnlyOfferHasNoVideos)
{
    JsonTree offer(RtcJsonParse(Offer(0, 0, DefaultOffer()).c_str()));
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(RtcJsonGetObjectItem(offer.get(), "videos"), nullptr);
    EXPECT_NE(RtcJsonGetObjectItem(offer.get(), "audios"), nullptr);
    EXPECT_EQ(RtcJsonGetBoolValue(offer.get(), "ltrFrame"), 0);
}

TEST_F(MediaCtrlSdpJsonTest, OfferRefusesUnknownNamesAndMissingArguments)
{
    MediaCtrlLocalSdp local = DefaultOffer();
    // The video flag is needed for this case, since an offer made with flags 0 has no videos in
    // which the bad codec could show. One codec index without a name is enough to fail the whole
    // encode with the JSON error.
    local.video.codecs[1] = {1, 9, 100};  // no such codec name
    uint32_t result = 0;
    (void)Offer(MEDIA_CTRL_MEDIA_MASK_VIDEO, 0, local, 0, &result);
    EXPECT_EQ(result, MEDIA_CTRL_ERR_JSON);
    JsonTree root(RtcJsonCreateObject());
    // Each call has exactly one null pointer and a valid other argument, so the parameter error
    // can be traced to that pointer. It differs from the JSON error that bad content gives.
    EXPECT_EQ(MediaCtrlEncodeSdpJson(0, 0, nullptr, root.get(), 0), MEDIA_CTRL_ERR_PARAM);
    EXPECT_EQ(MediaCtrlEncodeSdpJson(0, 0, &local, nullptr, 0), MEDIA_CTRL_ERR_PARAM);
}

// ---- The transport part of the answer ----

constexpr const char *kAnswerSdp = R"({"sfuIp":"127.0.0.1","ltrFrame":true,
  "audio":{"port":10010,"receiveSsrcBegin":1000,"receiveSsrcEnd":1017,"sendSsrcBegin":50,"sendSsrcEnd":51,
           "topNSsrcBegin":2000,"topNSsrcEnd":2003,"streamCodecs":[{"content":"main","streamUid":9000000001}]},
  "video":{"port":10010,"receiveSsrcBegin":3000,"receiveSsrcEnd":3100,"sendSsrcBegin":100,"sendSsrcEnd":106,
           "streamCodecs":[{"content":"main","streamUid":11},{"content":"middle1","streamUid":12},
                           {"content":"desktop","streamUid":4000000000}]}})";

// Two layers that already hold an SSRC, as input to the answer decoding. It is the same assignment
// as the WorkedExample case further down, where the stream types appear as the numbers 4 for main
// and 0 for slides.
MediaCtrlUpStreamCaps CapsMainAndSlides()
{
    MediaCtrlUpStreamCaps caps{};
    caps.count = 2;
    caps.entries[0].streamType = MEDIA_CTRL_STREAM_MAIN;
    caps.entries[0].ssrc = 101;
    caps.entries[1].streamType = MEDIA_CTRL_STREAM_SLIDES;
    caps.entries[1].ssrc = 103;
    return caps;
}

TEST(MediaCtrlSdpAnswerTest, TransportPartFillsAddressesPortsAndSsrcs)
{
    JsonTree sdp(RtcJsonParse(kAnswerSdp));
    ASSERT_NE(sdp, nullptr);
    MediaCtrlSdpInfo info{};
    const MediaCtrlUpStreamCaps caps = CapsMainAndSlides();
    ASSERT_EQ(MediaCtrlDecodeSdpJson(&info, &caps, sdp.get()), MEDIA_CTRL_OK);

    EXPECT_STREQ(info.sfuIp, "127.0.0.1");
    EXPECT_STREQ(info.sfuPrivateIp, "127.0.0.1");  // no private address: the public one
    EXPECT_EQ(info.ltrFrame, 1u);
    EXPECT_EQ(info.audio.cap.port, 10010);
    EXPECT_EQ(info.audio.receiveSsrcBegin, 1000u);
    EXPECT_EQ(info.audio.topNSsrcEnd, 2003u);
    // 9000000001 is above 4294967295, the largest 32-bit value, so this fails if the stream id is
    // narrowed to 32 bits anywhere between the JSON number and the field.
    EXPECT_EQ(info.audio.streamUid, 9000000001ULL);
    EXPECT_EQ(info.video.cap.port, 10010);
    EXPECT_EQ(info.aux.cap.port, 10010);
    // The answer has one video object, and the desktop stream, kept in aux, is served from it: it
    // gets the same port and the first receive SSRC. Of 3000 to 3100, aux takes 3000 as both begin
    // and end, and video keeps 3001 to 3100.
    EXPECT_EQ(info.aux.receiveSsrcBegin, 3000u);
    EXPECT_EQ(info.aux.receiveSsrcEnd, 3000u);
    EXPECT_EQ(info.video.receiveSsrcBegin, 3001u);
    EXPECT_EQ(info.video.receiveSsrcEnd, 3100u);
    EXPECT_EQ(info.video.streamUids[MEDIA_CTRL_STREAM_MAIN], 11u);
    EXPECT_EQ(info.video.streamUids[MEDIA_CTRL_STREAM_MIDDLE1], 12u);
    EXPECT_EQ(info.aux.streamUid, 4000000000ULL);
    // The worked example: range [100, 106) with main 101 and slides 103.
    const std::vector<uint32_t> slots(info.video.sendSsrcs, info.video.sendSsrcs + MEDIA_CTRL_STREAM_TYPES);
    // The slot index is the stream type: slides, middle3, middle2, middle1, main. Slides keeps 103
    // and main keeps 101, then the free slots take the unused numbers in rising order, so middle3
    // gets 100, middle2 gets 102 and middle1 gets 104.
    EXPECT_EQ(slots, (std::vector<uint32_t>{103, 100, 102, 104, 101}));
    EXPECT_EQ(info.video.sendSsrcBegin, 100u);
    EXPECT_EQ(info.video.sendSsrcEnd, 104u);
    // The send range excludes its end for the five video slots. That end, 106, goes to aux as both
    // begin and end, so the desktop stream does not collide with a layer.
    EXPECT_EQ(info.aux.sendSsrcBegin, 106u);
    EXPECT_EQ(info.aux.sendSsrcEnd, 106u);
}

TEST(MediaCtrlSdpAnswerTest, PrivateAddressIsKeptWhenGiven)
{
    std::string text = kAnswerSdp;
    // Offset 1 is just behind the opening brace, so the inserted member needs its own trailing
    // comma to keep the text valid JSON.
    text.insert(1, R"("sfuPrivateIp":"10.0.0.5",)");
    JsonTree sdp(RtcJsonParse(text.c_str()));
    MediaCtrlSdpInfo info{};
    const MediaCtrlUpStreamCaps caps{};
    ASSERT_EQ(MediaCtrlDecodeSdpJson(&info, &caps, sdp.get()), MEDIA_CTRL_OK);
    EXPECT_STREQ(info.sfuPrivateIp, "10.0.0.5");
}

// One input range with the expected outcome. begin is included and end is not, slots is listed in
// stream type order, and sendEnd is the highest SSRC handed to a slot, not the end of the range.
struct SendSsrcCase {
    std::string name;
    MediaCtrlUpStreamCaps caps;
    uint32_t begin;
    uint32_t end;
    std::vector<uint32_t> slots;
    uint32_t sendEnd;
};

// Builds the assigned layers from pairs of stream type and SSRC. The count follows the list unless
// a case passes its own, which lets a case claim more layers than it fills in. 0xFF is the marker
// for "use the list size", so it cannot be tested as a count itself.
MediaCtrlUpStreamCaps Caps(std::vector<std::pair<uint32_t, uint32_t>> typeAndSsrc, uint8_t count = 0xFF)
{
    MediaCtrlUpStreamCaps caps{};
    caps.count = count != 0xFF ? count : static_cast<uint8_t>(typeAndSsrc.size());
    // The second bound keeps a long list from writing past the entries array. Entries that are not
    // filled stay zero.
    for (size_t i = 0; i < typeAndSsrc.size() && i < MEDIA_CTRL_UP_STREAMS; ++i) {
        caps.entries[i].streamType = typeAndSsrc[i].first;
        caps.entries[i].ssrc = typeAndSsrc[i].second;
    }
    return caps;
}

class MediaCtrlSendSsrcTest : public ::testing::TestWithParam<SendSsrcCase> {};

TEST_P(MediaCtrlSendSsrcTest, FillsTheFiveSlotsInRangeOrder)
{
    const SendSsrcCase &c = GetParam();
    MediaCtrlSdpInfo info{};
    MediaCtrlDecodeSdpVideoSendSsrcJson(&info, &c.caps, c.begin, c.end);
    const std::vector<uint32_t> slots(info.video.sendSsrcs, info.video.sendSsrcs + MEDIA_CTRL_STREAM_TYPES);
    EXPECT_EQ(slots, c.slots);
    EXPECT_EQ(info.video.sendSsrcEnd, c.sendEnd);
    // The aux stream begins at the end of the range as given, even where the slots stop well
    // before it: for 200 to 210 the last slot is 204 and aux gets 210.
    EXPECT_EQ(info.aux.sendSsrcBegin, c.end);
    // Nothing past the five slots was touched.
    EXPECT_EQ(info.aux.cap.bandwidth, 0u);
}

// In LayerWithoutStreamTypeGetsNoSlot the types 5 and 7 lie outside the five slots, yet their
// SSRCs 401 and 402 stay reserved. Slot 2 holds 403, so the others get 400, 404, 405 and 406.
// RangeShorterThanSlots has two numbers only, and the last three slots stay 0. In
// CountAboveTheListIsBounded the unfilled entries read as type 0 with SSRC 0, and slot 0 still
// gets 500 from the range.
INSTANTIATE_TEST_SUITE_P(
    Ranges, MediaCtrlSendSsrcTest,
    ::testing::Values(
        SendSsrcCase{"WorkedExample", Caps({{4, 101}, {0, 103}}), 100, 106, {103, 100, 102, 104, 101}, 104},
        SendSsrcCase{"NoAssignedLayers", Caps({}), 200, 210, {200, 201, 202, 203, 204}, 204},
        SendSsrcCase{"RangeShorterThanSlots", Caps({}), 300, 302, {300, 301, 0, 0, 0}, 301},
        SendSsrcCase{"LayerWithoutStreamTypeGetsNoSlot", Caps({{5, 401}, {7, 402}, {2, 403}}), 400, 410,
                     {400, 404, 403, 405, 406}, 406},
        SendSsrcCase{"CountAboveTheListIsBounded", Caps({{4, 501}}, 200), 500, 510, {500, 502, 503, 504, 501},
                     504}),
    [](const ::testing::TestParamInfo<SendSsrcCase> &info) { return info.param.name; });

struct MissingCase {
    std::string name;
    std::string text;
};

class MediaCtrlSdpMissingTest : public ::testing::TestWithParam<MissingCase> {};

TEST_P(MediaCtrlSdpMissingTest, RequiredMemberMissingFailsWithSeven)
{
    JsonTree sdp(RtcJsonParse(GetParam().text.c_str()));
    // The altered answer must still parse. Otherwise the case would be about broken text and not
    // about a missing or unknown member.
    ASSERT_NE(sdp, nullptr);
    MediaCtrlSdpInfo info{};
    const MediaCtrlUpStreamCaps caps{};
    EXPECT_EQ(MediaCtrlDecodeSdpJson(&info, &caps, sdp.get()), MEDIA_CTRL_ERR_JSON);
}

// Cuts the first occurrence of piece, which must bring one of its neighbouring commas along so
// that valid JSON remains. If piece is not found the text comes back whole; it then decodes
// without error and the case fails, so a piece that no longer matches kAnswerSdp is noticed.
std::string Without(const std::string &text, const std::string &piece)
{
    std::string out = text;
    const size_t at = out.find(piece);
    if (at != std::string::npos) {
        out.erase(at, piece.size());
    }
    return out;
}

// The pieces include the values because audio and video share member names: "sendSsrcEnd":106
// picks the video member, where the name alone would hit the audio one first. The last replacement
// puts "middle9" over the seven characters of "middle1", which leaves a well-formed entry with a
// content name the decoder does not know.
INSTANTIATE_TEST_SUITE_P(
    Answers, MediaCtrlSdpMissingTest,
    ::testing::Values(MissingCase{"NoSfuIp", Without(kAnswerSdp, R"("sfuIp":"127.0.0.1",)")},
                      MissingCase{"NoAudioTopNEnd", Without(kAnswerSdp, R"("topNSsrcEnd":2003,)")},
                      MissingCase{"NoVideoSendEnd", Without(kAnswerSdp, R"("sendSsrcEnd":106,)")},
                      MissingCase{"AudioMainWithoutUid", Without(kAnswerSdp, R"(,"streamUid":9000000001)")},
                      MissingCase{"VideoContentUnknown",
                                  std::string(kAnswerSdp).replace(std::string(kAnswerSdp).find("middle1"), 7,
                                                                  "middle9")},
                      MissingCase{"NoVideoObject", R"({"sfuIp":"1.2.3.4","audio":{"port":1,"receiveSsrcBegin":1,)"
                                                   R"("receiveSsrcEnd":1,"sendSsrcBegin":1,"sendSsrcEnd":1,)"
                                                   R"("topNSsrcBegin":1,"topNSsrcEnd":1,"streamCodecs":[]}})"}),
    [](const ::testing::TestParamInfo<MissingCase> &info) { return info.param.name; });

// ---- The negotiated part and the remote crypto ----

std::string Base64Of(size_t length)
{
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) {
        // Counting up from 0xA0 makes each byte different for the lengths used here, at most 47,
        // so a shifted or cut key shows up when a single byte is compared.
        bytes[i] = static_cast<uint8_t>(0xA0 + i);
    }
    char *text = nullptr;
    (void)QSP_BASE64Encode(bytes.data(), static_cast<int>(length), &text);
    // The encoder's return value is dropped, so a null text has to be caught here. The copy must
    // be made before the free call below.
    std::string result(text != nullptr ? text : "");
    QSP_BASE64Free(reinterpret_cast<void **>(&text));
    return result;
}

// The negotiated part travels as JSON inside a JSON string: "sdp" holds text, not an object.
// Building it through the JSON functions escapes the inner quotes, and malformed inner text can
// still be carried in a well-formed outer object.
std::string NegSdpEntry(const std::string &inner)
{
    JsonTree entry(RtcJsonCreateObject());
    RtcJsonAddItemToObject(entry.get(), "sdp", RtcJsonCreateString(inner.c_str()));
    return PrintJson(entry.get()).value_or("");
}

// Builds an answer whose video list mixes entries to use and entries to pass over. "middle1" has
// bandwidth 1 and no codecs, and one entry has a number as its content; neither may fail the
// decoding or disturb the values of main and desktop. The capitals in "MAIN" and "Desktop" check
// that content names are matched in any case.
std::string NegSdp(const std::string &crypto, const std::string &audioCodecs, const std::string &videoCodec)
{
    return R"({"bandwidths":3000000,"crypto":)" + crypto + R"(,"audios":[{"bandwidth":48000,"codecs":[)" +
           audioCodecs + R"(]}],"videos":[{"content":"middle1","bandwidth":1,"codecs":[],"secCap":"sec6.0"},)" +
           R"({"content":"MAIN","bandwidth":2000000,"codecs":[{"codec":")" + videoCodec +
           R"(","pt":96}],"secCap":"sec6.0"},{"content":7},)" +
           R"({"content":"Desktop","bandwidth":1000000,"codecs":[{"codec":"h265","pt":98}],"secCap":"sec3.0"}]})";
}

uint32_t DecodeNeg(const std::string &inner, MediaCtrlSdpInfo *info)
{
    JsonTree entry(RtcJsonParse(NegSdpEntry(inner).c_str()));
    return MediaCtrlDecodeNegSdpJson(info, entry.get());
}

const std::string kOpus = R"({"codec":"OPUS","sampleRate":16000,"channels":1,"pt":112})";

TEST(MediaCtrlNegSdpTest, ReadsBandwidthsCodecsSecCapAndCrypto)
{
    const std::string crypto = R"({"type":1,"method":"AES128-80","key":")" + Base64Of(30) + R"("})";
    // Four Opus entries fill the codec array, and the fifth differs in name, rate and channels. If
    // it overwrote a slot, the loop below would find a sample rate of 48000 instead of 16000.
    const std::string codecs = kOpus + "," + kOpus + "," + kOpus + "," + kOpus + "," +
                               R"({"codec":"AACLD","sampleRate":48000,"channels":2,"pt":99})";
    MediaCtrlSdpInfo info{};
    ASSERT_EQ(DecodeNeg(NegSdp(crypto, codecs, "H264"), &info), MEDIA_CTRL_OK);
    EXPECT_EQ(info.bandwidths, 3000000u);
    EXPECT_EQ(info.audio.cap.bandwidth, 48000u);
    // At most four codecs; the fifth is ignored.
    for (const MediaCtrlAudioCodecEntry &entry : info.audio.cap.codecs) {
        EXPECT_EQ(entry.isValid, 1);
        EXPECT_EQ(entry.codec, 0);
        EXPECT_EQ(entry.sampleRate, 16000u);
    }
    EXPECT_EQ(info.video.cap.bandwidth, 2000000u);  // "middle1" is skipped
    EXPECT_EQ(info.video.cap.codecs[0].codec, 0);   // "H264" reads as index 0
    EXPECT_EQ(info.video.cap.codecs[0].pt, 96);
    EXPECT_EQ(info.video.cap.secCap, 1u);
    EXPECT_EQ(info.aux.cap.bandwidth, 1000000u);
    EXPECT_EQ(info.aux.cap.codecs[0].codec, 2);  // "h265"
    EXPECT_EQ(info.srtp.remote.enabled, 1);
    EXPECT_EQ(info.srtp.remote.keyType, static_cast<uint32_t>(MEDIA_CTRL_KEY_TYPE_SRTP));
    EXPECT_EQ(info.srtp.remote.keySaltLen, 30u);
    // Index 29 is the last of 30 bytes and must be 0xBD, which is 0xA0 plus 29. This shows that
    // the key was decoded to its full length.
    EXPECT_EQ(info.srtp.remote.keySalt[29], 0xA0 + 29);
}

TEST(MediaCtrlNegSdpTest, VideoCodecNamesReadWithoutRegardToCase)
{
    const std::vector<std::pair<std::string, uint8_t>> cases = {
        {"h264", 0}, {"H264", 0}, {"H264HP", 0}, {"h264bp", 1}, {"h265", 2}, {"H265-scc", 3}};
    for (const auto &[name, codec] : cases) {
        // A fresh info for each name keeps the codec of the previous round from passing for the
        // current one. "H264" and "H264HP" both read as 0, so the index does not tell which of the
        // two the server sent.
        MediaCtrlSdpInfo info{};
        ASSERT_EQ(DecodeNeg(NegSdp(R"({"type":2})", kOpus, name), &info), MEDIA_CTRL_OK) << name;
        EXPECT_EQ(info.video.cap.codecs[0].codec, codec) << name;
    }
}

// The fields after result are the expected contents of the parameter block, and they are checked
// for failing decodes too, where the block is partly filled.
struct CryptoCase {
    std::string name;
    std::string crypto;
    uint32_t result;
    uint8_t enabled;
    uint32_t keyType;
    uint32_t suite;
    uint32_t keySaltLen;
};

class MediaCtrlRemoteCryptoTest : public ::testing::TestWithParam<CryptoCase> {};

TEST_P(MediaCtrlRemoteCryptoTest, ReadsTypeMethodAndKey)
{
    const CryptoCase &c = GetParam();
    JsonTree crypto(RtcJsonParse(c.crypto.c_str()));
    ASSERT_NE(crypto, nullptr);
    MediaCtrlCryptoParam remote{};
    // The preset 77 is no expected length in any case. NoType and NoSrtpNeedsNoMethodOrKey expect
    // 0, which they can reach only if the decoder resets the field.
    remote.keySaltLen = 77;  // cleared first
    EXPECT_EQ(MediaCtrlDecodeSdpCryptoJson(&remote, crypto.get()), c.result);
    EXPECT_EQ(remote.enabled, c.enabled);
    EXPECT_EQ(remote.keyType, c.keyType);
    EXPECT_EQ(remote.suite, c.suite);
    EXPECT_EQ(remote.keySaltLen, c.keySaltLen);
}

// The rows show the reading order: type, method, key. NoMethod fails with SRTP already enabled and
// no suite; NoKey fails with the suite and its length of 30 set, so the block is usable only after
// MEDIA_CTRL_OK. The lengths are master key plus 14 bytes of salt: 16 + 14 = 30 and 32 + 14 = 46.
// A 47-byte key is refused, and a missing key gives another error than an empty one. An unknown
// method is accepted as OTHER with length 0.
INSTANTIATE_TEST_SUITE_P(
    Crypto, MediaCtrlRemoteCryptoTest,
    ::testing::Values(
        CryptoCase{"NoSrtpNeedsNoMethodOrKey", R"({"type":2})", MEDIA_CTRL_OK, 0, 0, 0, 0},
        CryptoCase{"SrtpAes128", R"({"type":1,"method":"AES128-80","key":")" + Base64Of(30) + "\"}", MEDIA_CTRL_OK,
                   1, MEDIA_CTRL_KEY_TYPE_SRTP, MEDIA_CTRL_CRYPTO_AES128_80, 30},
        CryptoCase{"FrameCryptAes128", R"({"type":0,"method":"AES128-80","key":")" + Base64Of(30) + "\"}",
                   MEDIA_CTRL_OK, 1, MEDIA_CTRL_KEY_TYPE_FRAME_CRYPT, MEDIA_CTRL_CRYPTO_AES128_80, 30},
        CryptoCase{"Aes256With46Bytes", R"({"type":1,"method":"AES256-80","key":")" + Base64Of(46) + "\"}",
                   MEDIA_CTRL_OK, 1, MEDIA_CTRL_KEY_TYPE_SRTP, MEDIA_CTRL_CRYPTO_AES256_80, 46},
        CryptoCase{"Aes256With47BytesRefused", R"({"type":1,"method":"AES256-80","key":")" + Base64Of(47) + "\"}",
                   MEDIA_CTRL_ERR_GENERAL, 1, MEDIA_CTRL_KEY_TYPE_SRTP, MEDIA_CTRL_CRYPTO_AES256_80, 46},
        CryptoCase{"MethodIsCaseSensitive", R"({"type":1,"method":"aes128-80","key":")" + Base64Of(30) + "\"}",
                   MEDIA_CTRL_OK, 1, MEDIA_CTRL_KEY_TYPE_SRTP, MEDIA_CTRL_CRYPTO_OTHER, 0},
        CryptoCase{"UnknownTypeLeavesSrtpOff", R"({"type":5,"method":"AES128-80","key":")" + Base64Of(30) + "\"}",
                   MEDIA_CTRL_OK, 0, 0, MEDIA_CTRL_CRYPTO_AES128_80, 30},
        CryptoCase{"NoType", R"({"method":"AES128-80"})", MEDIA_CTRL_ERR_JSON, 0, 0, 0, 0},
        CryptoCase{"NoMethod", R"({"type":1,"key":"AAAA"})", MEDIA_CTRL_ERR_JSON, 1, MEDIA_CTRL_KEY_TYPE_SRTP, 0, 0},
        CryptoCase{"NoKey", R"({"type":1,"method":"AES128-80"})", MEDIA_CTRL_ERR_JSON, 1, MEDIA_CTRL_KEY_TYPE_SRTP,
                   MEDIA_CTRL_CRYPTO_AES128_80, 30},
        CryptoCase{"EmptyKey", R"({"type":1,"method":"AES128-80","key":""})", MEDIA_CTRL_ERR_GENERAL, 1,
                   MEDIA_CTRL_KEY_TYPE_SRTP, MEDIA_CTRL_CRYPTO_AES128_80, 30}),
    [](const ::testing::TestParamInfo<CryptoCase> &info) { return info.param.name; });

TEST(MediaCtrlNegSdpTest, MalformedNegotiatedPartsFail)
{
    const std::string crypto = R"({"type":2})";
    MediaCtrlSdpInfo info{};
    // The outer object is valid here, since the broken text sits inside the "sdp" string. The
    // error therefore comes from the second parse, inside the decoder.
    EXPECT_EQ(DecodeNeg("{not json", &info), MEDIA_CTRL_ERR_JSON);
    // An empty "audios" array is a parameter error, unlike an empty "videos" array, which the next
    // test accepts. The following line drops "bandwidths" and keeps the empty arrays; it gets the
    // JSON error, so that member is checked before the audio list is found empty.
    EXPECT_EQ(DecodeNeg(R"({"bandwidths":1,"crypto":{"type":2},"audios":[],"videos":[]})", &info),
              MEDIA_CTRL_ERR_PARAM);
    EXPECT_EQ(DecodeNeg(R"({"crypto":{"type":2},"audios":[],"videos":[]})", &info), MEDIA_CTRL_ERR_JSON);
    std::string noSecCap = NegSdp(crypto, kOpus, "H264");
    // Only the desktop entry has "sec3.0", so this strips the member from that entry and leaves
    // main complete. A single used video entry without it fails the whole decoding.
    noSecCap.erase(noSecCap.find(R"(,"secCap":"sec3.0")"), std::strlen(R"(,"secCap":"sec3.0")"));
    EXPECT_EQ(DecodeNeg(noSecCap, &info), MEDIA_CTRL_ERR_JSON);
    JsonTree noText(RtcJsonParse(R"({"sdp":5})"));
    EXPECT_EQ(MediaCtrlDecodeNegSdpJson(&info, noText.get()), MEDIA_CTRL_ERR_JSON);
    EXPECT_EQ(MediaCtrlDecodeNegSdpJson(&info, nullptr), MEDIA_CTRL_ERR_PARAM);
}

// The answer to an audio-only offer carries the offer's format without
// video: a missing or empty "videos" decodes, with video unnegotiated.
TEST(MediaCtrlNegSdpTest, AnswerWithoutVideoDecodesAudioOnly)
{
    const std::string audios = R"("audios":[{"bandwidth":32000,"codecs":[{"codec":"OPUS","sampleRate":16000,)"
                               R"("channels":1,"pt":112}]}])";
    // The text for videos brings its own leading comma, so the empty string leaves the member out
    // and the JSON stays valid.
    for (const std::string &videos : {std::string(), std::string(R"(,"videos":[])")}) {
        SCOPED_TRACE(videos.empty() ? "no videos member" : "empty videos array");
        MediaCtrlSdpInfo info{};
        EXPECT_EQ(DecodeNeg(R"({"bandwidths":1,"crypto":{"type":2},)" + audios + videos + "}", &info), MEDIA_CTRL_OK);
        EXPECT_EQ(info.audio.cap.bandwidth, 32000U);
        EXPECT_EQ(info.audio.cap.codecs[0].isValid, 1U);
        EXPECT_EQ(info.video.cap.codecs[0].isValid, 0U);
        EXPECT_EQ(info.aux.cap.codecs[0].isValid, 0U);
    }
}

TEST(MediaCtrlStreamTypeTest, ContentNamesAnyCase)
{
    // Types 0 to 4 are the slot indexes of video.sendSsrcs, so renumbering them would move SSRCs
    // between layers. 5 lies outside the slots and stands for desktop, but it is also what an
    // empty name gives.
    const std::vector<std::pair<std::string, uint32_t>> cases = {
        {"slides", 0}, {"MIDDLE3", 1}, {"middle2", 2}, {"Middle1", 3}, {"main", 4}, {"desktop", 5}, {"", 5}};
    for (const auto &[text, type] : cases) {
        JsonTree node(RtcJsonCreateString(text.c_str()));
        EXPECT_EQ(MediaCtrlGetStreamTypeByContent(node.get()), type) << text;
    }
    // The number 4 is the type of main, but a node that is not a string is not read as a type and
    // gives 5, just as a null node does.
    JsonTree number(RtcJsonCreateNumber(4));
    EXPECT_EQ(MediaCtrlGetStreamTypeByContent(number.get()), 5u);
    EXPECT_EQ(MediaCtrlGetStreamTypeByContent(nullptr), 5u);
}

}  // namespace
