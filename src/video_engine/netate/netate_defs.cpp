// Definitions every part of the video network adaptation engine shares.
#include "video_engine/netate/netate_defs.h"

#include <atomic>

namespace vme_v_netate {

namespace {

// Keeps the engine's shared clock and trace function pointers and answers questions about callback
// records, frame types and protection types. The predicates are pure functions of their arguments
// and can run in any order. The two pointers are the only state: the setters publish them with
// release stores, the getters read them with acquire loads, and NetATE_GetTick calls through the
// tick getter.
std::atomic<NetATETickFunc> g_tick{nullptr};
std::atomic<NetATETraceFunc> g_trace{nullptr};

}  // namespace

bool NetATE_RecvCallbacksValid(const VME_V_NETATE_RECV_CB_STRU *callbacks)
{
    return callbacks != nullptr && callbacks->pfnGetEncSetting != nullptr && callbacks->pfnSetEncSetting != nullptr &&
           callbacks->pfnRequestKeyFrame != nullptr && callbacks->pfnGetTick != nullptr &&
           callbacks->pfnSpare != nullptr;
}

int32_t NetATE_FrameInfoType(uint32_t sendFrameType)
{
    // The accepted values have a gap: 6 and 8 pass, while 7 and 9 give 0.
    if ((sendFrameType >= 1 && sendFrameType <= 6) || sendFrameType == 8) {
        return static_cast<int32_t>(sendFrameType);
    }
    return 0;
}

bool NetATE_ProtectTypeKnown(int32_t type)
{
    switch (type) {
    case VME_V_PROTECT_NONE:
    case VME_V_PROTECT_FEC:
    case VME_V_PROTECT_NACK:
    case VME_V_PROTECT_NACK_APP:
        return true;
    default:
        // This range test relies on 30 to 34 being consecutive enum values, so 31 is known and 29
        // or 35 is not.
        return type >= VME_V_PROTECT_FEC_NACK && type <= VME_V_PROTECT_FEC_34;
    }
}

bool NetATE_RtpActive(int32_t protectType, int32_t codecType)
{
    return NetATE_ProtectTypeKnown(protectType) && (codecType == 1 || codecType == 2);
}

bool NetATE_ProtectCarriesFec(int32_t type)
{
    return type == VME_V_PROTECT_FEC || (type >= VME_V_PROTECT_FEC_NACK && type <= VME_V_PROTECT_FEC_34);
}

bool NetATE_ProtectUsesNack(int32_t type)
{
    // Type 34 lies outside this range: it carries FEC but never asks for retransmission.
    return type == VME_V_PROTECT_NACK || type == VME_V_PROTECT_NACK_APP ||
           (type >= VME_V_PROTECT_FEC_NACK && type <= VME_V_PROTECT_FEC_NACK_MCU);
}

bool NetATE_ProtectRetransmitsInApp(int32_t type)
{
    return type == VME_V_PROTECT_NACK_APP || type == VME_V_PROTECT_FEC_NACK_APP;
}

bool NetATE_ProtectThinsNackChecks(int32_t type)
{
    return type >= VME_V_PROTECT_FEC_NACK && type <= VME_V_PROTECT_SEC5_NACK;
}

bool NetATE_ProtectUsesSec5(int32_t type)
{
    return type == VME_V_PROTECT_SEC5_NACK;
}

bool NetATE_ProtectUsesNackMcu(int32_t type)
{
    return type == VME_V_PROTECT_FEC_NACK_MCU;
}

void NetATE_SetProcessTick(NetATETickFunc tick)
{
    g_tick.store(tick, std::memory_order_release);
}

void NetATE_SetProcessTrace(NetATETraceFunc trace)
{
    g_trace.store(trace, std::memory_order_release);
}

NetATETickFunc NetATE_ProcessTick()
{
    return g_tick.load(std::memory_order_acquire);
}

NetATETraceFunc NetATE_ProcessTrace()
{
    return g_trace.load(std::memory_order_acquire);
}

uint32_t NetATE_GetTick()
{
    // The pointer is loaded once into a local, so another thread storing null between the test and
    // the call cannot cause a null call.
    NetATETickFunc tick = NetATE_ProcessTick();
    return tick != nullptr ? tick() : 0;
}

}  // namespace vme_v_netate
