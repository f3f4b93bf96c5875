// Arbitrary bytes into the media layer's video RTCP code: the compound split
// (the first byte picks the output capacity), each block parser on its own,
// and the hybrid-ARQ extension filler of both send paths. Every call gets
// exactly the input's bytes, so a read past them is caught. With
// DODADA_FUZZ_SEED_DIR set, compounds of every block kind the split knows
// (SR, RR, SDES, BYE, APP, NACK, TMMBR, TMMBN, FIR, RPSI, the ARQ block) and
// RTP packets with the extension element are written there first as seeds.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "media_layer/packet/media_video_rtcp_build.h"
#include "media_layer/packet/media_video_rtcp_parse.h"
#include "media_layer/packet/media_video_rtcp_split.h"
#include "media_layer/packet/media_video_rtp_ext.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes &b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        b.push_back(static_cast<uint8_t>(v >> (24 - 8 * i)));
    }
}

Bytes Block(uint8_t first, uint8_t type, const Bytes &body)
{
    const size_t words = (4 + body.size()) / 4 - 1;
    Bytes b = {first, type, static_cast<uint8_t>(words >> 8), static_cast<uint8_t>(words)};
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes Body(std::initializer_list<uint32_t> words)
{
    Bytes b;
    for (uint32_t w : words) {
        Put32(b, w);
    }
    return b;
}

void Write(const std::string &dir, const std::string &name, const Bytes &bytes)
{
    std::ofstream(dir + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteSeeds(const std::string &dir)
{
    const Bytes sr = Block(0x82, 200, Body({0xA0, 1, 2, 3, 4, 5, 0x11, 1, 2, 3, 4, 5, 0x22, 1, 2, 3, 4, 5}));
    const Bytes rr = Block(0x81, 201, Body({0xA0, 0x33, 1, 2, 3, 4, 5}));
    const Bytes sdes = Block(0x81, 202, Body({0xA0, 0x01035648, 0x45000000}));
    const Bytes bye = Block(0x81, 203, Body({0xA0}));
    const Bytes app = Block(0x80, 204, Body({0xA0, 0x6E616D65}));
    const Bytes nack = Block(0x81, 205, Body({0xA0, 0x22, 0x00640005}));
    const Bytes tmmbr = Block(0x83, 205, Body({0xA0, 0, 0x11, 0x0FE80000}));
    const Bytes tmmbn = Block(0x84, 205, Body({0xA0, 0, 0x22, 0x0FE80000}));
    const Bytes fir = Block(0x84, 206, Body({0xA0, 0, 0x11, 0x07000000, 0x33, 0x08000000}));
    const Bytes rpsi = Block(0xA3, 206, Body({0xA0, 0x22, 0x60010000, 0x00000003}));
    Bytes arq(84, 0);
    arq[0] = 0x01;
    arq[1] = 'A';
    arq[2] = 'R';
    arq[3] = 'Q';
    arq[5] = 84;
    arq[43] = 0x22;
    // XR: a receiver reference time, an unknown block and a DLRR answer.
    const Bytes xr = Block(0x80, 207, Body({0xA0, 0x04000002, 0x83AA7E80, 0x40000000, 0x09000001, 7, 0x05000003,
                                            0x33, 0x7E804000, 0x8000}));
    const std::vector<std::pair<std::string, std::vector<Bytes>>> compounds = {
        {"sr_sdes_nack", {sr, sdes, nack}},
        {"rr_sdes_xr_nack", {rr, sdes, xr, nack}},
        {"rr_sdes_fir_bye", {rr, sdes, fir, bye}},
        {"sr_rr_app_arq_rpsi", {sr, rr, app, arq, rpsi}},
        {"feedback", {tmmbr, tmmbn, nack}},
    };
    for (const auto &c : compounds) {
        Bytes all = {20};  // capacity selector
        for (const Bytes &b : c.second) {
            all.insert(all.end(), b.begin(), b.end());
        }
        Write(dir, c.first, all);
    }
    const RtcpBandwidthEntry entry = {0x11, 1000};
    uint8_t built[64] = {};
    uint32_t len = sizeof(built);
    if (BuildTmmbnCompound(0xA0, &entry, 1, built, &len) == 0) {
        Bytes all = {1};
        all.insert(all.end(), built, built + len);
        Write(dir, "built_tmmbn", all);
    }
    Bytes rtp = {0xFF, 0x91, 96, 0, 1, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0, 7, 0xBE, 0xDE, 0, 4, 0x21, 1, 2, 0, 0x1A};
    rtp.resize(rtp.size() + 11 + 60, 0);
    Write(dir, "rtp_ext", rtp);
}

// The parsers on their own, over a table of the split's size.
void ParseEach(const Bytes &bytes, rtcpBlockData &work)
{
    const auto length = static_cast<uint32_t>(bytes.size());
    uint32_t blockLen = 0;
    uint32_t counts[RTCP_TABLE_COUNT] = {};
    uint8_t type = 0;
    (void)CheckPacketHeader(bytes.data(), length, &type);
    (void)VME_ParseSRPacket(bytes.data(), &blockLen, work.astTable[0], &counts[0], RTCP_TABLE_ENTRIES, length);
    (void)VME_ParseRRPacket(bytes.data(), &blockLen, work.astTable[1], &counts[1], RTCP_TABLE_ENTRIES, length);
    uint32_t one = 0;
    (void)VME_ParseSDESPacket(bytes.data(), &blockLen, work.astTable[2], &one, 1, length);
    (void)VME_ParseBYEPacket(bytes.data(), &blockLen, length);
    (void)VME_ParseAPPPacket(bytes.data(), &blockLen, length);
    (void)VME_ParseRTPFBPacket(bytes.data(), &blockLen, work.astTable[2], &counts[2], work.astTable[5], &counts[5],
                               RTCP_TABLE_ENTRIES, length);
    (void)VME_ParsePSFBPacket(bytes.data(), &blockLen, work.astTable[3], &counts[3], RTCP_TABLE_ENTRIES, length);
    (void)VME_ParseARQPacket(bytes.data(), &blockLen, work.astTable[4], &counts[4], RTCP_TABLE_ENTRIES, length);
    work.astTable[3][0].usLen = 0;
    (void)VME_ParseXRPacket(bytes.data(), &blockLen, &work.astTable[3][0], length);
    if (work.astTable[3][0].usLen > RTCP_SINGLE_MAX_LEN) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *dir = std::getenv("DODADA_FUZZ_SEED_DIR");
    if (dir != nullptr) {
        WriteSeeds(dir);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::unique_ptr<rtcpBlockData> work = std::make_unique<rtcpBlockData>();
    static const std::unique_ptr<rtcpSRData[]> output(new rtcpSRData[40]);
    if (size == 0) {
        return 0;
    }
    const uint32_t capacity = data[0] % 41;
    // Exactly the bytes after the selector, so reads past them are caught.
    Bytes bytes(data + 1, data + size);
    const auto length = static_cast<uint32_t>(bytes.size());

    FbTmmbrInfo info{};
    uint32_t count = 0;
    const uint32_t ret =
        VME_ParseRtcpToSingleStreamForZD84(bytes.data(), length, output.get(), &count, capacity, &info, work.get());
    if (ret > 1 || count > capacity || info.rtcpTMMBRNum > RTCP_TMMB_ENTRIES || info.rtcpTMMBNNum > RTCP_TMMB_ENTRIES) {
        __builtin_trap();
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (output[i].usLen > RTCP_SINGLE_MAX_LEN) {
            __builtin_trap();
        }
    }
    ParseEach(bytes, *work);

    const Bytes before = bytes;
    if (FillVideoRtpExt(bytes.data(), length, VIDEO_ARQ_EXT_ID) != 0 && bytes != before) {
        __builtin_trap();  // nothing filled, nothing changed
    }
    (void)FillDataRtpExt(bytes.data(), length, data[0] & 0x0FU);
    return 0;
}
