// The owner of every channel of one engine.
#include "video_engine/core/vie_channel_manager.h"

#include <new>
#include <iterator>
#include <utility>

#include "video_engine/channel/channel_clock.h"
#include "video_engine/common/trace.h"
#include "video_engine/common/vie_id.h"
#include "video_engine/core/vie_netate_channel_manager.h"
#include "video_engine/core/vie_vrtp_channel_manager.h"

namespace vme_engine {

namespace {

constexpr int kKey = kTraceKeyLogFlag;

uint32_t EngineClockMs()
{
    return static_cast<uint32_t>(ChannelNowMs());
}

int32_t RefusingCallback()
{
    return -1;
}

}  // namespace

const NetATEAdapterCallbacks &ViEChannelManager::AdapterCallbacks()
{
    static const NetATEAdapterCallbacks callbacks{ViEChannel::GetEncoderSettingsCb,
                                                  ViEChannel::SetSendCodecCb,
                                                  ViEChannel::SendKeyFrameCb,
                                                  EngineClockMs,
                                                  Trace::Add,
                                                  RefusingCallback};
    return callbacks;
}

ViEChannelManager::ViEChannelManager(int32_t engineId, uint32_t numberOfCores)
    : engineId_(engineId), numberOfCores_(numberOfCores)
{
    for (int32_t &entry : freeChannelIds_) {
        entry = 1;
    }
    VME_TRACE(kTraceModule, kTraceInfo | kKey, TraceId(),
              "ViEChannelManager::ViEChannelManager(engineId: %d) - Constructor", engineId_);
    mapLock_.reset(RWLockWrapper::CreateRWLock());
}

ViEChannelManager::~ViEChannelManager()
{
    VME_TRACE(kTraceModule, kTraceInfo | kKey, TraceId(), "ViEChannelManager Destructor, engineId: %d", engineId_);
    while (true) {
        int32_t channelId = -1;
        bool encoderChannel = false;
        {
            RWLockReadScope scope(*mapLock_);
            if (channelMap_.empty()) {
                break;
            }
            channelId = channelMap_.begin()->first;
            // An encoder channel of data type 2 has no encoder but a send
            // context: it goes the encoder channels' way too.
            encoderChannel = encoderMap_.count(channelId) != 0 || channelMap_.begin()->second->ChannelType() == 0;
        }
        const int32_t result = encoderChannel ? ViEChannelManager::DeleteChannel(channelId)
                                              : ViEChannelManager::DeleteDecChannel(channelId);
        if (result != 0) {
            break;
        }
    }
}

ViEChannelManager *ViEChannelManager::CreateByNetAdaptMode(int32_t engineId, uint32_t numberOfCores,
                                                           int32_t netAdaptMode)
{
    if (netAdaptMode == 1) {
        return new (std::nothrow) VieVrtpChannelManager(engineId, numberOfCores);
    }
    return new (std::nothrow) VieNetateChannelManager(engineId, numberOfCores);
}

ViEChannel *ViEChannelManager::NewChannel(int32_t channelId, int32_t channelType, int32_t dataType)
{
    return new ViEChannel(channelId, engineId_, numberOfCores_, *processThread_, channelType, dataType);
}

int32_t ViEChannelManager::TraceId(int32_t channelId) const
{
    return ViEId(engineId_, channelId);
}

void ViEChannelManager::GetChannelNum(uint32_t &encoders, uint32_t &decoders)
{
    ViEManagerScoped scope(this);
    RWLockReadScope mapScope(*mapLock_);
    encoders = static_cast<uint32_t>(encoderMap_.size());
    decoders = channelMap_.size() > encoderMap_.size() ? static_cast<uint32_t>(channelMap_.size() - encoderMap_.size())
                                                       : 0;
}

void ViEChannelManager::SetModuleProcessThread(ProcessThread *processThread)
{
    processThread_ = processThread;
}

int32_t ViEChannelManager::TakeChannelIdLocked()
{
    if (processThread_ == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "no module process thread");
        return -1;
    }
    const int32_t newId = GetFreeChannelId();
    if (newId == -1) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "Max number of channels reached: %d",
                  static_cast<int>(channelMap_.size()));
    }
    return newId;
}

int32_t ViEChannelManager::GetFreeChannelId()
{
    VME_TRACE(kTraceModule, kTraceDebug, TraceId(), "GetFreeChannelId");
    for (int32_t index = 0; index < kMaxChannels; ++index) {
        if (freeChannelIds_[index] == 1) {
            freeChannelIds_[index] = 0;
            return index;
        }
    }
    VME_TRACE(kTraceModule, kTraceError | kKey, TraceId(), "No free channel");
    return -1;
}

void ViEChannelManager::ReturnChannelId(int32_t channelId)
{
    VME_TRACE(kTraceModule, kTraceDebug, TraceId(), "ReturnChannelId(channelId: %d)", channelId);
    if (channelId >= 0 && channelId < kMaxChannels) {
        freeChannelIds_[channelId] = 1;
    }
}

ViEChannel *ViEChannelManager::ViEChannelPtr(int32_t channelId) const
{
    const auto found = channelMap_.find(channelId);
    if (found == channelMap_.end()) {
        VME_TRACE(kTraceModule, kTraceError | kKey, TraceId(channelId), "Channel doesn't exist: %d", channelId);
        return nullptr;
    }
    return found->second;
}

ViEEncoder *ViEChannelManager::ViEEncoderPtr(int32_t channelId) const
{
    const auto found = encoderMap_.find(channelId);
    return found == encoderMap_.end() ? nullptr : found->second;
}

bool ViEChannelManager::ChannelUsingViEEncoder(int32_t channelId) const
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(channelId), "channelId: %d", channelId);
    ViEEncoder *encoder = ViEEncoderPtr(channelId);
    if (encoder == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(channelId), "No ViEEncoder for this channel");
        return false;
    }
    for (const auto &entry : encoderMap_) {
        if (entry.first != channelId && entry.second == encoder) {
            return true;
        }
    }
    VME_TRACE(kTraceModule, kTraceWarning, TraceId(channelId), "no channel using VIEEncoder channelId:%d", channelId);
    return false;
}

int32_t ViEChannelManager::CreateChannel(int32_t &channelId, int32_t dataType)
{
    if (InitsChannelsOutsideMapLock()) {
        return CreateChannelInitUnlocked(channelId, dataType);
    }
    RWLockWriteScope scope(*mapLock_);
    const int32_t newId = TakeChannelIdLocked();
    if (newId == -1) {
        return -1;
    }
    channelId = newId;
    std::unique_ptr<ViEChannel> channel(NewChannel(newId, 0, dataType));
    void *context = nullptr;
    CriticalSectionWrapper *contextLock = nullptr;
    if (UsesNetATE() &&
        NetATE().AdaptCreate(nullptr, context, contextLock, kNetATESendContext, AdapterCallbacks(), dataType) != 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(newId), "Could not Create NetATE %d", newId);
        (void)NetATE().AdaptDestroy(context, contextLock, kNetATESendContext);
        channel.reset();
        ReturnChannelId(newId);
        return -1;
    }
    if (context != nullptr) {
        channel->SetSendNetATE(context, contextLock);
    }
    if (channel->Init() != 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(newId), "could not init channel %d", newId);
        ReturnChannelId(newId);
        channel.reset();
        if (context != nullptr) {
            (void)NetATE().AdaptDestroy(context, contextLock, kNetATESendContext);
        }
        return -1;
    }
    ViEEncoder *encoder = nullptr;
    if (dataType != 2) {
        encoder = new ViEEncoder(engineId_, newId, numberOfCores_, *processThread_, channel.get());
    }
    channelMap_[newId] = channel.release();
    if (encoder != nullptr) {
        encoderMap_[newId] = encoder;
        if (context != nullptr) {
            encoder->SetSendNetATE(context, contextLock);
        }
        (void)encoder->RegisterCodingModuleUser(codingModuleUser_.load());
    }
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(newId), "go out channel id:%d", newId);
    return 0;
}

int32_t ViEChannelManager::CreateChannelInitUnlocked(int32_t &channelId, int32_t dataType)
{
    std::unique_ptr<ViEChannel> channel;
    ProcessThread *processThread = nullptr;
    int32_t newId = -1;
    {
        RWLockWriteScope scope(*mapLock_);
        newId = TakeChannelIdLocked();
        if (newId == -1) {
            return -1;
        }
        channelId = newId;
        processThread = processThread_;
        channel.reset(NewChannel(newId, 0, dataType));
    }
    if (channel->Init() != 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(newId), "could not init channel %d", newId);
        channel.reset();
        RWLockWriteScope scope(*mapLock_);
        ReturnChannelId(newId);
        return -1;
    }
    ViEEncoder *encoder = nullptr;
    if (dataType != 2) {
        encoder = new ViEEncoder(engineId_, newId, numberOfCores_, *processThread, channel.get());
        (void)encoder->RegisterCodingModuleUser(codingModuleUser_.load());
    }
    RWLockWriteScope scope(*mapLock_);
    channelMap_[newId] = channel.release();
    if (encoder != nullptr) {
        encoderMap_[newId] = encoder;
    }
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(newId), "go out channel id:%d", newId);
    return 0;
}

ViEEncoder *ViEChannelManager::OriginalEncoderLocked(int32_t originalId) const
{
    ViEEncoder *encoder = ViEEncoderPtr(originalId);
    if (encoder == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(originalId), "Original channel( %d ) doesn't exist", originalId);
    }
    return encoder;
}

void ViEChannelManager::AddSharedChannelLocked(int32_t channelId, ViEEncoder *encoder,
                                               std::unique_ptr<ViEChannel> channel)
{
    encoderMap_[channelId] = encoder;
    // GetEncoder answers 0 also before the coding module has an encoder, so
    // the module itself is asked.
    if (encoder->HasSendCodec()) {
        VideoCodec codec{};
        if (encoder->GetEncoder(codec) == 0) {
            (void)channel->SetSendCodec(codec, 0, 0);
        }
    }
    channelMap_[channelId] = channel.release();
}

int32_t ViEChannelManager::CreateChannel(int32_t &channelId, ViEOriginalChannel original)
{
    if (InitsChannelsOutsideMapLock()) {
        return CreateSharedChannelInitUnlocked(channelId, original);
    }
    RWLockWriteScope scope(*mapLock_);
    ViEEncoder *encoder = OriginalEncoderLocked(original.channelId);
    if (encoder == nullptr) {
        return -1;
    }
    const int32_t newId = TakeChannelIdLocked();
    if (newId == -1) {
        return -1;
    }
    channelId = newId;
    std::unique_ptr<ViEChannel> channel(NewChannel(newId, 0, 0));
    if (channel->Init() != 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(newId), "could not init channel: %d", newId);
        ReturnChannelId(newId);
        return -1;
    }
    AddSharedChannelLocked(newId, encoder, std::move(channel));
    return 0;
}

int32_t ViEChannelManager::CreateSharedChannelInitUnlocked(int32_t &channelId, ViEOriginalChannel original)
{
    std::unique_ptr<ViEChannel> channel;
    int32_t newId = -1;
    {
        RWLockWriteScope scope(*mapLock_);
        if (OriginalEncoderLocked(original.channelId) == nullptr) {
            return -1;
        }
        newId = TakeChannelIdLocked();
        if (newId == -1) {
            return -1;
        }
        channelId = newId;
        channel.reset(NewChannel(newId, 0, 0));
    }
    if (channel->Init() != 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(newId), "could not init channel: %d", newId);
        channel.reset();
        RWLockWriteScope scope(*mapLock_);
        ReturnChannelId(newId);
        return -1;
    }
    RWLockWriteScope scope(*mapLock_);
    // The original channel may have gone while the new one initialised.
    ViEEncoder *encoder = OriginalEncoderLocked(original.channelId);
    if (encoder == nullptr) {
        ReturnChannelId(newId);
        return -1;
    }
    AddSharedChannelLocked(newId, encoder, std::move(channel));
    return 0;
}

int32_t ViEChannelManager::CreateDecChannel(int32_t &channelId, int32_t dataType)
{
    std::unique_ptr<ViEChannel> channel;
    int32_t newId = -1;
    {
        RWLockWriteScope scope(*mapLock_);
        newId = TakeChannelIdLocked();
        if (newId == -1) {
            return -1;
        }
        channelId = newId;
        channel.reset(NewChannel(newId, 1, dataType));
    }
    void *context = nullptr;
    CriticalSectionWrapper *contextLock = nullptr;
    if (UsesNetATE() && NetATE().AdaptCreate(channel.get(), context, contextLock, kNetATERecvContext,
                                             AdapterCallbacks(), dataType) != 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(newId), "Could not Create NetATE %d", newId);
        (void)NetATE().AdaptDestroy(context, contextLock, kNetATERecvContext);
        channel.reset();
        RWLockWriteScope scope(*mapLock_);
        ReturnChannelId(newId);
        return -1;
    }
    if (context != nullptr) {
        channel->SetRecvNetATE(context, contextLock);
    }
    if (channel->Init() != 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(newId), "could not init channel(%d)", newId);
        {
            RWLockWriteScope scope(*mapLock_);
            ReturnChannelId(newId);
        }
        channel.reset();
        if (context != nullptr) {
            (void)NetATE().AdaptDestroy(context, contextLock, kNetATERecvContext);
        }
        return -1;
    }
    (void)channel->RegisterCodingModuleUser(codingModuleUser_.load());
    RWLockWriteScope scope(*mapLock_);
    channelMap_[newId] = channel.release();
    return 0;
}

int32_t ViEChannelManager::ConnectEncDecChannel(int32_t encChannelId, int32_t decChannelId)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "encChannelId: %d decChannelId: %d", encChannelId, decChannelId);
    RWLockWriteScope scope(*mapLock_);
    const auto encoderChannel = channelMap_.find(encChannelId);
    if (encoderChannel == channelMap_.end()) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(encChannelId), "encode channel(%d) is not create", encChannelId);
        return -1;
    }
    const auto decoderChannel = channelMap_.find(decChannelId);
    if (decoderChannel == channelMap_.end()) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(decChannelId), "decode channel(%d) is not create", decChannelId);
        return -1;
    }
    ViEEncoder *encoder = ViEEncoderPtr(encChannelId);
    if (encoder == nullptr && encoderChannel->second->DataType() != 2) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(encChannelId), "encode channel(%d) is not include encoder",
                  encChannelId);
        return -1;
    }
    const auto connected = connectionMap_.find(decChannelId);
    if (connected != connectionMap_.end()) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(decChannelId),
                  "decode channel(%d) is already connect with encoder(%d)", decChannelId, connected->second);
        return -1;
    }
    connectionMap_[decChannelId] = encChannelId;
    (void)decoderChannel->second->RegisterSendEncoder(encoder);
    void *sendContext = nullptr;
    CriticalSectionWrapper *sendLock = nullptr;
    void *recvContext = nullptr;
    CriticalSectionWrapper *recvLock = nullptr;
    encoderChannel->second->GetSendNetATE(sendContext, sendLock);
    decoderChannel->second->GetRecvNetATE(recvContext, recvLock);
    if (sendContext != nullptr && recvContext != nullptr) {
        (void)NetATE().ConnectEncDecChannel(sendContext, recvContext);
    }
    return 0;
}

int32_t ViEChannelManager::DisconnectEncDecChannel(int32_t encChannelId, int32_t decChannelId)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "encChannelId: %d decChannelId: %d", encChannelId, decChannelId);
    RWLockWriteScope scope(*mapLock_);
    if (channelMap_.count(encChannelId) == 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(encChannelId), "encode channel(%d) is not create", encChannelId);
        return -1;
    }
    if (channelMap_.count(decChannelId) == 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(decChannelId), "decode channel(%d) is not create", decChannelId);
        return -1;
    }
    return DisconnectLocked(encChannelId, decChannelId);
}

int32_t ViEChannelManager::DisconnectLocked(int32_t encChannelId, int32_t decChannelId)
{
    const auto connected = connectionMap_.find(decChannelId);
    if (connected == connectionMap_.end()) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(decChannelId),
                  "decode channel(%d) is not connect with any encoder", decChannelId);
        return -1;
    }
    if (connected->second != encChannelId) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(decChannelId), "decode channel(%d) is not connect with encoder(%d)",
                  decChannelId, encChannelId);
        return -1;
    }
    connectionMap_.erase(connected);
    ViEChannel *encoderChannel = channelMap_.at(encChannelId);
    ViEChannel *decoderChannel = channelMap_.at(decChannelId);
    (void)decoderChannel->RegisterSendEncoder(nullptr);
    void *sendContext = nullptr;
    CriticalSectionWrapper *sendLock = nullptr;
    encoderChannel->GetSendNetATE(sendContext, sendLock);
    if (sendContext != nullptr) {
        CriticalSectionScope contextScope(sendLock);
        (void)NetATE().SendDisconnect(sendContext);
    }
    void *recvContext = nullptr;
    CriticalSectionWrapper *recvLock = nullptr;
    decoderChannel->GetRecvNetATE(recvContext, recvLock);
    if (recvContext != nullptr) {
        CriticalSectionScope contextScope(recvLock);
        (void)NetATE().RecvDisconnect(recvContext);
    }
    return 0;
}

int32_t ViEChannelManager::DeleteChannel(int32_t channelId)
{
    ViEChannel *channel = nullptr;
    ViEEncoder *encoderToDelete = nullptr;
    {
        ViEManagerScoped scope(this);
        RWLockWriteScope mapScope(*mapLock_);
        const auto found = channelMap_.find(channelId);
        if (found == channelMap_.end()) {
            VME_TRACE(kTraceModule, kTraceError | deletionErrorKey_, TraceId(channelId), "Channel doesn't exist");
            return -1;
        }
        channel = found->second;
        const auto encoderEntry = encoderMap_.find(channelId);
        if (encoderEntry == encoderMap_.end() && channel->DataType() != 2) {
            VME_TRACE(kTraceModule, kTraceInfo | kKey, TraceId(channelId), "ViEEncoder not found for channel %d",
                      channelId);
            return -1;
        }
        for (auto connection = connectionMap_.begin(); connection != connectionMap_.end();) {
            const auto next = std::next(connection);
            if (connection->second == channelId) {
                (void)DisconnectLocked(channelId, connection->first);
            }
            connection = next;
        }
        channelMap_.erase(found);
        ReturnChannelId(channelId);
        if (encoderEntry != encoderMap_.end()) {
            ViEEncoder *encoder = encoderEntry->second;
            const bool shared = ChannelUsingViEEncoder(channelId);
            encoderMap_.erase(encoderEntry);
            if (shared) {
                VME_TRACE(kTraceModule, kTraceInfo | kKey, TraceId(channelId),
                          "ViEEncoder removed from map for channel %d, not deleted", channelId);
                // The encoder outlives the channel it was made for and that
                // channel's send context.
                if (encoder->OwnerChannelId() == channelId) {
                    encoder->DetachChannel();
                }
            } else {
                VME_TRACE(kTraceModule, kTraceInfo | kKey, TraceId(channelId), "ViEEncoder deleted for channel %d",
                          channelId);
                encoderToDelete = encoder;
            }
        }
    }
    ReleaseChannel(channel);
    if (encoderToDelete != nullptr) {
        encoderToDelete->StopEncoding();
        delete encoderToDelete;
    }
    DestroyChannel(channel);
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(channelId), "Channel %d deleted", channelId);
    return 0;
}

int32_t ViEChannelManager::DeleteDecChannel(int32_t channelId)
{
    ViEChannel *channel = nullptr;
    {
        ViEManagerScoped scope(this);
        RWLockWriteScope mapScope(*mapLock_);
        const auto found = channelMap_.find(channelId);
        if (found == channelMap_.end()) {
            VME_TRACE(kTraceModule, kTraceError | deletionErrorKey_, TraceId(channelId), "Channel doesn't exist: %d",
                      channelId);
            return -1;
        }
        channel = found->second;
        const auto connected = connectionMap_.find(channelId);
        if (connected != connectionMap_.end()) {
            VME_TRACE(kTraceModule, kTraceError | deletionErrorKey_, TraceId(channelId),
                      "decode channel(%d) is still connect with encoder(%d)  before delete", channelId,
                      connected->second);
            (void)DisconnectLocked(connected->second, channelId);
        }
        channelMap_.erase(found);
        ReturnChannelId(channelId);
    }
    ReleaseChannel(channel);
    DestroyChannel(channel);
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(channelId), "Channel %d deleted", channelId);
    return 0;
}

void ViEChannelManager::DestroyChannel(ViEChannel *channel)
{
    // Whichever contexts the channel has go with it (a channel of data type
    // 2 may reach either deletion).
    void *sendContext = nullptr;
    CriticalSectionWrapper *sendLock = nullptr;
    void *recvContext = nullptr;
    CriticalSectionWrapper *recvLock = nullptr;
    channel->GetSendNetATE(sendContext, sendLock);
    channel->GetRecvNetATE(recvContext, recvLock);
    delete channel;
    if (sendContext != nullptr) {
        (void)NetATE().AdaptDestroy(sendContext, sendLock, kNetATESendContext);
    }
    if (recvContext != nullptr) {
        (void)NetATE().AdaptDestroy(recvContext, recvLock, kNetATERecvContext);
    }
}

// Forwards.

int32_t ViEChannelManager::SetNetATESendParam(int32_t channelId, const NetATESendParam &params)
{
    (void)WithChannel(channelId, ForwardEntry::kChannelId, ForwardEnd::kAlways,
                      [&](ViEChannel &channel) { (void)channel.SetNetATESendParam(params); });
    return 0;
}

int32_t ViEChannelManager::SetSTGConnectModeParam(int32_t channelId, int32_t localStg, int32_t remoteStg)
{
    int32_t result = -1;
    (void)WithChannel(channelId, ForwardEntry::kChannelId, ForwardEnd::kTellMissing,
                      [&](ViEChannel &channel) { result = channel.SetSTGConnectModeParam(localStg, remoteStg); });
    return result;
}

int32_t ViEChannelManager::EnableRTCP(int32_t channelId, int32_t enable)
{
    int32_t result = -1;
    (void)WithChannel(channelId, ForwardEntry::kChannelId, ForwardEnd::kTellMissing,
                      [&](ViEChannel &channel) { result = channel.EnableRTCP(enable); });
    return result;
}

int32_t ViEChannelManager::SetNetATESendBitrateRange(int32_t channelId, uint32_t maximum, uint32_t minimum)
{
    (void)WithChannel(channelId, ForwardEntry::kChannelId, ForwardEnd::kAlways,
                      [&](ViEChannel &channel) { (void)channel.SetNetATESendBitrateRange(maximum, minimum); });
    return 0;
}

int32_t ViEChannelManager::SetNetATEFlowCtrlBitrate(int32_t channelId, uint32_t bitrate)
{
    (void)WithChannel(channelId, ForwardEntry::kChannelId, ForwardEnd::kAlways,
                      [&](ViEChannel &channel) { (void)channel.SetNetATEFlowCtrlBitrate(bitrate); });
    return 0;
}

int32_t ViEChannelManager::SetOverAdjRate(int32_t channelId, double rate)
{
    (void)WithChannel(channelId, ForwardEntry::kChannelId, ForwardEnd::kAlways,
                      [&](ViEChannel &channel) { (void)channel.SetOverAdjRate(static_cast<uint32_t>(rate)); });
    return 0;
}

int32_t ViEChannelManager::SetNetATEWIFIInfo(int32_t channelId, int32_t rssi, int32_t linkSpeed, int32_t frequency,
                                             const char *bssid)
{
    (void)WithChannel(channelId, ForwardEntry::kChannelId, ForwardEnd::kAlways, [&](ViEChannel &channel) {
        (void)channel.SetNetATEWIFIInfo(rssi, linkSpeed, frequency, bssid);
    });
    return 0;
}

int32_t ViEChannelManager::GetNetATESendParam(int32_t channelId, NetATESendParam &params)
{
    (void)WithChannel(channelId, ForwardEntry::kChannelIdBlank, ForwardEnd::kAlways,
                      [&](ViEChannel &channel) { (void)channel.GetNetATESendParam(params); });
    return 0;
}

int32_t ViEChannelManager::SetAssignedTMMBR(int32_t channelId, uint32_t tmmbr, uint32_t)
{
    int32_t result = kViEChannelManagerNoChannel;
    (void)WithChannel(channelId, ForwardEntry::kChannelIdBlank, ForwardEnd::kTellMissing,
                      [&](ViEChannel &channel) { result = channel.SetAssignedTMMBR(tmmbr); });
    return result;
}

int32_t ViEChannelManager::SetStreamIDLastest(int32_t channelId, uint64_t streamId)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(channelId), "begin, channelId :%d streamID:%lld", channelId,
              static_cast<long long>(streamId));
    int32_t result = kViEChannelManagerNoChannel;
    (void)WithChannel(channelId, ForwardEntry::kNone, ForwardEnd::kTellMissing,
                      [&](ViEChannel &channel) { result = channel.SetStreamIDLastest(streamId); });
    return result;
}

int32_t ViEChannelManager::GetAssignedTMMBR(int32_t channelId, uint32_t &tmmbr)
{
    int32_t result = kViEChannelManagerNoChannel;
    (void)WithChannel(channelId, ForwardEntry::kChannelIdBlank, ForwardEnd::kTellMissing,
                      [&](ViEChannel &channel) { result = channel.GetAssignedTMMBR(tmmbr); });
    return result;
}

int32_t ViEChannelManager::RecvTmmbrCallback(void *handle, uint64_t userId, int32_t channelId,
                                             NetATETmmbrFunction function)
{
    int32_t result = kViEChannelManagerNoChannel;
    (void)WithChannel(channelId, ForwardEntry::kChannelIdBlank, ForwardEnd::kTellMissing,
                      [&](ViEChannel &channel) { result = channel.RecvTmmbrCallback(handle, userId, function); });
    return result;
}

int32_t ViEChannelManager::SenderTmmbrCallback(void *handle, uint64_t userId, int32_t channelId,
                                               NetATETmmbrFunction function)
{
    int32_t result = kViEChannelManagerNoChannel;
    (void)WithChannel(channelId, ForwardEntry::kChannelIdBlank, ForwardEnd::kTellMissing,
                      [&](ViEChannel &channel) { result = channel.SenderTmmbrCallback(handle, userId, function); });
    return result;
}

int32_t ViEChannelManager::RecvStreamIdChangeCallback(void *, uint64_t userId, int32_t channelId,
                                                      ChannelMsgCallback callback)
{
    int32_t result = kViEChannelManagerNoChannel;
    (void)WithChannel(channelId, ForwardEntry::kChannelIdBlank, ForwardEnd::kTellMissing,
                      [&](ViEChannel &channel) { result = channel.RecvStreamIdChangeCallback(userId, callback); });
    return result;
}

int32_t ViEChannelManager::RecvStreamChangeCallback(void *, uint64_t userId, int32_t channelId,
                                                    ChannelMsgCallback callback)
{
    int32_t result = kViEChannelManagerNoChannel;
    (void)WithChannel(channelId, ForwardEntry::kChannelIdBlank, ForwardEnd::kTellMissing,
                      [&](ViEChannel &channel) { result = channel.RecvStreamChangeCallback(userId, callback); });
    return result;
}

int32_t ViEChannelManager::RecvDecoderFrameChgCallback(void *, uint64_t userId, int32_t channelId,
                                                       ChannelMsgCallback callback)
{
    int32_t result = kViEChannelManagerNoChannel;
    (void)WithChannel(channelId, ForwardEntry::kChannelIdBlank, ForwardEnd::kTellMissing,
                      [&](ViEChannel &channel) { result = channel.RecvDecoderFrameChgCallback(userId, callback); });
    return result;
}

int32_t ViEChannelManager::SetNetATERTPExtHeadStreamID(int32_t channelId, int32_t kind, int32_t id,
                                                       uint64_t streamId)
{
    (void)WithChannel(channelId, ForwardEntry::kChannelIdBlank, ForwardEnd::kAlways,
                      [&](ViEChannel &channel) { (void)channel.SetNetATERTPExtHeadStreamID(kind, id, streamId); });
    return 0;
}

int32_t ViEChannelManager::SetNETATERecvRTPExtHeadStreamID(int32_t channelId, int32_t kind, int32_t id)
{
    (void)WithChannel(channelId, ForwardEntry::kChannelIdBlank, ForwardEnd::kAlways,
                      [&](ViEChannel &channel) { (void)channel.SetNETATERecvRTPExtHeadStreamID(kind, id); });
    return 0;
}

int32_t ViEChannelManager::SetNetATERecvParam(int32_t channelId, const NetATERecvParam &params)
{
    (void)WithChannel(channelId, ForwardEntry::kChannelIdBlank, ForwardEnd::kAlways,
                      [&](ViEChannel &channel) { (void)channel.SetNetATERecvParam(params); });
    return 0;
}

int32_t ViEChannelManager::SetRecvNetChrParams(int32_t channelId, uint32_t intervalMs)
{
    (void)WithChannel(channelId, ForwardEntry::kChannelIdBlank, ForwardEnd::kAlways,
                      [&](ViEChannel &channel) { (void)channel.SetRecvNetChrParams(intervalMs); });
    return 0;
}

int32_t ViEChannelManager::SetSendNetChrParams(int32_t channelId, uint32_t intervalMs)
{
    (void)WithChannel(channelId, ForwardEntry::kChannelId, ForwardEnd::kAlways,
                      [&](ViEChannel &channel) { (void)channel.SetSendNetChrParams(intervalMs); });
    return 0;
}

int32_t ViEChannelManager::GetNetATERecvParam(int32_t channelId, NetATERecvParam &params)
{
    (void)WithChannel(channelId, ForwardEntry::kChannelIdBlank, ForwardEnd::kAlways,
                      [&](ViEChannel &channel) { (void)channel.GetNetATERecvParam(params); });
    return 0;
}

int32_t ViEChannelManager::SetNetATERTPExtHeadHARQID(int32_t channelId, int32_t kind, int32_t id)
{
    (void)WithChannel(channelId, ForwardEntry::kChannelIdBlank, ForwardEnd::kAlways,
                      [&](ViEChannel &channel) { (void)channel.SetNetATERTPExtHeadHARQID(kind, id); });
    return 0;
}

int32_t ViEChannelManager::SetNetATESendRtpSeq(int32_t channelId, uint16_t sequence)
{
    (void)WithChannel(channelId, ForwardEntry::kChannelIdBlank, ForwardEnd::kAlways,
                      [&](ViEChannel &channel) { (void)channel.SetNetATESendRtpSeq(sequence); });
    return 0;
}

int32_t ViEChannelManager::SetNetATERtpExtHeader(int32_t channelId, int32_t value)
{
    (void)WithChannel(channelId, ForwardEntry::kChannelIdBlank, ForwardEnd::kAlways, [&](ViEChannel &channel) {
        (void)channel.SetNetATERtpExtHeader(value);
        ViEEncoder *encoder = ViEEncoderPtr(channelId);
        if (encoder != nullptr) {
            encoder->SetRtpExtHeader(value);
        }
    });
    return 0;
}

int32_t ViEChannelManager::SetNetATERecvCVOID(int32_t channelId, int32_t id)
{
    (void)WithChannel(channelId, ForwardEntry::kChannelIdBlank, ForwardEnd::kAlways,
                      [&](ViEChannel &channel) { (void)channel.SetNetATERecvCVOID(id); });
    return 0;
}

int32_t ViEChannelManager::SetNetATEFirRespondInterval(int32_t channelId, uint32_t intervalMs)
{
    (void)WithChannel(channelId, ForwardEntry::kChannelIdBlank, ForwardEnd::kAlways,
                      [&](ViEChannel &channel) { (void)channel.SetNetATEFirRespondInterval(intervalMs); });
    return 0;
}

int32_t ViEChannelManager::SetNETATERecvRTPExtHeadHARQID(int32_t channelId, int32_t kind, int32_t id)
{
    (void)WithChannel(channelId, ForwardEntry::kChannelIdBlank, ForwardEnd::kAlways,
                      [&](ViEChannel &channel) { (void)channel.SetNETATERecvRTPExtHeadHARQID(kind, id); });
    return 0;
}

int32_t ViEChannelManager::SetNETATERecvTMMBR(int32_t channelId, int32_t kind, uint32_t bitrate)
{
    (void)WithChannel(channelId, ForwardEntry::kChannelIdBlank, ForwardEnd::kAlways,
                      [&](ViEChannel &channel) { (void)channel.SetNETATERecvTMMBR(kind, bitrate); });
    return 0;
}

int32_t ViEChannelManager::SetInitFirSeq(int32_t channelId, uint8_t sequence)
{
    (void)WithChannel(channelId, ForwardEntry::kChannelIdBlank, ForwardEnd::kAlways,
                      [&](ViEChannel &channel) { (void)channel.SetInitFirSeq(sequence); });
    return 0;
}

// The read scope.

ViEChannelManagerReadScope::ViEChannelManagerReadScope(const ViEChannelManager &manager)
    : ViEManagerReadScope(&manager), channelManager_(manager)
{
}

ViEChannel *ViEChannelManagerReadScope::Channel(int32_t channelId) const
{
    RWLockReadScope scope(*channelManager_.mapLock_);
    return channelManager_.ViEChannelPtr(channelId);
}

ViEEncoder *ViEChannelManagerReadScope::Encoder(int32_t channelId) const
{
    RWLockReadScope scope(*channelManager_.mapLock_);
    ViEEncoder *encoder = channelManager_.ViEEncoderPtr(channelId);
    if (encoder == nullptr) {
        VME_TRACE(kTraceModule, kTraceWarning | kKey, channelManager_.TraceId(channelId),
                  "No ViEEncoder for this channel");
    }
    return encoder;
}

bool ViEChannelManagerReadScope::ChannelUsingViEEncoder(int32_t channelId) const
{
    RWLockReadScope scope(*channelManager_.mapLock_);
    return channelManager_.ChannelUsingViEEncoder(channelId);
}

}  // namespace vme_engine
