// The audio engine's RTP and RTCP parsers (extension elements, SEI chunks,
// the compound walk, SDES items, APP data), the SRTP unprotect wrapper
// (fixed key, a 4-byte MKI before the tag) and the receive stream's put
// path (parse, payload-type checks, jitter buffer, Opus decoding on the
// next pull) on arbitrary bytes. The low two bits of the first byte pick
// the target. With DODADA_FUZZ_SEED_DIR set, packets built by the engine
// itself (RTP with every extension element, regular and APP compounds,
// BYE, SRTP and SRTCP with the MKI, Opus RTP) are written there first as
// seeds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "audio_engine/codec/codec_registry.h"
#include "audio_engine/rtp/vme_rtp_session.h"
#include "audio_engine/srtp/vme_srtp.h"
#include "audio_engine/stream/vme_stream_recv.h"
#include "audio_engine/srtp/vme_srtp_profile.h"

namespace {

// Serves as the SEI source while WriteSeeds packs its RTP seeds. Byte i holds the value i, so the
// SEI part of a seed is the same on every run.
int32_t SeedSei(uint8_t *buffer, uint32_t size, uint32_t *length)
{
    for (uint32_t i = 0; i < size && i < VME_RTP_SEI_MAX; ++i) {
        buffer[i] = static_cast<uint8_t>(i);
    }
    *length = VME_RTP_SEI_MAX;
    return 0;
}

// Stores a packet in the layout LLVMFuzzerTestOneInput reads: one selector byte, then uiLength
// bytes from aucData. The selector has to match the branch the packet is meant for, because
// nothing else in the file tells the target what it holds.
void WriteSeed(const std::string &dir, const std::string &name, uint8_t selector, const VME_PACKET_STRU &packet)
{
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out.put(static_cast<char>(selector));
    out.write(reinterpret_cast<const char *>(packet.aucData), packet.uiLength);
}

// The seed sender and the fuzzed receiver both take this key and the MKI below through MakeSrtp.
// Changing either one makes srtp_mki and srtcp_mki files written earlier stop matching the
// receiver.
constexpr uint8_t kKey[30] = {1, 2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                               16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
constexpr VME_SRTP_MKI_STRU kMki = {4, {0xA1, 0xB2, 0xC3, 0xD4}};

// Builds a session for one direction with the MKI switched on, and aborts on failure, so callers
// need no null check. The caller owns the result: WriteSrtpSeeds deletes its sender, while the
// receiver's session is kept for the life of the process.
VME_SRTP_SESSION_STRU *MakeSrtp(int32_t direction)
{
    VME_SRTP_SESSION_STRU *session = nullptr;
    const VME_SRTP_SETTING_STRU setting = VME_srtp_ProfileSetting(kKey);
    if (VME_srtp_CreatSession(&session, direction, &setting) != VME_SRTP_OK ||
        VME_srtp_EnableMKI(session, &kMki) != VME_SRTP_OK) {
        std::abort();
    }
    return session;
}

// An RTP packet of the Opus payload type with a real 20 ms Opus payload.
VME_PACKET_STRU OpusPacket(VME_RTP_SESSION_STRU *session)
{
    // The codec instance is needed for this one frame only. Its encoder is destroyed before the
    // instance goes back to the codec manager.
    VME_CODEC_INST_STRU *codec = nullptr;
    if (VME_Codec_Mgr_GetCodec("opus", &codec) != 0 || codec->ops->encCreate(codec) != 0) {
        std::abort();
    }
    VME_CODEC_PARAMS_STRU params {};
    std::strcpy(params.cCodecName, "opus");
    params.iSampleFreq = 16000;
    VME_CODEC_INFO_STRU info {};
    (void)VME_Codec_Mgr_GetDefaultParams(&params, nullptr);
    (void)VME_Codec_Mgr_GetCodecInfo(&params, nullptr, &info);
    (void)codec->ops->encCtl(codec->instance, VME_CODEC_CTL_INIT, &info);
    // 320 samples at 16000 Hz are the 20 ms of one frame.
    int16_t pcm[320];
    for (int i = 0; i < 320; ++i) {
        // A ramp from -6400 (i % 64 = 0) up to 6200 (i % 64 = 63) that restarts every 64 samples,
        // which is 250 Hz at this rate. The encoder therefore gets a signal rather than silence.
        pcm[i] = static_cast<int16_t>((i % 64) * 200 - 6400);
    }
    uint8_t bits[1500];
    VME_CODEC_ENCODE_STRU record {pcm, 320, 0, 0, bits, 0, 0};
    (void)codec->ops->encode(codec->instance, &record);
    codec->ops->encDestroy(codec->instance);
    (void)VME_Codec_Mgr_Free(codec);
    VME_PACKET_STRU packet {};
    // The payload pointer refers to this function's own bits array, so callers may use only
    // aucData and uiLength of the returned packet.
    packet.u.stRtp.pucPayload = bits;
    packet.u.stRtp.uiPayloadLen = static_cast<uint32_t>(record.outputLength);
    packet.u.stRtp.ucPayloadType = 112;
    packet.u.stRtp.uiAdvanceSeq = 1;
    if (VME_RtpRtcp_PackRtpPacket(session, &packet, nullptr, 0, 0) != 0) {
        std::abort();
    }
    return packet;
}

void WriteSrtpSeeds(const std::string &dir, VME_RTP_SESSION_STRU *session)
{
    VME_SRTP_SESSION_STRU *sender = MakeSrtp(VME_SRTP_DIR_SEND);
    VME_PACKET_STRU rtp = OpusPacket(session);
    // Has to be written before the protect call, which works in place on the same aucData.
    // Selector 3 sends this plain packet to the receive stream.
    WriteSeed(dir, "opus_rtp", 3, rtp);
    auto length = static_cast<int32_t>(rtp.uiLength);
    // length goes in as the plain size and comes back as the protected size, which is then copied
    // to uiLength so that WriteSeed stores the whole result.
    if (VME_srtp_Protect(sender, VME_SRTP_PACKET_RTP, rtp.aucData, &length) == VME_SRTP_OK) {
        rtp.uiLength = static_cast<uint32_t>(length);
        WriteSeed(dir, "srtp_mki", 2, rtp);
    }
    VME_PACKET_STRU report {};
    if (VME_RtpRtcp_PackRtcpPacket(session, &report, 9000) == 0) {
        length = static_cast<int32_t>(report.uiLength);
        if (VME_srtp_Protect(sender, VME_SRTP_PACKET_RTCP, report.aucData, &length) == VME_SRTP_OK) {
            report.uiLength = static_cast<uint32_t>(length);
            // 2 | 4 is 6: the low two bits (6 & 3 = 2) choose the unprotect target, and bit 2
            // makes that target treat the bytes as RTCP.
            WriteSeed(dir, "srtcp_mki", 2 | 4, report);
        }
    }
    VME_srtp_DeleteSession(sender);
}

// Runs two sessions against each other: a produces the RTP, report, APP and SRTP seeds, and b
// takes in a's packets and then leaves, to produce the BYE. A failed session or RTP pack aborts,
// while an RTCP seed that cannot be built is just left out.
void WriteSeeds(const std::string &dir)
{
    VME_RTP_SESSION_STRU *a = nullptr;
    VME_RTP_SESSION_STRU *b = nullptr;
    if (GenerateCNAME(&a, 0, 0x11111111) != 0 || GenerateCNAME(&b, 1, 0x22222222) != 0) {
        std::abort();
    }
    VME_Rtp_SetExtensionEnabled(a, 1);
    VME_Rtp_SetUserId(a, 42);
    VME_Rtp_SetSeiCallbacks(SeedSei, nullptr);
    // Round 0 passes no layer descriptor; rounds 1 to 3 pass one with that many layers, so each
    // descriptor size gets a seed.
    for (uint8_t layers = 0; layers <= 3; ++layers) {
        VME_PACKET_STRU packet {};
        // The payload is 60 zero bytes from the packet's own cleared buffer, taken at offset 1500
        // to stay clear of the headers built at the front.
        packet.u.stRtp.pucPayload = packet.aucData + 1500;
        packet.u.stRtp.uiPayloadLen = 60;
        packet.u.stRtp.uiAdvanceSeq = 1;
        packet.u.stRtp.stExt.ucDataTypeMarker = 1;
        VME_RTP_SVC_DESC_STRU svc {layers, {1, 2, 3}};
        if (VME_RtpRtcp_PackRtpPacket(a, &packet, layers == 0 ? nullptr : &svc, 100, 50) != 0) {
            std::abort();
        }
        // Written before the two parse calls, which get the same packet through a writable
        // pointer. Those calls give both sessions incoming traffic before their reports are built.
        WriteSeed(dir, "rtp_layers_" + std::to_string(layers), 0, packet);
        (void)ParseRtpUpdateSource(b, &packet, 100);
        (void)ParseRtpUpdateSource(a, &packet, 100);
    }
    // The callback is registered without naming a session, so it is cleared here to keep it out of
    // the later seeds and the fuzzing itself.
    VME_Rtp_SetSeiCallbacks(nullptr, nullptr);
    VME_PACKET_STRU report {};
    if (VME_RtpRtcp_PackRtcpPacket(a, &report, 5000) == 0) {
        WriteSeed(dir, "rtcp_sr_sdes", 1, report);
    }
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    VME_APP_DATA_STRU app {3, {'S', 'T', 'A', 'T'}, sizeof(data), data};
    (void)VME_Rtp_SendApp(a, &app);
    VME_PACKET_STRU compound {};
    // The APP data queued just above comes out through this control call; other results write no
    // seed.
    if (VME_RtpRtcp_RTCPCtrl(a, &compound, 6000) == VME_RTCP_APP_BUILT) {
        WriteSeed(dir, "rtcp_app", 1, compound);
    }
    // Leaving has to come before the pack call, so that the compound built next carries the BYE.
    VME_Rtp_Leave(b);
    VME_PACKET_STRU bye {};
    if (VME_RtpRtcp_PackRtcpPacket(b, &bye, 7000) == 0) {
        WriteSeed(dir, "rtcp_rr_bye", 1, bye);
    }
    WriteSrtpSeeds(dir, a);
    VME_Rtp_SessionDestroy(a);
    VME_Rtp_SessionDestroy(b);
}

// The receive side the fuzzer feeds: one receive session, one stream.
struct Receiver {
    // Used directly by targets 0 and 1 and also handed to the stream of target 3, so inputs for
    // one target can change what another one meets.
    VME_RTP_SESSION_STRU *session = nullptr;
    VME_STREAM_RECV_STRU *stream = nullptr;
    VME_SRTP_SESSION_STRU *srtp = nullptr;
    VME_PacketPool *pool = nullptr;
};

// Builds the receiver on the first accepted input and returns the same one afterwards. Session,
// jitter buffer and SRTP state therefore carry over from input to input, and a finding may depend
// on the inputs before it.
Receiver &TheReceiver()
{
    static Receiver receiver = [] {
        Receiver r;
        // The order matters: the stream is created on the session, and the jitter buffer is set up
        // on the stream. The || chain stops at the first failure.
        if (GenerateCNAME(&r.session, 0, 0x11111111) != 0 || VME_PacketPool_Create(&r.pool, 200) != 0 ||
            VME_StreamRecv_Create(&r.stream, r.session, 0) != 0 || VME_StreamRecv_InitJb(r.stream) != 0) {
            std::abort();
        }
        r.srtp = MakeSrtp(VME_SRTP_DIR_RECV);
        return r;
    }();
    return receiver;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The codecs have to be registered before WriteSeeds runs, since OpusPacket looks up "opus"
    // and aborts when it is not found.
    if (VME_Codec_Mgr_Create(nullptr) != 0 || VME_Codec_Mgr_CallBackRegCodec(nullptr) != 0) {
        std::abort();
    }
    const char *dir = std::getenv("DODADA_FUZZ_SEED_DIR");
    if (dir != nullptr && dir[0] != '\0') {
        WriteSeeds(dir);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The empty input is tested first, so size - 1 cannot wrap. The upper bound keeps both copies
    // below within aucData. A lone selector byte passes and gives a packet of length 0.
    if (size < 1 || size - 1 > VME_PACKET_DATA_SIZE) {
        return 0;
    }
    Receiver &r = TheReceiver();
    static uint32_t now = 0;
    // The clock moves 20 per accepted input, whichever target it picks, and is never reset.
    now += 20;
    const uint8_t target = data[0] & 3;
    if (target == 3) {
        // The receive stream's put path, then one pull that decodes.
        VME_PACKET_STRU *packet = nullptr;
        // With no free packet in the pool the input is dropped, not reported as a failure.
        if (VME_Packet_GetEmptyPack(r.pool, &packet) != 0) {
            return 0;
        }
        std::memcpy(packet->aucData, data + 1, size - 1);
        packet->uiLength = static_cast<uint32_t>(size - 1);
        packet->uiPacketType = VME_PACKET_TYPE_RTP;
        packet->uiTime = now;
        (void)VME_StreamRecv_PutPacket(r.stream, packet);
        int16_t pcm[480];
        VME_AUDIO_FRAME_STRU frame {pcm, 0, 0, 0, 0, 0, 0, 0, 0};
        (void)VME_StreamRecv_GetFrame(r.stream, &frame);
        return 0;
    }
    VME_PACKET_STRU packet {};
    // Unprotect works in place and the fuzzer's input must not be modified, so the parsers get a
    // copy.
    std::memcpy(packet.aucData, data + 1, size - 1);
    packet.uiLength = static_cast<uint32_t>(size - 1);
    if (target == 2) {
        auto length = static_cast<int32_t>(packet.uiLength);
        const int32_t type = (data[0] & 4) != 0 ? VME_SRTP_PACKET_RTCP : VME_SRTP_PACKET_RTP;
        (void)VME_srtp_Unprotect(r.srtp, type, packet.aucData, &length, 0);
    } else if (target == 0) {
        (void)ParseRtpUpdateSource(r.session, &packet, now);
    } else {
        (void)VME_RtpRtcp_ParseRtcpPacket(r.session, &packet, now);
        // Running the control step right after the parse lets whatever the packet left in the
        // session feed into the next compound.
        VME_PACKET_STRU out {};
        (void)VME_RtpRtcp_RTCPCtrl(r.session, &out, now);
    }
    return 0;
}
