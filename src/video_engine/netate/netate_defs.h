// Definitions every part of the video network adaptation engine shares: the
// channel data type, the callback records through which the video channel
// hands over its clock, trace and encoder controls, the process-wide tick and
// trace, the encoder-setting and frame-information records, the protection
// types and the result codes.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_DEFS_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_DEFS_H

#include <stdint.h>

namespace vme_v_netate {

// What a context carries.
enum eChannelType : int32_t {
    VME_V_DATATYPE_RTP_RTCP = 0,
    VME_V_DATATYPE_ONLY_RTP = 1,
    VME_V_DATATYPE_ONLY_RTCP = 2,
};

// Current time in ms, truncated to 32 bits.
using NetATETickFunc = uint32_t (*)();
// The engine's trace print: file, line, function, module, level, id, format.
using NetATETraceFunc = void (*)(const char *file, int line, const char *function, int module, int level, int id,
                                 const char *format, ...);

struct VME_V_NETATE_ENC_SETTING_STRU {
    int32_t iEncBitrate;  // kbit/s
    int32_t frameRate;
    int32_t height;
    int32_t width;
};

// channel: the handle the channel registered the record with.
using NetATEGetEncSettingFunc = int32_t (*)(void *channel, VME_V_NETATE_ENC_SETTING_STRU *setting);
using NetATESetEncSettingFunc = int32_t (*)(void *channel, const VME_V_NETATE_ENC_SETTING_STRU *setting,
                                            uint32_t packetRate);
using NetATEKeyFrameRequestFunc = int32_t (*)(void *channel);
using NetATESpareFunc = int32_t (*)();

struct VME_V_NETATE_SEND_CB_STRU {
    NetATETickFunc pfnGetTick;
    NetATETraceFunc pfnTrace;
};

struct VME_V_NETATE_RECV_CB_STRU {
    NetATEGetEncSettingFunc pfnGetEncSetting;  // 1
    NetATESetEncSettingFunc pfnSetEncSetting;  // 2
    NetATEKeyFrameRequestFunc pfnRequestKeyFrame;  // 3
    NetATETickFunc pfnGetTick;  // 4
    NetATETraceFunc pfnTrace;   // 5, may be null
    NetATESpareFunc pfnSpare;   // 6, never called
};

// True when every required entry (1-4 and 6) is set; the trace may be null.
bool NetATE_RecvCallbacksValid(const VME_V_NETATE_RECV_CB_STRU *callbacks);

// Given with each encoded frame.
struct VME_V_NETATE_FRAME_INFO_STRU {
    int32_t frameType;  // 3 = key frame
    uint32_t timeStamp;  // RTP
    uint32_t width;
    uint32_t height;
    uint16_t rotation;  // degrees, for the orientation extension
    uint8_t extFlag1;
    uint8_t extFlag2;
};

// Frame type of the frame information from the encoder's send path: 1..6 and
// 8 pass unchanged, anything else becomes 0.
int32_t NetATE_FrameInfoType(uint32_t sendFrameType);

// The protection types the engine distinguishes.
enum eProtectType : int32_t {
    VME_V_PROTECT_NONE = 0,
    VME_V_PROTECT_FEC = 12,
    VME_V_PROTECT_NACK = 20,
    VME_V_PROTECT_NACK_APP = 23,
    VME_V_PROTECT_FEC_NACK = 30,
    VME_V_PROTECT_FEC_NACK_APP = 31,
    VME_V_PROTECT_SEC5_NACK = 32,
    VME_V_PROTECT_FEC_NACK_MCU = 33,
    VME_V_PROTECT_FEC_34 = 34,
};

bool NetATE_ProtectTypeKnown(int32_t type);
// A context is active for RTP only with a known type and codec type 1 or 2.
bool NetATE_RtpActive(int32_t protectType, int32_t codecType);
// Types 12 and 30..34 carry FEC with each frame.
bool NetATE_ProtectCarriesFec(int32_t type);
// Types 20, 23 and 30..33 ask for retransmissions.
bool NetATE_ProtectUsesNack(int32_t type);
// Types 23 and 31 retransmit inside RTCP APP packets.
bool NetATE_ProtectRetransmitsInApp(int32_t type);
// Types 30..32 thin out the NACK checks.
bool NetATE_ProtectThinsNackChecks(int32_t type);
// Type 32: the SEC5 coding and its code-length search.
bool NetATE_ProtectUsesSec5(int32_t type);
// Type 33: NACK in the NACK-MCU form, encoder trimmed at a high red rate.
bool NetATE_ProtectUsesNackMcu(int32_t type);

// Implemented by the channel; handed on to the RTCP receiver.
class NetATEIDRReqReceive {
public:
    virtual void IDRRequestReceive() = 0;
    virtual ~NetATEIDRReqReceive() = default;
};

// Implemented by the channel; handed on to the jitter buffer, which reports
// a full buffer and its re-initialisation.
class NetATEJBIsFull {
public:
    virtual void JBIsFull(int32_t value) = 0;
    virtual ~NetATEJBIsFull() = default;
};

// Results of the core operations (adapter functions: 0 or
// NETATE_ERR_NULL).
enum NetATEResult : int32_t {
    NETATE_OK = 0,
    NETATE_ERR_NULL = 1,
    NETATE_ERR_STATE = 2,
    NETATE_ERR_MEMORY = 3,
    NETATE_ERR_PACKET = 10,
    NETATE_ERR_PACK_PARAM = 18,
    NETATE_ERR_FEC_PARAM = 34,
    NETATE_ERR_NOTHING = 52,
    NETATE_PACKET_DROPPED = -1,
};

// The process-wide tick and trace every NetATE part calls. Each context
// initialisation stores its record's functions: the last one wins for all
// contexts. Stored and read atomically, as any thread may read them while
// another initialises.
void NetATE_SetProcessTick(NetATETickFunc tick);
void NetATE_SetProcessTrace(NetATETraceFunc trace);
NetATETickFunc NetATE_ProcessTick();
NetATETraceFunc NetATE_ProcessTrace();
// The tick through the process-wide function; 0 before any initialisation.
uint32_t NetATE_GetTick();

}  // namespace vme_v_netate

// A trace line through the process-wide trace function (nothing when none
// is set).
#define NETATE_TRACE(module, level, id, ...)                                              \
    do {                                                                                  \
        ::vme_v_netate::NetATETraceFunc netateTrace_ = ::vme_v_netate::NetATE_ProcessTrace(); \
        if (netateTrace_ != nullptr) {                                                    \
            netateTrace_(__FILE__, __LINE__, __FUNCTION__, (module), (level), (id), __VA_ARGS__); \
        }                                                                                 \
    } while (0)

#endif
