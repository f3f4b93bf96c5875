// The engine's only code that talks to libsrtp2: sessions built from a
// setting record, an optional master key identifier placed between the
// protected packet and its tag, recovery of a receive stream whose
// rollover counter (ROC) was lost, and resynchronisation of one that the
// replay check locked out. libsrtp2 is reached only through a table
// of ten functions; starting and stopping the library goes through the
// process-wide reference-counted switch of the support runtime.
#ifndef DODADA_AUDIO_ENGINE_VME_SRTP_H
#define DODADA_AUDIO_ENGINE_VME_SRTP_H

#include <srtp2/srtp.h>

#include <cstdint>

// Setting of one direction; type fields carry libsrtp2's identifiers.
struct VME_SRTP_SETTING_STRU {
    int32_t iCipherType;      // 0 null cipher, 1 AES-128 counter mode
    int32_t iCipherKeyLen;    // master key + salt: 30, or 0 without encryption
    int32_t iAuthType;        // 0 none, 3 HMAC-SHA1
    int32_t iAuthKeyLen;
    int32_t iRtpTagLen;
    int32_t iRtcpTagLen;
    int32_t iRtpSecServ;      // 0 none, 1 confidentiality, 2 authentication, 3 both
    int32_t iRtcpSecServ;
    uint8_t aucKey[64];
    uint32_t uiSsrc;          // receive: 0 any inbound SSRC, else only this one
};

constexpr uint32_t kVmeSrtpMkiMax = 16;

struct VME_SRTP_MKI_STRU {
    uint32_t uiMkiLength;     // 0..16
    uint8_t aucMki[kVmeSrtpMkiMax];
};

constexpr int32_t kVmeSrtpPacketMax = 2000;
// At most one ROC search per this many milliseconds and session.
constexpr uint32_t kVmeSrtpRocSearchGapMs = 100;
constexpr uint32_t kVmeSrtpRocWindow = 40;
// A receive stream that RFC 3711's replay check locks out for good (a burst
// of far-off sequence numbers moved its window and ROC far ahead, or the
// sender started its numbering over) is resynchronised: once
// kVmeSrtpResyncRun packets in a row failed authentication or replay and
// none passed for kVmeSrtpResyncMs, a fresh session is tried on the failing
// packet with the ROCs from kVmeSrtpRocWindow above the stream's down to
// kVmeSrtpResyncRocSpan below it, and replaces the old one when the packet
// authenticates; at most one try per kVmeSrtpResyncMs. Forged packets never
// authenticate, and while real packets pass no replay can start a try. The
// fresh session has no history: a packet from before the one that
// resynchronised the stream is refused until the stream has moved the
// library's replay window (kVmeSrtpReplayWindow) beyond it.
constexpr uint32_t kVmeSrtpResyncRun = 64;
constexpr uint32_t kVmeSrtpReplayWindow = 128;
constexpr uint32_t kVmeSrtpResyncMs = 1000;
constexpr uint32_t kVmeSrtpResyncRocSpan = 1024;

struct VME_SRTP_SESSION_STRU {
    srtp_t library;
    VME_SRTP_SETTING_STRU setting;
    struct {
        int32_t iMkiLength;
        uint8_t aucMki[kVmeSrtpMkiMax];
    } stMki;
    uint8_t scratch[kVmeSrtpPacketMax];
    uint32_t rememberedRoc;   // ROC kept by the channel from an earlier session
    uint32_t lastSearchMs;
    bool searched;
    // Receive side: the SSRC whose packet passed last (failures of other
    // SSRCs say nothing about its stream), its failed packets in a row,
    // when one last passed and when a resynchronisation was last tried;
    // after one, the SSRC and sequence number before which nothing passes.
    uint32_t streamSsrc;
    uint32_t failRun;
    uint32_t lastPassedMs;
    uint32_t resyncTriedMs;
    bool passed;
    bool resyncTried;
    uint32_t resyncFloorSsrc;
    uint16_t resyncFloorSeq;
    bool resyncFloorOn;
};

struct VME_SRTP_FUNC_TABLE {
    srtp_err_status_t (*init)();
    srtp_err_status_t (*shutdown)();
    srtp_err_status_t (*create)(srtp_t *session, const srtp_policy_t *policy);
    srtp_err_status_t (*dealloc)(srtp_t session);
    srtp_err_status_t (*protect)(srtp_t session, void *packet, int *length);
    srtp_err_status_t (*protectRtcp)(srtp_t session, void *packet, int *length);
    srtp_err_status_t (*unprotect)(srtp_t session, void *packet, int *length);
    srtp_err_status_t (*unprotectRtcp)(srtp_t session, void *packet, int *length);
    srtp_err_status_t (*getStreamRoc)(srtp_t session, uint32_t ssrc, uint32_t *roc);
    srtp_err_status_t (*setStreamRoc)(srtp_t session, uint32_t ssrc, uint32_t roc);
};

enum : uint32_t {
    VME_SRTP_OK = 0,
    VME_SRTP_FAILED = 1,
    VME_SRTP_INVALID = 2,
    VME_SRTP_NO_MEMORY = 3,
};

enum : int32_t {
    VME_SRTP_DIR_SEND = 1,
    VME_SRTP_DIR_RECV = 2,
    VME_SRTP_PACKET_RTP = 0,
    VME_SRTP_PACKET_RTCP = 1,
};

struct VME_SRTP_COUNTERS {
    uint32_t unprotectErrors;
    uint32_t authFailures;
    uint32_t replayOld;
    uint32_t rocSearches;
    uint32_t resyncTries;  // fresh sessions tried for a locked-out stream
    uint32_t resyncs;      // ... that took the packet
};

void VME_srtp_GetLibStatus(int32_t *status);
uint32_t VME_srtp_init_lib();
void VME_srtp_DeinitLib();
// The table in use (filled by the first session, cleared by
// VME_srtp_DeinitLib); tests may wrap its entries.
VME_SRTP_FUNC_TABLE *VME_srtp_FuncTable();
VME_SRTP_COUNTERS VME_srtp_Counters();

uint32_t VME_srtp_CreatSession(VME_SRTP_SESSION_STRU **session, int32_t direction,
                               const VME_SRTP_SETTING_STRU *setting);
void VME_srtp_DeleteSession(VME_SRTP_SESSION_STRU *session);
uint32_t VME_srtp_EnableMKI(VME_SRTP_SESSION_STRU *session, const VME_SRTP_MKI_STRU *mki);
void VME_srtp_DisableMKI(VME_SRTP_SESSION_STRU *session);
// Protects in place; packet has room for kVmeSrtpPacketMax bytes.
uint32_t VME_srtp_Protect(VME_SRTP_SESSION_STRU *session, int32_t type, uint8_t *packet, int32_t *length);
uint32_t VME_srtp_Unprotect(VME_SRTP_SESSION_STRU *session, int32_t type, uint8_t *packet, int32_t *length,
                            uint32_t rememberedRoc);
uint32_t VME_srtp_GetRoc(VME_SRTP_SESSION_STRU *session, uint32_t ssrc, uint32_t *roc);

// Entries of the engine's operations table.
uint32_t VME_srtp_OpsCreate(int32_t direction, const void *setting, uint32_t settingSize, uint32_t roc,
                            void **session);
void VME_srtp_OpsDelete(void *session);
uint32_t VME_srtp_OpsGetRoc(void *session, uint32_t ssrc, uint32_t *roc);
uint32_t VME_srtp_OpsSetMki(void *session, const void *mki);

#endif
