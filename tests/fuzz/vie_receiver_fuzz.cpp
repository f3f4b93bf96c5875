// The video channel's receiver on arbitrary packets: RTP and RTCP through
// its socket entries, without SRTP and with a fixed key and a 4-byte MKI,
// on a clock the input advances (so the loss map fills, is swept and
// forgets). Input: one mode byte (bit 0: SRTP), then records of
// [u16 length][u8 kind: bit 0 RTCP, bits 1-7 ms to advance][bytes]. With
// DODADA_FUZZ_SEED_DIR set, runs of plain and protected packets are written
// there first as seeds.
#include <srtp2/srtp.h>
#include <string.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "video_engine/channel/channel_clock.h"
#include "video_engine/channel/vie_receiver.h"

namespace {

// The AES-CM-128 policies take 30 bytes here: a 16-byte key followed by a 14-byte salt. The seed
// writer and the receiving sessions share them, so the protected seeds can be authenticated.
const uint8_t kKey[30] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
const uint8_t kMki[4] = {0xA1, 0xB2, 0xC3, 0xD4};
// In microseconds. It only moves forward and is not reset between inputs, so a receiver may start
// at any later time.
int64_t g_nowUs = 1000000000;

// Installed as the channel clock by LLVMFuzzerInitialize. Time stands still except where a record
// advances it.
int64_t Now()
{
    return g_nowUs;
}

// Makes a session that accepts any SSRC, which is needed because the input chooses the SSRC.
// Returns null on failure, so callers check before using or freeing it; the caller owns the
// session.
srtp_t MakeSession(bool outbound, bool withMki)
{
    srtp_policy_t policy;
    // Clearing matters: libsrtp reads the fields left unset here, such as the link to a next
    // policy, which has to be null.
    memset(&policy, 0, sizeof(policy));
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
    policy.ssrc.type = outbound ? ssrc_any_outbound : ssrc_any_inbound;
    policy.window_size = 128;
    srtp_master_key_t master{const_cast<uint8_t *>(kKey), const_cast<uint8_t *>(kMki), 4};
    srtp_master_key_t *keys[1] = {&master};
    // libsrtp takes either a list of master keys with their MKIs or one bare key. Only the seed
    // writer uses the list; the receiving sessions use the bare key, and the receiver is told the
    // MKI separately.
    if (withMki) {
        policy.keys = keys;
        policy.num_master_keys = 1;
    } else {
        policy.key = const_cast<uint8_t *>(kKey);
    }
    srtp_t session = nullptr;
    return srtp_create(&session, &policy) == srtp_err_status_ok ? session : nullptr;
}

// Builds a version 2 header without extension or CSRCs, big-endian, followed by 0x5A filler.
// Sequence 1500 (0x05DC) becomes bytes 0x05 0xDC. length must be at least 12, because the header
// is written without a check.
std::vector<uint8_t> Rtp(uint16_t sequence, uint32_t timestamp, size_t length)
{
    std::vector<uint8_t> packet(length, 0x5A);
    packet[0] = 0x80;
    packet[1] = 96;
    packet[2] = static_cast<uint8_t>(sequence >> 8);
    packet[3] = static_cast<uint8_t>(sequence);
    packet[4] = static_cast<uint8_t>(timestamp >> 24);
    packet[5] = static_cast<uint8_t>(timestamp >> 16);
    packet[6] = static_cast<uint8_t>(timestamp >> 8);
    packet[7] = static_cast<uint8_t>(timestamp);
    // Bytes 8 to 10 keep the filler, so the SSRC is 0x5A5A5A07 in each seed packet.
    packet[11] = 7;
    return packet;
}

// Writes the record form that LLVMFuzzerTestOneInput reads back. The size has to fit 16 bits: 200
// is stored as 0x00 0xC8.
void AppendRecord(std::vector<uint8_t> &out, const std::vector<uint8_t> &packet, uint8_t kind)
{
    out.push_back(static_cast<uint8_t>(packet.size() >> 8));
    out.push_back(static_cast<uint8_t>(packet.size()));
    out.push_back(kind);
    out.insert(out.end(), packet.begin(), packet.end());
}

void WriteSeeds(const std::string &dir)
{
    // Covers steps in order (100, 101), a gap (104), a late arrival (102), the wrap from 65535 to
    // 0, a small gap (3) and a long jump (1500).
    const uint16_t sequences[] = {100, 101, 104, 102, 65535, 0, 3, 1500};
    // Each run starts with its mode byte: 0 for plain, 1 for SRTP.
    std::vector<uint8_t> plain{0};
    std::vector<uint8_t> protectedRun{1};
    srtp_t writer = MakeSession(true, true);
    uint32_t ts = 0;
    for (uint16_t sequence : sequences) {
        std::vector<uint8_t> packet = Rtp(sequence, ts += 3000, 200);
        // 40 << 1 leaves bit 0 clear, meaning RTP, and advances the clock by 40 ms.
        AppendRecord(plain, packet, static_cast<uint8_t>(40 << 1));
        // Room for what protection appends in place: a 4-byte MKI and a 10-byte tag, so 200 bytes
        // become 214.
        packet.resize(packet.size() + 64);
        int length = 200;
        if (writer != nullptr && srtp_protect_mki(writer, packet.data(), &length, 1, 0) == srtp_err_status_ok) {
            packet.resize(static_cast<size_t>(length));
            AppendRecord(protectedRun, packet, static_cast<uint8_t>(90 << 1));
        }
    }
    std::vector<uint8_t> rtcp(32, 0);
    rtcp[0] = 0x80;
    // Type 201 is a receiver report. The length field of 7 counts 32-bit words minus one, so (7 +
    // 1) * 4 gives the 32 bytes.
    rtcp[1] = 201;
    rtcp[3] = 7;
    AppendRecord(plain, rtcp, 1);
    // Goes into the SRTP run unprotected, and its first byte does not carry RTCP version 2.
    std::vector<uint8_t> arq{0x01, 'A', 'R', 'Q', 0, 0, 0, 0, 1, 2, 3, 4};
    AppendRecord(protectedRun, arq, 1);
    rtcp.resize(32 + 64);
    // SRTCP also appends a 4-byte index, so 32 bytes grow to 50, within the 64 spare ones.
    int length = 32;
    if (writer != nullptr && srtp_protect_rtcp_mki(writer, rtcp.data(), &length, 1, 0) == srtp_err_status_ok) {
        rtcp.resize(static_cast<size_t>(length));
        AppendRecord(protectedRun, rtcp, 1);
    }
    if (writer != nullptr) {
        srtp_dealloc(writer);
    }
    std::ofstream(dir + "/plain_run", std::ios::binary)
        .write(reinterpret_cast<const char *>(plain.data()), static_cast<std::streamsize>(plain.size()));
    std::ofstream(dir + "/srtp_run", std::ios::binary)
        .write(reinterpret_cast<const char *>(protectedRun.data()), static_cast<std::streamsize>(protectedRun.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // libsrtp must be initialised before any session is created, and WriteSeeds already creates
    // one.
    if (srtp_init() != srtp_err_status_ok) {
        std::abort();
    }
    vme_engine::SetChannelClockForTest(Now);
    const char *dir = std::getenv("DODADA_FUZZ_SEED_DIR");
    if (dir != nullptr) {
        WriteSeeds(dir);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const bool srtp = (data[0] & 1) != 0;
    // A new receiver for each input, so only the clock carries over from earlier inputs.
    vme_engine::ViEReceiver receiver(1, 2, nullptr);
    srtp_t rtpSession = nullptr;
    srtp_t rtcpSession = nullptr;
    if (srtp) {
        rtpSession = MakeSession(false, false);
        rtcpSession = MakeSession(false, false);
        receiver.SetSrtpAuthParams(3, 10);
        receiver.SetSrtcpAuthParams(3, 10);
        receiver.SetSRTPMKI(4, kMki);
        receiver.SetSRTCPMKI(4, kMki);
        receiver.SetSrtpSession(rtpSession);
        receiver.RegisterSrtcpSession(rtcpSession);
    }
    size_t offset = 1;
    // A record needs its full 3-byte header; one or two leftover bytes are ignored.
    while (offset + 3 <= size) {
        const size_t length = (static_cast<size_t>(data[offset]) << 8) | data[offset + 1];
        const uint8_t kind = data[offset + 2];
        offset += 3;
        // A record that claims more than is left is cut short: 200 claimed with 50 left delivers
        // 50. A length of 0 still delivers an empty packet.
        const size_t take = length < size - offset ? length : size - offset;
        // Packets are worked on in place, in a buffer of their own size as the
        // application's (a socket's is larger).
        std::vector<uint8_t> packet(data + offset, data + offset + take);
        offset += take;
        // The clock moves before delivery, by at most 127 ms: kind 180 gives 90 ms, or 90000 us.
        g_nowUs += static_cast<int64_t>(kind >> 1) * 1000;
        if ((kind & 1) != 0) {
            receiver.IncomingRTCP(packet.data(), static_cast<int32_t>(packet.size()));
        } else {
            receiver.IncomingRTP(packet.data(), static_cast<int32_t>(packet.size()));
        }
    }
    vme_engine::ViEReceiverStatistics statistics{};
    receiver.GetChrVieRcvStatistics(&statistics);
    // The receiver outlives the sessions, as it is destroyed only on return, so it has to let go
    // of both before they are freed.
    receiver.SetSrtpSession(nullptr);
    receiver.DeregisterSrtcpSession();
    if (rtpSession != nullptr) {
        srtp_dealloc(rtpSession);
    }
    if (rtcpSession != nullptr) {
        srtp_dealloc(rtcpSession);
    }
    return 0;
}
