// The engine's SRTP interface over real channels: its initialisation and
// channel checks with their error codes, the MKI refusal reported to the
// caller, the counted library start shared with another component, and
// packets of an encoder channel protected through the interface, read by
// libsrtp2 alone and by a decoder channel set up through the interface, all
// over 127.0.0.1.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "channel_test_util.h"
#include "engine_fixture.h"
#include "srtp_reference.h"
#include "support/rtc_srtp_lib.h"
#include "udp_test_util.h"
#include "video_engine/api/vme_video_util.h"

namespace {

using vme_test::Bytes;

constexpr uint16_t kWidth = 64;
constexpr uint16_t kHeight = 48;

class EncryptionTest : public vme_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_TRUE(library_.ok);
        encryption_ = vme_engine::ViEEncryption::GetInterface(engine_);
        ASSERT_NE(encryption_, nullptr);
    }
    void TearDown() override
    {
        if (encryption_ != nullptr) {
            EXPECT_EQ(encryption_->Release(), 0);
        }
        EngineTest::TearDown();
    }
    // Both RTP and RTCP of one direction with AES-CM-128 / HMAC-SHA1-80, or
    // with no security services at all.
    int32_t Enable(int32_t channel, int32_t isSender, const Bytes &key, bool secure = true)
    {
        for (int32_t isRtp : {1, 0}) {
            const int32_t result =
                secure ? encryption_->EnableSRTP(channel, vme_test::kSrtpCipherAes128, vme_test::kSrtpKeyLength,
                                                 vme_test::kSrtpAuthHmacSha1, vme_test::kSrtpAuthKeyLength,
                                                 vme_test::kSrtpTagLength, key.data(), isRtp, isSender, 0, 128)
                       : encryption_->EnableSRTP(channel, 0, vme_test::kSrtpKeyLength, 0, 0, 0, key.data(), isRtp,
                                                 isSender, 0, 128);
            if (result != 0) {
                return result;
            }
        }
        return 0;
    }
    // An encoder channel sending to port on 127.0.0.1; its send context.
    vme_test::FakeNetATEContext *SendingEncoder(int32_t channel, uint16_t port)
    {
        vme_engine::ViEChannel *found = ChannelOf(channel);
        EXPECT_NE(found, nullptr);
        if (found == nullptr) {
            return nullptr;
        }
        EXPECT_EQ(found->SetLocalReceiver(vme_test::FreePortPair(), 0, "127.0.0.1"), 0);
        EXPECT_EQ(found->SetSendDestination("127.0.0.1", 0, port, static_cast<uint16_t>(port + 1), 0, 0), 0);
        EXPECT_EQ(found->StartSend(0), 0);
        void *context = nullptr;
        vme_engine::CriticalSectionWrapper *lock = nullptr;
        found->GetSendNetATE(context, lock);
        EXPECT_NE(context, nullptr);
        return static_cast<vme_test::FakeNetATEContext *>(context);
    }
    // The clear packets the fake cuts one frame into for a fresh context.
    static std::deque<Bytes> ClearPackets(const Bytes &frame, uint32_t ts)
    {
        vme_test::FakeNetATE cutterAdapter;
        vme_test::FakeNetATEContext cutter{true};
        cutterAdapter.PutFrame(cutter, frame, ts);
        return cutter.rtp;
    }

    // Every line holding text, however it was delivered.
    size_t AnyLines(const std::string &text)
    {
        EXPECT_TRUE(trace_.Flush());
        return trace_.Matching(text).size();
    }

    vme_test::SrtpLibraryHold library_;
    vme_engine::ViEEncryption *encryption_ = nullptr;
};

TEST_F(EncryptionTest, ChecksAndErrorCodes)
{
    const Bytes key = vme_test::TestSrtpKey(3);
    const uint8_t mki[4] = {1, 2, 3, 4};
    // Before Init: refused, traced, no last error.
    EXPECT_EQ(Enable(0, 1, key), -1);
    EXPECT_EQ(encryption_->EnableSRTPMKI(0, 1, 4, mki, 1), -1);
    EXPECT_EQ(encryption_->DisableSRTPMKI(0, 1, 1), -1);
    EXPECT_EQ(base_->LastError(), 0u);
    EXPECT_EQ(Lines("- ViE instance"), 3u);

    ASSERT_EQ(base_->Init(), 0);
    // A missing channel: -1 without a last error, except DisableSRTP (12700).
    EXPECT_EQ(Enable(77, 1, key), -1);
    EXPECT_EQ(encryption_->EnableSRTPMKI(77, 1, 4, mki, 1), -1);
    EXPECT_EQ(encryption_->DisableSRTPMKI(77, 1, 1), -1);
    EXPECT_EQ(base_->LastError(), 0u);
    EXPECT_EQ(Lines("No channel 77"), 3u);
    EXPECT_EQ(encryption_->DisableSRTP(77, 1, 1), -1);
    EXPECT_EQ(base_->LastError(), 12700u);

    const int32_t encoder = Encoder();
    // A key the channel cannot build a session from.
    EXPECT_EQ(encryption_->EnableSRTP(encoder, 1, 30, 3, 20, 10, nullptr, 1, 1, 0, 128), -1);
    EXPECT_EQ(Lines("Failed to configure SRTP Encryption for sending"), 1u);
    EXPECT_EQ(Enable(encoder, 1, key), 0);
    EXPECT_GE(Lines("SRTP Enabled for sending"), 2u);

    // Directions never enabled are disabled without complaint; only 1
    // selects sending (2 acts on receiving).
    struct Case {
        int32_t isSender;
        const char *trace;
    };
    const Case cases[] = {{0, "SRTP Disabled for receiving"}, {2, "SRTP Disabled for receiving"},
                          {1, "SRTP Disabled for sending"}};
    size_t receiving = 0;
    for (const Case &c : cases) {
        const size_t before = AnyLines(c.trace);
        EXPECT_EQ(encryption_->DisableSRTP(encoder, 1, c.isSender), 0) << c.isSender;
        EXPECT_EQ(AnyLines(c.trace), before + 1) << c.isSender;
        receiving += c.isSender != 1 ? 1 : 0;
    }
    EXPECT_EQ(AnyLines("SRTP Disabled for receiving"), receiving);
    EXPECT_EQ(Lines("DisableSRTP(videoChannel="), 4u);
}

TEST_F(EncryptionTest, ReleasedTooOften)
{
    EXPECT_EQ(encryption_->Release(), 0);
    EXPECT_EQ(encryption_->Release(), -1);
    EXPECT_EQ(base_->LastError(), 12003u);
    EXPECT_EQ(Lines("ViEEncryptionImpl release too many times"), 1u);
    encryption_ = vme_engine::ViEEncryption::GetInterface(engine_);  // back to 0 for the teardown
    EXPECT_EQ(Impl().InterfaceRefCount(vme_engine::kViEInterfaceEncryption), 0);
    encryption_ = nullptr;
}

TEST_F(EncryptionTest, RefusedMkiIsReported)
{
    ASSERT_EQ(base_->Init(), 0);
    const int32_t decoder = Decoder();
    const std::vector<uint8_t> mki(17, 0x5A);
    for (int32_t isRtp : {1, 0}) {
        for (int32_t isSender : {1, 0}) {
            EXPECT_EQ(encryption_->EnableSRTPMKI(decoder, isRtp, 17, mki.data(), isSender), -1);
            EXPECT_EQ(encryption_->EnableSRTPMKI(decoder, isRtp, 16, mki.data(), isSender), 0);
            EXPECT_EQ(encryption_->DisableSRTPMKI(decoder, isRtp, isSender), 0);
        }
    }
    EXPECT_EQ(Lines("memcpy_s error"), 4u);
}

// The encoder's packets leave protected: libsrtp2 alone (with the MKI where
// one is set) reads them back to the clear packets; with neither cipher nor
// authentication they leave unchanged.
TEST_F(EncryptionTest, EncoderPacketsAreProtectedThroughTheInterface)
{
    ASSERT_EQ(base_->Init(), 0);
    struct Case {
        const char *what;
        bool secure;
        Bytes mki;
    };
    const Case cases[] = {{"aes-hmac", true, {}}, {"aes-hmac-mki", true, {9, 8, 7, 6}}, {"none", false, {}}};
    uint32_t index = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes key = vme_test::TestSrtpKey(static_cast<uint8_t>(20 + index));
        const int32_t encoder = Encoder();
        ASSERT_EQ(Enable(encoder, 1, key, c.secure), 0);
        for (int32_t isRtp : {1, 0}) {
            if (!c.mki.empty()) {
                ASSERT_EQ(encryption_->EnableSRTPMKI(encoder, isRtp, static_cast<uint32_t>(c.mki.size()),
                                                     c.mki.data(), 1),
                          0);
            }
        }
        vme_test::PlainSocket peer("127.0.0.1");
        vme_test::FakeNetATEContext *context = SendingEncoder(encoder, peer.Port());
        ASSERT_NE(context, nullptr);
        const Bytes frame = vme_test::MakeCodedFrame(kWidth, kHeight, vme_test::TestPicture(kWidth, kHeight, index));
        const std::deque<Bytes> clear = ClearPackets(frame, 3000 * index);
        env_.channels.netate.PutFrame(*context, frame, 3000 * index);
        vme_test::SrtpReference reader(false, key, c.mki);
        ASSERT_TRUE(reader.Ok());
        for (const Bytes &expected : clear) {
            Bytes wire(2048);
            const ssize_t got = peer.Receive(wire.data(), wire.size());
            ASSERT_GT(got, 0);
            wire.resize(static_cast<size_t>(got));
            if (c.secure) {
                EXPECT_GT(wire.size(), expected.size());
                EXPECT_NE(Bytes(wire.begin() + 12, wire.begin() + static_cast<long>(expected.size())),
                          Bytes(expected.begin() + 12, expected.end()));
                EXPECT_EQ(reader.Unprotect(wire), expected);
            } else {
                EXPECT_EQ(wire, expected);
            }
        }
        ASSERT_EQ(ChannelOf(encoder)->StopSend(), 0);
        ++index;
    }
}

// Encoder and decoder channels both set up through the interface: frames
// cross byte-identical with the same key (and MKI); a decoder with another
// key refuses every packet.
TEST_F(EncryptionTest, FramesCrossBetweenTwoChannels)
{
    ASSERT_EQ(base_->Init(), 0);
    const Bytes key = vme_test::TestSrtpKey(61);
    const Bytes mki{4, 3, 2, 1};
    struct Case {
        const char *what;
        Bytes decoderKey;
        bool crosses;
    };
    const Case cases[] = {{"same key", key, true}, {"other key", vme_test::TestSrtpKey(62), false}};
    uint32_t index = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t encoder = Encoder();
        const int32_t decoder = Decoder();
        ASSERT_EQ(Enable(encoder, 1, key), 0);
        ASSERT_EQ(Enable(decoder, 0, c.decoderKey), 0);
        for (int32_t isRtp : {1, 0}) {
            ASSERT_EQ(encryption_->EnableSRTPMKI(encoder, isRtp, 4, mki.data(), 1), 0);
            ASSERT_EQ(encryption_->EnableSRTPMKI(decoder, isRtp, 4, mki.data(), 0), 0);
        }
        vme_test::RecordingSink sink;
        vme_engine::ViEChannel *receiving = ChannelOf(decoder);
        ASSERT_NE(receiving, nullptr);
        ASSERT_EQ(receiving->RegisterFrameCallback(0, &sink), 0);
        const uint16_t port = vme_test::FreePortPair();
        ASSERT_EQ(receiving->SetLocalReceiver(port, static_cast<uint16_t>(port + 1), "127.0.0.1"), 0);
        ASSERT_EQ(receiving->StartReceive(), 0);
        vme_test::FakeNetATEContext *context = SendingEncoder(encoder, port);
        ASSERT_NE(context, nullptr);
        const Bytes picture = vme_test::TestPicture(kWidth, kHeight, index);
        env_.channels.netate.PutFrame(*context, vme_test::MakeCodedFrame(kWidth, kHeight, picture), 3000 * index);
        if (c.crosses) {
            ASSERT_TRUE(sink.WaitFrames(1));
            EXPECT_EQ(sink.Frames()[0].data, picture);
        } else {
            EXPECT_TRUE(vme_test::WaitUntil([&] {
                vme_engine::ViEReceiverStatistics stats{};
                receiving->GetReceiverStatistics(stats);
                return stats.unprotectFailures >= 1;
            }));
            EXPECT_TRUE(sink.Frames().empty());
        }
        EXPECT_EQ(ChannelOf(encoder)->StopSend(), 0);
        receiving->StopReceive();
        receiving->DeregisterFrameCallback(&sink);
        ++index;
    }
}

// The video engine's counted start shares the process-wide switch: while
// another component holds a start, the engine's start and stop never run
// srtp_init or srtp_shutdown, and the library stays up after the engine's
// last stop.
TEST_F(EncryptionTest, LibraryStartsAreSharedWithOtherComponents)
{
    const uint32_t users = RtcSrtpLibUsers();  // the fixture's own hold
    ASSERT_GE(users, 1u);
    const uint32_t starts = RtcSrtpLibStarts();
    const uint32_t engineStarts = VmeVSrtpStarts();
    ASSERT_EQ(InitSrtp(), 0);
    ASSERT_EQ(InitSrtp(), 0);
    EXPECT_EQ(RtcSrtpLibUsers(), users + 2);
    EXPECT_EQ(DeinitSrtp(), 0);
    EXPECT_EQ(DeinitSrtp(), 0);
    EXPECT_EQ(VmeVSrtpStarts(), engineStarts);
    // One more stop than starts: no effect on the other holder.
    if (engineStarts == 0) {
        EXPECT_EQ(DeinitSrtp(), 0);
    }
    EXPECT_EQ(RtcSrtpLibUsers(), users);
    EXPECT_EQ(RtcSrtpLibStarts(), starts);
    // The library is still usable: a session set up through the interface.
    ASSERT_EQ(base_->Init(), 0);
    EXPECT_EQ(Enable(Encoder(), 1, vme_test::TestSrtpKey(5)), 0);
}

}  // namespace
