// Per-SSRC video SRTP against bare libsrtp2: 1200-byte RTP packets of 5
// interleaved SSRCs protected (unprotected) through the media layer's
// per-SSRC sessions, and the same packets through srtp_protect
// (srtp_unprotect) on one libsrtp2 session with the same policy.
#include <srtp2/srtp.h>

#include <cstring>
#include <vector>

#include "media_layer/srtp/media_video_srtp.h"
#include "ratio_report.h"
#include "support/rtc_srtp_lib.h"

namespace {

// Measures the cost of SRTP on video-sized packets twice: through CRTCVideoSrtp, with a session
// looked up by SSRC for each packet, and through one bare libsrtp2 session. Both sides use the
// same key, packet layout and SSRC order, so a pair's times can be set against each other. For the
// receive runs a bare sender makes the packets before the timed loop starts. Sessions are used
// only between RtcSrtpLibAcquire and RtcSrtpLibRelease.
constexpr size_t kPacket = 1200;
constexpr uint32_t kSsrcs[5] = {0x1001, 0x2002, 0x3003, 0x4004, 0x5005};
// Packets made ahead for the receive side (each may be received once).
constexpr size_t kPrepared = 5 * 600;

MediaSrtpKeyParam Key()
{
    MediaSrtpKeyParam key{};
    key.uiCryptoSuite = 1;
    key.uiSecurity = 3;
    // 16 bytes of AES-128 key followed by 14 of salt, the length BareSession's cipher suite takes
    // and copies.
    key.uiKeyLen = 30;
    for (uint32_t i = 0; i < key.uiKeyLen; ++i) {
        // Runs from 0x31 up to 0x31 + 29 * 5 = 0xC2, so no byte wraps.
        key.aucKey[i] = static_cast<uint8_t>(0x31 + i * 5);
    }
    return key;
}

VME_V_SRTP_PARAMS Params()
{
    const MediaSrtpKeyParam key = Key();
    VME_V_SRTP_PARAMS params{};
    (void)VideoSrtpParamsOfKey(&key, &params);
    return params;
}

// The bare session: the policy the object builds.
srtp_t BareSession(uint8_t *key)
{
    const MediaSrtpKeyParam k = Key();
    // policy.key is only a pointer, so the bytes go to the caller's buffer, which must hold at
    // least 30.
    std::memcpy(key, k.aucKey, 30);
    srtp_policy_t policy;
    // Also leaves policy.next null, which ends the policy list that srtp_create walks.
    std::memset(&policy, 0, sizeof(policy));
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
    policy.ssrc.type = ssrc_any_outbound;
    policy.key = key;
    policy.window_size = VIDEO_SRTP_WINDOW;
    // Lets the sender protect a sequence number again instead of failing with a replay error.
    policy.allow_repeat_tx = 1;
    srtp_t session = nullptr;
    (void)srtp_create(&session, &policy);
    return session;
}

// Writes the 12-byte RTP header over the start of p and leaves the rest of the packet alone.
void FillRtp(uint8_t *p, uint32_t ssrc, uint16_t sn)
{
    // Version 2 with no padding, extension or CSRC list, so the header is exactly 12 bytes.
    p[0] = 0x80;
    p[1] = 96;
    p[2] = static_cast<uint8_t>(sn >> 8);
    p[3] = static_cast<uint8_t>(sn);
    std::memset(p + 4, 0x11, 4);
    for (int i = 0; i < 4; ++i) {
        // Network byte order: 0x1001 becomes 00 00 10 01.
        p[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
    }
}

struct Plain {
    Plain()
    {
        for (size_t i = 0; i < kPacket; ++i) {
            // The cast keeps the low 8 bits: i = 20 gives 260, stored as 4.
            payload[i] = static_cast<uint8_t>(i * 13);
        }
    }
    uint8_t payload[kPacket];
};

void ProtectOurs(benchmark::State &state)
{
    (void)RtcSrtpLibAcquire();
    {
        // The inner scope destroys srtp before the library is released below.
        CRTCVideoSrtp srtp;
        const VME_V_SRTP_PARAMS params = Params();
        (void)srtp.VME_EnableSvcSrtp(&params, 1);
        const Plain plain;
        // Protection works in place and appends the authentication tag, so the buffer needs room
        // beyond the packet.
        uint8_t buffer[kPacket + SRTP_MAX_TRAILER_LEN];
        uint32_t n = 0;
        for (auto _ : state) {
            const uint32_t ssrc = kSsrcs[n % 5];
            // The previous round left ciphertext here. This copy and FillRtp are timed on both
            // sides, which draws the ratio a little towards 1.
            std::memcpy(buffer, plain.payload, kPacket);
            // Each SSRC counts its own sequence: n = 7 is SSRC 0x3003 with number 1. After 327,680
            // packets the number wraps to 0 and SRTP's rollover counter carries on.
            FillRtp(buffer, ssrc, static_cast<uint16_t>(n / 5));
            int32_t len = kPacket;
            benchmark::DoNotOptimize(
                srtp.VME_SrtpProtectById(srtp.srtpGetSend(ssrc), buffer, &len, static_cast<int32_t>(sizeof(buffer))));
            ++n;
        }
    }
    (void)RtcSrtpLibRelease();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPacket));
}

void ProtectRef(benchmark::State &state)
{
    (void)RtcSrtpLibAcquire();
    uint8_t key[30];
    srtp_t session = BareSession(key);
    const Plain plain;
    uint8_t buffer[kPacket + SRTP_MAX_TRAILER_LEN];
    uint32_t n = 0;
    for (auto _ : state) {
        std::memcpy(buffer, plain.payload, kPacket);
        FillRtp(buffer, kSsrcs[n % 5], static_cast<uint16_t>(n / 5));
        // In and out parameter: srtp_protect adds the tag's length to it, so it is set anew for
        // each packet.
        int len = kPacket;
        benchmark::DoNotOptimize(srtp_protect(session, buffer, &len));
        ++n;
    }
    (void)srtp_dealloc(session);
    (void)RtcSrtpLibRelease();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPacket));
}

// Protected packets of the 5 SSRCs in sending order, by a bare sender.
std::vector<std::vector<uint8_t>> Prepared()
{
    // Needs the library acquired by the caller, since it creates a session and protects with it.
    uint8_t key[30];
    srtp_t sender = BareSession(key);
    const Plain plain;
    std::vector<std::vector<uint8_t>> packets;
    for (size_t n = 0; n < kPrepared; ++n) {
        std::vector<uint8_t> p(kPacket + SRTP_MAX_TRAILER_LEN);
        std::memcpy(p.data(), plain.payload, kPacket);
        // 600 numbers for each SSRC, 0 to 599, so nothing wraps within the prepared set.
        FillRtp(p.data(), kSsrcs[n % 5], static_cast<uint16_t>(n / 5));
        int len = kPacket;
        (void)srtp_protect(sender, p.data(), &len);
        // Cuts the spare trailer room; with the 10-byte tag 1210 bytes remain, the length the
        // receivers must pass.
        p.resize(static_cast<size_t>(len));
        packets.push_back(p);
    }
    (void)srtp_dealloc(sender);
    return packets;
}

void UnprotectOurs(benchmark::State &state)
{
    (void)RtcSrtpLibAcquire();
    {
        const std::vector<std::vector<uint8_t>> packets = Prepared();
        CRTCVideoSrtp srtp;
        const VME_V_SRTP_PARAMS params = Params();
        (void)srtp.VME_EnableSvcSrtp(&params, 0);
        uint8_t buffer[kPacket + SRTP_MAX_TRAILER_LEN];
        size_t n = 0;
        for (auto _ : state) {
            if (n == kPrepared) {  // every packet was received once: a fresh receiver
                // Replacing the sessions is not part of receiving, so it is kept out of the time.
                // Without new ones the replay check would refuse the packets on the second pass.
                state.PauseTiming();
                (void)srtp.VME_DisableSvcSrtp(0);
                (void)srtp.VME_EnableSvcSrtp(&params, 0);
                n = 0;
                state.ResumeTiming();
            }
            const std::vector<uint8_t> &p = packets[n];
            std::memcpy(buffer, p.data(), p.size());
            int32_t len = static_cast<int32_t>(p.size());
            // Must follow the same n % 5 order as Prepared, so that the session chosen is the one
            // for the SSRC in the packet.
            const uint32_t ssrc = kSsrcs[n % 5];
            benchmark::DoNotOptimize(srtp.VME_SrtpUnprotectById(srtp.srtpGetRecv(ssrc), buffer, &len));
            ++n;
        }
    }
    (void)RtcSrtpLibRelease();
    // Counts the 1200 plain bytes without the tag, as the protect runs do.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPacket));
}

void UnprotectRef(benchmark::State &state)
{
    (void)RtcSrtpLibAcquire();
    {
        const std::vector<std::vector<uint8_t>> packets = Prepared();
        uint8_t key[30];
        srtp_t session = BareSession(key);
        uint8_t buffer[kPacket + SRTP_MAX_TRAILER_LEN];
        size_t n = 0;
        for (auto _ : state) {
            if (n == kPrepared) {
                state.PauseTiming();
                (void)srtp_dealloc(session);
                // Refills key with the same bytes, so the new session can open the same packets,
                // with an empty replay history.
                session = BareSession(key);
                n = 0;
                state.ResumeTiming();
            }
            const std::vector<uint8_t> &p = packets[n];
            std::memcpy(buffer, p.data(), p.size());
            int len = static_cast<int>(p.size());
            benchmark::DoNotOptimize(srtp_unprotect(session, buffer, &len));
            ++n;
        }
        (void)srtp_dealloc(session);
    }
    (void)RtcSrtpLibRelease();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPacket));
}

// The two rows of a pair share their name up to the last part, "ours" or "ref".
BENCHMARK(ProtectOurs)->Name("video_srtp_protect_1200x5/ours");
BENCHMARK(ProtectRef)->Name("video_srtp_protect_1200x5/ref");
BENCHMARK(UnprotectOurs)->Name("video_srtp_unprotect_1200x5/ours");
BENCHMARK(UnprotectRef)->Name("video_srtp_unprotect_1200x5/ref");

}  // namespace

int main(int argc, char **argv)
{
    return dodada_bench::RunWithRatios(argc, argv);
}
