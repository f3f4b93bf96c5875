// SRTP and SRTCP settings of encoder and decoder channels: the check table,
// stop-change-restart on started channels, failing enables, getters, and
// round trips of every accepted policy through libsrtp2.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "srtp_backend.h"
#include "video_engine/api/vme_v_srtp.h"
#include "vme_v_dec_test_env.h"

namespace vme_test {
namespace {

// Builds SRTP records, hands them to encoder and decoder channels, and checks what the channels
// report, which engine calls result and whether protected packets come back intact. AesHmac gives
// the accepted base record, which tests alter one field at a time. Engine calls are read from the
// log of the fixture's core_, by taking its size first and comparing the calls after that
// position. Failures are injected by scripting an engine call by name. The last test replaces call
// logging with a real libsrtp2 backend, which has to outlive the engine that points to it.
VME_V_SRTP_PARAMS AesHmac(uint32_t window = 4096)
{
    VME_V_SRTP_PARAMS params;
    memset(&params, 0, sizeof(params));
    params.eCipherType = VME_V_CIPHER_AES128;
    params.uiCipherKeyLen = 30;
    params.eAuthType = VME_V_AUTH_HMACSHA1;
    params.uiAuthKeyLen = 20;
    params.uiAuthTagLen = 10;
    // Writes 'A' to 'Z' and then 'A' to 'D', since index 26 wraps back to 0x41. The bytes from
    // index 30 on stay zero from the memset, so the key measures exactly 30 as text, matching
    // uiCipherKeyLen.
    for (int index = 0; index < 30; ++index) {
        params.aucSrtpKey[index] = static_cast<uint8_t>(0x41 + index % 26);
    }
    params.bAllowRepeatTx = 0;
    params.uiWindowSize = window;
    return params;
}

std::vector<uint8_t> RtpPacket(uint16_t sequence)
{
    // A 12-byte RTP header: version 2, payload type 96, the sequence number high byte first,
    // timestamp 0x1000 and SSRC 0x12345678. Sequence 1 becomes the bytes 0, 1.
    std::vector<uint8_t> packet = {0x80, 96, static_cast<uint8_t>(sequence >> 8), static_cast<uint8_t>(sequence),
                                   0, 0, 0x10, 0, 0x12, 0x34, 0x56, 0x78};
    // Forty payload bytes make the packet 52 bytes long. Their values rise from 0 to 39, so
    // encryption or misplaced bytes show up in a comparison.
    for (int index = 0; index < 40; ++index) {
        packet.push_back(static_cast<uint8_t>(index));
    }
    return packet;
}

std::vector<uint8_t> RtcpPacket()
{
    // A receiver report without blocks, padded with an application part.
    std::vector<uint8_t> packet = {0x80, 201, 0, 1, 0x12, 0x34, 0x56, 0x78};
    // The RTCP length field counts 32-bit words minus one, so the value 1 describes these 8 bytes:
    // the header word and the sender's SSRC.
    return packet;
}

using SrtpTest = VmeVDecoderTest;

TEST_F(SrtpTest, CheckTable)
{
    // The column rtp chooses between the SRTP and SRTCP calls when it is 1 or 0. The column
    // expected has to match twice: once from the direct check and once from the encoder's setter.
    struct Case {
        const char *what;
        void (*change)(VME_V_SRTP_PARAMS &);
        uint32_t rtp;
        uint32_t expected;
    };
    const Case cases[] = {
        {"AES with HMAC", [](VME_V_SRTP_PARAMS &) {}, 1, 0},
        {"30-byte key text", [](VME_V_SRTP_PARAMS &p) { p.aucSrtpKey[30] = 0; }, 1, 0},
        {"31-byte key text", [](VME_V_SRTP_PARAMS &p) { p.aucSrtpKey[30] = 'x'; }, 1, VME_V_ERR_INVALID_PARAM},
        {"32 non-zero key bytes", [](VME_V_SRTP_PARAMS &p) { memset(p.aucSrtpKey, 'k', 32); }, 1,
         VME_V_ERR_INVALID_PARAM},
        {"zero first byte not measured",
         [](VME_V_SRTP_PARAMS &p) {
             // Bytes 1 to 31 are filled, yet the record passes: the text length measured from byte
             // 0 is zero. The same fill without the leading zero is refused by the case above.
             memset(p.aucSrtpKey, 'k', 32);
             p.aucSrtpKey[0] = 0;
         },
         1, 0},
        {"SRTP without authentication",
         [](VME_V_SRTP_PARAMS &p) {
             // A null authentication type goes with both lengths at zero. The tag case further
             // down clears just the key length, leaves the tag at 10 and is refused.
             p.eAuthType = VME_V_AUTH_NULL;
             p.uiAuthKeyLen = 0;
             p.uiAuthTagLen = 0;
         },
         1, 0},
        {"SRTCP without authentication",
         [](VME_V_SRTP_PARAMS &p) {
             // The same change as in the case before, but for RTCP. SRTCP has to be authenticated,
             // so the setting accepted for RTP is refused here.
             p.eAuthType = VME_V_AUTH_NULL;
             p.uiAuthKeyLen = 0;
             p.uiAuthTagLen = 0;
         },
         0, VME_V_ERR_INVALID_PARAM},
        {"both null",
         [](VME_V_SRTP_PARAMS &p) {
             // With neither encryption nor authentication nothing would be protected, so this is
             // refused even for RTP, where a single null type is accepted.
             p.eCipherType = VME_V_CIPHER_NULL;
             p.uiCipherKeyLen = 0;
             p.eAuthType = VME_V_AUTH_NULL;
             p.uiAuthKeyLen = 0;
             p.uiAuthTagLen = 0;
         },
         1, VME_V_ERR_INVALID_PARAM},
        {"null cipher with HMAC",
         [](VME_V_SRTP_PARAMS &p) {
             p.eCipherType = VME_V_CIPHER_NULL;
             p.uiCipherKeyLen = 0;
         },
         0, 0},
        {"AES key length 16", [](VME_V_SRTP_PARAMS &p) { p.uiCipherKeyLen = 16; }, 1, VME_V_ERR_INVALID_PARAM},
        {"null cipher key length 30", [](VME_V_SRTP_PARAMS &p) { p.eCipherType = VME_V_CIPHER_NULL; }, 1,
         VME_V_ERR_INVALID_PARAM},
        {"cipher 2", [](VME_V_SRTP_PARAMS &p) { p.eCipherType = 2; }, 1, VME_V_ERR_INVALID_PARAM},
        {"auth 1", [](VME_V_SRTP_PARAMS &p) { p.eAuthType = 1; }, 1, VME_V_ERR_INVALID_PARAM},
        {"auth key 21", [](VME_V_SRTP_PARAMS &p) { p.uiAuthKeyLen = 21; }, 1, VME_V_ERR_INVALID_PARAM},
        {"tag 0", [](VME_V_SRTP_PARAMS &p) { p.uiAuthTagLen = 0; }, 1, VME_V_ERR_INVALID_PARAM},
        {"tag 13", [](VME_V_SRTP_PARAMS &p) { p.uiAuthTagLen = 13; }, 1, VME_V_ERR_INVALID_PARAM},
        {"null auth with a tag",
         [](VME_V_SRTP_PARAMS &p) {
             p.eAuthType = VME_V_AUTH_NULL;
             p.uiAuthKeyLen = 0;
         },
         1, VME_V_ERR_INVALID_PARAM},
        {"MKI 16", [](VME_V_SRTP_PARAMS &p) { p.uiMkiLength = 16; }, 1, 0},
        {"MKI 17", [](VME_V_SRTP_PARAMS &p) { p.uiMkiLength = 17; }, 1, VME_V_ERR_INVALID_PARAM},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new record and a new encoder for each case keep one change from leaking into the next,
        // so a refused setter has to leave the channel's flag at 0.
        VME_V_SRTP_PARAMS params = AesHmac();
        c.change(params);
        EXPECT_EQ(c.expected, CodecCheckSrtpParams(&params, c.rtp));
        VME_V_ENC_HANDLE encoder = Create();
        const uint32_t result = c.rtp != 0 ? VME_V_Encoder_SetSrtpParams(encoder, 1, &params)
                                           : VME_V_Encoder_SetSrtcpParams(encoder, 1, &params);
        EXPECT_EQ(c.expected, result);
        // Starts at a value that is neither 0 nor 1, so the comparison below passes only if the
        // getter has written the flag.
        uint32_t enabled = 7;
        VME_V_SRTP_PARAMS stored;
        ASSERT_EQ(0U, c.rtp != 0 ? VME_V_Encoder_GetSrtpParams(encoder, &enabled, &stored)
                                 : VME_V_Encoder_GetSrtcpParams(encoder, &enabled, &stored));
        EXPECT_EQ(c.expected == 0 ? 1U : 0U, enabled);
        ASSERT_EQ(0U, VME_V_Encoder_Delete(encoder));
    }
}

TEST_F(SrtpTest, WindowOutsideTheRangeBecomes128)
{
    // Pairs of the window asked for and the window expected. Both ends, 128 and 4096, are kept; 64
    // and 0 lie below and 5000 above, and they all become 128 without an error.
    const uint32_t windows[][2] = {{64, 128}, {5000, 128}, {128, 128}, {4096, 4096}, {0, 128}};
    for (const auto &window : windows) {
        SCOPED_TRACE(window[0]);
        VME_V_DEC_HANDLE decoder = CreateDec();
        VME_V_SRTP_PARAMS params = AesHmac(window[0]);
        ASSERT_EQ(0U, VME_V_Decoder_SetSrtpParams(decoder, 1, &params));
        // The correction is written back into the caller's own record. A caller that passes the
        // same record again therefore passes the corrected window.
        EXPECT_EQ(window[1], params.uiWindowSize);
        // The window is the last argument of the engine call, so this shows that the corrected
        // value, not the requested one, reaches the engine.
        EXPECT_EQ(static_cast<int64_t>(window[1]), LastArgs("ViEEncryption::EnableSRTP").back());
        ASSERT_EQ(0U, VME_V_Decoder_Delete(decoder));
    }
}

TEST_F(SrtpTest, DataTypeRefusalsGettersAndDisable)
{
    VME_V_SRTP_PARAMS params = AesHmac();
    // Encoders treat the wrong half as a wrong handle: RTCP-only refuses SRTP, and RTP-only
    // refuses SRTCP in the setter and the getter alike.
    VME_V_ENC_HANDLE rtcpOnly = Create(VME_V_DATATYPE_ONLY_RTCP);
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Encoder_SetSrtpParams(rtcpOnly, 1, &params));
    VME_V_ENC_HANDLE encRtpOnly = Create(VME_V_DATATYPE_ONLY_RTP);
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Encoder_SetSrtcpParams(encRtpOnly, 1, &params));
    uint32_t enabled = 0;
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Encoder_GetSrtcpParams(encRtpOnly, &enabled, &params));
    // Decoders refuse only SRTP on an RTCP-only channel.
    VME_V_DEC_HANDLE decRtcpOnly = CreateDec(VME_V_DATATYPE_ONLY_RTCP);
    // The decoder reports the same kind of refusal as a bad parameter, not as a bad handle, so
    // callers can't share one error test for both sides.
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Decoder_SetSrtpParams(decRtcpOnly, 1, &params));
    EXPECT_EQ(0U, VME_V_Decoder_SetSrtcpParams(decRtcpOnly, 1, &params));
    VME_V_DEC_HANDLE rtpOnly = CreateDec(VME_V_DATATYPE_ONLY_RTP);
    EXPECT_EQ(0U, VME_V_Decoder_SetSrtcpParams(rtpOnly, 1, &params));
    EXPECT_EQ(0U, VME_V_Decoder_GetSrtcpParams(rtpOnly, &enabled, &params));
    EXPECT_EQ(1U, enabled);
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Decoder_SetSrtpParams(rtpOnly, 1, nullptr));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Decoder_GetSrtpParams(rtpOnly, nullptr, &params));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Decoder_GetSrtpParams(rtpOnly, &enabled, nullptr));

    VME_V_DEC_HANDLE decoder = CreateDec();
    ASSERT_EQ(0U, VME_V_Decoder_SetSrtpParams(decoder, 1, &params));
    // The other direction is off: its getter leaves the record as it was.
    VME_V_SRTP_PARAMS untouched;
    // A recognisable fill makes any byte the getter writes visible in the memcmp below.
    memset(&untouched, 0x5A, sizeof(untouched));
    VME_V_SRTP_PARAMS copy = untouched;
    enabled = 9;
    ASSERT_EQ(0U, VME_V_Decoder_GetSrtcpParams(decoder, &enabled, &copy));
    EXPECT_EQ(0U, enabled);
    EXPECT_EQ(0, memcmp(&untouched, &copy, sizeof(copy)));
    // Enabling SRTCP with SRTP on first removes the SRTCP state.
    const size_t from = core_.Calls().size();
    ASSERT_EQ(0U, VME_V_Decoder_SetSrtcpParams(decoder, 1, &params));
    // The MKI enable is watched but not expected, because this record has an MKI length of 0. The
    // MKI is removed before the SRTP state it belongs to.
    EXPECT_EQ((std::vector<std::string>{"ViEEncryption::DisableSRTPMKI", "ViEEncryption::DisableSRTP",
                                        "ViEEncryption::EnableSRTP"}),
              CallsSince(from, {"ViEEncryption::DisableSRTPMKI", "ViEEncryption::DisableSRTP",
                                "ViEEncryption::EnableSRTP", "ViEEncryption::EnableSRTPMKI"}));
    EXPECT_EQ((std::vector<int64_t>{DecChannel(decoder), 0, 0}), LastArgs("ViEEncryption::DisableSRTP"));
    // Disabling takes a null record.
    ASSERT_EQ(0U, VME_V_Decoder_SetSrtpParams(decoder, 0, nullptr));
    // The two halves are switched separately: after SRTP is turned off, SRTCP still reports 1 and
    // returns its full record.
    ASSERT_EQ(0U, VME_V_Decoder_GetSrtpParams(decoder, &enabled, &copy));
    EXPECT_EQ(0U, enabled);
    ASSERT_EQ(0U, VME_V_Decoder_GetSrtcpParams(decoder, &enabled, &copy));
    EXPECT_EQ(1U, enabled);
    // Compares whole records, padding included. That works because AesHmac clears the memory
    // before it sets the fields.
    EXPECT_EQ(0, memcmp(&params, &copy, sizeof(copy)));
    // The encryption interface was taken once.
    EXPECT_EQ(1, core_.Count("ViEEncryption::GetInterface"));
}

TEST_F(SrtpTest, StartedChannelsStopChangeAndRestart)
{
    VME_V_ENC_HANDLE encoder = Configured();
    ASSERT_EQ(0U, VME_V_Encoder_Start(encoder));
    VME_V_DEC_HANDLE decoder = ConfiguredDec();
    ASSERT_EQ(0U, VME_V_Decoder_Start(decoder));
    // CallsSince returns just the calls named here, in the order they were made, so unrelated
    // engine calls don't disturb the comparisons.
    const std::vector<std::string> watched = {"ViEBase::StopSend", "ViEBase::StartSend", "ViEBase::StopReceive",
                                              "ViEBase::StartReceive", "ViEEncryption::EnableSRTP",
                                              "ViEEncryption::EnableSRTPMKI"};
    VME_V_SRTP_PARAMS params = AesHmac();
    // A length above 0 is what brings the EnableSRTPMKI call into the sequence.
    params.uiMkiLength = 4;
    size_t from = core_.Calls().size();
    ASSERT_EQ(0U, VME_V_Encoder_SetSrtpParams(encoder, 1, &params));
    // The channel is stopped before the keys change and started only after both enable steps, so
    // no media runs on a half-applied setting.
    EXPECT_EQ((std::vector<std::string>{"ViEBase::StopSend", "ViEEncryption::EnableSRTP",
                                        "ViEEncryption::EnableSRTPMKI", "ViEBase::StartSend"}),
              CallsSince(from, watched));
    from = core_.Calls().size();
    ASSERT_EQ(0U, VME_V_Decoder_SetSrtcpParams(decoder, 1, &params));
    EXPECT_EQ((std::vector<std::string>{"ViEBase::StopReceive", "ViEEncryption::EnableSRTP",
                                        "ViEEncryption::EnableSRTPMKI", "ViEBase::StartReceive"}),
              CallsSince(from, watched));
    // A failing check restarts the channel and changes nothing.
    VME_V_SRTP_PARAMS bad = AesHmac();
    // AES needs the combined length of 30, a 16-byte key and a 14-byte salt, so 16 alone fails the
    // check.
    bad.uiCipherKeyLen = 16;
    from = core_.Calls().size();
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Decoder_SetSrtcpParams(decoder, 1, &bad));
    // The stop comes before the check, so even a refused record interrupts the stream for a
    // moment. No engine encryption call is made in between.
    EXPECT_EQ((std::vector<std::string>{"ViEBase::StopReceive", "ViEBase::StartReceive"}), CallsSince(from, watched));
    // The flag is still 1 from the successful SRTCP enable above; a refused record doesn't switch
    // off protection that is already in place.
    EXPECT_EQ(1U, Dec(decoder)->bSrtcpEnable);
    EXPECT_EQ(1U, Dec(decoder)->bStarted);
    // A stop the engine refuses ends the change before anything happens.
    core_.Script("ViEBase::StopSend", -1, 0x31);
    EXPECT_EQ(0x31U, VME_V_Encoder_SetSrtcpParams(encoder, 1, &params));
    EXPECT_EQ(0U, Record(encoder)->bSrtcpEnable);
}

TEST_F(SrtpTest, FailingReEnableLeavesTheChannelStoppedAndTheFlagClear)
{
    // The three steps a re-enable with an MKI goes through, in order: removing the old state,
    // enabling, then setting the MKI. Whichever fails, the outcome has to be the same.
    const char *const failing[] = {"ViEEncryption::DisableSRTP", "ViEEncryption::EnableSRTP",
                                   "ViEEncryption::EnableSRTPMKI"};
    for (const char *op : failing) {
        SCOPED_TRACE(op);
        VME_V_DEC_HANDLE decoder = ConfiguredDec();
        ASSERT_EQ(0U, VME_V_Decoder_Start(decoder));
        VME_V_SRTP_PARAMS params = AesHmac();
        params.uiMkiLength = 2;
        // The first enable has to succeed. It leaves state behind for the second call to remove,
        // which is how the DisableSRTP failure is reached.
        ASSERT_EQ(0U, VME_V_Decoder_SetSrtpParams(decoder, 1, &params));
        core_.Script(op, -1, 0x44);
        EXPECT_EQ(VME_V_ERR_FAILED, VME_V_Decoder_SetSrtpParams(decoder, 1, &params));
        // Without this the repair below would meet the same scripted failure.
        core_.ClearScript(op);
        // The flag was 1 after the first enable. It has to drop to 0 here, because the old state
        // may already be gone and the new one isn't complete.
        EXPECT_EQ(0U, Dec(decoder)->bSrtpEnable);
        // Unlike a refused record, a failed engine step doesn't restart the channel, so it can't
        // go on receiving without the protection that was asked for.
        EXPECT_EQ(0U, Dec(decoder)->bStarted);
        uint32_t enabled = 1;
        VME_V_SRTP_PARAMS copy;
        ASSERT_EQ(0U, VME_V_Decoder_GetSrtpParams(decoder, &enabled, &copy));
        EXPECT_EQ(0U, enabled);
        // A later successful enable repairs it; the channel is started again
        // by its owner.
        ASSERT_EQ(0U, VME_V_Decoder_SetSrtpParams(decoder, 1, &params));
        EXPECT_EQ(1U, Dec(decoder)->bSrtpEnable);
        ASSERT_EQ(0U, VME_V_Decoder_Start(decoder));
        ASSERT_EQ(0U, VME_V_Decoder_Delete(decoder));
    }
}

TEST_F(SrtpTest, DeleteSwitchesSrtpOff)
{
    VME_V_DEC_HANDLE decoder = CreateDec();
    VME_V_SRTP_PARAMS params = AesHmac();
    params.uiMkiLength = 3;
    ASSERT_EQ(0U, VME_V_Decoder_SetSrtpParams(decoder, 1, &params));
    ASSERT_EQ(0U, VME_V_Decoder_SetSrtcpParams(decoder, 1, &params));
    // Read before the deletion, since the handle can't be asked for its channel afterwards.
    const int32_t channel = DecChannel(decoder);
    const size_t from = core_.Calls().size();
    ASSERT_EQ(0U, VME_V_Decoder_Delete(decoder));
    // One pair of calls for each half that was enabled, with the MKI going first in each pair.
    EXPECT_EQ((std::vector<std::string>{"ViEEncryption::DisableSRTPMKI", "ViEEncryption::DisableSRTP",
                                        "ViEEncryption::DisableSRTPMKI", "ViEEncryption::DisableSRTP"}),
              CallsSince(from, {"ViEEncryption::DisableSRTPMKI", "ViEEncryption::DisableSRTP"}));
    EXPECT_EQ((std::vector<int64_t>{channel, 0, 0}), LastArgs("ViEEncryption::DisableSRTP"));
}

TEST_F(SrtpTest, AcceptedPoliciesRoundTripThroughLibsrtp)
{
    // A local object that the engine refers to by pointer, so the engine has to be down before
    // this function returns. The ExitCompletely at the end sees to that.
    SrtpBackend backend;
    core_.Engine()->encryption.backend = &backend;
    struct Case {
        const char *what;
        void (*change)(VME_V_SRTP_PARAMS &);
        // False where the policy has no authentication, because SRTCP refuses such a record.
        bool rtcpToo;
        // False for the null cipher, where the payload has to stay readable and just the tag is
        // added.
        bool encrypts;
    };
    const Case cases[] = {
        {"AES-128 with HMAC-SHA1 80", [](VME_V_SRTP_PARAMS &) {}, true, true},
        {"AES-128 with HMAC-SHA1 32", [](VME_V_SRTP_PARAMS &p) { p.uiAuthTagLen = 4; }, true, true},
        {"AES-128 without authentication (RTP only)",
         [](VME_V_SRTP_PARAMS &p) {
             p.eAuthType = VME_V_AUTH_NULL;
             p.uiAuthKeyLen = 0;
             p.uiAuthTagLen = 0;
         },
         false, true},
        {"null cipher with HMAC-SHA1",
         [](VME_V_SRTP_PARAMS &p) {
             p.eCipherType = VME_V_CIPHER_NULL;
             p.uiCipherKeyLen = 0;
         },
         true, false},
        {"with a 16-byte MKI",
         [](VME_V_SRTP_PARAMS &p) {
             p.uiMkiLength = 16;
             memset(p.aucMkiValue, 0xA5, 16);
         },
         true, true},
        {"window 64 corrected", [](VME_V_SRTP_PARAMS &p) { p.uiWindowSize = 64; }, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VME_V_ENC_HANDLE encoder = Create();
        VME_V_DEC_HANDLE decoder = CreateDec();
        VME_V_SRTP_PARAMS params = AesHmac();
        c.change(params);
        // Each side gets its own copy, because the setters may correct the window inside the
        // record they are given.
        VME_V_SRTP_PARAMS receive = params;
        ASSERT_EQ(0U, VME_V_Encoder_SetSrtpParams(encoder, 1, &params));
        ASSERT_EQ(0U, VME_V_Decoder_SetSrtpParams(decoder, 1, &receive));
        // The sequence number has to move on for each packet, since libsrtp refuses a repeated one
        // as a replay.
        for (uint16_t sequence = 1; sequence <= 3; ++sequence) {
            const std::vector<uint8_t> clear = RtpPacket(sequence);
            std::vector<uint8_t> packet = clear;
            ASSERT_TRUE(backend.Protect(Channel(encoder), true, packet));
            // A packet of 52 bytes has to exceed 51 when encrypted, so equal length passes for the
            // policy without a tag. With the null cipher it has to exceed 52, which proves that a
            // tag was appended.
            EXPECT_GT(packet.size(), clear.size() - (c.encrypts ? 1 : 0));
            // SRTP leaves the 12-byte header in the clear, so just the 40 payload bytes are
            // compared. They have to differ exactly when the policy encrypts.
            EXPECT_EQ(c.encrypts, memcmp(packet.data() + 12, clear.data() + 12, clear.size() - 12) != 0);
            ASSERT_TRUE(backend.Unprotect(DecChannel(decoder), true, packet));
            EXPECT_EQ(clear, packet);
        }
        if (c.rtcpToo) {
            ASSERT_EQ(0U, VME_V_Encoder_SetSrtcpParams(encoder, 1, &params));
            ASSERT_EQ(0U, VME_V_Decoder_SetSrtcpParams(decoder, 1, &receive));
            const std::vector<uint8_t> clear = RtcpPacket();
            std::vector<uint8_t> packet = clear;
            ASSERT_TRUE(backend.Protect(Channel(encoder), false, packet));
            // A tampered packet is refused when authenticated.
            std::vector<uint8_t> tampered = packet;
            // Flips one bit in the SSRC, 0x34 becoming 0x35. That field is sent in the clear but
            // is covered by the authentication tag.
            tampered[5] ^= 1;
            // The altered copy goes first on purpose: a packet that fails authentication must not
            // mark its index as seen, or the genuine one below would be refused as a replay.
            EXPECT_FALSE(backend.Unprotect(DecChannel(decoder), false, tampered));
            ASSERT_TRUE(backend.Unprotect(DecChannel(decoder), false, packet));
            EXPECT_EQ(clear, packet);
        }
        const int32_t sending = Channel(encoder);
        const int32_t receiving = DecChannel(decoder);
        ASSERT_EQ(0U, VME_V_Encoder_Delete(encoder));
        ASSERT_EQ(0U, VME_V_Decoder_Delete(decoder));
        // Deleting a channel also has to remove its policies from the backend. One half is probed
        // on each side.
        EXPECT_FALSE(backend.Has(sending, 1, 1));
        EXPECT_FALSE(backend.Has(receiving, 0, 0));
    }
    ExitCompletely();
}

}  // namespace
}  // namespace vme_test
