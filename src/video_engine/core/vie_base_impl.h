// The engine's base interface: initialisation, the life of encoder and
// decoder channels, sending, receiving and decoding, recording, the last
// error and the channel counts. It keeps no channel state: channels live in
// the channel manager and are reached inside its read scopes; the network
// adaptation, bandwidth-estimation and connection settings are forwarded to
// the manager unchanged.
#ifndef DODADA_VIDEO_ENGINE_CORE_VIE_BASE_IMPL_H
#define DODADA_VIDEO_ENGINE_CORE_VIE_BASE_IMPL_H

#include <stdint.h>

#include <memory>

#include "video_engine/common/sys_info.h"
#include "video_engine/common/vie_interfaces.h"
#include "video_engine/common/vie_ref_count.h"
#include "video_engine/core/vie_shared_data.h"

namespace vme_engine {

// Error codes of the base interface.
constexpr int32_t kViEBaseChannelCreationFailed = 12001;
constexpr int32_t kViEBaseInvalidChannelId = 12002;
constexpr int32_t kViEBaseAlreadyReceiving = 12006;
constexpr int32_t kViEBaseNoEncoder = 12007;
constexpr int32_t kViEBaseUnknownError = 12008;

class ViEBaseImpl : public virtual ViESharedData, public ViEBase, public ViERefCount {
public:
    ViEBaseImpl();
    ~ViEBaseImpl() override;

    int32_t Release() override;
    int32_t Init() override;
    uint32_t LastError() override;

    int32_t CreateChannel(int32_t &channel, int32_t dataType) override;
    // A new channel sharing the original channel's encoder.
    int32_t CreateChannel(int32_t &channel, ViEOriginalChannel original);
    int32_t DeleteChannel(int32_t channel) override;
    int32_t CreateDecChannel(void *decoderRecord, int32_t dataType) override;
    // The same with the id written to channel.
    int32_t CreateDecChannel(int32_t &channel, int32_t dataType);
    int32_t DeleteDecChannel(int32_t channel) override;
    int32_t ConnectEncDecChannel(int32_t encoder, int32_t decoder) override;
    int32_t DisconnectEncDecChannel(int32_t encoder, int32_t decoder) override;
    // Encoder channels and decoder channels; 0, -1 before Init.
    int32_t GetChannelNum(uint32_t &encoders, uint32_t &decoders);

    int32_t StartSend(int32_t channel, uint8_t dataType) override;
    int32_t StopSend(int32_t channel) override;
    int32_t StartReceive(int32_t channel) override;
    int32_t StopReceive(int32_t channel) override;
    int32_t StartDecode(int32_t channel) override;
    int32_t StopDecode(int32_t channel) override;
    int32_t SetJBParam(int32_t channel, int32_t minDepth, int32_t maxDepth) override;
    int32_t SetSTGParam(int32_t channel, uint32_t frameBuildDelay) override;
    int32_t IsDecodeThreadAlive(int32_t channel) override;
    int32_t StartSocketReceive(int32_t channel) override;
    int32_t StopSocketReceive(int32_t channel) override;
    // Two operations kept for the interface's layout; 0.
    int32_t ReservedOperationA() { return 0; }
    int32_t ReservedOperationB() { return 0; }
    int32_t StopRecord(int32_t channel, int32_t encoderSide) override;
    int32_t SetAppState(uint8_t state) override;
    int32_t GetAppState(uint8_t &state);
    int32_t GetVideoProfile(int32_t channel, uint16_t &profile) override;
    int32_t SetEnable16BitCrop(int32_t channel, int32_t enable) override;
    int32_t UpdateRtpStreamTypePadding(int32_t channel, int32_t padding) override;

    // Forwards to the channel manager.
    int32_t CreateConnection(uint32_t *connectionId, int32_t type) override;
    int32_t DeleteConnection(uint32_t connectionId, int32_t type) override;
    int32_t AddConnectionStream(uint32_t connectionId, int32_t type, int32_t encoder, int32_t decoder) override;
    int32_t RemoveConnectionStream(uint32_t connectionId, int32_t type, int32_t encoder, int32_t decoder) override;
    int32_t SetNetATESendParam(int32_t channel, const NetATESendParam &param) override;
    int32_t SetSTGConnectModeParam(int32_t channel, int32_t local, int32_t remote) override;
    int32_t EnableRTCP(int32_t channel, int32_t value) override;
    int32_t SetNetATESendBitrateRange(int32_t channel, uint32_t maximum, uint32_t minimum) override;
    int32_t SetNetATEFlowCtrlBitrate(int32_t channel, uint32_t bitrate) override;
    int32_t SetOverAdjRate(int32_t channel, float rate) override;
    int32_t SetNetATEWIFIInfo(int32_t channel, int32_t rssi, int32_t linkSpeed, int32_t frequency,
                              char *bssid) override;
    int32_t GetNetATESendParam(int32_t channel, NetATESendParam &param) override;
    int32_t SetAssignedTMMBR(int32_t channel, uint32_t bitrate) override;
    int32_t SetStreamIDLastest(int32_t channel, uint64_t streamId) override;
    int32_t GetAssignedTMMBR(int32_t channel, uint32_t &bitrate) override;
    // The TMMBR callbacks reach the application as messages 408 (received)
    // and 409 (sent) whose data is the 32-bit rate.
    int32_t RecvTmmbrCallback(void *handle, uint64_t userId, int32_t channel, ChannelMsgCallback callback) override;
    int32_t SenderTmmbrCallback(void *handle, uint64_t userId, int32_t channel, ChannelMsgCallback callback) override;
    int32_t RecvStreamIdChangeCallback(void *handle, uint64_t userId, int32_t channel,
                                       ChannelMsgCallback callback) override;
    int32_t RecvDecoderFrameChgCallback(void *handle, uint64_t userId, int32_t channel,
                                        ChannelMsgCallback callback) override;
    int32_t RecvStreamChangeCallback(void *handle, uint64_t userId, int32_t channel,
                                     ChannelMsgCallback callback) override;
    int32_t SetNetATERecvParam(int32_t channel, const NetATERecvParam &param) override;
    int32_t SetRecvNetChrParams(int32_t channel, const uint32_t *intervalMs) override;
    int32_t SetSendNetChrParams(int32_t channel, uint32_t intervalMs) override;
    int32_t GetNetATERecvParam(int32_t channel, NetATERecvParam &param) override;
    int32_t SetNetATERTPExtHeadHARQID(int32_t channel, int32_t kind, int32_t id) override;
    int32_t SetNetATERTPExtHeadStreamID(int32_t channel, int32_t kind, int32_t id, uint64_t streamId) override;
    int32_t SetNetATESendRtpSeq(int32_t channel, uint16_t sequence) override;
    int32_t SetNetATERecvCVOID(int32_t channel, int32_t id) override;
    int32_t SetNetATERtpExtHeader(int32_t channel, int32_t enable) override;
    int32_t SetNetATEFirRespondInterval(int32_t channel, uint32_t intervalMs) override;
    int32_t SetNETATERecvRTPExtHeadHARQID(int32_t channel, int32_t kind, int32_t id) override;
    int32_t SetNETATERecvRTPExtHeadStreamID(int32_t channel, int32_t kind, int32_t id) override;
    int32_t SetNETATERecvTMMBR(int32_t channel, int32_t kind, uint32_t bitrate) override;
    int32_t SetInitFirSeq(int32_t channel, uint32_t value) override;
    // params: a VME_V_BWE_PARAMS record, or on the RTP-stack manager a
    // connection's VrtpConnectionBweSettings; -1 for another size.
    int32_t SetBWEParams(const void *params, uint32_t size) override;
    int32_t SetDataChannelStatus(int32_t active) override;
    int32_t RegisterBWEChangedCallback(BWEChangedCallback *callback) override;
    int32_t RegisterConnectionBandwidthNotifyCallback(int32_t connectionId, int32_t type, uint64_t userId,
                                                      void *callback) override;
    void ReservedBweOperation(int32_t value);
    // buffer: 64 bytes; the engine's five figures (ViENetInfoStatistics),
    // or a connection's send or receive record of the RTP stack.
    int32_t GetNetInfoStatistics(uint8_t *buffer) override;
    int32_t GetSendNetInfoStatistics(uint32_t connectionId, uint8_t *buffer) override;
    int32_t GetRecvNetInfoStatistics(uint32_t connectionId, uint8_t *buffer) override;
    void SetCodingModuleUser(void *user);
    int32_t SetChannelFlag(int32_t channel, int32_t flag);
    int32_t UpdateRemoteStreamStatus(int32_t channel, int32_t status) override;
    int32_t SetNoStreamFramesSentCB(uint64_t userId, int32_t channel, ChannelMsgCallback callback) override;
    // The padding switch of an encoder's send parameters: the channel flag.
    int32_t SetPaddingSwitch(int32_t channel, int32_t enable) override;

private:
    int32_t RegisterTmmbr(bool sender, void *handle, uint64_t userId, int32_t channel, ChannelMsgCallback callback);
    // 0, or -1 after recording 12000 and tracing (key unless keyed is false).
    int32_t CheckInitialized(bool keyed = true);
    // The end of a channel creation from the channel manager's answer: on
    // -1 the channel becomes -1 with 12001 recorded, else it is traced.
    int32_t EndCreation(int32_t created, int32_t &channel);
    // The read-scope pattern of the channel operations: -1 with 12002 for a
    // missing channel, else op's result.
    template <typename Op>
    int32_t WithChannel(int32_t channel, const char *entry, Op op);
    int32_t StartReceiving(int32_t channel, bool socket);

    std::unique_ptr<SysInfoGetWrapper> sysInfo_;
};

}  // namespace vme_engine

#endif
