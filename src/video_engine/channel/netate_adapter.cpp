// What the channels use of the network adaptation engine: the adapter calls on
// a send or receive context.
#include "video_engine/channel/netate_adapter.h"

#include <atomic>

#include "video_engine/common/sys_info.h"

namespace vme_engine {

namespace {

// The sending thread's rest between polls of a context it cannot wait on.
constexpr uint32_t kSendRestMs = 5;

}  // namespace

// Without an adapter every call answers 1, as a call on a null context does;
// the activity queries answer 0 (nothing active) and the payload-type query
// -1 (unknown); creation answers -1 (nothing allocated).
int32_t NetATEAdapter::AdaptCreate(void *, void *&, CriticalSectionWrapper *&, int32_t,
                                   const NetATEAdapterCallbacks &, int32_t)
{
    // Both reference outputs stay as the caller set them, so they hold nothing new to destroy.
    return -1;
}

int32_t NetATEAdapter::AdaptDestroy(void *, CriticalSectionWrapper *, int32_t)
{
    // Neither the context nor the critical section is freed; they remain the caller's.
    return 1;
}

int32_t NetATEAdapter::ConnectEncDecChannel(void *, void *)
{
    return 1;
}

int32_t NetATEAdapter::SendDisconnect(void *)
{
    return 1;
}

int32_t NetATEAdapter::RecvDisconnect(void *)
{
    return 1;
}

int32_t NetATEAdapter::SendIsActive(void *)
{
    // The common answer 1 would read as "active" here.
    return 0;
}

int32_t NetATEAdapter::GetVersion(void *)
{
    // This 1 is the common answer without an adapter, not a version number.
    return 1;
}

int32_t NetATEAdapter::SetSendState(void *, int32_t)
{
    return 1;
}

int32_t NetATEAdapter::Send_GetRTP(void *, uint8_t *, uint32_t, uint32_t &)
{
    // The buffer and the length output are left unwritten, so a caller must check the result
    // before using either; Send_GetRTCP behaves the same way.
    return 1;
}

int32_t NetATEAdapter::Send_GetRTCP(void *, uint8_t *, uint32_t, uint32_t &)
{
    return 1;
}

void NetATEAdapter::Send_WaitForWork(void *, uint32_t maxMs)
{
    // Sleeps for the shorter of the two times: maxMs 20 gives 5 ms, maxMs 3 gives 3 ms and 0 asks
    // for no rest. The limit stops a polling thread from spinning without pause and keeps the
    // value within int for the cast.
    SleepMS(static_cast<int>(maxMs < kSendRestMs ? maxMs : kSendRestMs));
}

// Send_WaitForWork above only sleeps for a short time and waits on no signal, so there is nothing
// to wake.
void NetATEAdapter::Send_Wake(void *) {}

int32_t NetATEAdapter::UpdateSendTransportState(void *, uint32_t)
{
    return 1;
}

int32_t NetATEAdapter::GetSendParams(void *, NetATESendParam &)
{
    // The record is not filled in. A caller that reads the parameters, changes one and writes them
    // back should stop when it sees the 1.
    return 1;
}

int32_t NetATEAdapter::SetSendParams(void *, const NetATESendParam &)
{
    return 1;
}

int32_t NetATEAdapter::SetBitrateRange(void *, uint32_t, uint32_t)
{
    return 1;
}

int32_t NetATEAdapter::EnableRTCP(void *, int32_t)
{
    return 1;
}

int32_t NetATEAdapter::SetSTGConnectModeParam(void *, int32_t, int32_t)
{
    return 1;
}

int32_t NetATEAdapter::SetOverAdjRate(void *, uint32_t)
{
    return 1;
}

int32_t NetATEAdapter::SetFlowCtrlBitrate(void *, uint32_t)
{
    return 1;
}

int32_t NetATEAdapter::SetWIFIInfo(void *, int32_t, int32_t, int32_t, const char *)
{
    return 1;
}

int32_t NetATEAdapter::SetAssignedTMMBR(void *, uint32_t)
{
    return 1;
}

int32_t NetATEAdapter::GetAssignedTMMBR(void *, uint32_t &)
{
    return 1;
}

int32_t NetATEAdapter::SenderTmmbrCallback(void *, void *, uint64_t, NetATETmmbrFunction)
{
    // Neither the function nor its user values are stored, so this default never calls back.
    return 1;
}

int32_t NetATEAdapter::SetSendNetChrParams(void *, uint32_t)
{
    return 1;
}

int32_t NetATEAdapter::SetRTPExtHeadHARQID(void *, int32_t, int32_t)
{
    return 1;
}

int32_t NetATEAdapter::SetSendRtpSeq(void *, uint16_t)
{
    return 1;
}

int32_t NetATEAdapter::SetRtpExtHeader(void *, int32_t)
{
    return 1;
}

int32_t NetATEAdapter::SetFirRespondInterval(void *, uint32_t)
{
    return 1;
}

int32_t NetATEAdapter::SetRTPExtHeadStreamID(void *, int32_t, int32_t, uint64_t)
{
    return 1;
}

int32_t NetATEAdapter::SetRTCPCName(void *, const char *)
{
    return 1;
}

int32_t NetATEAdapter::GetSendNetStatus(void *, int32_t, NetATEStatusRecord &)
{
    // The status record keeps its previous contents, as does the statistics record in the next
    // method.
    return 1;
}

int32_t NetATEAdapter::GetChrSndRTPRTCPStatistics(void *, ChrSndRtpRtcpStatistics &)
{
    return 1;
}

int32_t NetATEAdapter::SetSendFrameMark(void *, int32_t)
{
    return 1;
}

int32_t NetATEAdapter::Send_PutFrame(void *, const uint8_t *, uint32_t, const NetATEFrameInfo &, uint32_t, int32_t *)
{
    // The frame is neither read nor copied, and the last pointer is not written through, so its
    // target keeps its old value.
    return 1;
}

int32_t NetATEAdapter::UpdateQmStatistics(void *, uint32_t)
{
    return 1;
}

int32_t NetATEAdapter::WhetherDropNextFrame(void *, int32_t &)
{
    // The drop flag is left alone, so a caller that ignores the result acts on its own starting
    // value.
    return 1;
}

int32_t NetATEAdapter::DropFramebyBitRateDataConf(void *, int64_t, int64_t)
{
    return 1;
}

int32_t NetATEAdapter::SetDivideParam(void *, int32_t)
{
    return 1;
}

int32_t NetATEAdapter::RecvIsActive(void *)
{
    return 0;
}

int32_t NetATEAdapter::GetCodecTypeFromPT(void *, uint8_t)
{
    // Differs from the common 1, which could be taken for a codec type.
    return -1;
}

int32_t NetATEAdapter::GetRecvParams(void *, NetATERecvParam &)
{
    return 1;
}

int32_t NetATEAdapter::SetRecvParams(void *, const NetATERecvParam &)
{
    return 1;
}

int32_t NetATEAdapter::Recv_PutRTP(void *, const uint8_t *, uint32_t, int64_t)
{
    // The packet is dropped and no pointer to it is kept, so the buffer can be reused at once.
    return 1;
}

int32_t NetATEAdapter::Recv_PutRTCP(void *, const uint8_t *, int32_t &)
{
    // The int32_t reference is not updated.
    return 1;
}

int32_t NetATEAdapter::RecvReset(void *)
{
    return 1;
}

int32_t NetATEAdapter::Recv_ForceFir(void *, int32_t)
{
    return 1;
}

int32_t NetATEAdapter::RecvStreamIdChangeCallback(void *, void *, NetATEStreamIdChangeFunction)
{
    return 1;
}

int32_t NetATEAdapter::RegisterIDRRequestRec(void *, NetATEIDRReqReceive *)
{
    // The receiver is not remembered, so this default puts no demand on its lifetime; the same
    // goes for the object in RegisterJBIsFull.
    return 1;
}

int32_t NetATEAdapter::RegisterJBIsFull(void *, NetATEJBIsFull *)
{
    return 1;
}

int32_t NetATEAdapter::SetSTGParam(void *, uint32_t)
{
    return 1;
}

int32_t NetATEAdapter::SetJBParam(void *, uint32_t, uint32_t)
{
    return 1;
}

int32_t NetATEAdapter::SetNetATEStreamID(void *, uint64_t)
{
    return 1;
}

int32_t NetATEAdapter::RecvTmmbrCallback(void *, void *, uint64_t, NetATETmmbrFunction)
{
    return 1;
}

int32_t NetATEAdapter::SetRecvNetChrParams(void *, uint32_t)
{
    return 1;
}

int32_t NetATEAdapter::SetRecvRTPExtHeadHARQID(void *, int32_t, int32_t)
{
    return 1;
}

int32_t NetATEAdapter::SetRecvCVOID(void *, int32_t)
{
    return 1;
}

int32_t NetATEAdapter::SetRecvTMMBR(void *, int32_t, uint32_t)
{
    return 1;
}

int32_t NetATEAdapter::SetInitFirSeq(void *, uint8_t)
{
    return 1;
}

int32_t NetATEAdapter::SetRecvRTPExtHeadStreamID(void *, int32_t, int32_t)
{
    return 1;
}

int32_t NetATEAdapter::GetRecvInfo(void *, NetATERecvInfo &)
{
    // The info record is untouched, and so are the records of the two status queries that follow.
    return 1;
}

int32_t NetATEAdapter::GetRecvNetStatus(void *, int32_t, NetATEStatusRecord &)
{
    return 1;
}

int32_t NetATEAdapter::GetRecvNetChrStatus(void *, ChrRcvRtpRtcpStatistics &)
{
    return 1;
}

namespace {

// Stands in while no adapter is installed. Its methods work only on their arguments and constants,
// so threads can share it without a lock.
NetATEAdapter g_noAdapter;
// Not owned: replacing the pointer deletes nothing, so an installed adapter must outlive every
// reference that NetATE() has handed out.
std::atomic<NetATEAdapter *> g_adapter{nullptr};

}  // namespace

NetATEAdapter &NetATE()
{
    // Acquire pairs with the release in SetNetATEAdapter: a thread that sees the pointer also sees
    // the adapter's earlier initialisation. The pointer is loaded anew on each call, so two
    // successive calls may return different adapters if one is installed in between.
    NetATEAdapter *adapter = g_adapter.load(std::memory_order_acquire);
    return adapter != nullptr ? *adapter : g_noAdapter;
}

void SetNetATEAdapter(NetATEAdapter *adapter)
{
    // Storing null is allowed and returns later callers to g_noAdapter.
    g_adapter.store(adapter, std::memory_order_release);
}

bool SetNetATEAdapterIfUnset(NetATEAdapter *adapter)
{
    // A failed exchange writes the current pointer into this variable, so it has to be a local and
    // not a constant.
    NetATEAdapter *none = nullptr;
    // If an adapter is already installed it stays in place and the answer is false.
    return g_adapter.compare_exchange_strong(none, adapter, std::memory_order_acq_rel);
}

}  // namespace vme_engine
