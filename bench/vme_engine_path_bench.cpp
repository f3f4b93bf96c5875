// The engine's two per-frame paths against the libraries doing the same
// work, in one run:
// - "pull": one 10 ms playout frame of the engine (receive queue, SRTP
//   unprotection, packet distribution, Opus decoding of a 20 ms packet every
//   second pull, conference mix and the hub's conversion to 44.1 kHz)
//   against libsrtp2's srtp_unprotect, opus_decode and the speexdsp
//   resampler at 16 kHz -> 44.1 kHz;
// - "up": one 10 ms captured frame (hub conversion to 16 kHz, conference
//   mix, the send stream's Opus encoding and RTP packing) against the
//   speexdsp resampler 44.1 kHz -> 16 kHz and opus_encode.
// The decoding inside the pull is done by a stream object made here with
// opus_decode, as the reference does, until the engine's receive stream is
// in the path.
#include <benchmark/benchmark.h>
#include <opus/opus.h>
#include <speex/speex_resampler.h>
#include <srtp2/crypto_types.h>
#include <srtp2/srtp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "audio_engine/codec/codec_registry.h"
#include "audio_engine/conf/vme_conf.h"
#include "audio_engine/hub/vme_audio.h"
#include "audio_engine/rtp/vme_rtp_session.h"
#include "audio_engine/run/vme_engine_run.h"
#include "audio_engine/srtp/vme_srtp.h"
#include "audio_engine/stream/vme_stream_send.h"
#include "audio_engine/stream/vme_transport.h"
#include "audio_engine/vme_ops.h"
#include "audio_engine/srtp/vme_srtp_profile.h"
#include "ratio_report.h"

namespace {

// Runs four benchmarks of 20000 passes, each pass standing for 10 ms of audio. Both pull
// benchmarks get their input from ProtectedPackets, which encodes and protects the packets before
// timing starts, and feed in one packet on every even pass. Engine sets up the modules and a
// channel for the "ours" halves, with BenchOps supplying the stream callbacks that decode. UpOurs
// carries a captured tone through hub, conference and send stream, where UpReference resamples and
// encodes directly. The counters for voiced pulls and packet size show whether the two halves of a
// pair did comparable work.
constexpr int kRate = 16000;
constexpr int kDeviceRate = 44100;
// 20 ms at 16000 Hz, which is two 10 ms frames of 160 samples.
constexpr int kPacketSamples = 320;
constexpr int kPulls = 20000;
// A packet lasts two pulls, so 20000 pulls take indexes 0 to 9999 once each. More pulls would wrap
// around and present old sequence numbers, which SRTP replay protection rejects.
constexpr int kPackets = kPulls / 2;
// ProtectedPackets writes only the low two bytes into the RTP header, so the value has to fit in
// 16 bits.
constexpr uint32_t kSsrc = 0x5151;
// 30 bytes is what the AES-128 counter mode policy in PullReference reads: a 16-byte master key
// followed by a 14-byte salt.
const uint8_t kKey[30] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4, 6, 2, 6, 4, 3, 3, 8, 3, 2, 7};

// The phase comes from the absolute sample index, so blocks requested with first = 0, 320, 640
// join without a jump.
std::vector<int16_t> ToneAt(int rate, int samples, int64_t first)
{
    std::vector<int16_t> out(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i) {
        out[static_cast<size_t>(i)] =
            static_cast<int16_t>(6000 * std::sin(2 * M_PI * 440 * static_cast<double>(first + i) / rate));
    }
    return out;
}

// kPackets protected RTP packets of 20 ms Opus at 16 kHz.
std::vector<std::vector<uint8_t>> ProtectedPackets()
{
    int error = 0;
    OpusEncoder *encoder = opus_encoder_create(kRate, 1, OPUS_APPLICATION_VOIP, &error);
    void *session = nullptr;
    VME_SRTP_SETTING_STRU setting = VME_srtp_ProfileSetting(kKey);
    (void)VME_srtp_OpsCreate(VME_SRTP_SEND, &setting, sizeof(setting), 0, &session);
    std::vector<std::vector<uint8_t>> packets;
    for (int n = 0; n < kPackets; ++n) {
        std::vector<uint8_t> p(1500);
        // Runs from 1 to 10000 and so never wraps in 16 bits.
        const uint16_t seq = static_cast<uint16_t>(n + 1);
        const uint32_t ts = static_cast<uint32_t>(n) * kPacketSamples;
        // RTP version 2 without padding, extension or CSRC entries, then payload type 112, with
        // the wider fields in network byte order. For n = 299, seq is 300 and gives bytes 0x01
        // 0x2C, and ts is 95680, or 0x000175C0.
        const uint8_t header[12] = {0x80, 112, static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq),
                                    static_cast<uint8_t>(ts >> 24), static_cast<uint8_t>(ts >> 16),
                                    static_cast<uint8_t>(ts >> 8), static_cast<uint8_t>(ts),
                                    0, 0, static_cast<uint8_t>(kSsrc >> 8), static_cast<uint8_t>(kSsrc)};
        std::memcpy(p.data(), header, 12);
        const std::vector<int16_t> pcm = ToneAt(kRate, kPacketSamples, static_cast<int64_t>(n) * kPacketSamples);
        // Encodes directly behind the header. The 1400-byte cap leaves 88 of the 1500 bytes free
        // for what protection appends.
        const int bytes = opus_encode(encoder, pcm.data(), kPacketSamples, p.data() + 12, 1400);
        int32_t length = 12 + bytes;
        (void)VME_srtp_Protect(static_cast<VME_SRTP_SESSION_STRU *>(session), VME_PACKET_TYPE_RTP, p.data(), &length);
        // length went in as header plus payload and was passed by address to the protect call, so
        // the packet is cut to its protected size.
        p.resize(static_cast<size_t>(length));
        packets.push_back(p);
    }
    VME_srtp_OpsDelete(session);
    opus_encoder_destroy(encoder);
    return packets;
}

// The bench's stream object: Opus decoding into 10 ms frames.
struct BenchStream {
    OpusDecoder *decoder = nullptr;
    // Decoded audio waiting to be pulled: a full packet adds two entries and each pull takes one
    // away.
    std::deque<std::vector<int16_t>> frames;
};

// The lambdas capture nothing, so a stream's state is reached only through the handle that
// pfnStreamCreate hands out. Callbacks the bench doesn't need do nothing or report zero.
VME_ENGINE_OPS_STRU BenchOps()
{
    VME_ENGINE_OPS_STRU ops{};
    ops.pfnProcessPass = [] {};
    ops.pfnSendPass = [] {};
    ops.pfnStreamCreate = [](int32_t, uint32_t, uint8_t, VME_HANDLE *handle) {
        auto *s = new BenchStream;
        int error = 0;
        s->decoder = opus_decoder_create(kRate, 1, &error);
        *handle = s;
        return 0U;
    };
    ops.pfnStreamRelease = [](VME_HANDLE handle) {
        auto *s = static_cast<BenchStream *>(handle);
        opus_decoder_destroy(s->decoder);
        delete s;
    };
    ops.pfnStreamPutPacket = [](VME_HANDLE handle, VME_PACKET_STRU *packet) {
        auto *s = static_cast<BenchStream *>(handle);
        std::vector<int16_t> pcm(kPacketSamples);
        // Skips a fixed 12 bytes, which holds because ProtectedPackets writes headers without CSRC
        // entries or extensions.
        const int n = opus_decode(s->decoder, packet->aucData + 12, static_cast<opus_int32>(packet->uiLength - 12),
                                  pcm.data(), kPacketSamples, 0);
        // n = 320 yields frames at 0 and 160. A decoding error is negative and adds none.
        for (int at = 0; at + kRate / 100 <= n; at += kRate / 100) {
            s->frames.emplace_back(pcm.begin() + at, pcm.begin() + at + kRate / 100);
        }
        // The callback owns the packet and gives it back to the pool, whether or not decoding
        // succeeded.
        VME_PacketPool_FreePack(packet);
        return 0U;
    };
    ops.pfnStreamGetFrame = [](VME_HANDLE handle, VME_AUDIO_FRAME_STRU *frame) {
        auto *s = static_cast<BenchStream *>(handle);
        if (!s->frames.empty()) {
            // The size is in bytes: 16000 / 50 = 320, or 160 samples of 16 bits.
            std::memcpy(frame->pData, s->frames.front().data(), kRate / 50);
            s->frames.pop_front();
        }
        // The format is filled in even when no frame was queued; pData's contents are then left as
        // they were.
        frame->iBytes = kRate / 50;
        frame->iFrequency = kRate;
        frame->iBitsPerSample = 16;
        frame->iChannels = 1;
        return 0U;
    };
    ops.pfnStreamPayloadRate = [](VME_HANDLE) { return static_cast<uint32_t>(kRate); };
    ops.pfnStreamSetAdapter = [](VME_HANDLE, VME_HANDLE) {};
    ops.pfnStreamStopSend = [](VME_HANDLE) {};
    ops.pfnStreamClearDownUserInfo = [](VME_HANDLE) {};
    ops.pfnStreamJbPacketCount = [](VME_HANDLE) -> int32_t { return 0; };
    ops.pfnStreamSetComplexity = [](VME_HANDLE, int32_t) {};
    ops.pfnStreamGetUserInfo = [](VME_HANDLE, int32_t, VME_USER_ENTRY_STRU *, uint32_t, uint32_t *added) {
        *added = 0;
        return 0U;
    };
    return ops;
}

// Scoped setup of the engine modules. The create calls take no engine handle and so work on shared
// state, which is why each benchmark holds one Engine for its own duration and lets the destructor
// clear up.
struct Engine {
    Engine()
    {
        // Static because VME_Ops_Set is given its address: the table has to outlive this
        // constructor, and it serves later Engine objects as well.
        static const VME_ENGINE_OPS_STRU ops = BenchOps();
        VME_Ops_Set(&ops);
        void *field = nullptr;
        (void)VME_Codec_Mgr_Create(nullptr);
        (void)VME_Codec_Mgr_CallBackRegCodec(&field);
        (void)VME_Conf_Create();
        (void)VME_Audio_Create();
        (void)VME_EngineRun_Create();
        (void)VME_EngineRun_ChannelCreate(&id, 0x4242);
        (void)VME_EngineRun_GetChannel(&channel, id);
        // Packets come from and go to the application.
        (void)VME_Transport_SetSendTransport(static_cast<VME_TRANSPORT_STRU *>(channel->hTransport),
                                             [](void *, int32_t, const uint8_t *, uint32_t, int32_t) { return 0; },
                                             nullptr);
        (void)VME_Conf_SetChannelSendFreq(id, kRate);
        (void)VME_Conf_SetPlayoutStatus(id, 1);
    }
    // Takes the modules down in the reverse order of their creation. The callback table is
    // withdrawn last, once the modules that might call into it are gone.
    ~Engine()
    {
        VME_EngineRun_Destroy();
        (void)VME_Audio_Destory();
        (void)VME_Conf_Destroy();
        (void)VME_Codec_Mgr_Delete();
        VME_Ops_Set(nullptr);
    }
    int32_t id = -1;
    // Looked up by id after the channel is created; the destructor does not release it separately.
    VME_CHANNEL_STRU *channel = nullptr;
};

void PullOurs(benchmark::State &state)
{
    const std::vector<std::vector<uint8_t>> packets = ProtectedPackets();
    Engine engine;
    VME_SRTP_SETTING_STRU setting = VME_srtp_ProfileSetting(kKey);
    (void)VME_Channel_EnableSRTPRecv(engine.channel, &setting, sizeof(setting));
    engine.channel->iListening = 1;
    // Room for 10 ms at up to 48 kHz; at 44.1 kHz a frame fills 441 samples.
    std::vector<int16_t> out(480);
    VME_AUDIO_FRAME_STRU frame{};
    int pull = 0;
    int voiced = 0;
    for (auto _ : state) {
        // Pulls 0 and 1 play packet 0, pulls 2 and 3 packet 1, and so on.
        if (pull % 2 == 0) {
            const std::vector<uint8_t> &p = packets[static_cast<size_t>(pull / 2) % packets.size()];
            (void)VME_EngineRun_PacketRecvEX(engine.id, p.data(), static_cast<uint32_t>(p.size()), 0);
        }
        frame.pData = out.data();
        (void)VME_EngineRun_GetFrame_New(&frame);
        // Looks at two samples so that a zero crossing of the tone at one of them does not pass
        // for silence.
        voiced += out[100] != 0 || out[200] != 0 ? 1 : 0;
        ++pull;
    }
    // Share of pulls that played the decoded tone: the work was done.
    state.counters["voiced"] = static_cast<double>(voiced) / pull;
}

void PullReference(benchmark::State &state)
{
    std::vector<std::vector<uint8_t>> packets = ProtectedPackets();
    srtp_policy_t policy{};
    // Has to match the protection ProtectedPackets applied, or srtp_unprotect would fail and
    // voiced would stay at 0.
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
    // Makes this a receiving session that accepts whatever SSRC arrives.
    policy.ssrc.type = ssrc_any_inbound;
    // policy.key is a pointer to non-const bytes, hence the copy of kKey. The vector stays alive
    // past srtp_create.
    std::vector<uint8_t> key(kKey, kKey + sizeof(kKey));
    policy.key = key.data();
    policy.window_size = 128;
    srtp_t session = nullptr;
    (void)srtp_create(&session, &policy);
    int error = 0;
    OpusDecoder *decoder = opus_decoder_create(kRate, 1, &error);
    SpeexResamplerState *resampler = speex_resampler_init(1, kRate, kDeviceRate, 3, &error);
    std::vector<int16_t> decoded(kPacketSamples);
    std::vector<int16_t> out(441);
    int pull = 0;
    int voiced = 0;
    for (auto _ : state) {
        if (pull % 2 == 0) {
            std::vector<uint8_t> &p = packets[static_cast<size_t>(pull / 2) % packets.size()];
            uint8_t buffer[1500];
            // srtp_unprotect decrypts in place, so it works on a copy and the prepared packet
            // stays intact.
            std::memcpy(buffer, p.data(), p.size());
            int length = static_cast<int>(p.size());
            const bool opened = srtp_unprotect(session, buffer, &length) == srtp_err_status_ok;
            // Counts 2 because a packet covers two pulls: 10000 good packets over 20000 pulls give
            // 1.0, on the same scale as PullOurs.
            voiced += opened && opus_decode(decoder, buffer + 12, length - 12, decoded.data(), kPacketSamples, 0) > 0
                          ? 2
                          : 0;
        }
        // Both lengths are in-out: the resampler overwrites them with the samples consumed and
        // produced, so they are set again on every pass.
        spx_uint32_t inLen = kRate / 100;
        spx_uint32_t outLen = 441;
        // Even pulls take the first 160 decoded samples and odd pulls the second 160.
        speex_resampler_process_int(resampler, 0, decoded.data() + (pull % 2) * (kRate / 100), &inLen, out.data(),
                                    &outLen);
        benchmark::DoNotOptimize(out.data());
        ++pull;
    }
    state.counters["voiced"] = static_cast<double>(voiced) / pull;
    speex_resampler_destroy(resampler);
    opus_decoder_destroy(decoder);
    (void)srtp_dealloc(session);
}

// The up path through the engine: the hub, the conference and the send
// stream with the real Opus module, packets queued in a pool.
void UpOurs(benchmark::State &state)
{
    // Declared first so that its destructor runs last, after the stream, session and pool have
    // been destroyed below.
    Engine engine;
    VME_RTP_SESSION_STRU *session = nullptr;
    VME_STREAM_SEND_STRU *stream = nullptr;
    VME_PacketPool *pool = nullptr;
    (void)GenerateCNAME(&session, 0, kSsrc);
    (void)VME_StreamSend_Create(&stream, session, 0);
    (void)VME_PacketPool_Create(&pool, 30);
    VME_CODEC_PARAMS_STRU codec{};
    (void)snprintf(codec.cCodecName, sizeof(codec.cCodecName), "%s", "opus");
    codec.iPayloadType = 112;
    codec.iSampleFreq = kRate;
    codec.iChannels = 1;
    codec.iRate = 9;
    // Two 10 ms frames go into one packet, as in UpReference.
    codec.iPacketSize = kPacketSamples;
    codec.iComplexity = 2;  // the highest class: Opus complexity 10, as the reference
    (void)VME_Stream_SetEncoder(stream, &codec, nullptr);
    uint64_t bytes = 0;
    uint64_t packets = 0;
    std::vector<int16_t> captured = ToneAt(kDeviceRate, 441, 0);
    // Pads the buffer with zeros to 480 samples, but the frame built in the loop announces only
    // 882 bytes, the 441 samples of the tone.
    captured.resize(480);
    std::vector<int16_t> processed(480);
    std::vector<int16_t> sendFrame(480);
    // Sample position at 16 kHz, 160 further on each pass. After 20000 passes it is 3200000, well
    // within the int32_t it is cast to.
    int64_t position = 0;
    for (auto _ : state) {
        VME_AUDIO_FRAME_STRU in{captured.data(), 882, kDeviceRate, 16, 1, 0, 0, 0, 0};
        VME_AUDIO_FRAME_STRU hubOut{processed.data(), 0, 0, 0, 0, 0, 0, 0, 0};
        (void)VME_Audio_VQEUp(&in, &hubOut);
        (void)VME_Conf_Channel_Mix_Output(&hubOut);
        VME_AUDIO_FRAME_STRU up{sendFrame.data(), 0, 0, 0, 0, static_cast<int32_t>(position), 0, 0, 0};
        (void)VME_Conf_UpGetFrame(engine.id, &up);
        position += kRate / 100;
        (void)VME_Stream_PutFrame(stream, &up, 0);
        (void)VME_Stream_GetRtpPacket(stream, pool, 0);
        VME_PACKET_STRU *packet = nullptr;
        // Empties the pool on every pass. Resetting packet to null below keeps a stale pointer
        // from passing the check on the next round.
        while (VME_PacketPool_GetPack(pool, &packet) == 0 && packet != nullptr) {
            // The length is read before the packet goes back to the pool.
            bytes += packet->uiLength;
            ++packets;
            VME_PacketPool_FreePack(packet);
            packet = nullptr;
        }
    }
    state.counters["packet_bytes"] = packets != 0 ? static_cast<double>(bytes) / static_cast<double>(packets) : 0.0;
    // The stream was created on the session, so it is destroyed before it.
    VME_PacketPool_Destroy(pool);
    VME_StreamSend_Destroy(stream);
    VME_Rtp_SessionDestroy(session);
}

void UpReference(benchmark::State &state)
{
    int error = 0;
    SpeexResamplerState *resampler = speex_resampler_init(1, kDeviceRate, kRate, 3, &error);
    OpusEncoder *encoder = opus_encoder_create(kRate, 1, OPUS_APPLICATION_VOIP, &error);
    // The same 441 samples are fed on every pass, as in UpOurs. They hold 4.4 periods of the tone,
    // so both sides meet the same jump at each frame boundary.
    const std::vector<int16_t> captured = ToneAt(kDeviceRate, 441, 0);
    std::vector<int16_t> buffered(kPacketSamples);
    (void)opus_encoder_ctl(encoder, OPUS_SET_COMPLEXITY(10));
    std::vector<uint8_t> packet(1500);
    uint64_t bytes = 0;
    int frame = 0;
    for (auto _ : state) {
        spx_uint32_t inLen = 441;
        spx_uint32_t outLen = kRate / 100;
        // Fills the first half of buffered on even frames and the second on odd ones, after which
        // a whole 20 ms packet is ready to encode.
        speex_resampler_process_int(resampler, 0, captured.data(), &inLen, buffered.data() + (frame % 2) * (kRate / 100),
                                    &outLen);
        if (frame % 2 == 1) {
            // Adds 12 for an RTP header that is not written here, so that the average compares
            // with uiLength in UpOurs. An encoder error counts as an empty payload.
            bytes += 12 + static_cast<uint64_t>(
                             std::max(0, opus_encode(encoder, buffered.data(), kPacketSamples, packet.data() + 12, 1400)));
        }
        ++frame;
    }
    // One packet per two frames: 20000 frames make 10000 packets.
    state.counters["packet_bytes"] = static_cast<double>(bytes) / (static_cast<double>(frame) / 2);
    opus_encoder_destroy(encoder);
    speex_resampler_destroy(resampler);
}

// The fixed count keeps both halves of a pair on equal work and ties the pulls to the number of
// prepared packets.
BENCHMARK(PullOurs)->Name("pull/ours")->Iterations(kPulls);
BENCHMARK(PullReference)->Name("pull/ref")->Iterations(kPulls);
BENCHMARK(UpOurs)->Name("up/ours")->Iterations(kPulls);
BENCHMARK(UpReference)->Name("up/ref")->Iterations(kPulls);

}  // namespace

int main(int argc, char **argv)
{
    return dodada_bench::RunWithRatios(argc, argv);
}
