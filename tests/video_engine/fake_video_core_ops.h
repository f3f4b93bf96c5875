// Generated from video_engine/common/vie_interfaces.h: every operation of the
// engine core's sub-interfaces records its call with its arguments and
// answers its script (0 when none). Operations with behaviour of their own
// are left to the classes in fake_video_core.h.
#ifndef DODADA_TESTS_VIDEO_ENGINE_FAKE_VIDEO_CORE_OPS_H
#define DODADA_TESTS_VIDEO_ENGINE_FAKE_VIDEO_CORE_OPS_H

// Included by fake_video_core.h only.

namespace vme_test {
namespace generated {

// The engine's record and observer types, unqualified as the interface
// header names them.
using namespace vme_engine;

class FakeBaseOps : public FakeInterface<vme_engine::ViEBase> {
public:
    using FakeInterface::FakeInterface;
    int32_t SetAppState(uint8_t state) override
    {
        return FakeAnswer(core_, "ViEBase::SetAppState", FakeArgs(state), 0);
    }
    int32_t RecvTmmbrCallback(void *handle, uint64_t userId, int32_t channel, ChannelMsgCallback callback) override
    {
        return FakeAnswer(core_, "ViEBase::RecvTmmbrCallback", FakeArgs(handle, userId, channel, callback), 0);
    }
    int32_t SenderTmmbrCallback(void *handle, uint64_t userId, int32_t channel, ChannelMsgCallback callback) override
    {
        return FakeAnswer(core_, "ViEBase::SenderTmmbrCallback", FakeArgs(handle, userId, channel, callback), 0);
    }
    int32_t RecvStreamIdChangeCallback(void *handle, uint64_t userId, int32_t channel, ChannelMsgCallback callback) override
    {
        return FakeAnswer(core_, "ViEBase::RecvStreamIdChangeCallback", FakeArgs(handle, userId, channel, callback), 0);
    }
    int32_t RecvStreamChangeCallback(void *handle, uint64_t userId, int32_t channel, ChannelMsgCallback callback) override
    {
        return FakeAnswer(core_, "ViEBase::RecvStreamChangeCallback", FakeArgs(handle, userId, channel, callback), 0);
    }
    int32_t RecvDecoderFrameChgCallback(void *handle, uint64_t userId, int32_t channel, ChannelMsgCallback callback) override
    {
        return FakeAnswer(core_, "ViEBase::RecvDecoderFrameChgCallback", FakeArgs(handle, userId, channel, callback), 0);
    }
    int32_t RegisterConnectionBandwidthNotifyCallback(int32_t connectionId, int32_t type, uint64_t userId,
                                                      void *callback) override
    {
        return FakeAnswer(core_, "ViEBase::RegisterConnectionBandwidthNotifyCallback",
                          FakeArgs(connectionId, type, userId, callback), 0);
    }
    int32_t AddConnectionStream(uint32_t connectionId, int32_t type, int32_t encoder, int32_t decoder) override
    {
        return FakeAnswer(core_, "ViEBase::AddConnectionStream", FakeArgs(connectionId, type, encoder, decoder), 0);
    }
    int32_t RemoveConnectionStream(uint32_t connectionId, int32_t type, int32_t encoder, int32_t decoder) override
    {
        return FakeAnswer(core_, "ViEBase::RemoveConnectionStream", FakeArgs(connectionId, type, encoder, decoder), 0);
    }
    int32_t ConnectEncDecChannel(int32_t encoder, int32_t decoder) override
    {
        return FakeAnswer(core_, "ViEBase::ConnectEncDecChannel", FakeArgs(encoder, decoder), 0);
    }
    int32_t DisconnectEncDecChannel(int32_t encoder, int32_t decoder) override
    {
        return FakeAnswer(core_, "ViEBase::DisconnectEncDecChannel", FakeArgs(encoder, decoder), 0);
    }
    int32_t DeleteConnection(uint32_t connectionId, int32_t type) override
    {
        return FakeAnswer(core_, "ViEBase::DeleteConnection", FakeArgs(connectionId, type), 0);
    }
    int32_t DeleteChannel(int32_t channel) override
    {
        return FakeAnswer(core_, "ViEBase::DeleteChannel", FakeArgs(channel), 0);
    }
    int32_t DeleteDecChannel(int32_t channel) override
    {
        return FakeAnswer(core_, "ViEBase::DeleteDecChannel", FakeArgs(channel), 0);
    }
    int32_t EnableRTCP(int32_t channel, int32_t value) override
    {
        return FakeAnswer(core_, "ViEBase::EnableRTCP", FakeArgs(channel, value), 0);
    }
    int32_t GetAssignedTMMBR(int32_t channel, uint32_t &bitrate) override
    {
        return FakeAnswer(core_, "ViEBase::GetAssignedTMMBR", FakeArgs(channel, bitrate), 0);
    }
    int32_t SetAssignedTMMBR(int32_t channel, uint32_t bitrate) override
    {
        return FakeAnswer(core_, "ViEBase::SetAssignedTMMBR", FakeArgs(channel, bitrate), 0);
    }
    int32_t GetNetATERecvParam(int32_t channel, NetATERecvParam &param) override
    {
        return FakeAnswer(core_, "ViEBase::GetNetATERecvParam", FakeArgs(channel, param), 0);
    }
    int32_t SetNetATERecvParam(int32_t channel, const NetATERecvParam &param) override
    {
        return FakeAnswer(core_, "ViEBase::SetNetATERecvParam", FakeArgs(channel, param), 0);
    }
    int32_t GetNetInfoStatistics(uint8_t *buffer) override
    {
        return FakeAnswer(core_, "ViEBase::GetNetInfoStatistics", FakeArgs(buffer), 0);
    }
    int32_t GetSendNetInfoStatistics(uint32_t connectionId, uint8_t *buffer) override
    {
        return FakeAnswer(core_, "ViEBase::GetSendNetInfoStatistics", FakeArgs(connectionId, buffer), 0);
    }
    int32_t GetRecvNetInfoStatistics(uint32_t connectionId, uint8_t *buffer) override
    {
        return FakeAnswer(core_, "ViEBase::GetRecvNetInfoStatistics", FakeArgs(connectionId, buffer), 0);
    }
    int32_t GetVideoProfile(int32_t channel, uint16_t &profile) override
    {
        return FakeAnswer(core_, "ViEBase::GetVideoProfile", FakeArgs(channel, profile), 0);
    }
    int32_t IsDecodeThreadAlive(int32_t channel) override
    {
        return FakeAnswer(core_, "ViEBase::IsDecodeThreadAlive", FakeArgs(channel), 0);
    }
    int32_t SetBWEParams(const void *params, uint32_t size) override
    {
        return FakeAnswer(core_, "ViEBase::SetBWEParams", FakeArgs(params, size), 0);
    }
    int32_t SetDataChannelStatus(int32_t active) override
    {
        return FakeAnswer(core_, "ViEBase::SetDataChannelStatus", FakeArgs(active), 0);
    }
    int32_t SetEnable16BitCrop(int32_t channel, int32_t enable) override
    {
        return FakeAnswer(core_, "ViEBase::SetEnable16BitCrop", FakeArgs(channel, enable), 0);
    }
    int32_t SetInitFirSeq(int32_t channel, uint32_t value) override
    {
        return FakeAnswer(core_, "ViEBase::SetInitFirSeq", FakeArgs(channel, value), 0);
    }
    int32_t SetJBParam(int32_t channel, int32_t minDepth, int32_t maxDepth) override
    {
        return FakeAnswer(core_, "ViEBase::SetJBParam", FakeArgs(channel, minDepth, maxDepth), 0);
    }
    int32_t SetNetATEWIFIInfo(int32_t channel, int32_t rssi, int32_t linkSpeed, int32_t frequency, char *bssid) override
    {
        return FakeAnswer(core_, "ViEBase::SetNetATEWIFIInfo", FakeArgs(channel, rssi, linkSpeed, frequency, bssid), 0);
    }
    int32_t SetSTGConnectModeParam(int32_t channel, int32_t local, int32_t remote) override
    {
        return FakeAnswer(core_, "ViEBase::SetSTGConnectModeParam", FakeArgs(channel, local, remote), 0);
    }
    int32_t SetSTGParam(int32_t channel, uint32_t frameBuildDelay) override
    {
        return FakeAnswer(core_, "ViEBase::SetSTGParam", FakeArgs(channel, frameBuildDelay), 0);
    }
    int32_t StopRecord(int32_t channel, int32_t encoderSide) override
    {
        return FakeAnswer(core_, "ViEBase::StopRecord", FakeArgs(channel, encoderSide), 0);
    }
    int32_t SetNetATEFirRespondInterval(int32_t channel, uint32_t intervalMs) override
    {
        return FakeAnswer(core_, "ViEBase::SetNetATEFirRespondInterval", FakeArgs(channel, intervalMs), 0);
    }
    int32_t SetNetATEFlowCtrlBitrate(int32_t channel, uint32_t bitrate) override
    {
        return FakeAnswer(core_, "ViEBase::SetNetATEFlowCtrlBitrate", FakeArgs(channel, bitrate), 0);
    }
    int32_t SetNetATERecvCVOID(int32_t channel, int32_t id) override
    {
        return FakeAnswer(core_, "ViEBase::SetNetATERecvCVOID", FakeArgs(channel, id), 0);
    }
    int32_t SetNETATERecvRTPExtHeadHARQID(int32_t channel, int32_t kind, int32_t id) override
    {
        return FakeAnswer(core_, "ViEBase::SetNETATERecvRTPExtHeadHARQID", FakeArgs(channel, kind, id), 0);
    }
    int32_t SetNETATERecvRTPExtHeadStreamID(int32_t channel, int32_t kind, int32_t id) override
    {
        return FakeAnswer(core_, "ViEBase::SetNETATERecvRTPExtHeadStreamID", FakeArgs(channel, kind, id), 0);
    }
    int32_t SetNETATERecvTMMBR(int32_t channel, int32_t kind, uint32_t bitrate) override
    {
        return FakeAnswer(core_, "ViEBase::SetNETATERecvTMMBR", FakeArgs(channel, kind, bitrate), 0);
    }
    int32_t SetNetATERTPExtHeadHARQID(int32_t channel, int32_t kind, int32_t id) override
    {
        return FakeAnswer(core_, "ViEBase::SetNetATERTPExtHeadHARQID", FakeArgs(channel, kind, id), 0);
    }
    int32_t SetNetATERTPExtHeadStreamID(int32_t channel, int32_t kind, int32_t id, uint64_t streamId) override
    {
        return FakeAnswer(core_, "ViEBase::SetNetATERTPExtHeadStreamID", FakeArgs(channel, kind, id, streamId), 0);
    }
    int32_t SetNetATERtpExtHeader(int32_t channel, int32_t enable) override
    {
        return FakeAnswer(core_, "ViEBase::SetNetATERtpExtHeader", FakeArgs(channel, enable), 0);
    }
    int32_t SetNetATESendBitrateRange(int32_t channel, uint32_t maximum, uint32_t minimum) override
    {
        return FakeAnswer(core_, "ViEBase::SetNetATESendBitrateRange", FakeArgs(channel, maximum, minimum), 0);
    }
    int32_t SetNetATESendRtpSeq(int32_t channel, uint16_t sequence) override
    {
        return FakeAnswer(core_, "ViEBase::SetNetATESendRtpSeq", FakeArgs(channel, sequence), 0);
    }
    int32_t SetNoStreamFramesSentCB(uint64_t userId, int32_t channel, ChannelMsgCallback callback) override
    {
        return FakeAnswer(core_, "ViEBase::SetNoStreamFramesSentCB", FakeArgs(userId, channel, callback), 0);
    }
    int32_t SetOverAdjRate(int32_t channel, float rate) override
    {
        return FakeAnswer(core_, "ViEBase::SetOverAdjRate", FakeArgs(channel, rate), 0);
    }
    int32_t SetPaddingSwitch(int32_t channel, int32_t enable) override
    {
        return FakeAnswer(core_, "ViEBase::SetPaddingSwitch", FakeArgs(channel, enable), 0);
    }
    int32_t SetRecvNetChrParams(int32_t channel, const uint32_t *intervalMs) override
    {
        return FakeAnswer(core_, "ViEBase::SetRecvNetChrParams", FakeArgs(channel, intervalMs), 0);
    }
    int32_t SetSendNetChrParams(int32_t channel, uint32_t intervalMs) override
    {
        return FakeAnswer(core_, "ViEBase::SetSendNetChrParams", FakeArgs(channel, intervalMs), 0);
    }
    int32_t SetStreamIDLastest(int32_t channel, uint64_t streamId) override
    {
        return FakeAnswer(core_, "ViEBase::SetStreamIDLastest", FakeArgs(channel, streamId), 0);
    }
    int32_t StartDecode(int32_t channel) override
    {
        return FakeAnswer(core_, "ViEBase::StartDecode", FakeArgs(channel), 0);
    }
    int32_t StopDecode(int32_t channel) override
    {
        return FakeAnswer(core_, "ViEBase::StopDecode", FakeArgs(channel), 0);
    }
    int32_t StartReceive(int32_t channel) override
    {
        return FakeAnswer(core_, "ViEBase::StartReceive", FakeArgs(channel), 0);
    }
    int32_t StopReceive(int32_t channel) override
    {
        return FakeAnswer(core_, "ViEBase::StopReceive", FakeArgs(channel), 0);
    }
    int32_t StartSend(int32_t channel, uint8_t dataType) override
    {
        return FakeAnswer(core_, "ViEBase::StartSend", FakeArgs(channel, dataType), 0);
    }
    int32_t StopSend(int32_t channel) override
    {
        return FakeAnswer(core_, "ViEBase::StopSend", FakeArgs(channel), 0);
    }
    int32_t StartSocketReceive(int32_t channel) override
    {
        return FakeAnswer(core_, "ViEBase::StartSocketReceive", FakeArgs(channel), 0);
    }
    int32_t StopSocketReceive(int32_t channel) override
    {
        return FakeAnswer(core_, "ViEBase::StopSocketReceive", FakeArgs(channel), 0);
    }
    int32_t UpdateRemoteStreamStatus(int32_t channel, int32_t status) override
    {
        return FakeAnswer(core_, "ViEBase::UpdateRemoteStreamStatus", FakeArgs(channel, status), 0);
    }
    int32_t UpdateRtpStreamTypePadding(int32_t channel, int32_t padding) override
    {
        return FakeAnswer(core_, "ViEBase::UpdateRtpStreamTypePadding", FakeArgs(channel, padding), 0);
    }
};

class FakeCaptureOps : public FakeInterface<vme_engine::ViECapture> {
public:
    using FakeInterface::FakeInterface;
    int32_t RegisterCapDataHook(int32_t captureId, DataHook *hook) override
    {
        return FakeAnswer(core_, "ViECapture::RegisterCapDataHook", FakeArgs(captureId, hook), 0);
    }
    int32_t DeregisterCapDataHook(int32_t captureId) override
    {
        return FakeAnswer(core_, "ViECapture::DeregisterCapDataHook", FakeArgs(captureId), 0);
    }
    int32_t RegisterCapDataRenderHook(int32_t captureId, DataHook *hook, uint32_t rawType) override
    {
        return FakeAnswer(core_, "ViECapture::RegisterCapDataRenderHook", FakeArgs(captureId, hook, rawType), 0);
    }
    int32_t DeregisterCapDataRenderHook(int32_t captureId) override
    {
        return FakeAnswer(core_, "ViECapture::DeregisterCapDataRenderHook", FakeArgs(captureId), 0);
    }
    int32_t SetCapInputDataHook(int32_t captureId, DataHook *hook, int32_t external) override
    {
        return FakeAnswer(core_, "ViECapture::SetCapInputDataHook", FakeArgs(captureId, hook, external), 0);
    }
    int32_t RegisterCapFirFrame(int32_t captureId, CapFirFrame *observer) override
    {
        return FakeAnswer(core_, "ViECapture::RegisterCapFirFrame", FakeArgs(captureId, observer), 0);
    }
    int32_t DeregisterCapFirFrame(int32_t captureId) override
    {
        return FakeAnswer(core_, "ViECapture::DeregisterCapFirFrame", FakeArgs(captureId), 0);
    }
    int32_t RegisterCapFail(CapFailNotify *observer) override
    {
        return FakeAnswer(core_, "ViECapture::RegisterCapFail", FakeArgs(observer), 0);
    }
    int32_t DeregisterCapFail() override
    {
        return FakeAnswer(core_, "ViECapture::DeregisterCapFail", std::vector<int64_t>{}, 0);
    }
    int32_t SetCapInputPreRecord(int32_t captureId, DataHook *writer, int32_t external) override
    {
        return FakeAnswer(core_, "ViECapture::SetCapInputPreRecord", FakeArgs(captureId, writer, external), 0);
    }
    int32_t SetCapOutPreRecord(int32_t captureId, DataHook *writer) override
    {
        return FakeAnswer(core_, "ViECapture::SetCapOutPreRecord", FakeArgs(captureId, writer), 0);
    }
    int32_t RegisterCaptureDeviceChange(VideoCaptureDeviceChange *observer) override
    {
        return FakeAnswer(core_, "ViECapture::RegisterCaptureDeviceChange", FakeArgs(observer), 0);
    }
    int32_t DeregisterCaptureDeviceChange() override
    {
        return FakeAnswer(core_, "ViECapture::DeregisterCaptureDeviceChange", std::vector<int64_t>{}, 0);
    }
    int32_t AllocateCaptureDevice(const char *uniqueId, uint32_t idSize, uint32_t captureId, int32_t reserved) override
    {
        return FakeAnswer(core_, "ViECapture::AllocateCaptureDevice", FakeArgs(uniqueId, idSize, captureId, reserved), 0);
    }
    int32_t AllocateExternalCaptureDevice(int32_t captureId, void *&externalCapture) override
    {
        return FakeAnswer(core_, "ViECapture::AllocateExternalCaptureDevice", FakeArgs(captureId, externalCapture), 0);
    }
    int32_t ConnectCaptureDevice(int32_t captureId, int32_t channel) override
    {
        return FakeAnswer(core_, "ViECapture::ConnectCaptureDevice", FakeArgs(captureId, channel), 0);
    }
    int32_t DisconnectCaptureDevice(int32_t channel) override
    {
        return FakeAnswer(core_, "ViECapture::DisconnectCaptureDevice", FakeArgs(channel), 0);
    }
    int32_t CurrentDeviceCfgCap(int32_t captureId, CaptureCapability &capability) override
    {
        return FakeAnswer(core_, "ViECapture::CurrentDeviceCfgCap", FakeArgs(captureId, capability), 0);
    }
    int32_t GetCaptureCapability(const char *uniqueId, uint32_t idSize, uint32_t index, CaptureCapability &capability) override
    {
        return FakeAnswer(core_, "ViECapture::GetCaptureCapability", FakeArgs(uniqueId, idSize, index, capability), 0);
    }
    int32_t GetCaptureDevice(uint32_t index, char *name, uint32_t nameSize, char *uniqueId, uint32_t idSize) override
    {
        return FakeAnswer(core_, "ViECapture::GetCaptureDevice", FakeArgs(index, name, nameSize, uniqueId, idSize), 0);
    }
    int32_t GetChrCapStatistics(int32_t captureId, ChrCapStatistics &statistics) override
    {
        return FakeAnswer(core_, "ViECapture::GetChrCapStatistics", FakeArgs(captureId, statistics), 0);
    }
    int32_t GetOrientation(const char *uniqueId, uint32_t &orientation) override
    {
        return FakeAnswer(core_, "ViECapture::GetOrientation", FakeArgs(uniqueId, orientation), 0);
    }
    int32_t IncomingFrame(int32_t captureId, uint8_t *data, const ViEExternalFrameInfo &info) override
    {
        return FakeAnswer(core_, "ViECapture::IncomingFrame", FakeArgs(captureId, data, info), 0);
    }
    int32_t NumberOfCapabilities(const char *uniqueId, uint32_t idSize) override
    {
        return FakeAnswer(core_, "ViECapture::NumberOfCapabilities", FakeArgs(uniqueId, idSize), 0);
    }
    int32_t NumberOfCaptureDevices() override
    {
        return FakeAnswer(core_, "ViECapture::NumberOfCaptureDevices", std::vector<int64_t>{}, 0);
    }
    int32_t ReleaseCaptureDevice(int32_t captureId) override
    {
        return FakeAnswer(core_, "ViECapture::ReleaseCaptureDevice", FakeArgs(captureId), 0);
    }
    int32_t SetCaptureParams(int32_t captureId, const CaptureCapability &capability) override
    {
        return FakeAnswer(core_, "ViECapture::SetCaptureParams", FakeArgs(captureId, capability), 0);
    }
    int32_t SetCapturePreviewDisplayMode(int32_t captureId, uint32_t displayMode) override
    {
        return FakeAnswer(core_, "ViECapture::SetCapturePreviewDisplayMode", FakeArgs(captureId, displayMode), 0);
    }
    int32_t SetCapturePreview(int32_t captureId, void *view) override
    {
        return FakeAnswer(core_, "ViECapture::SetCapturePreview", FakeArgs(captureId, view), 0);
    }
    int32_t SetCaptureProcessParams(int32_t captureId, const CaptureProcessParams &params) override
    {
        return FakeAnswer(core_, "ViECapture::SetCaptureProcessParams", FakeArgs(captureId, params), 0);
    }
    int32_t SetChrCapStatistics(int32_t captureId, const uint32_t *intervalMs) override
    {
        return FakeAnswer(core_, "ViECapture::SetChrCapStatistics", FakeArgs(captureId, intervalMs), 0);
    }
    int32_t SetRotateCapturedFrames(int32_t captureId, int32_t rotation) override
    {
        return FakeAnswer(core_, "ViECapture::SetRotateCapturedFrames", FakeArgs(captureId, rotation), 0);
    }
    int32_t StartCapture(int32_t captureId) override
    {
        return FakeAnswer(core_, "ViECapture::StartCapture", FakeArgs(captureId), 0);
    }
    int32_t StopCapture(int32_t captureId) override
    {
        return FakeAnswer(core_, "ViECapture::StopCapture", FakeArgs(captureId), 0);
    }
};

class FakeCodecOps : public FakeInterface<vme_engine::ViECodec> {
public:
    using FakeInterface::FakeInterface;
    int32_t RegisterDecoderSizeChg(int32_t channel, ViEDecoderSizeChange *observer) override
    {
        return FakeAnswer(core_, "ViECodec::RegisterDecoderSizeChg", FakeArgs(channel, observer), 0);
    }
    int32_t DeregisterDecoderSizeChg(int32_t channel) override
    {
        return FakeAnswer(core_, "ViECodec::DeregisterDecoderSizeChg", FakeArgs(channel), 0);
    }
    int32_t RegisterDecoderFreeze(int32_t channel, ViEDecoderFreeze *observer) override
    {
        return FakeAnswer(core_, "ViECodec::RegisterDecoderFreeze", FakeArgs(channel, observer), 0);
    }
    int32_t DeregisterDecoderFreeze(int32_t channel) override
    {
        return FakeAnswer(core_, "ViECodec::DeregisterDecoderFreeze", FakeArgs(channel), 0);
    }
    int32_t RegisterDecoderPtChg(int32_t channel, ViEDecoderPTChange *observer) override
    {
        return FakeAnswer(core_, "ViECodec::RegisterDecoderPtChg", FakeArgs(channel, observer), 0);
    }
    int32_t DeregisterDecoderPtChg(int32_t channel) override
    {
        return FakeAnswer(core_, "ViECodec::DeregisterDecoderPtChg", FakeArgs(channel), 0);
    }
    int32_t RegisterDecoderIdrRequest(int32_t channel, ViEDecoderIDRRequest *observer) override
    {
        return FakeAnswer(core_, "ViECodec::RegisterDecoderIdrRequest", FakeArgs(channel, observer), 0);
    }
    int32_t DeregisterDecoderIdrRequest(int32_t channel) override
    {
        return FakeAnswer(core_, "ViECodec::DeregisterDecoderIdrRequest", FakeArgs(channel), 0);
    }
    int32_t SetUpResampleCallback(int32_t channel, ViEUpResample *observer) override
    {
        return FakeAnswer(core_, "ViECodec::SetUpResampleCallback", FakeArgs(channel, observer), 0);
    }
    int32_t RegisterEncInputDataHook(int32_t channel, DataHook *hook) override
    {
        return FakeAnswer(core_, "ViECodec::RegisterEncInputDataHook", FakeArgs(channel, hook), 0);
    }
    int32_t DeregisterEncInputDataHook(int32_t channel) override
    {
        return FakeAnswer(core_, "ViECodec::DeregisterEncInputDataHook", FakeArgs(channel), 0);
    }
    int32_t RegisterEncOutputDataHook(int32_t channel, DataHook *hook) override
    {
        return FakeAnswer(core_, "ViECodec::RegisterEncOutputDataHook", FakeArgs(channel, hook), 0);
    }
    int32_t DeregisterEncOutputDataHook(int32_t channel) override
    {
        return FakeAnswer(core_, "ViECodec::DeregisterEncOutputDataHook", FakeArgs(channel), 0);
    }
    int32_t RegisterEncryptAfterEncoderDataHook(int32_t channel, DataHook *hook) override
    {
        return FakeAnswer(core_, "ViECodec::RegisterEncryptAfterEncoderDataHook", FakeArgs(channel, hook), 0);
    }
    int32_t DeregisterEncryptAfterEncoderDataHook(int32_t channel) override
    {
        return FakeAnswer(core_, "ViECodec::DeregisterEncryptAfterEncoderDataHook", FakeArgs(channel), 0);
    }
    int32_t RegisterDecodingDataHook(int32_t channel, DataHook *hook) override
    {
        return FakeAnswer(core_, "ViECodec::RegisterDecodingDataHook", FakeArgs(channel, hook), 0);
    }
    int32_t DeregisterDecodingDataHook(int32_t channel) override
    {
        return FakeAnswer(core_, "ViECodec::DeregisterDecodingDataHook", FakeArgs(channel), 0);
    }
    int32_t RegisterDecodedDataHook(int32_t channel, DataHook *hook) override
    {
        return FakeAnswer(core_, "ViECodec::RegisterDecodedDataHook", FakeArgs(channel, hook), 0);
    }
    int32_t DeregisterDecodedDataHook(int32_t channel) override
    {
        return FakeAnswer(core_, "ViECodec::DeregisterDecodedDataHook", FakeArgs(channel), 0);
    }
    int32_t RegisterDecodedDataI420Hook(int32_t channel, DataHook *hook) override
    {
        return FakeAnswer(core_, "ViECodec::RegisterDecodedDataI420Hook", FakeArgs(channel, hook), 0);
    }
    int32_t DeregisterDecodedDataI420Hook(int32_t channel) override
    {
        return FakeAnswer(core_, "ViECodec::DeregisterDecodedDataI420Hook", FakeArgs(channel), 0);
    }
    int32_t RegisterDecodedDataRgbaHook(int32_t channel, DataHook *hook) override
    {
        return FakeAnswer(core_, "ViECodec::RegisterDecodedDataRgbaHook", FakeArgs(channel, hook), 0);
    }
    int32_t DeregisterDecodedDataRgbaHook(int32_t channel) override
    {
        return FakeAnswer(core_, "ViECodec::DeregisterDecodedDataRgbaHook", FakeArgs(channel), 0);
    }
    int32_t RegisterDecodedDataBgraHook(int32_t channel, DataHook *hook) override
    {
        return FakeAnswer(core_, "ViECodec::RegisterDecodedDataBgraHook", FakeArgs(channel, hook), 0);
    }
    int32_t DeregisterDecodedDataBgraHook(int32_t channel) override
    {
        return FakeAnswer(core_, "ViECodec::DeregisterDecodedDataBgraHook", FakeArgs(channel), 0);
    }
    int32_t RegisterDecodedRGBDataHook(int32_t channel, DataHook *hook) override
    {
        return FakeAnswer(core_, "ViECodec::RegisterDecodedRGBDataHook", FakeArgs(channel, hook), 0);
    }
    int32_t DeregisterDecodedRGBDataHook(int32_t channel) override
    {
        return FakeAnswer(core_, "ViECodec::DeregisterDecodedRGBDataHook", FakeArgs(channel), 0);
    }
    int32_t RegisterDecodedYUY2DataHook(int32_t channel, DataHook *hook) override
    {
        return FakeAnswer(core_, "ViECodec::RegisterDecodedYUY2DataHook", FakeArgs(channel, hook), 0);
    }
    int32_t DeregisterDecodedYUY2DataHook(int32_t channel) override
    {
        return FakeAnswer(core_, "ViECodec::DeregisterDecodedYUY2DataHook", FakeArgs(channel), 0);
    }
    int32_t RegisterDecodedGLESTextureHook(int32_t channel, DataHook *hook) override
    {
        return FakeAnswer(core_, "ViECodec::RegisterDecodedGLESTextureHook", FakeArgs(channel, hook), 0);
    }
    int32_t DeregisterDecodedGLESTextureHook(int32_t channel) override
    {
        return FakeAnswer(core_, "ViECodec::DeregisterDecodedGLESTextureHook", FakeArgs(channel), 0);
    }
    int32_t RegisterDecryptBeforeDecoderDataHook(int32_t channel, DataHook *hook) override
    {
        return FakeAnswer(core_, "ViECodec::RegisterDecryptBeforeDecoderDataHook", FakeArgs(channel, hook), 0);
    }
    int32_t DeregisterDecryptBeforeDecoderDataHook(int32_t channel) override
    {
        return FakeAnswer(core_, "ViECodec::DeregisterDecryptBeforeDecoderDataHook", FakeArgs(channel), 0);
    }
    int32_t SetEncInPreRecord(int32_t channel, DataHook *writer) override
    {
        return FakeAnswer(core_, "ViECodec::SetEncInPreRecord", FakeArgs(channel, writer), 0);
    }
    int32_t SetEncOutPreRecord(int32_t channel, DataHook *writer) override
    {
        return FakeAnswer(core_, "ViECodec::SetEncOutPreRecord", FakeArgs(channel, writer), 0);
    }
    int32_t SetDecInPreRecord(int32_t channel, DataHook *writer) override
    {
        return FakeAnswer(core_, "ViECodec::SetDecInPreRecord", FakeArgs(channel, writer), 0);
    }
    int32_t SetDecOutPreRecord(int32_t channel, DataHook *writer) override
    {
        return FakeAnswer(core_, "ViECodec::SetDecOutPreRecord", FakeArgs(channel, writer), 0);
    }
    int32_t EnableARS(int32_t channel, int32_t enable) override
    {
        return FakeAnswer(core_, "ViECodec::EnableARS", FakeArgs(channel, enable), 0);
    }
    int32_t EnableMotionDetect(int32_t channel, int32_t enable) override
    {
        return FakeAnswer(core_, "ViECodec::EnableMotionDetect", FakeArgs(channel, enable), 0);
    }
    int32_t EnableARSCtrlSize(int32_t channel, int32_t enable) override
    {
        return FakeAnswer(core_, "ViECodec::EnableARSCtrlSize", FakeArgs(channel, enable), 0);
    }
    int32_t EnableARSCtrlFps(int32_t channel, int32_t enable) override
    {
        return FakeAnswer(core_, "ViECodec::EnableARSCtrlFps", FakeArgs(channel, enable), 0);
    }
    int32_t EnableARSCtrlFec(int32_t channel, int32_t enable) override
    {
        return FakeAnswer(core_, "ViECodec::EnableARSCtrlFec", FakeArgs(channel, enable), 0);
    }
    int32_t EnableComplementVideoARS(int32_t channel, int32_t enable) override
    {
        return FakeAnswer(core_, "ViECodec::EnableComplementVideoARS", FakeArgs(channel, enable), 0);
    }
    int32_t EnableH264ComplexityControlQP(int32_t channel, int32_t enable) override
    {
        return FakeAnswer(core_, "ViECodec::EnableH264ComplexityControlQP", FakeArgs(channel, enable), 0);
    }
    int32_t EnableProtectionType(int32_t channel, int32_t enable) override
    {
        return FakeAnswer(core_, "ViECodec::EnableProtectionType", FakeArgs(channel, enable), 0);
    }
    int32_t EnableEmptyFrame(int32_t channel, int32_t enable) override
    {
        return FakeAnswer(core_, "ViECodec::EnableEmptyFrame", FakeArgs(channel, enable), 0);
    }
    int32_t ForceIdrRequest(int32_t channel) override
    {
        return FakeAnswer(core_, "ViECodec::ForceIdrRequest", FakeArgs(channel), 0);
    }
    int32_t SendKeyFrame(int32_t channel) override
    {
        return FakeAnswer(core_, "ViECodec::SendKeyFrame", FakeArgs(channel), 0);
    }
    int32_t GetChrDecoderStatistics(int32_t channel, ChrDecoderStatistics &statistics) override
    {
        return FakeAnswer(core_, "ViECodec::GetChrDecoderStatistics", FakeArgs(channel, statistics), 0);
    }
    int32_t GetChrEncoderStatistics(int32_t channel, ChrEncoderStatistics &statistics) override
    {
        return FakeAnswer(core_, "ViECodec::GetChrEncoderStatistics", FakeArgs(channel, statistics), 0);
    }
    int32_t GetDecFrameRate(int32_t channel, int32_t type, float &frameRate) override
    {
        return FakeAnswer(core_, "ViECodec::GetDecFrameRate", FakeArgs(channel, type, frameRate), 0);
    }
    int32_t GetDecodedSize(int32_t channel, int32_t type, uint32_t &width, uint32_t &height) override
    {
        return FakeAnswer(core_, "ViECodec::GetDecodedSize", FakeArgs(channel, type, width, height), 0);
    }
    int32_t GetCurEncInfo(int32_t channel, int32_t stream, uint32_t &width, uint32_t &height, uint32_t &frameRate, uint32_t &bitrate, uint32_t &window, uint32_t &bytesLeft, uint32_t &contentMode) override
    {
        return FakeAnswer(core_, "ViECodec::GetCurEncInfo", FakeArgs(channel, stream, width, height, frameRate, bitrate, window, bytesLeft, contentMode), 0);
    }
    int32_t RegisterGetBufPtrCallback(int32_t channel, GetBufPtrCallback *callback) override
    {
        return FakeAnswer(core_, "ViECodec::RegisterGetBufPtrCallback", FakeArgs(channel, callback), 0);
    }
    int32_t DeRegisterGetBufPtrCallback(int32_t channel) override
    {
        return FakeAnswer(core_, "ViECodec::DeRegisterGetBufPtrCallback", FakeArgs(channel), 0);
    }
    int32_t SetARSFramerateRange(int32_t channel, uint32_t maximum, uint32_t minimum) override
    {
        return FakeAnswer(core_, "ViECodec::SetARSFramerateRange", FakeArgs(channel, maximum, minimum), 0);
    }
    int32_t SetARSFramesizeRange(int32_t channel, uint32_t count, const uint32_t *widths, const uint32_t *heights, const uint32_t *minFrameRates, const uint32_t *maxFrameRates) override
    {
        return FakeAnswer(core_, "ViECodec::SetARSFramesizeRange", FakeArgs(channel, count, widths, heights, minFrameRates, maxFrameRates), 0);
    }
    int32_t SetChrDecoderParams(int32_t channel, uint32_t decodeOverTime, uint32_t delayOverTime) override
    {
        return FakeAnswer(core_, "ViECodec::SetChrDecoderParams", FakeArgs(channel, decodeOverTime, delayOverTime), 0);
    }
    int32_t SetChrEncoderParams(int32_t channel, uint32_t encodeOverTime, uint32_t delayOverTime) override
    {
        return FakeAnswer(core_, "ViECodec::SetChrEncoderParams", FakeArgs(channel, encodeOverTime, delayOverTime), 0);
    }
    int32_t SetDisplayOrientation(uint32_t streamId, int32_t rotation) override
    {
        return FakeAnswer(core_, "ViECodec::SetDisplayOrientation", FakeArgs(streamId, rotation), 0);
    }
    int32_t setDisplayMode(uint32_t streamId, uint32_t displayMode) override
    {
        return FakeAnswer(core_, "ViECodec::setDisplayMode", FakeArgs(streamId, displayMode), 0);
    }
    int32_t MirrorRenderStream(uint32_t streamId, int32_t mirrorX, int32_t mirrorY) override
    {
        return FakeAnswer(core_, "ViECodec::MirrorRenderStream", FakeArgs(streamId, mirrorX, mirrorY), 0);
    }
    int32_t SetDevOrientation(uint32_t streamId, int32_t flag) override
    {
        return FakeAnswer(core_, "ViECodec::SetDevOrientation", FakeArgs(streamId, flag), 0);
    }
    int32_t setNativeWindow(uint32_t streamId, void *window, int32_t reserved) override
    {
        return FakeAnswer(core_, "ViECodec::setNativeWindow", FakeArgs(streamId, window, reserved), 0);
    }
    int32_t SetReceiveFECMethod(int32_t channel, int32_t method) override
    {
        return FakeAnswer(core_, "ViECodec::SetReceiveFECMethod", FakeArgs(channel, method), 0);
    }
    int32_t SetResizeMode(int32_t channel, int32_t mode) override
    {
        return FakeAnswer(core_, "ViECodec::SetResizeMode", FakeArgs(channel, mode), 0);
    }
    int32_t SetSessionStarting(int32_t channel, int32_t starting) override
    {
        return FakeAnswer(core_, "ViECodec::SetSessionStarting", FakeArgs(channel, starting), 0);
    }
    int32_t SetReceiveCodec(int32_t channel, const VideoCodec &codec) override
    {
        return FakeAnswer(core_, "ViECodec::SetReceiveCodec", FakeArgs(channel, codec), 0);
    }
};

class FakeImageProcessOps : public FakeInterface<vme_engine::ViEImageProcess> {
public:
    using FakeInterface::FakeInterface;
};

class FakeNetworkOps : public FakeInterface<vme_engine::ViENetwork> {
public:
    using FakeInterface::FakeInterface;
    int32_t RegisterSendDataHook(int32_t channel, DataHook *hook) override
    {
        return FakeAnswer(core_, "ViENetwork::RegisterSendDataHook", FakeArgs(channel, hook), 0);
    }
    int32_t DeregisterSendDataHook(int32_t channel) override
    {
        return FakeAnswer(core_, "ViENetwork::DeregisterSendDataHook", FakeArgs(channel), 0);
    }
    int32_t RegisterRecvDataHook(int32_t channel, DataHook *hook) override
    {
        return FakeAnswer(core_, "ViENetwork::RegisterRecvDataHook", FakeArgs(channel, hook), 0);
    }
    int32_t DeregisterRecvDataHook(int32_t channel) override
    {
        return FakeAnswer(core_, "ViENetwork::DeregisterRecvDataHook", FakeArgs(channel), 0);
    }
    int32_t SetSendPreRecord(int32_t channel, DataHook *writer) override
    {
        return FakeAnswer(core_, "ViENetwork::SetSendPreRecord", FakeArgs(channel, writer), 0);
    }
    int32_t SetRecvPreRecord(int32_t channel, DataHook *writer) override
    {
        return FakeAnswer(core_, "ViENetwork::SetRecvPreRecord", FakeArgs(channel, writer), 0);
    }
    int32_t CloseDestSender(int32_t channel) override
    {
        return FakeAnswer(core_, "ViENetwork::CloseDestSender", FakeArgs(channel), 0);
    }
    int32_t EnableIPv6(int32_t channel) override
    {
        return FakeAnswer(core_, "ViENetwork::EnableIPv6", FakeArgs(channel), 0);
    }
    int32_t DisableIPv6(int32_t channel) override
    {
        return FakeAnswer(core_, "ViENetwork::DisableIPv6", FakeArgs(channel), 0);
    }
    int32_t GetSourceInfo(int32_t channel, uint16_t &rtpPort, uint16_t &rtcpPort, char *address, uint32_t size) override
    {
        return FakeAnswer(core_, "ViENetwork::GetSourceInfo", FakeArgs(channel, rtpPort, rtcpPort, address, size), 0);
    }
    int32_t InspectReceivedPacket(const uint8_t *packet, int32_t length, int32_t cvoId, int32_t harqId, int32_t dataChannel) override
    {
        return FakeAnswer(core_, "ViENetwork::InspectReceivedPacket", FakeArgs(packet, length, cvoId, harqId, dataChannel), 0);
    }
    int32_t ReceivedRTPPacket(int32_t channel, const void *data, int32_t length) override
    {
        return FakeAnswer(core_, "ViENetwork::ReceivedRTPPacket", FakeArgs(channel, data, length), 0);
    }
    int32_t ReceivedRTCPPacket(int32_t channel, const void *data, int32_t length) override
    {
        return FakeAnswer(core_, "ViENetwork::ReceivedRTCPPacket", FakeArgs(channel, data, length), 0);
    }
    int32_t SetLocalReceiver(int32_t channel, uint16_t rtpPort, uint16_t rtcpPort, const char *address) override
    {
        return FakeAnswer(core_, "ViENetwork::SetLocalReceiver", FakeArgs(channel, rtpPort, rtcpPort, address), 0);
    }
    int32_t SetMTU(int32_t channel, uint32_t mtu) override
    {
        return FakeAnswer(core_, "ViENetwork::SetMTU", FakeArgs(channel, mtu), 0);
    }
    int32_t SetReceiveType(int32_t channel, int32_t external, int32_t reserved) override
    {
        return FakeAnswer(core_, "ViENetwork::SetReceiveType", FakeArgs(channel, external, reserved), 0);
    }
    int32_t SetSendToS(int32_t channel, int32_t dscp, int32_t useSocketOption) override
    {
        return FakeAnswer(core_, "ViENetwork::SetSendToS", FakeArgs(channel, dscp, useSocketOption), 0);
    }
    int32_t SetSourceFilter(int32_t channel, uint16_t rtpPort, uint16_t rtcpPort, const char *address, int32_t enable) override
    {
        return FakeAnswer(core_, "ViENetwork::SetSourceFilter", FakeArgs(channel, rtpPort, rtcpPort, address, enable), 0);
    }
};

class FakeRenderOps : public FakeInterface<vme_engine::ViERender> {
public:
    using FakeInterface::FakeInterface;
    int32_t RegisterRenderInputDataHook(uint32_t renderId, void *view, DataHook *hook) override
    {
        return FakeAnswer(core_, "ViERender::RegisterRenderInputDataHook", FakeArgs(renderId, view, hook), 0);
    }
    int32_t RegisterRenderHook(uint32_t streamId, void *view, DataHook *hook) override
    {
        return FakeAnswer(core_, "ViERender::RegisterRenderHook", FakeArgs(streamId, view, hook), 0);
    }
    int32_t DeregisterRenderHook(uint32_t streamId, void *view) override
    {
        return FakeAnswer(core_, "ViERender::DeregisterRenderHook", FakeArgs(streamId, view), 0);
    }
    int32_t RegisterRenderRdrInfoCB(uint32_t streamId, void *view, RenderRdrCallback *observer) override
    {
        return FakeAnswer(core_, "ViERender::RegisterRenderRdrInfoCB", FakeArgs(streamId, view, observer), 0);
    }
    int32_t DeRegisterRenderRdrInfoCB(uint32_t renderId, void *view) override
    {
        return FakeAnswer(core_, "ViERender::DeRegisterRenderRdrInfoCB", FakeArgs(renderId, view), 0);
    }
    int32_t SetRenderInPreRecord(uint32_t renderId, void *view, DataHook *writer) override
    {
        return FakeAnswer(core_, "ViERender::SetRenderInPreRecord", FakeArgs(renderId, view, writer), 0);
    }
    int32_t SetRenderOutPreRecord(void *view, DataHook *writer) override
    {
        return FakeAnswer(core_, "ViERender::SetRenderOutPreRecord", FakeArgs(view, writer), 0);
    }
    int32_t AddRenderer(uint32_t streamId, void *window) override
    {
        return FakeAnswer(core_, "ViERender::AddRenderer", FakeArgs(streamId, window), 0);
    }
    void * CreateRenderer(void *window, uint32_t renderType) override
    {
        return FakeAnswer(core_, "ViERender::CreateRenderer", FakeArgs(window, renderType), 0) == 0 ? FakeHandle(core_) : nullptr;
    }
    int32_t DeleteRenderer(void *window) override
    {
        return FakeAnswer(core_, "ViERender::DeleteRenderer", FakeArgs(window), 0);
    }
    uint32_t GetIncomingFrameRate(void *window, uint32_t streamId) override
    {
        return static_cast<uint32_t>(FakeAnswer(core_, "ViERender::GetIncomingFrameRate", FakeArgs(window, streamId), 0));
    }
    uint32_t GetIncomingRenderTime(void *window, uint32_t streamId) override
    {
        return static_cast<uint32_t>(FakeAnswer(core_, "ViERender::GetIncomingRenderTime", FakeArgs(window, streamId), 0));
    }
    void GetRenderChrStatics(void *window, uint32_t streamId, RenderChrStatistics &statistics) override
    {
        (void)FakeAnswer(core_, "ViERender::GetRenderChrStatics", FakeArgs(window, streamId, statistics), 0);
    }
    int32_t HasRenderModule(void *window) override
    {
        return FakeAnswer(core_, "ViERender::HasRenderModule", FakeArgs(window), 0);
    }
    int32_t MirrorRenderStream(uint32_t streamId, void *window, int32_t enable, int32_t mirrorX, int32_t mirrorY) override
    {
        return FakeAnswer(core_, "ViERender::MirrorRenderStream", FakeArgs(streamId, window, enable, mirrorX, mirrorY), 0);
    }
    int32_t SetRoation(uint32_t streamId, void *window, int32_t rotation) override
    {
        return FakeAnswer(core_, "ViERender::SetRoation", FakeArgs(streamId, window, rotation), 0);
    }
    int32_t SetDisplayMode(uint32_t streamId, void *window, uint32_t displayMode) override
    {
        return FakeAnswer(core_, "ViERender::SetDisplayMode", FakeArgs(streamId, window, displayMode), 0);
    }
    int32_t SetRenderFrameRate(void *window, uint32_t frameRate) override
    {
        return FakeAnswer(core_, "ViERender::SetRenderFrameRate", FakeArgs(window, frameRate), 0);
    }
    int32_t RegisterRenderDataHook(uint32_t renderId, void *window, RenderCallback *observer) override
    {
        return FakeAnswer(core_, "ViERender::RegisterRenderDataHook", FakeArgs(renderId, window, observer), 0);
    }
    int32_t RemoveRenderer(uint32_t streamId, void *window) override
    {
        return FakeAnswer(core_, "ViERender::RemoveRenderer", FakeArgs(streamId, window), 0);
    }
    int32_t SetNeedRemainFrame(uint32_t streamId, void *window, int32_t flag) override
    {
        return FakeAnswer(core_, "ViERender::SetNeedRemainFrame", FakeArgs(streamId, window, flag), 0);
    }
    int32_t SetDevOrientation(uint32_t streamId, void *window, int32_t flag) override
    {
        return FakeAnswer(core_, "ViERender::SetDevOrientation", FakeArgs(streamId, window, flag), 0);
    }
    int32_t StartRender(uint32_t renderId, void *window) override
    {
        return FakeAnswer(core_, "ViERender::StartRender", FakeArgs(renderId, window), 0);
    }
    int32_t StopRender(uint32_t renderId, void *window) override
    {
        return FakeAnswer(core_, "ViERender::StopRender", FakeArgs(renderId, window), 0);
    }
};

class FakeRTPRTCPOps : public FakeInterface<vme_engine::ViERTP_RTCP> {
public:
    using FakeInterface::FakeInterface;
    int32_t GetChrRcvRtpRtcpStatistics(int32_t channel, ChrRcvRtpRtcpStatistics *statistics) override
    {
        return FakeAnswer(core_, "ViERTP_RTCP::GetChrRcvRtpRtcpStatistics", FakeArgs(channel, statistics), 0);
    }
    int32_t GetChrSndRTPRTCPStatistics(int32_t channel, ChrSndRtpRtcpStatistics &statistics) override
    {
        return FakeAnswer(core_, "ViERTP_RTCP::GetChrSndRTPRTCPStatistics", FakeArgs(channel, statistics), 0);
    }
    int32_t GetRecvNetStatus(int32_t channel, int32_t type, void *record) override
    {
        return FakeAnswer(core_, "ViERTP_RTCP::GetRecvNetStatus", FakeArgs(channel, type, record), 0);
    }
    int32_t GetSendNetStatus(int32_t channel, int32_t stream, void *record) override
    {
        return FakeAnswer(core_, "ViERTP_RTCP::GetSendNetStatus", FakeArgs(channel, stream, record), 0);
    }
    int32_t GetSentRTCPStatistics(int32_t channel, uint16_t &fractionLost, uint32_t &cumulativeLost, uint32_t &extendedMax, uint32_t &jitter, int32_t &rtt, uint16_t &extra16, uint8_t &extra8a, uint8_t &extra8b) override
    {
        return FakeAnswer(core_, "ViERTP_RTCP::GetSentRTCPStatistics", FakeArgs(channel, fractionLost, cumulativeLost, extendedMax, jitter, rtt, extra16, extra8a, extra8b), 0);
    }
    int32_t RegisterIDRRequestRec(int32_t channel, ViEIDRRequestReceive *observer) override
    {
        return FakeAnswer(core_, "ViERTP_RTCP::RegisterIDRRequestRec", FakeArgs(channel, observer), 0);
    }
    int32_t DeRegisterIDRRequestRec(int32_t channel) override
    {
        return FakeAnswer(core_, "ViERTP_RTCP::DeRegisterIDRRequestRec", FakeArgs(channel), 0);
    }
    int32_t RegisterJBIsFull(int32_t channel, ViEJitterBufferIsFull *observer) override
    {
        return FakeAnswer(core_, "ViERTP_RTCP::RegisterJBIsFull", FakeArgs(channel, observer), 0);
    }
    int32_t DeRegisterJBIsFull(int32_t channel) override
    {
        return FakeAnswer(core_, "ViERTP_RTCP::DeRegisterJBIsFull", FakeArgs(channel), 0);
    }
    int32_t SetFECLossRate(int32_t channel, int32_t method, uint32_t bitsPerFrame, uint32_t lossRate, uint32_t frameRate) override
    {
        return FakeAnswer(core_, "ViERTP_RTCP::SetFECLossRate", FakeArgs(channel, method, bitsPerFrame, lossRate, frameRate), 0);
    }
    int32_t SetFECStatus(int32_t channel, int32_t enable, uint8_t redPayloadType, uint8_t fecPayloadType) override
    {
        return FakeAnswer(core_, "ViERTP_RTCP::SetFECStatus", FakeArgs(channel, enable, redPayloadType, fecPayloadType), 0);
    }
    int32_t SetLocalSSRC(int32_t channel, uint32_t rtpSsrc, uint32_t rtcpSsrc) override
    {
        return FakeAnswer(core_, "ViERTP_RTCP::SetLocalSSRC", FakeArgs(channel, rtpSsrc, rtcpSsrc), 0);
    }
    int32_t SetNACKStatus(int32_t channel, int32_t enable, uint16_t storeTimeMs) override
    {
        return FakeAnswer(core_, "ViERTP_RTCP::SetNACKStatus", FakeArgs(channel, enable, storeTimeMs), 0);
    }
    int32_t SetSECStatus(int32_t channel, int32_t enable, int32_t method, int32_t multiFrame) override
    {
        return FakeAnswer(core_, "ViERTP_RTCP::SetSECStatus", FakeArgs(channel, enable, method, multiFrame), 0);
    }
};

class FakeFileOps : public FakeInterface<vme_engine::ViEFile> {
public:
    using FakeInterface::FakeInterface;
    int32_t DecodeJpgFile(const ViEPicture &jpeg, ViEPicture &i420) override
    {
        return FakeAnswer(core_, "ViEFile::DecodeJpgFile", FakeArgs(jpeg, i420), 0);
    }
    int32_t DisplayImage(void *window, const uint8_t *argb, uint32_t width, uint32_t height) override
    {
        return FakeAnswer(core_, "ViEFile::DisplayImage", FakeArgs(window, argb, width, height), 0);
    }
    int32_t DisplayYuvImage(void *window, const uint8_t *i420, uint32_t width, uint32_t height) override
    {
        return FakeAnswer(core_, "ViEFile::DisplayYuvImage", FakeArgs(window, i420, width, height), 0);
    }
    int32_t GetCaptureDeviceSnapshot(int32_t captureId, ViEPicture &picture) override
    {
        return FakeAnswer(core_, "ViEFile::GetCaptureDeviceSnapshot", FakeArgs(captureId, picture), 0);
    }
    int32_t GetRenderSnapshot(uint32_t streamId, void *window, ViEPicture &picture) override
    {
        return FakeAnswer(core_, "ViEFile::GetRenderSnapshot", FakeArgs(streamId, window, picture), 0);
    }
    int32_t SetCaptureDeviceImage(int32_t captureId, const ViEPicture &picture) override
    {
        return FakeAnswer(core_, "ViEFile::SetCaptureDeviceImage", FakeArgs(captureId, picture), 0);
    }
    int32_t SetRenderTimeoutImage(void *window, const ViEPicture &picture, uint32_t timeoutMs) override
    {
        return FakeAnswer(core_, "ViEFile::SetRenderTimeoutImage", FakeArgs(window, picture, timeoutMs), 0);
    }
};

class FakeEncryptionOps : public FakeInterface<vme_engine::ViEEncryption> {
public:
    using FakeInterface::FakeInterface;
    int32_t EnableSRTP(int32_t channel, int32_t cipher, int32_t cipherKeyLength, int32_t auth, int32_t authKeyLength, int32_t tagLength, const uint8_t *key, int32_t rtp, int32_t encoder, int32_t allowRepeat, uint32_t replayWindow) override
    {
        return FakeAnswer(core_, "ViEEncryption::EnableSRTP", FakeArgs(channel, cipher, cipherKeyLength, auth, authKeyLength, tagLength, key, rtp, encoder, allowRepeat, replayWindow), 0);
    }
    int32_t DisableSRTP(int32_t channel, int32_t rtp, int32_t encoder) override
    {
        return FakeAnswer(core_, "ViEEncryption::DisableSRTP", FakeArgs(channel, rtp, encoder), 0);
    }
    int32_t EnableSRTPMKI(int32_t channel, int32_t rtp, uint32_t mkiLength, const uint8_t *mki, int32_t encoder) override
    {
        return FakeAnswer(core_, "ViEEncryption::EnableSRTPMKI", FakeArgs(channel, rtp, mkiLength, mki, encoder), 0);
    }
    int32_t DisableSRTPMKI(int32_t channel, int32_t rtp, int32_t encoder) override
    {
        return FakeAnswer(core_, "ViEEncryption::DisableSRTPMKI", FakeArgs(channel, rtp, encoder), 0);
    }
};
}  // namespace generated

using generated::FakeBaseOps;
using generated::FakeCaptureOps;
using generated::FakeCodecOps;
using generated::FakeImageProcessOps;
using generated::FakeNetworkOps;
using generated::FakeRenderOps;
using generated::FakeRTPRTCPOps;
using generated::FakeFileOps;
using generated::FakeEncryptionOps;

}  // namespace vme_test

#endif
