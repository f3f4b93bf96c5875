// The RTP stack's receive path over arbitrary datagram sequences: the first
// byte picks the FEC decoder (bits 0-1: none, Sec3, RERS), the codec (bit
// 2), the jitter buffer's output policy (bits 3-4) and the reference
// extension (bit 5); then records of an arrival step (one byte, ms on the
// test clock), a 16-bit big-endian length and a datagram. Each datagram the
// RTP receiver accepts goes into the jitter buffer; the process step,
// GetFrame and the NACK list run between arrivals and for three seconds
// after the last. Every pool buffer must be back once the buffer is gone.
// With DODADA_FUZZ_SEED_DIR set, traces of small frames cut by the stack's
// own dividers, protected by each FEC encoder, with losses and reordering,
// are written there first as seeds.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fec_harness.h"
#include "vrtp/base/ext_mem.h"
#include "vrtp/fec/fec_dec_base.h"
#include "vrtp/jitter/jitter_buffer.h"
#include "vrtp/packet/rtp_receiver.h"
#include "vrtp_manual_clock.h"
#include "vrtp_send_harness.h"

namespace {

using vrtp_test::Bytes;

uint32_t FecOf(uint8_t selector)
{
    return selector & 0x03;
}
VrtpCodecType CodecOf(uint8_t selector)
{
    return (selector & 0x04) != 0 ? VRTP_CODEC_H265 : VRTP_CODEC_H264;
}

void *FuzzMalloc(uint32_t size)
{
    return std::malloc(size);
}
void FuzzFree(void *ptr)
{
    std::free(ptr);
}

// Gives the pushed packet copies back, as the stream would.
class Output : public StreamOutputCallback {
public:
    void OutputFrame(VrtpPacketId &, VrtpFrameInfo &) override {}
    void OutputPacket(VrtpPacketId &, VrtpPacketInfo &info) override { vrtp::ExtFree(info.data); }
};

class Events : public vrtp::JbEventProcessCallback {
public:
    void JbNeedKeyFrame() override {}
};

Bytes Unit(uint8_t a, uint8_t b, size_t size, std::mt19937 &gen, bool h265)
{
    Bytes u = {0, 0, 0, 1, a};
    if (h265) {
        u.push_back(b);
    }
    for (size_t i = 0; i < size; ++i) {
        u.push_back(static_cast<uint8_t>(1 + gen() % 255));
    }
    return u;
}

Bytes FrameBytes(uint32_t index, bool h265, std::mt19937 &gen)
{
    Bytes frame;
    if (index % 8 == 0) {
        for (const Bytes &u : {Unit(h265 ? 0x40 : 0x67, 0x01, 12, gen, h265), Unit(h265 ? 0x42 : 0x68, 0x01, 5, gen, h265),
                               Unit(h265 ? 0x26 : 0x65, 0x01, 2500, gen, h265)}) {
            frame.insert(frame.end(), u.begin(), u.end());
        }
    } else {
        frame = Unit(h265 ? 0x02 : 0x41, 0x01, 300 + 400 * (index % 3), gen, h265);
    }
    return frame;
}

void WriteSeeds(const std::string &dir)
{
    int count = 0;
    for (uint8_t selector = 0; selector < 24; ++selector) {
        const uint32_t fec = FecOf(selector);
        if (fec == 3 || ((selector >> 3) & 0x03) == 0) {
            continue;  // policy 0 is covered by the mutations
        }
        std::mt19937 gen(selector);
        const bool h265 = CodecOf(selector) == VRTP_CODEC_H265;
        std::vector<std::vector<Bytes>> frames(12);
        if (fec != 0) {
            vrtp_test::FecSender sender(CodecOf(selector), static_cast<VrtpFecType>(fec), 40,
                                        vrtp_test::FecRtpParams(65500));
            size_t before = 0;
            for (uint32_t f = 0; f < frames.size(); ++f) {
                Bytes bytes = FrameBytes(f, h265, gen);
                VrtpFrameInfo info{};
                info.data = bytes.data();
                info.length = static_cast<uint32_t>(bytes.size());
                info.timestamp = 3000 * f;
                info.height = 288;
                (void)sender.InputFrame(info);
                for (size_t i = before; i < sender.Sent().size(); ++i) {
                    frames[f].push_back(sender.Sent()[i].bytes);
                }
                before = sender.Sent().size();
            }
        } else {
            VrtpRtpParams params = vrtp_test::FecRtpParams(65500);
            vrtp_test::SendHarness sender(CodecOf(selector), 1350, params, 0x11223344);
            for (uint32_t f = 0; f < frames.size(); ++f) {
                Bytes bytes = FrameBytes(f, h265, gen);
                VrtpFrameInfo info{};
                info.data = bytes.data();
                info.length = static_cast<uint32_t>(bytes.size());
                info.timestamp = 3000 * f;
                (void)sender.InputFrame(info, [&](const vrtp::RtpPacket &p) {
                    frames[f].emplace_back(p.data, p.data + p.length);
                });
            }
        }
        Bytes seed = {selector};
        uint32_t n = 0;
        for (const std::vector<Bytes> &frame : frames) {
            uint8_t step = 33;
            for (size_t i = 0; i < frame.size(); ++i, ++n) {
                if (n % 9 == 4) {
                    continue;  // lost
                }
                const size_t at = (n % 11 == 6 && i + 1 < frame.size()) ? i + 1 : i;  // swapped with the next
                const Bytes &b = frame[at == i ? i : at];
                seed.push_back(step);
                seed.push_back(static_cast<uint8_t>(b.size() >> 8));
                seed.push_back(static_cast<uint8_t>(b.size()));
                seed.insert(seed.end(), b.begin(), b.end());
                step = 0;
            }
        }
        std::ofstream out(dir + "/seed_recv_" + std::to_string(count++), std::ios::binary);
        out.write(reinterpret_cast<const char *>(seed.data()), static_cast<std::streamsize>(seed.size()));
    }
}

void Pull(vrtp::JitterBuffer &jb, uint32_t policy)
{
    if (policy != vrtp::JB_POLICY_PULL) {
        return;
    }
    for (int i = 0; i < 8; ++i) {
        VrtpFrameInfo frame{};
        const int32_t ret = jb.GetFrame(frame);
        delete[] frame.data;
        if (ret != 1 && ret != -2) {
            return;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    vrtp::ExtMemInit(&FuzzMalloc, &FuzzFree);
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
    static vrtp_test::ManualClock clock;
    // One pool for every input: each input must give all its buffers back.
    static vrtp::PacketPool pool;
    static const bool locked = pool.CreateStreamLock(0);
    (void)locked;
    const uint8_t selector = data[0];
    const uint32_t policy = (selector >> 3) & 0x03;
    {
        vrtp::RtpReceiver receiver;
        VrtpRtpParams params = vrtp_test::FecRtpParams(0);
        params.enableBwe = (selector & 0x40) != 0 ? 1 : 0;
        receiver.SetRtpParams(params);
        std::unique_ptr<vrtp::FecDecBase> fec = vrtp::FecDecBase::Create(static_cast<VrtpFecType>(FecOf(selector)), 0);
        if (fec) {
            fec->RegisterPacketPool(&pool);
            fec->SetCodecType(CodecOf(selector));
            fec->SetFecInfo(0);
        }
        Output output;
        Events events;
        vrtp::JitterBuffer jb(VrtpPacketId{1, 2});
        VrtpCodecParams codec{CodecOf(selector), 0, 500, 0};
        jb.SetCodecParams(codec);
        VrtpErrorCorrectionParams ec{static_cast<VrtpFecType>(FecOf(selector)), 1, 0, 0, 0, 0};
        jb.SetErrorCorrectionParams(ec);
        VrtpJitterBufferParams jbParams{policy, 0};
        jb.SetParams(jbParams);
        jb.EnableReferenceExt((selector & 0x20) != 0 ? 1 : 0);
        jb.RegisterFec(fec.get());
        jb.RegisterRtpReceiver(&receiver);
        jb.RegisterDataOutputCallback(&output);
        jb.RegisterJbEventCallback(&events);

        size_t pos = 1;
        uint32_t records = 0;
        while (pos + 3 <= size && records < 600) {
            const uint8_t step = data[pos];
            const size_t length = static_cast<size_t>(data[pos + 1]) << 8 | data[pos + 2];
            pos += 3;
            if (length > size - pos) {
                break;
            }
            Bytes datagram(data + pos, data + pos + length);
            pos += length;
            ++records;
            for (int ms = 0; ms < step; ms += 2) {
                clock.Advance(2);  // the process step runs at most every 2 ms
                jb.ProcessEvent();
                Pull(jb, policy);
            }
            vrtp::PacketWrapper *wrapper = pool.AcquireBuffer(0);
            if (wrapper == nullptr) {
                break;
            }
            wrapper->AddRef();
            vrtp::ResetRtpPacket(*wrapper->m_buffer);
            if (receiver.InputPacket(datagram.data(), static_cast<uint32_t>(datagram.size()), *wrapper->m_buffer) ==
                0) {
                wrapper->m_buffer->timeMs = clock.Ms();
                (void)jb.InputPacket(wrapper);
            }
            wrapper->Release();
            if (records % 16 == 0) {
                std::vector<uint16_t> lost;
                if (jb.GetLostPacketSn(lost) == 0 && lost.size() > vrtp::JitterBuffer::kMaxNackList) {
                    std::abort();
                }
            }
        }
        for (int ms = 0; ms < 3000; ms += 10) {
            clock.Advance(10);
            jb.ProcessEvent();
            Pull(jb, policy);
        }
        vrtp::StreamRecvPktStatistic pkt{};
        vrtp::StreamRecvFrameStatistic frame{};
        jb.GetStreamRecvStatistics(pkt, frame);
        if (frame.outFrames > frame.recvFrames) {
            std::abort();
        }
    }
    // Nothing held once the buffer and the decoder are gone.
    if (pool.AllocatedCount() != pool.FreeCount()) {
        std::abort();
    }
    return 0;
}
