// The audio engine's RTP and RTCP parsers (extension elements, SEI chunks,
// the compound walk, SDES items, APP data) on arbitrary bytes. The first
// byte picks the parser. With DODADA_FUZZ_SEED_DIR set, packets built by
// the engine itself (RTP with every extension element, regular and APP
// compounds, BYE) are written there first as seeds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "audio_engine/rtp/vme_rtp_session.h"

namespace {

int32_t SeedSei(uint8_t *buffer, uint32_t size, uint32_t *length)
{
    for (uint32_t i = 0; i < size && i < VME_RTP_SEI_MAX; ++i) {
        buffer[i] = static_cast<uint8_t>(i);
    }
    *length = VME_RTP_SEI_MAX;
    return 0;
}

void WriteSeed(const std::string &dir, const std::string &name, uint8_t selector, const VME_PACKET_STRU &packet)
{
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out.put(static_cast<char>(selector));
    out.write(reinterpret_cast<const char *>(packet.aucData), packet.uiLength);
}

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
    for (uint8_t layers = 0; layers <= 3; ++layers) {
        VME_PACKET_STRU packet {};
        packet.u.stRtp.pucPayload = packet.aucData + 1500;
        packet.u.stRtp.uiPayloadLen = 60;
        packet.u.stRtp.uiAdvanceSeq = 1;
        packet.u.stRtp.stExt.ucDataTypeMarker = 1;
        VME_RTP_SVC_DESC_STRU svc {layers, {1, 2, 3}};
        if (VME_RtpRtcp_PackRtpPacket(a, &packet, layers == 0 ? nullptr : &svc, 100, 50) != 0) {
            std::abort();
        }
        WriteSeed(dir, "rtp_layers_" + std::to_string(layers), 0, packet);
        (void)ParseRtpUpdateSource(b, &packet, 100);
        (void)ParseRtpUpdateSource(a, &packet, 100);
    }
    VME_Rtp_SetSeiCallbacks(nullptr, nullptr);
    VME_PACKET_STRU report {};
    if (VME_RtpRtcp_PackRtcpPacket(a, &report, 5000) == 0) {
        WriteSeed(dir, "rtcp_sr_sdes", 1, report);
    }
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    VME_APP_DATA_STRU app {3, {'S', 'T', 'A', 'T'}, sizeof(data), data};
    (void)VME_Rtp_SendApp(a, &app);
    VME_PACKET_STRU compound {};
    if (VME_RtpRtcp_RTCPCtrl(a, &compound, 6000) == VME_RTCP_APP_BUILT) {
        WriteSeed(dir, "rtcp_app", 1, compound);
    }
    VME_Rtp_Leave(b);
    VME_PACKET_STRU bye {};
    if (VME_RtpRtcp_PackRtcpPacket(b, &bye, 7000) == 0) {
        WriteSeed(dir, "rtcp_rr_bye", 1, bye);
    }
    VME_Rtp_SessionDestroy(a);
    VME_Rtp_SessionDestroy(b);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *dir = std::getenv("DODADA_FUZZ_SEED_DIR");
    if (dir != nullptr && dir[0] != '\0') {
        WriteSeeds(dir);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size - 1 > VME_PACKET_DATA_SIZE) {
        return 0;
    }
    static VME_RTP_SESSION_STRU *session = [] {
        VME_RTP_SESSION_STRU *created = nullptr;
        if (GenerateCNAME(&created, 0, 0x11111111) != 0) {
            std::abort();
        }
        return created;
    }();
    VME_PACKET_STRU packet {};
    std::memcpy(packet.aucData, data + 1, size - 1);
    packet.uiLength = static_cast<uint32_t>(size - 1);
    static uint32_t now = 0;
    now += 20;
    if ((data[0] & 1) == 0) {
        (void)ParseRtpUpdateSource(session, &packet, now);
    } else {
        (void)VME_RtpRtcp_ParseRtcpPacket(session, &packet, now);
        VME_PACKET_STRU out {};
        (void)VME_RtpRtcp_RTCPCtrl(session, &out, now);
    }
    return 0;
}
