// The receive path per 20 ms packet (two 10 ms pulls): the engine's SRTP
// unprotect, RTP parse, jitter buffer and Opus decoding through the
// receive stream, against libsrtp2's srtp_unprotect and libopus's
// opus_decode called directly, at 16 and 48 kHz. Then, as figures, packet
// loss concealment on speech at 10 % random loss: segmental SNR and
// correlation against the lossless decode for the buffer's own
// concealment, the decoder's concealment through the stream, and
// libopus's concealment alone.
#include <benchmark/benchmark.h>
#include <opus/opus.h>
#include <srtp2/srtp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "audio_engine/codec/codec_registry.h"
#include "audio_engine/os/vme_os.h"
#include "audio_engine/srtp/vme_srtp.h"
#include "audio_engine/stream/vme_stream_recv.h"
#include "audio_engine/srtp/vme_srtp_profile.h"
#include "common/speech_fixture.h"
#include "ratio_report.h"

namespace {

using Pcm = std::vector<int16_t>;
// 30 bytes are a 16-byte AES-128 master key followed by a 14-byte salt, the layout libsrtp expects
// for this cipher. The sender, the engine's receiver and the reference session all use it, so they
// can read the same packets.
constexpr uint8_t kKey[30] = {3,  1,  4,  1,  5,  9,  2,  6,  5,  3,  5,  8,  9,  7,  9,
                              3,  2,  3,  8,  4,  6,  2,  6,  4,  3,  3,  8,  3,  2,  7};
constexpr uint32_t kSsrc = 0x5150;
constexpr uint8_t kPt = 112;
// 30 s of audio. Sequence numbers end at 1499, so the 16-bit field does not wrap within one pass.
constexpr size_t kPackets = 1500;

// The engine's clock in milliseconds, read through the tick hook that main sets. Put stamps
// arrivals with it and each Pull moves it on by 10, so time follows the audio pulled and not the
// wall clock.
uint32_t g_now = 0;

Pcm Speech(int rate)
{
    Pcm speech = dodada_test::MakeSpeech(
        "The receive path decodes every packet, and hides the lost ones as well as it can.", rate);
    // Less than one second of speech is replaced by a sine. Either way the signal is longer than
    // one 20 ms frame, which Encode relies on.
    return speech.size() >= static_cast<size_t>(rate) ? speech : dodada_test::MakeSine(140, 8000, rate, 2 * rate);
}

std::vector<std::vector<uint8_t>> Encode(const Pcm &pcm, int rate, size_t count)
{
    int error = 0;
    OpusEncoder *encoder = opus_encoder_create(rate, 1, OPUS_APPLICATION_VOIP, &error);
    const size_t frame = static_cast<size_t>(rate / 50);
    std::vector<std::vector<uint8_t>> packets;
    for (size_t i = 0; i < count; ++i) {
        // Walks the signal in whole frames and starts over near its end, so any packet count
        // works. The signal must be longer than a frame, or the modulus is zero or wraps. With
        // 32000 samples and a frame of 320, frame 99 lands on 31680 % 31680 = 0.
        const size_t at = (i * frame) % (pcm.size() - frame);
        std::vector<uint8_t> bits(1500);
        const int n = opus_encode(encoder, pcm.data() + at, static_cast<int>(frame), bits.data(), 1500);
        // A failed encode leaves an empty entry instead of skipping it, so packet i still belongs
        // to frame i.
        bits.resize(static_cast<size_t>(n > 0 ? n : 0));
        packets.push_back(bits);
    }
    opus_encoder_destroy(encoder);
    return packets;
}

VME_SRTP_SETTING_STRU Profile()
{
    return VME_srtp_ProfileSetting(kKey);
}

// RTP packets of the payloads, protected by an engine send session.
std::vector<std::vector<uint8_t>> Protect(const std::vector<std::vector<uint8_t>> &payloads, uint32_t step)
{
    VME_SRTP_SESSION_STRU *sender = nullptr;
    const VME_SRTP_SETTING_STRU setting = Profile();
    if (VME_srtp_CreatSession(&sender, VME_SRTP_DIR_SEND, &setting) != 0) {
        std::abort();
    }
    std::vector<std::vector<uint8_t>> out;
    for (size_t i = 0; i < payloads.size(); ++i) {
        // Sized for the largest packet and not for the payload, because protection works in place
        // and lengthens the packet. The initializer sets version 2 and the payload type; the rest
        // starts as zero.
        uint8_t buffer[kVmeSrtpPacketMax] = {0x80, kPt};
        const auto seq = static_cast<uint16_t>(i);
        const auto ts = static_cast<uint32_t>(i * step);
        buffer[2] = static_cast<uint8_t>(seq >> 8);
        buffer[3] = static_cast<uint8_t>(seq);
        for (int b = 0; b < 4; ++b) {
            buffer[4 + b] = static_cast<uint8_t>(ts >> (24 - 8 * b));
            buffer[8 + b] = static_cast<uint8_t>(kSsrc >> (24 - 8 * b));
        }
        std::memcpy(buffer + 12, payloads[i].data(), payloads[i].size());
        // In and out: the clear length goes in and the protected length comes back, which is what
        // gets copied below.
        auto length = static_cast<int32_t>(12 + payloads[i].size());
        if (VME_srtp_Protect(sender, VME_SRTP_PACKET_RTP, buffer, &length) != 0) {
            std::abort();
        }
        out.emplace_back(buffer, buffer + length);
    }
    VME_srtp_DeleteSession(sender);
    return out;
}

// The engine's receive side of one stream.
struct Receiver {
    VME_RTP_SESSION_STRU *session = nullptr;
    VME_STREAM_RECV_STRU *stream = nullptr;
    VME_SRTP_SESSION_STRU *srtp = nullptr;
    VME_PacketPool *pool = nullptr;

    Receiver(int rate, uint32_t concealSelector)
    {
        const VME_SRTP_SETTING_STRU setting = Profile();
        // The order matters: GenerateCNAME fills in the session, which the stream creation then
        // receives. The || chain stops at the first failure, so no later step runs on a missing
        // handle.
        if (GenerateCNAME(&session, 0, 1) != 0 || VME_PacketPool_Create(&pool, 120) != 0 ||
            VME_StreamRecv_Create(&stream, session, 0) != 0 ||
            VME_srtp_CreatSession(&srtp, VME_SRTP_DIR_RECV, &setting) != 0) {
            std::abort();
        }
        VME_CODEC_PARAMS_STRU codec {};
        std::strcpy(codec.cCodecName, "opus");
        codec.iPayloadType = kPt;
        codec.iSampleFreq = rate;
        (void)VME_StreamRecv_SetDecoderMap(stream, &codec);
        // Set between the decoder map and the jitter buffer's initialization, so that the buffer
        // starts out with the chosen concealment.
        stream->stJbConfig.ulConcealSelector = concealSelector;
        (void)VME_StreamRecv_InitJb(stream);
    }
    ~Receiver()
    {
        // The stream goes before the session it was created on, and the pool goes last because
        // packets still held by the stream came from it.
        VME_srtp_DeleteSession(srtp);
        VME_StreamRecv_Destroy(stream);
        VME_Rtp_SessionDestroy(session);
        VME_PacketPool_Destroy(pool);
    }
    void Put(const std::vector<uint8_t> &wire)
    {
        VME_PACKET_STRU *packet = nullptr;
        // With the pool empty the packet is simply dropped, which the stream sees as a loss.
        if (VME_Packet_GetEmptyPack(pool, &packet) != 0) {
            return;
        }
        std::memcpy(packet->aucData, wire.data(), wire.size());
        auto length = static_cast<int32_t>(wire.size());
        // Unprotects in place and shortens length to the clear RTP packet. On failure the packet
        // still belongs to this method and must go back to the pool.
        if (VME_srtp_Unprotect(srtp, VME_SRTP_PACKET_RTP, packet->aucData, &length, 0) != 0) {
            VME_PacketPool_FreePack(packet);
            return;
        }
        packet->uiLength = static_cast<uint32_t>(length);
        packet->uiPacketType = VME_PACKET_TYPE_RTP;
        packet->uiTime = g_now;
        (void)VME_StreamRecv_PutPacket(stream, packet);
    }
    void Pull(int16_t *out)
    {
        VME_AUDIO_FRAME_STRU frame {out, 0, 0, 0, 0, 0, 0, 0, 0};
        (void)VME_StreamRecv_GetFrame(stream, &frame);
        // One call stands for 10 ms of playout, so two calls per packet keep the clock in step
        // with the 20 ms packets.
        g_now += 10;
    }
};

struct Wire {
    std::vector<std::vector<uint8_t>> payloads;
    std::vector<std::vector<uint8_t>> packets;
};

const Wire &WireAt(int rate)
{
    static Wire wires[2];
    // One slot is for 48000 and the other for every other rate. Only one such rate can be used per
    // process: after 16000, a call with 8000 would get the 16 kHz packets.
    Wire &w = wires[rate == 48000 ? 1 : 0];
    if (w.packets.empty()) {
        w.payloads = Encode(Speech(rate), rate, kPackets);
        // The timestamp step equals the frame length in samples, 320 at 16 kHz and 960 at 48 kHz.
        w.packets = Protect(w.payloads, static_cast<uint32_t>(rate / 50));
    }
    return w;
}

void Ours(benchmark::State &state)
{
    const int rate = static_cast<int>(state.range(0));
    const Wire &wire = WireAt(rate);
    Receiver *receiver = new Receiver(rate, 0);
    int16_t out[480];
    size_t next = 0;
    for (auto _ : state) {
        // The recorded packets start again at sequence number and timestamp 0, so a new receiver
        // without history takes over. The rebuild is kept out of the timing.
        if (next == wire.packets.size()) {
            state.PauseTiming();
            delete receiver;
            receiver = new Receiver(rate, 0);
            next = 0;
            state.ResumeTiming();
        }
        receiver->Put(wire.packets[next++]);
        // Two pulls of 10 ms per packet take out as much audio as went in, so the buffer neither
        // grows nor runs dry over a long run.
        receiver->Pull(out);
        receiver->Pull(out);
        benchmark::DoNotOptimize(out);
    }
    delete receiver;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

srtp_t RefSession()
{
    srtp_policy_t policy {};
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
    // Accepts whatever SSRC arrives, so the sender's value need not be configured.
    policy.ssrc.type = ssrc_any_inbound;
    policy.key = const_cast<uint8_t *>(kKey);
    policy.window_size = 128;
    srtp_t session = nullptr;
    if (srtp_create(&session, &policy) != srtp_err_status_ok) {
        std::abort();
    }
    return session;
}

void Reference(benchmark::State &state)
{
    const int rate = static_cast<int>(state.range(0));
    const Wire &wire = WireAt(rate);
    srtp_t session = RefSession();
    int error = 0;
    OpusDecoder *decoder = opus_decoder_create(rate, 1, &error);
    // Room for 60 ms at 48 kHz, matching the limit of 3 * rate / 50 samples passed to the decoder.
    int16_t out[2880];
    uint8_t buffer[kVmeSrtpPacketMax];
    size_t next = 0;
    for (auto _ : state) {
        if (next == wire.packets.size()) {
            state.PauseTiming();
            // A session that has seen these sequence numbers rejects them as replays, and the loop
            // would then time failed calls without decoding. The decoder is kept and runs on from
            // its last state.
            srtp_dealloc(session);
            session = RefSession();
            next = 0;
            state.ResumeTiming();
        }
        const std::vector<uint8_t> &packet = wire.packets[next++];
        // srtp_unprotect decrypts in place, so it works on a copy; the shared packets are needed
        // again in the next pass.
        std::memcpy(buffer, packet.data(), packet.size());
        int length = static_cast<int>(packet.size());
        if (srtp_unprotect(session, buffer, &length) == srtp_err_status_ok) {
            // length no longer counts the authentication tag, so only the 12 header bytes have to
            // come off.
            benchmark::DoNotOptimize(opus_decode(decoder, buffer + 12, length - 12, out, 3 * rate / 50, 0));
        }
    }
    opus_decoder_destroy(decoder);
    srtp_dealloc(session);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

BENCHMARK(Ours)->Name("recv_20ms_packet/ours")->Arg(16000)->Arg(48000);
BENCHMARK(Reference)->Name("recv_20ms_packet/ref")->Arg(16000)->Arg(48000);

// Segmental SNR (20 ms segments, each clamped to -10..35 dB) and the
// correlation coefficient of out against clean, time-aligned segment by
// segment: time-scale modification shifts the output as it goes, so each
// segment takes the lag of least difference within 10 ms of the previous
// segment's.
void Measure(const char *name, const Pcm &clean, const Pcm &out)
{
    // 320 and 160 samples are 20 and 10 ms only at 16 kHz, the rate PrintConcealment uses.
    constexpr int kSegment = 320;
    constexpr int kSearch = 160;
    int lag = dodada_test::BestLag(clean, out, 4000);
    double segSum = 0;
    int segments = 0;
    double xy = 0;
    double xx = 0;
    double yy = 0;
    for (size_t start = 0; start + kSegment <= clean.size(); start += kSegment) {
        double bestError = 1e300;
        int bestLag = lag;
        // The lag stays at or above zero, as the output cannot run ahead of the clean signal. From
        // a lag of 100 the search covers 0 to 260.
        for (int l = std::max(0, lag - kSearch); l <= lag + kSearch; ++l) {
            if (start + static_cast<size_t>(l) + kSegment > out.size()) {
                // Larger lags reach even further past the end, so the search can stop.
                break;
            }
            double error = 0;
            for (size_t i = start; i < start + kSegment; ++i) {
                const double d = static_cast<double>(clean[i]) - out[i + static_cast<size_t>(l)];
                error += d * d;
            }
            if (error < bestError) {
                bestError = error;
                bestLag = l;
            }
        }
        if (start + static_cast<size_t>(bestLag) + kSegment > out.size()) {
            // No lag fitted, so bestLag is still the previous one and the output is used up.
            break;
        }
        lag = bestLag;
        double signal = 0;
        double noise = 0;
        for (size_t i = start; i < start + kSegment; ++i) {
            const double x = clean[i];
            const double y = out[i + static_cast<size_t>(lag)];
            signal += x * x;
            noise += (x - y) * (x - y);
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        // Skips segments with an RMS below 100, which is 3200000 in energy for 320 samples. Their
        // samples are already in the correlation sums, so only the segmental SNR leaves them out.
        if (signal < kSegment * 100.0 * 100.0) {
            continue;  // silence says nothing about concealment
        }
        // The floor of 1 avoids dividing by zero on an exact match, which then counts as 35 dB.
        // Signal 3.2e8 against noise 3.2e6 gives 20 dB.
        segSum += std::clamp(10 * std::log10(signal / std::max(noise, 1.0)), -10.0, 35.0);
        ++segments;
    }
    std::printf("  %-32s segmental SNR %6.2f dB, correlation %.3f\n", name, segments > 0 ? segSum / segments : 0.0,
                xy / std::sqrt(std::max(xx * yy, 1.0)));
}

// Without loss all three must match the clean decode exactly (a check of
// the measure); then 10 % random loss.
void PrintConcealment(int lossPercent)
{
    constexpr int kRate = 16000;
    const Wire &wire = WireAt(kRate);
    const size_t count = 500;
    std::printf("%d %% random loss:\n", lossPercent);
    std::mt19937 random(10);
    std::uniform_int_distribution<int> percent(0, 99);
    std::vector<bool> lost(count);
    for (size_t i = 0; i < count; ++i) {
        // The first six packets always arrive, so decoder and buffer have real audio before the
        // first gap. A percentage of 0 loses nothing, since no draw is below 0.
        lost[i] = i > 5 && percent(random) < lossPercent;
    }
    int error = 0;
    OpusDecoder *decoder = opus_decoder_create(kRate, 1, &error);
    Pcm clean;
    Pcm alone;
    int16_t frame[960];
    for (size_t i = 0; i < count; ++i) {
        const int n = opus_decode(decoder, wire.payloads[i].data(), static_cast<int>(wire.payloads[i].size()), frame,
                                  960, 0);
        clean.insert(clean.end(), frame, frame + std::max(n, 0));
    }
    // The second pass must start without the history of the first, or it would differ from the
    // clean decode even without loss.
    opus_decoder_ctl(decoder, OPUS_RESET_STATE);
    for (size_t i = 0; i < count; ++i) {
        // Null data asks libopus for concealment, and the frame size must then be the exact
        // missing length. 320 samples keep the output aligned with the clean decode.
        const int n = lost[i] ? opus_decode(decoder, nullptr, 0, frame, 320, 0)
                              : opus_decode(decoder, wire.payloads[i].data(),
                                            static_cast<int>(wire.payloads[i].size()), frame, 960, 0);
        alone.insert(alone.end(), frame, frame + std::max(n, 0));
    }
    opus_decoder_destroy(decoder);
    for (uint32_t selector = 0; selector < 2; ++selector) {
        Receiver receiver(kRate, selector);
        Pcm out;
        int16_t pcm[480];
        g_now = 0;
        // 20 more rounds without packets, 400 ms, let the stream play out what it still buffers. A
        // lost packet is just not put, while the pulls go on.
        for (size_t i = 0; i < count + 20; ++i) {
            if (i < count && !lost[i]) {
                receiver.Put(wire.packets[i]);
            }
            for (int k = 0; k < 2; ++k) {
                receiver.Pull(pcm);
                // 10 ms at 16 kHz; the array itself has room for 48 kHz.
                out.insert(out.end(), pcm, pcm + 160);
            }
        }
        Measure(selector == 0 ? "decoder concealment (stream)" : "buffer concealment (stream)", clean, out);
    }
    Measure("libopus concealment alone", clean, alone);
}

}  // namespace

int main(int argc, char **argv)
{
    // Ties the engine's tick to g_now before any stream exists. The lambda captures nothing, so it
    // converts to a plain function pointer.
    VME_OS_SetTickHook([] { return g_now; });
    if (VME_Codec_Mgr_Create(nullptr) != 0 || VME_Codec_Mgr_CallBackRegCodec(nullptr) != 0) {
        return 1;
    }
    PrintConcealment(0);
    PrintConcealment(10);
    const int ret = dodada_bench::RunWithRatios(argc, argv);
    (void)VME_Codec_Mgr_Delete();
    return ret;
}
