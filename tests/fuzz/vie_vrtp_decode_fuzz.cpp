// The video receive path of the RTP stack from datagram to picture: the
// channel manager of net-adapt mode 1 hands received RTP to a receive
// connection (header and extension checks, statistics on the send-time
// extension, the payload-type switch), the stream's jitter buffer builds
// frames from H.264 or H.265 payloads, and the decoder channel's decoding
// step takes them out and decodes them with the real coding module and the
// own decoders (payload type 96 H.264, 97 H.265), keeping its decoders
// across inputs as a call does. The stack's clock is the input's.
// Input: records of [u8 kind: bit 0 RTCP, bits 1-7 ms to advance]
// [u16 big-endian length][datagram]; the decoding step runs after each
// record and for a second of clock steps after the last.
// With DODADA_FUZZ_SEED_DIR set, packet runs of small libx264 and libx265
// streams cut by the stack's own sender (when ffmpeg is at hand) are
// written there first.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "annexb_split.h"
#include "codec_fixture.h"
#include "kind_records.h"
#include "scratch_dir.h"
#include "video_engine/channel/channel_coding_adapter.h"
#include "video_engine/common/process_thread.h"
#include "video_engine/core/vie_vrtp_channel_manager.h"
#include "vrtp/base/clock.h"
#include "vrtp_send_harness.h"

namespace {

using Bytes = std::vector<uint8_t>;
using vme_engine::ChannelCodingModule;

constexpr uint32_t kRemoteSsrc = 0x01020304;
constexpr uint8_t kH264Type = 96;
constexpr uint8_t kH265Type = 97;
constexpr uint8_t kSendTimeId = 1;  // the send-time (bandwidth estimation) extension
constexpr int kDrainSteps = 4;      // decoding steps after a record at most
constexpr int kTailSteps = 20;      // clock steps of 50 ms after the last record

std::atomic<int64_t> g_nowMs{1000000};

int64_t Now()
{
    return g_nowMs.load();
}

// The real coding module whose waiting call does not wait: the decoding
// step calls it when the stack has no frame, and here it only notes that
// the stack was empty (the decoding thread would pause in it).
class NoWaitCoding : public ChannelCodingModule {
public:
    explicit NoWaitCoding(ChannelCodingModule *real) : real_(real) {}
    ~NoWaitCoding() override { delete real_; }

    // Steps that found no frame since the last call.
    int TakeIdleSteps() { return idle_.exchange(0); }

    int64_t TimeUntilNextProcess() override { return real_->TimeUntilNextProcess(); }
    int32_t Process() override { return real_->Process(); }
    int32_t InitializeReceiver() override { return real_->InitializeReceiver(); }
    int32_t RegisterReceiveCallback(vme_engine::ChannelReceiveCallback *c) override
    {
        return real_->RegisterReceiveCallback(c);
    }
    int32_t RegisterFrameTypeCallback(vme_engine::ChannelFrameTypeCallback *c) override
    {
        return real_->RegisterFrameTypeCallback(c);
    }
    int32_t SetRenderDelay(uint32_t ms) override { return real_->SetRenderDelay(ms); }
    int32_t RegisterDecodeFrameChangedCallback(vme_engine::ChannelDecoderFrameChange *c) override
    {
        return real_->RegisterDecodeFrameChangedCallback(c);
    }
    int32_t RegisterReceiveCodec(const vme_engine::VideoCodec &codec, int32_t cores, bool key) override
    {
        return real_->RegisterReceiveCodec(codec, cores, key);
    }
    int32_t SetNetATERecv(void *context, vme_engine::CriticalSectionWrapper *lock) override
    {
        return real_->SetNetATERecv(context, lock);
    }
    int32_t Decode(uint32_t) override
    {
        ++idle_;
        return real_->Decode(0);
    }
    int32_t DecodeFrame(const vme_engine::ChannelEncodedFrame &frame) override { return real_->DecodeFrame(frame); }
    bool KeyFrameNeeded() override { return real_->KeyFrameNeeded(); }
    bool DecodeInProgress() override { return real_->DecodeInProgress(); }
    void SetThreadStopFlag(bool stop) override { real_->SetThreadStopFlag(stop); }
    void WakeDecoder() override { real_->WakeDecoder(); }
    int32_t ResetDecoder() override { return real_->ResetDecoder(); }
    int32_t ForceIdrRequest() override { return real_->ForceIdrRequest(); }
    int32_t DecodedFrameRate(int32_t kind, uint32_t &rate) override { return real_->DecodedFrameRate(kind, rate); }
    int32_t LastDecodedSize(uint32_t &w, uint32_t &h) override { return real_->LastDecodedSize(w, h); }
    int32_t VideoProfile(int32_t &profile) override { return real_->VideoProfile(profile); }
    int32_t SetVideoProtection(int32_t method, bool enable) override
    {
        return real_->SetVideoProtection(method, enable);
    }
    int32_t RegisterDecodingHook(vme_engine::ChannelDecodingHook *hook) override
    {
        return real_->RegisterDecodingHook(hook);
    }
    int32_t SetDecInPreRecord(vme_engine::DataHook *writer) override { return real_->SetDecInPreRecord(writer); }
    int32_t RegisterDecoderFreeze(vme_engine::ViEDecoderFreeze *o) override { return real_->RegisterDecoderFreeze(o); }
    int32_t RegisterDecoderPtChange(vme_engine::ViEDecoderPTChange *o) override
    {
        return real_->RegisterDecoderPtChange(o);
    }
    int32_t RegisterDecoderIDRRequest(vme_engine::ViEDecoderIDRRequest *o) override
    {
        return real_->RegisterDecoderIDRRequest(o);
    }
    int32_t SetCaculateFreezeTimeFlag(int32_t flag) override { return real_->SetCaculateFreezeTimeFlag(flag); }
    int32_t SetRecordState(int32_t state) override { return real_->SetRecordState(state); }
    int32_t SetDisplayOrientation(int32_t value) override { return real_->SetDisplayOrientation(value); }
    int32_t SetDisplayMode(int32_t value) override { return real_->SetDisplayMode(value); }
    int32_t SetMirror(int32_t x, int32_t y) override { return real_->SetMirror(x, y); }
    int32_t StoreNativeWindow(void *window, int32_t type) override { return real_->StoreNativeWindow(window, type); }
    int32_t SetCodecDatabaseParam(void *user) override { return real_->SetCodecDatabaseParam(user); }
    int32_t GetDecoderChrStatistics(vme_engine::ChrDecoderStatistics &record) override
    {
        return real_->GetDecoderChrStatistics(record);
    }
    int32_t SetChrDecoderParams(const uint32_t params[2]) override { return real_->SetChrDecoderParams(params); }

private:
    ChannelCodingModule *real_;
    std::atomic<int> idle_{0};
};

NoWaitCoding *g_decoderCoding = nullptr;

ChannelCodingModule *MakeCoding(int32_t id, int32_t kind)
{
    ChannelCodingModule *real = vme_engine::ChannelCodingAdapter::Create(id, kind);
    if (real == nullptr) {
        return nullptr;
    }
    auto *coding = new NoWaitCoding(real);
    if (kind == 1) {
        g_decoderCoding = coding;
    }
    return coding;
}

struct Setup {
    vme_engine::ProcessThread *thread = nullptr;
    std::unique_ptr<vme_engine::ViEChannelManager> manager;
    vme_engine::ViEChannel *decoder = nullptr;
    NoWaitCoding *coding = nullptr;
};

Setup &State()
{
    static Setup *setup = [] {
        auto *s = new Setup();
        vrtp::SetClockForTest(&Now);
        vme_engine::SetChannelCodingFactory(MakeCoding);
        s->thread = vme_engine::CreateProcessThread();
        s->manager.reset(vme_engine::ViEChannelManager::CreateByNetAdaptMode(1, 1, 1));
        s->manager->SetModuleProcessThread(s->thread);
        int32_t decoder = -1;
        int32_t companion = -1;
        int32_t connection = -1;
        if (s->manager->CreateDecChannel(decoder, 0) != 0) {
            std::abort();
        }
        s->coding = g_decoderCoding;
        if (s->coding == nullptr || s->manager->CreateChannel(companion, 2) != 0 ||
            s->manager->CreateConnection(connection, 1) != 0) {
            std::abort();
        }
        vme_engine::NetATERecvParam recv{};
        recv.payloadType = kH265Type;
        recv.codecFamily = 2;
        s->manager->SetNetATERecvParam(decoder, recv);
        recv.payloadType = kH264Type;
        recv.codecFamily = 1;
        s->manager->SetNetATERecvParam(decoder, recv);
        if (s->manager->AddConnectionStream(connection, 1, companion, decoder) != 0) {
            std::abort();
        }
        vme_engine::ViEChannelManagerReadScope scope(*s->manager);
        s->decoder = scope.Channel(decoder);
        auto *channel = static_cast<vme_engine::ViEVrtpChannel *>(s->decoder);
        channel->SetRemoteSSRC(kRemoteSsrc, kRemoteSsrc);
        (void)channel->SetNETATERecvRTPExtHeadHARQID(decoder, kSendTimeId);
        for (const auto &[type, codec] : {std::pair{kH265Type, vme_engine::kVideoCodecH265Dec},
                                          std::pair{kH264Type, vme_engine::kVideoCodecH264Dec}}) {
            vme_engine::VideoCodec receive{};
            receive.codecType = codec;
            receive.plType = type;
            receive.width = 352;
            receive.height = 288;
            if (s->decoder->SetReceiveCodec(receive) != 0) {
                std::abort();
            }
        }
        return s;
    }();
    return *setup;
}

// Decoding steps until one finds the stack without a frame (bounded).
void Drain(Setup &setup)
{
    (void)setup.coding->TakeIdleSteps();
    for (int i = 0; i < kDrainSteps; ++i) {
        (void)setup.decoder->ChannelDecodeProcess();
        if (setup.coding->TakeIdleSteps() != 0) {
            return;
        }
    }
}

void WriteSeeds(const std::string &dir)
{
    try {
        dodada_scratch::ScratchDir scratch("vie_vrtp_decode_seeds");
        int index = 0;
        // CAVLC and CABAC H.264 (without weighted prediction, which the own
        // decoder refuses), and H.265.
        for (const int kind : {0, 1, 2}) {
            const bool hevc = kind == 2;
            dodada_fixture::EncodeSettings s;
            s.name = "seed";
            s.codec = hevc ? dodada_fixture::VideoCodec::H265 : dodada_fixture::VideoCodec::H264;
            s.width = 176;
            s.height = 144;
            s.frames = 6;
            s.keyint = 4;
            s.x264Extra = kind == 0 ? ":cabac=0:weightp=0" : ":weightp=0";
            s.x265Extra = ":info=0";
            const Bytes stream = dodada_fixture::MakeStream(scratch.Path(), s);
            VrtpRtpParams params{};
            params.pt = hevc ? kH265Type : kH264Type;
            params.enableBwe = 1;
            params.bweId = kSendTimeId;
            params.enableRef = 1;
            params.refId = 4;
            params.initSeq = 100;
            params.maxDivideLen = 600;
            // A source of its own per seed: the receiver starts over on it
            // whatever the inputs before it left behind.
            vrtp_test::SendHarness sender(hevc ? VRTP_CODEC_H265 : VRTP_CODEC_H264, 600, params,
                                          kRemoteSsrc + static_cast<uint32_t>(kind));
            Bytes run;
            uint32_t timestamp = 3000;
            for (Bytes &au : dodada_fixture::SplitAccessUnits(stream, s.codec)) {
                VrtpFrameInfo info{};
                info.data = au.data();
                info.length = static_cast<uint32_t>(au.size());
                info.timestamp = timestamp;
                info.height = s.height;
                uint8_t step = 40 << 1;  // 40 ms before each frame's first packet
                (void)sender.InputFrame(info, [&](const vrtp::RtpPacket &p) {
                    fuzz_records::AppendRecord(run, step, Bytes(p.data, p.data + p.length));
                    step = 0;
                });
                timestamp += 3600;
            }
            if (!run.empty()) {
                fuzz_records::WriteSeed(dir + "/vie_vrtp_decode_" + std::to_string(index++), run);
            }
        }
    } catch (...) {
        // No scratch folder: no seeds.
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    (void)State();
    const char *dir = std::getenv("DODADA_FUZZ_SEED_DIR");
    if (dir != nullptr) {
        WriteSeeds(dir);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Setup &setup = State();
    vme_engine::ViEChannelManagerReadScope scope(*setup.manager);
    fuzz_records::ForEachRecord(data, size, [&](uint8_t kind, Bytes &packet) {
        g_nowMs += kind >> 1;
        const auto length = static_cast<int32_t>(packet.size());
        if ((kind & 1) != 0) {
            (void)setup.manager->ReceivedRTCPPacket(setup.decoder, packet.data(), length, 0);
        } else {
            (void)setup.manager->ReceivedRTPPacket(setup.decoder, packet.data(), length);
        }
        Drain(setup);
    });
    for (int i = 0; i < kTailSteps; ++i) {
        g_nowMs += 50;
        Drain(setup);
    }
    return 0;
}
