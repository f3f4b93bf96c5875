// The channel manager of net-adapt mode 1 on arbitrary received packets:
// every record goes through ReceivedRTPPacket (the payload-type switch over
// the channel's payload-type map and the padding-data parse with its change
// callbacks) into a receive connection of the RTP stack joined by a channel
// pair, or, with bit 0 of its kind byte, through ReceivedRTCPPacket for the
// decoder channel's stream. Input: records of [u16 length][u8 kind][bytes].
// With DODADA_FUZZ_SEED_DIR set, packets with and without padding data are
// written there first as seeds.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "video_engine/channel/channel_coding.h"
#include "video_engine/common/process_thread.h"
#include "video_engine/core/vie_vrtp_channel_manager.h"

namespace {

// A coding module that decodes nothing (the decoding thread is not started).
class NullCoding : public vme_engine::ChannelCodingModule {
public:
    int64_t TimeUntilNextProcess() override { return 1000; }
    int32_t Process() override { return 0; }
    int32_t InitializeReceiver() override { return 0; }
    int32_t RegisterReceiveCallback(vme_engine::ChannelReceiveCallback *) override { return 0; }
    int32_t RegisterFrameTypeCallback(vme_engine::ChannelFrameTypeCallback *) override { return 0; }
    int32_t SetRenderDelay(uint32_t) override { return 0; }
    int32_t RegisterDecodeFrameChangedCallback(vme_engine::ChannelDecoderFrameChange *) override { return 0; }
    int32_t RegisterReceiveCodec(const vme_engine::VideoCodec &, int32_t, bool) override { return 0; }
    int32_t SetNetATERecv(void *, vme_engine::CriticalSectionWrapper *) override { return 0; }
    int32_t Decode(uint32_t) override { return 0; }
    int32_t DecodeFrame(const vme_engine::ChannelEncodedFrame &) override { return 0; }
    bool KeyFrameNeeded() override { return false; }
    bool DecodeInProgress() override { return false; }
    void SetThreadStopFlag(bool) override {}
    int32_t ResetDecoder() override { return 0; }
    int32_t ForceIdrRequest() override { return 0; }
    int32_t DecodedFrameRate(int32_t, uint32_t &rate) override
    {
        // The out parameter is written before the 0 return, so a caller that goes on to read it
        // gets a defined value; the size and profile getters below do the same.
        rate = 0;
        return 0;
    }
    int32_t LastDecodedSize(uint32_t &width, uint32_t &height) override
    {
        width = 0;
        height = 0;
        return 0;
    }
    int32_t VideoProfile(int32_t &profile) override
    {
        profile = 0;
        return 0;
    }
    int32_t SetVideoProtection(int32_t, bool) override { return 0; }
    int32_t RegisterDecodingHook(vme_engine::ChannelDecodingHook *) override { return 0; }
    int32_t SetDecInPreRecord(vme_engine::DataHook *) override { return 0; }
    int32_t RegisterDecoderFreeze(vme_engine::ViEDecoderFreeze *) override { return 0; }
    int32_t RegisterDecoderPtChange(vme_engine::ViEDecoderPTChange *) override { return 0; }
    int32_t RegisterDecoderIDRRequest(vme_engine::ViEDecoderIDRRequest *) override { return 0; }
    int32_t SetCaculateFreezeTimeFlag(int32_t) override { return 0; }
    int32_t SetRecordState(int32_t) override { return 0; }
    int32_t SetDisplayOrientation(int32_t) override { return 0; }
    int32_t SetDisplayMode(int32_t) override { return 0; }
    int32_t SetMirror(int32_t, int32_t) override { return 0; }
    int32_t StoreNativeWindow(void *, int32_t) override { return 0; }
    int32_t SetCodecDatabaseParam(void *) override { return 0; }
};

// Every call makes a new object whatever the id and kind, so the decoder channel and its companion
// never share a module.
vme_engine::ChannelCodingModule *MakeNullCoding(int32_t, int32_t)
{
    return new NullCoding();
}

// Used on both sides: State() sets it as the decoder channel's remote source and Rtp() writes it
// into the seed headers, so the two must stay equal for seeds to match the stream.
constexpr uint32_t kRemoteSsrc = 0x01020304;

// The decoder pointer is borrowed from the manager and stays usable only while that channel
// exists; nothing here deletes it.
struct Setup {
    vme_engine::ProcessThread *thread = nullptr;
    std::unique_ptr<vme_engine::ViEChannelManager> manager;
    vme_engine::ViEChannel *decoder = nullptr;
};

// Built once on the first call and never freed, so channels, connection and stream state carry
// over from one input to the next. A failed setup step aborts, because inputs would otherwise run
// against a half-joined channel pair.
Setup &State()
{
    static Setup *setup = [] {
        auto *s = new Setup();
        // Must come before CreateDecChannel and CreateChannel, which would otherwise not get their
        // coding modules from this factory.
        vme_engine::SetChannelCodingFactory(MakeNullCoding);
        s->thread = vme_engine::CreateProcessThread();
        s->manager.reset(vme_engine::ViEChannelManager::CreateByNetAdaptMode(1, 1, 1));
        s->manager->SetModuleProcessThread(s->thread);
        int32_t decoder = -1;
        int32_t companion = -1;
        int32_t connection = -1;
        if (s->manager->CreateDecChannel(decoder, 0) != 0 || s->manager->CreateChannel(companion, 2) != 0 ||
            s->manager->CreateConnection(connection, 1) != 0) {
            std::abort();
        }
        // One struct serves both calls: type 97 is entered with family 2, then type 96 with family
        // 1. Other payload types get no entry here.
        vme_engine::NetATERecvParam recv{};
        recv.payloadType = 97;
        recv.codecFamily = 2;
        s->manager->SetNetATERecvParam(decoder, recv);
        recv.payloadType = 96;
        recv.codecFamily = 1;
        s->manager->SetNetATERecvParam(decoder, recv);
        if (s->manager->AddConnectionStream(connection, 1, companion, decoder) != 0) {
            std::abort();
        }
        // Looking a channel up by id goes through a read scope; the pointer outlives this one, and
        // each input opens its own scope before using it.
        vme_engine::ViEChannelManagerReadScope scope(*s->manager);
        s->decoder = scope.Channel(decoder);
        static_cast<vme_engine::ViEVrtpChannel *>(s->decoder)->SetRemoteSSRC(kRemoteSsrc, kRemoteSsrc);
        return s;
    }();
    return *setup;
}

// Builds a 12-byte RTP header (version 2, no extension or contributing sources, marker bit set)
// and fills the rest with 0x41. The length must be at least 13, since byte 12 is written too, and
// the payload type below 128 to leave the marker bit alone.
std::vector<uint8_t> Rtp(uint8_t payloadType, uint16_t sequence, uint32_t timestamp, size_t length)
{
    std::vector<uint8_t> packet(length, 0x41);
    packet[0] = 0x80;
    packet[1] = static_cast<uint8_t>(0x80 | payloadType);
    packet[2] = static_cast<uint8_t>(sequence >> 8);
    packet[3] = static_cast<uint8_t>(sequence);
    // Big-endian: timestamp 3000 (0x0BB8) becomes 00 00 0B B8 in bytes 4 to 7, and the source goes
    // into bytes 8 to 11 the same way.
    for (int i = 0; i < 4; ++i) {
        packet[4 + i] = static_cast<uint8_t>(timestamp >> (24 - 8 * i));
        packet[8 + i] = static_cast<uint8_t>(kRemoteSsrc >> (24 - 8 * i));
    }
    // Read as an H.264 NAL header, the low five bits give type 5, an IDR slice.
    packet[12] = 0x65;
    return packet;
}

// The byte order must match the parser in LLVMFuzzerTestOneInput: a 200-byte packet starts 00 C8,
// then the kind. The packet must stay below 65536 bytes to fit the length field.
void AppendRecord(std::vector<uint8_t> &out, const std::vector<uint8_t> &packet, uint8_t kind)
{
    out.push_back(static_cast<uint8_t>(packet.size() >> 8));
    out.push_back(static_cast<uint8_t>(packet.size()));
    out.push_back(kind);
    out.insert(out.end(), packet.begin(), packet.end());
}

void WriteSeeds(const std::string &dir)
{
    std::vector<uint8_t> run;
    std::vector<uint8_t> plain = Rtp(96, 1, 3000, 200);
    AppendRecord(run, plain, 0);
    std::vector<uint8_t> padded = Rtp(97, 2, 6000, 200);
    // Sets the RTP padding flag (0x80 becomes 0xA0). The bytes are appended before AppendRecord,
    // so the record length counts them: 215, not 200.
    padded[0] |= 0x20;
    const uint8_t padding[] = {0xBE, 0xDE, 0x18, 0, 0, 0, 0, 0, 0, 1, 2, 0x21, 1, 0x30, 14};
    padded.insert(padded.end(), padding, padding + sizeof(padding));
    AppendRecord(run, padded, 0);
    // Type 100 is not among those State() registers, so this seed takes the payload-type switch
    // down its unmapped path.
    AppendRecord(run, Rtp(100, 3, 9000, 60), 0);
    // A receiver report (type 201) with one report block; the length field holds 32-bit words
    // minus one, so 7 stands for 32 bytes.
    std::vector<uint8_t> rtcp(32, 0);
    rtcp[0] = 0x81;
    rtcp[1] = 201;
    rtcp[3] = 7;
    AppendRecord(run, rtcp, 1);
    std::ofstream(dir + "/vrtp_recv_run", std::ios::binary)
        .write(reinterpret_cast<const char *>(run.data()), static_cast<std::streamsize>(run.size()));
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
    // Held for the whole input, since each record uses the decoder pointer.
    vme_engine::ViEChannelManagerReadScope scope(*setup.manager);
    size_t at = 0;
    while (at + 3 <= size) {
        const size_t length = (static_cast<size_t>(data[at]) << 8) | data[at + 1];
        const uint8_t kind = data[at + 2];
        at += 3;
        // Comparing with what is left avoids overflow, as the loop condition keeps at within size.
        // A record claiming 10 bytes with 4 left ends the input; a zero length passes and delivers
        // an empty packet.
        if (length > size - at) {
            break;
        }
        // The entries may write into the packet: each gets a copy of its own.
        std::vector<uint8_t> packet(data + at, data + at + length);
        at += length;
        // Only bit 0 counts, so kind 2 is handled like kind 0. Results are ignored because a
        // rejected packet is an ordinary outcome here.
        if ((kind & 1) != 0) {
            (void)setup.manager->ReceivedRTCPPacket(setup.decoder, packet.data(), static_cast<int32_t>(length), 0);
        } else {
            (void)setup.manager->ReceivedRTPPacket(setup.decoder, packet.data(), static_cast<int32_t>(length));
        }
    }
    return 0;
}
