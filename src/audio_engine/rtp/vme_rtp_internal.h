// Shared by the RTP session files: the process-wide SEI callbacks and
// big-endian helpers.
#ifndef DODADA_AUDIO_ENGINE_RTP_VME_RTP_INTERNAL_H
#define DODADA_AUDIO_ENGINE_RTP_VME_RTP_INTERNAL_H

#include <atomic>

#include "audio_engine/os/vme_os_guard.h"
#include "audio_engine/rtp/vme_rtp_session.h"

struct VmeRtpCallbacks {
    std::atomic<VME_SeiSendCallback> seiSend{nullptr};
    std::atomic<VME_SeiRecvCallback> seiRecv{nullptr};
};

extern VmeRtpCallbacks g_vmeRtpCallbacks;

// NTP time (RFC 3550) of an engine-clock reading.
constexpr uint32_t kVmeNtpEpochOffset = 2208988800U;
constexpr uint32_t kVmeNtpFracPerMs = 4294967U;

inline uint32_t VmeNtpSeconds(uint32_t now)
{
    return now / 1000U + kVmeNtpEpochOffset;
}

inline uint32_t VmeNtpFraction(uint32_t now)
{
    return (now % 1000U) * kVmeNtpFracPerMs;
}

// Element ids of the audio header extension (profile 0x1000).
constexpr uint8_t kVmeExtIdSei = 1;
constexpr uint8_t kVmeExtIdLevel = 16;
constexpr uint8_t kVmeExtIdUser = 17;
constexpr uint8_t kVmeExtIdSvc = 18;
constexpr uint8_t kVmeExtIdSeq = 19;
constexpr uint8_t kVmeExtIdMarker = 20;

// Big-endian fields.
inline uint32_t VmeBe16(const uint8_t *from)
{
    return (static_cast<uint32_t>(from[0]) << 8) | from[1];
}

inline uint32_t VmeBe32(const uint8_t *from)
{
    return (VmeBe16(from) << 16) | VmeBe16(from + 2);
}

inline void VmePutBe16(uint8_t *to, uint32_t value)
{
    to[0] = static_cast<uint8_t>(value >> 8);
    to[1] = static_cast<uint8_t>(value);
}

inline void VmePutBe32(uint8_t *to, uint32_t value)
{
    VmePutBe16(to, value >> 16);
    VmePutBe16(to + 2, value);
}

// Removes a source at time now, with RFC 3550 reverse reconsideration of
// the own report times.
void VmeRtpDeleteSourceAt(VME_RTP_SESSION_STRU *session, uint32_t ssrc, uint32_t now);
// The APP compound (empty RR, SDES with the CNAME, the pending APP).
uint32_t VmeRtcpPackAppCompound(VME_RTP_SESSION_STRU *session, VME_PACKET_STRU *packet);
// The next randomised report interval for a base interval T (ms).
uint32_t VmeRtcpInterval(uint32_t base);

#endif
