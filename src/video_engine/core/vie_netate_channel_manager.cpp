// The channel manager of every engine whose net-adapt mode is not 1: its
// channels send and receive through the network adaptation engine.
#include "video_engine/core/vie_netate_channel_manager.h"

#include "video_engine/common/trace.h"

namespace vme_engine {

// Runs on the estimator's calling thread and holds lock_ across the callback, so a target cannot
// be swapped out in the middle of a report. lock_ is not recursive: a target must not call
// RegisterBWEChangedCallback from inside its callback. The history pointer is handed on as a
// 64-bit number, not as text.
void VieNetateChannelManager::EstimateRelay::OnBWEChanged(uint32_t bitrateKbps, const char *history)
{
    std::lock_guard<std::mutex> guard(lock_);
    // Reports that arrive before a target is set, or after it is cleared, are dropped.
    if (target_ != nullptr) {
        (void)target_->OnBWEChanged(bitrateKbps, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(history)));
    }
}

// Waits for a report in progress. Once it returns, the previous target gets no further calls from
// the relay, so its owner may destroy it. Null stops delivery.
void VieNetateChannelManager::EstimateRelay::SetTarget(BWEChangedCallback *target)
{
    std::lock_guard<std::mutex> guard(lock_);
    target_ = target;
}

// The relay is registered with the estimator once, here; later callback changes only swap the
// relay's target. relay_ is declared before bwe_, so it is built first and outlives the estimator
// that points to it.
VieNetateChannelManager::VieNetateChannelManager(int32_t engineId, uint32_t numberOfCores)
    : ViEChannelManager(engineId, numberOfCores), bwe_(std::make_unique<VMEBandwidthEstimator>())
{
    bwe_->RegisterBWEChangedCallback(&relay_);
    SetDeletionErrorsKeyed(false);
}

VieNetateChannelManager::~VieNetateChannelManager()
{
    // The process thread was given a raw pointer to the estimator, so the module has to leave the
    // thread before it is deleted. The flag limits this to a registration that succeeded.
    if (ModuleProcessThread() != nullptr && bweRegistered_) {
        (void)ModuleProcessThread()->DeRegisterModule(bwe_.get());
    }
    // Deletes the estimator while relay_ still exists and before the base destructor starts on the
    // channels.
    bwe_.reset();
}

// Moves the estimator from one process thread to another: off the old one, store the new one, then
// register there. Null only detaches it, which leaves a later call or the destructor nothing to
// deregister.
void VieNetateChannelManager::SetModuleProcessThread(ProcessThread *processThread)
{
    // Has to come before the base call, which replaces the thread that ModuleProcessThread()
    // returns; after it the old thread could no longer be reached.
    if (ModuleProcessThread() != nullptr && bweRegistered_) {
        (void)ModuleProcessThread()->DeRegisterModule(bwe_.get());
        bweRegistered_ = false;
    }
    ViEChannelManager::SetModuleProcessThread(processThread);
    if (processThread == nullptr) {
        return;
    }
    // On failure the new thread stays stored but bweRegistered_ stays false, so no later step
    // deregisters a module that was never added.
    if (processThread->RegisterModule(bwe_.get()) != 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "Register _bwe Module failed!");
        return;
    }
    bweRegistered_ = true;
}

// The new id is known only after the base call succeeds, so the first trace carries the engine's
// id and the second the channel's. As in the other channel operations here, a begin line without
// an end line in the log means the base call failed.
int32_t VieNetateChannelManager::CreateChannel(int32_t &channelId, int32_t dataType)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "begin, type:%d", dataType);
    const int32_t result = ViEChannelManager::CreateChannel(channelId, dataType);
    if (result == 0) {
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(channelId), "end, go out channel id:%d", channelId);
    }
    return result;
}

int32_t VieNetateChannelManager::CreateChannel(int32_t &channelId, ViEOriginalChannel original)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "begin, originalChannel: %d", original.channelId);
    const int32_t result = ViEChannelManager::CreateChannel(channelId, original);
    if (result == 0) {
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(channelId), "end, originalChannel: %d", original.channelId);
    }
    return result;
}

int32_t VieNetateChannelManager::DeleteChannel(int32_t channelId)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(channelId), "begin, channelId:%d", channelId);
    const int32_t result = ViEChannelManager::DeleteChannel(channelId);
    if (result == 0) {
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(channelId), "end, channelId %d", channelId);
    }
    return result;
}

int32_t VieNetateChannelManager::ConnectEncDecChannel(int32_t encChannelId, int32_t decChannelId)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "begin, encChannelId: %d decChannelId: %d", encChannelId,
              decChannelId);
    const int32_t result = ViEChannelManager::ConnectEncDecChannel(encChannelId, decChannelId);
    if (result == 0) {
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "end encChannelId: %d decChannelId: %d", encChannelId,
                  decChannelId);
    }
    return result;
}

int32_t VieNetateChannelManager::DisconnectEncDecChannel(int32_t encChannelId, int32_t decChannelId)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "begin encChannelId: %d decChannelId: %d", encChannelId,
              decChannelId);
    const int32_t result = ViEChannelManager::DisconnectEncDecChannel(encChannelId, decChannelId);
    if (result == 0) {
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "end, encChannelId: %d decChannelId: %d", encChannelId,
                  decChannelId);
    }
    return result;
}

int32_t VieNetateChannelManager::CreateDecChannel(int32_t &channelId, int32_t dataType)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "begin channeId:%d", channelId);
    const int32_t result = ViEChannelManager::CreateDecChannel(channelId, dataType);
    if (result == 0) {
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(channelId), "end channeId:%d", channelId);
    }
    return result;
}

int32_t VieNetateChannelManager::DeleteDecChannel(int32_t channelId)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(channelId), "begin channelId %d", channelId);
    const int32_t result = ViEChannelManager::DeleteDecChannel(channelId);
    if (result == 0) {
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(channelId), "end channelId %d", channelId);
    }
    return result;
}

int32_t VieNetateChannelManager::SetNetATESendParam(int32_t channelId, const NetATESendParam &params)
{
    (void)ViEChannelManager::SetNetATESendParam(channelId, params);
    // There is one estimator for the whole engine, so the connect mode set last, through whichever
    // channel, applies to all of them. The base result is dropped and the caller gets 0.
    bwe_->SetConnectMode(static_cast<int>(params.connectMode));
    return 0;
}

// The estimator takes the values first; the returned result is the base's alone, and an error
// there does not take the estimator's values back.
int32_t VieNetateChannelManager::SetAssignedTMMBR(int32_t channelId, uint32_t tmmbr, uint32_t maxBitrate)
{
    bwe_->SetDataChannelTMMBRandmaxBR(tmmbr, maxBitrate);
    return ViEChannelManager::SetAssignedTMMBR(channelId, tmmbr, maxBitrate);
}

// Takes a channel that is already looked up and locks nothing, so the caller must keep its read
// scope open for the whole call, as ViENetworkImpl::Received does.
int32_t VieNetateChannelManager::ReceivedRTPPacket(ViEChannel *channel, uint8_t *data, int32_t length)
{
    return channel->ReceivedRTPPacket(data, length);
}

// The data type flag that ViENetworkImpl::Received works out has no effect in this manager.
int32_t VieNetateChannelManager::ReceivedRTCPPacket(ViEChannel *channel, uint8_t *data, int32_t length, int32_t)
{
    return channel->ReceivedRTCPPacket(data, length);
}

int32_t VieNetateChannelManager::SetBweParams(const VME_V_BWE_PARAMS &params)
{
    return bwe_->SetParams(params);
}

int32_t VieNetateChannelManager::SetDataChannelStatus(int32_t status)
{
    bwe_->SetDataChannelStatus(status);
    return 0;
}

int32_t VieNetateChannelManager::RegisterBWEChangedCallback(BWEChangedCallback *callback)
{
    relay_.SetTarget(callback);
    return 0;
}

int32_t VieNetateChannelManager::IncomingPacket(const uint8_t *packet, uint32_t length, uint8_t skipId,
                                                uint8_t extensionId, bool dataStream)
{
    return bwe_->IncomingPacket(packet, length, skipId, extensionId, dataStream);
}

void VieNetateChannelManager::GetNetInfoStatistics(ViENetInfoStatistics &statistics)
{
    // Zeroed first, so a field the estimator does not fill reads as 0. The list below is
    // positional: its order must match the member order of ViENetInfoStatistics.
    BweNetStateSummary summary{};
    bwe_->GetNetState(&summary);
    statistics = {summary.netState, summary.lostRate, summary.longTermLostRate, summary.aveDelay, summary.recvBR};
}

}  // namespace vme_engine
