// The answer against the offer: codecs, bandwidths, directions, SRTP and
// the single port, and the SFU address of an oversea connection.
#include "media_ctrl/sdp/media_ctrl_sdp_cmp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "control_base/media_ctrl_result.h"
#include "media_ctrl_offer_fixture.h"
#include "named_cases.h"

namespace {

// Cases print as their names.
using dodada_test::PrintTo;

// The first key byte is 0x11 here and 0x22 in Answer(), so a test can tell whether the local and
// remote keys ended up on the right sides.
MediaCtrlLocalSdp Offer()
{
    MediaCtrlLocalSdp local = dodada_test::DefaultLocalSdp(true);
    local.srtp.local.keySalt[0] = 0x11;
    return local;
}

// An answer that the default offer accepts; the tests each change a detail of it. All three media
// use port 10010 because mixed port mode refuses differing ports, and the video bandwidth of
// 5000000 lies above the offer's so that the cap shows.
MediaCtrlSdpInfo Answer()
{
    MediaCtrlSdpInfo answer{};
    std::strcpy(answer.sfuIp, "192.0.2.10");
    std::strcpy(answer.sfuPrivateIp, "10.0.0.10");
    answer.portMode = MEDIA_CTRL_PORT_MODE_MIXED;
    answer.srtp.remote.enabled = 1;
    answer.srtp.remote.keyType = MEDIA_CTRL_KEY_TYPE_SRTP;
    answer.srtp.remote.keySaltLen = MEDIA_CTRL_KEY_SALT_LEN;
    answer.srtp.remote.keySalt[0] = 0x22;
    answer.audio.cap = {48000, 10010, {{1, 0, 111, 1, 16000}}, MEDIA_CTRL_DIR_SENDRECV};
    answer.video.cap = {5000000, 10010, {{1, 0, 96}}, MEDIA_CTRL_DIR_SENDRECV, 0};
    answer.aux.cap = {1000000, 10010, {{1, 2, 98}}, MEDIA_CTRL_DIR_SENDRECV, 0};
    return answer;
}

class MediaCtrlSdpCmpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(MediaCtrlCbInit(), 0U);
        ASSERT_EQ(MediaCtrlCbCreate("room-cmp", &id_), 0U);
        block_ = MediaCtrlCbGetBlock(id_);
        ASSERT_NE(block_, nullptr);
        // The comparison reads the offer from the block, not from an argument, so a test that
        // wants another offer edits block_->localCap before calling Compare().
        block_->localCap = Offer();
    }
    void TearDown() override { EXPECT_EQ(MediaCtrlCbUnInit(), 0U); }

    // A success fills negotiated_ and also the block's own negotiated description. negotiated_ is
    // not cleared between calls, so a second Compare() in one test starts with the first one's
    // values.
    uint32_t Compare(const MediaCtrlSdpInfo &answer) { return MediaCtrlSdpCmp(id_, &answer, &negotiated_); }

    MediaCtrlCbId id_ = MEDIA_CTRL_CB_ID_NONE;
    MediaCtrlCbBlock *block_ = nullptr;
    MediaCtrlSdpInfo negotiated_{};
};

TEST_F(MediaCtrlSdpCmpTest, AcceptedAnswerIsNegotiatedAndKeptInTheBlock)
{
    ASSERT_EQ(Compare(Answer()), MEDIA_CTRL_OK);
    EXPECT_EQ(negotiated_.audio.cap.bandwidth, 48000u);    // the smaller
    EXPECT_EQ(negotiated_.video.cap.bandwidth, 4096000u);  // capped by the offer
    EXPECT_EQ(negotiated_.aux.cap.bandwidth, 1000000u);
    EXPECT_EQ(negotiated_.commonPort, 10010);
    EXPECT_EQ(negotiated_.srtp.srtpEnabled, 1);
    EXPECT_EQ(negotiated_.srtp.local.keySalt[0], 0x11);
    EXPECT_EQ(negotiated_.srtp.remote.keySalt[0], 0x22);
    EXPECT_EQ(negotiated_.aux.cap.codecs[0].codec, 2);  // aux codecs taken as they come
    EXPECT_EQ(block_->videoOpen, 1u);
    EXPECT_EQ(block_->auxCapable, 1u);
    // The byte comparison also covers the members not checked one by one above.
    EXPECT_EQ(std::memcmp(&block_->negotiated, &negotiated_, sizeof(negotiated_)), 0);
}

// One change to the accepted pair and the code it must give. The change may touch the offer, the
// answer or both.
struct CmpCase {
    std::string name;
    std::function<void(MediaCtrlLocalSdp &offer, MediaCtrlSdpInfo &answer)> change;
    uint32_t result;
};

class MediaCtrlSdpCmpCaseTest : public MediaCtrlSdpCmpTest, public ::testing::WithParamInterface<CmpCase> {};

TEST_P(MediaCtrlSdpCmpCaseTest, GivesItsResult)
{
    MediaCtrlSdpInfo answer = Answer();
    GetParam().change(block_->localCap, answer);
    // Taken after the change but before the comparison, so any difference found later was made by
    // the comparison itself.
    const MediaCtrlSdpInfo before = block_->negotiated;
    const uint32_t result = Compare(answer);
    EXPECT_EQ(result, GetParam().result);
    if (result != MEDIA_CTRL_OK) {
        // A refused answer leaves the block's negotiated description alone.
        EXPECT_EQ(std::memcmp(&block_->negotiated, &before, sizeof(before)), 0);
    }
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores. Codec mismatches give MEDIA_CTRL_ERR_SDP_MISMATCH, while key and port conflicts
// give MEDIA_CTRL_ERR_GENERAL. The first member of a codec entry decides whether it counts: {1, 2,
// 98} is refused as not offered, {0, 3, 99} is skipped.
INSTANTIATE_TEST_SUITE_P(
    Answers, MediaCtrlSdpCmpCaseTest,
    ::testing::Values(
        CmpCase{"OpusAtAnotherRateRefused", [](auto &, auto &a) { a.audio.cap.codecs[0].sampleRate = 48000; },
                MEDIA_CTRL_ERR_SDP_MISMATCH},
        CmpCase{"AnotherAudioChannelCountRefused", [](auto &, auto &a) { a.audio.cap.codecs[0].channels = 2; },
                MEDIA_CTRL_ERR_SDP_MISMATCH},
        CmpCase{"ChangedPayloadTypeAccepted", [](auto &, auto &a) { a.audio.cap.codecs[0].pt = 120; },
                MEDIA_CTRL_OK},
        CmpCase{"VideoCodecNotOfferedRefused", [](auto &, auto &a) { a.video.cap.codecs[1] = {1, 2, 98}; },
                MEDIA_CTRL_ERR_SDP_MISMATCH},
        CmpCase{"InvalidAnswerEntriesIgnored", [](auto &, auto &a) { a.video.cap.codecs[1] = {0, 3, 99}; },
                MEDIA_CTRL_OK},
        CmpCase{"KeyTypeMismatchRefused",
                [](auto &, auto &a) { a.srtp.remote.keyType = MEDIA_CTRL_KEY_TYPE_FRAME_CRYPT; },
                MEDIA_CTRL_ERR_GENERAL},
        CmpCase{"AnswerWithoutSrtpRefusedWhenOffered", [](auto &, auto &a) { a.srtp.remote = {}; },
                MEDIA_CTRL_ERR_GENERAL},
        CmpCase{"AnswerWithoutSrtpAcceptedWhenEncryptionIsOff",
                [](auto &o, auto &a) {
                    // The offer has to lose its SRTP part too; with only the answer's removed, the
                    // result is the refusal of the case before.
                    o.srtp.local = {};
                    a.srtp.remote = {};
                },
                MEDIA_CTRL_OK},
        CmpCase{"AnswerSrtpAloneRunsWithout", [](auto &o, auto &) { o.srtp.local = {}; }, MEDIA_CTRL_OK},
        CmpCase{"SinglePortWithDifferentPortsRefused", [](auto &, auto &a) { a.video.cap.port = 10012; },
                MEDIA_CTRL_ERR_GENERAL},
        CmpCase{"SeparatePortsAcceptedOutsideSinglePortMode",
                [](auto &, auto &a) {
                    // Leaving mixed mode is what makes port 10012 acceptable; the same port is
                    // refused in the case above.
                    a.portMode = 0;
                    a.video.cap.port = 10012;
                },
                MEDIA_CTRL_OK}),
    [](const ::testing::TestParamInfo<CmpCase> &info) { return info.param.name; });

// The answer still carries its key here, yet without an offered one the comparison succeeds and
// SRTP stays off. The opposite gap, offered but not answered, is refused in the cases above.
TEST_F(MediaCtrlSdpCmpTest, SrtpOffOnEitherSideLeavesItOff)
{
    MediaCtrlSdpInfo answer = Answer();
    block_->localCap.srtp.local = {};
    ASSERT_EQ(Compare(answer), MEDIA_CTRL_OK);
    EXPECT_EQ(negotiated_.srtp.srtpEnabled, 0);
}

TEST_F(MediaCtrlSdpCmpTest, AnswerWithoutVideoKeepsItsVideoSection)
{
    MediaCtrlSdpInfo answer = Answer();
    // In mixed mode a video port of 0 beside the audio port 10010 would count as a port conflict,
    // so the mode is switched off first.
    answer.portMode = 0;
    answer.video.cap.port = 0;
    answer.video.cap.direction = MEDIA_CTRL_DIR_INACTIVE;
    block_->localCap.video.direction = MEDIA_CTRL_DIR_RECVONLY;
    ASSERT_EQ(Compare(answer), MEDIA_CTRL_OK);
    EXPECT_EQ(block_->videoOpen, 0u);
    // The answer's 5000000 survives instead of being capped to the offer's 4096000, which shows
    // that an unopened video section is taken over without negotiation.
    EXPECT_EQ(negotiated_.video.cap.bandwidth, 5000000u);
    EXPECT_EQ(negotiated_.video.cap.direction, static_cast<uint32_t>(MEDIA_CTRL_DIR_INACTIVE));
}

// An audio-only offer has no video port; the server still describes its
// one transport port for every medium, and its negotiated part has no video.
TEST_F(MediaCtrlSdpCmpTest, AudioOnlyOfferOpensNoVideo)
{
    block_->localCap.video = {};
    block_->localCap.aux = {};
    MediaCtrlSdpInfo answer = Answer();
    // Only the codec entries are emptied. The video port stays 10010, so videoOpen being 0 below
    // cannot be due to a missing port.
    answer.video.cap.codecs[0] = {};
    answer.aux.cap.codecs[0] = {};
    ASSERT_EQ(Compare(answer), MEDIA_CTRL_OK);
    EXPECT_EQ(block_->videoOpen, 0u);
    EXPECT_EQ(block_->auxCapable, 0u);
    EXPECT_EQ(negotiated_.commonPort, 10010);
    // Ports that differ do not matter when only audio was offered.
    answer.video.cap.port = 10012;
    EXPECT_EQ(Compare(answer), MEDIA_CTRL_OK);
}

TEST_F(MediaCtrlSdpCmpTest, MissingArgumentsOrBlock)
{
    const MediaCtrlSdpInfo answer = Answer();
    EXPECT_EQ(MediaCtrlSdpCmp(id_, nullptr, &negotiated_), MEDIA_CTRL_ERR_PARAM);
    EXPECT_EQ(MediaCtrlSdpCmp(id_, &answer, nullptr), MEDIA_CTRL_ERR_PARAM);
    EXPECT_EQ(MediaCtrlSdpCmp(MEDIA_CTRL_CB_COUNT, &answer, &negotiated_), MEDIA_CTRL_ERR_PARAM);
    // The fixture creates a single block, so whichever of 0 and 1 it did not get is an id within
    // range that has no block. MEDIA_CTRL_CB_COUNT above is the case beyond the range.
    const MediaCtrlCbId unused = id_ == 0 ? 1 : 0;
    EXPECT_EQ(MediaCtrlSdpCmp(unused, &answer, &negotiated_), MEDIA_CTRL_ERR_PARAM);
}

TEST(MediaCtrlDirectionTest, CombinesLocalAndRemote)
{
    // Rows are the local direction, columns the remote one. The table is not symmetric: local 0
    // with remote 1 gives 2, but local 1 with remote 0 gives 1, so the arguments must not be
    // swapped.
    const uint32_t expected[4][4] = {{0, 2, 1, 3}, {1, 3, 1, 3}, {2, 2, 3, 3}, {3, 3, 1, 3}};
    for (uint32_t local = 0; local < 4; ++local) {
        for (uint32_t remote = 0; remote < 4; ++remote) {
            EXPECT_EQ(MediaCtrlNegotiateDirection(local, remote), expected[local][remote])
                << "local " << local << " remote " << remote;
        }
        // A remote value out of range counts as remote direction 3.
        EXPECT_EQ(MediaCtrlNegotiateDirection(local, 9), expected[local][3]);
    }
    // A local value out of range is not treated as 3, which would give 3 for remote 1; the result
    // is 0.
    EXPECT_EQ(MediaCtrlNegotiateDirection(4, 1), 0u);
}

TEST(MediaCtrlAddressTest, OverseaConnectionUsesTheSignallingAddress)
{
    MediaCtrlSdpInfo info = Answer();
    MediaCtrlMoidifyMediaAddress(1, "203.0.113.7", &info);
    EXPECT_STREQ(info.sfuIp, "203.0.113.7");
    EXPECT_STREQ(info.sfuPrivateIp, "10.0.0.10");

    // The call above overwrote sfuIp, so the answer is built afresh. The next three calls can
    // share it because each must leave the address as it is.
    info = Answer();
    MediaCtrlMoidifyMediaAddress(0, "203.0.113.7", &info);
    EXPECT_STREQ(info.sfuIp, "192.0.2.10");
    MediaCtrlMoidifyMediaAddress(1, "", &info);
    EXPECT_STREQ(info.sfuIp, "192.0.2.10");
    MediaCtrlMoidifyMediaAddress(1, nullptr, &info);
    EXPECT_STREQ(info.sfuIp, "192.0.2.10");
    // An address that does not fit leaves the field empty, never cut.
    const std::string tooLong(MEDIA_CTRL_SFU_IP_LEN, 'a');
    // The string has as many characters as MEDIA_CTRL_SFU_IP_LEN, so the terminating null is the
    // one byte too many.
    MediaCtrlMoidifyMediaAddress(1, tooLong.c_str(), &info);
    EXPECT_EQ(std::strlen(info.sfuIp), 0u);
}

}  // namespace
