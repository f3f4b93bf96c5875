// The engine core's sub-interfaces as the video API calls them. Each is
// reached through its GetInterface on the engine (a reference taken) and
// given back with Release. Unless a line says otherwise an operation answers
// 0 on success and a non-zero value (as a rule -1) after storing an engine
// error code that ViEBase::LastError returns.
#ifndef DODADA_VIDEO_ENGINE_COMMON_VIE_INTERFACES_H
#define DODADA_VIDEO_ENGINE_COMMON_VIE_INTERFACES_H

#include <stdint.h>

#include "video_engine/common/video_codec.h"
#include "video_engine/common/vie_observers.h"
#include "video_engine/common/vie_records.h"

namespace vme_engine {

// Declares the abstract classes through which the video API drives the engine, split by task into
// channels, capture, codecs, image processing, network, rendering, RTP/RTCP, files and encryption.
// A caller takes an interface from a VideoEngine with the static GetInterface, works with integer
// ids for channels and captures and with window pointers for renderers, and returns the reference
// with Release. Results mostly come back through reference or pointer parameters, while the return
// value carries the status. The virtual functions' order is part of the binary interface, so
// inserting or moving one requires callers and implementations to be rebuilt together.
class VideoEngine;

// The application's message callback as the channels keep it.
using ChannelMsgCallback = void (*)(uint64_t userId, int32_t type, const void *data);

// Common base that gives the interfaces one way to end their use. Each successful GetInterface
// needs its own Release, and the pointer must not be used after the caller's last reference is
// gone.
class ViEInterface {
public:
    // Drops the reference of GetInterface; the references left.
    virtual int32_t Release() = 0;

protected:
    // Protected, so code holding a ViEInterface pointer cannot delete the object and has to go
    // through Release.
    virtual ~ViEInterface() = default;
};

// Creates and deletes channels and connections, starts and stops their traffic, and sets network
// parameters per channel. It also holds the error code for the other interfaces, so after a
// failure LastError should be read before another engine call can replace the code, and kept,
// since reading clears it.
class ViEBase : public ViEInterface {
public:
    static ViEBase *GetInterface(VideoEngine *engine);
    // -1 ("Init called twice") when already initialised, else 0.
    virtual int32_t Init() = 0;
    // The last error code, reset to 0 by the call.
    virtual uint32_t LastError() = 0;
    // The state is eight bits wide, so a wider integer is cut down on the way in: 256 arrives as
    // 0.
    virtual int32_t SetAppState(uint8_t state) = 0;
    virtual int32_t RegisterBWEChangedCallback(BWEChangedCallback *callback) = 0;
    // The bandwidth reports of one RTP-stack connection (type 0 send, 1
    // receive) go to callback (null clears); -1 without such a connection or
    // on the network-adaptation manager.
    virtual int32_t RegisterConnectionBandwidthNotifyCallback(int32_t connectionId, int32_t type, uint64_t userId,
                                                              void *callback) = 0;

    // Channel callbacks kept by the channel (null clears); 12002 when no
    // channel has the id.
    virtual int32_t RecvTmmbrCallback(void *handle, uint64_t userId, int32_t channel, ChannelMsgCallback callback) = 0;
    // As with RecvTmmbrCallback, an unknown channel answers 12002 and not -1, so callers must test
    // for non-zero; a test for a negative result would take this failure for success.
    virtual int32_t SenderTmmbrCallback(void *handle, uint64_t userId, int32_t channel,
                                        ChannelMsgCallback callback) = 0;
    virtual int32_t RecvStreamIdChangeCallback(void *handle, uint64_t userId, int32_t channel,
                                               ChannelMsgCallback callback) = 0;
    // The callback type starts with a userId, which lets one plain function serve several
    // registrations and tell them apart without global state.
    virtual int32_t RecvStreamChangeCallback(void *handle, uint64_t userId, int32_t channel,
                                             ChannelMsgCallback callback) = 0;
    virtual int32_t RecvDecoderFrameChgCallback(void *handle, uint64_t userId, int32_t channel,
                                                ChannelMsgCallback callback) = 0;

    // The connection id is unsigned here but signed in RegisterConnectionBandwidthNotifyCallback,
    // so an id above 2147483647 would turn negative on the way there.
    virtual int32_t AddConnectionStream(uint32_t connectionId, int32_t type, int32_t encoder, int32_t decoder) = 0;
    // Takes the same four values as AddConnectionStream, so a caller has to remember the type and
    // both channel ids and not just the connection.
    virtual int32_t RemoveConnectionStream(uint32_t connectionId, int32_t type, int32_t encoder,
                                           int32_t decoder) = 0;
    // Both parameters are plain 32-bit ids, so swapped arguments compile without a warning; the
    // encoder comes first here and in DisconnectEncDecChannel.
    virtual int32_t ConnectEncDecChannel(int32_t encoder, int32_t decoder) = 0;
    virtual int32_t DisconnectEncDecChannel(int32_t encoder, int32_t decoder) = 0;
    // Writes the new channel's id (-1 on failure).
    virtual int32_t CreateChannel(int32_t &channel, int32_t dataType) = 0;
    // The id comes back through the pointer and the return value is a status. Keep the type next
    // to the id, because DeleteConnection asks for both.
    virtual int32_t CreateConnection(uint32_t *connectionId, int32_t type) = 0;
    virtual int32_t DeleteConnection(uint32_t connectionId, int32_t type) = 0;
    // Writes the receive channel's id into the first 32-bit field of the
    // decoder record (-1 on failure).
    virtual int32_t CreateDecChannel(void *decoderRecord, int32_t dataType) = 0;
    virtual int32_t DeleteChannel(int32_t channel) = 0;
    // Receive channels have their own delete call, mirroring CreateDecChannel, so the caller has
    // to know which kind of channel an id belongs to.
    virtual int32_t DeleteDecChannel(int32_t channel) = 0;
    virtual int32_t EnableRTCP(int32_t channel, int32_t value) = 0;
    // The bitrate arrives in the reference parameter; a non-zero return means it should not be
    // used.
    virtual int32_t GetAssignedTMMBR(int32_t channel, uint32_t &bitrate) = 0;
    virtual int32_t SetAssignedTMMBR(int32_t channel, uint32_t bitrate) = 0;
    virtual int32_t GetNetATERecvParam(int32_t channel, NetATERecvParam &param) = 0;
    // Takes a whole record, so to change one field read the current record with
    // GetNetATERecvParam, edit that field and pass the result back. Filling a fresh record would
    // overwrite the other settings as well.
    virtual int32_t SetNetATERecvParam(int32_t channel, const NetATERecvParam &param) = 0;
    virtual int32_t GetNetATESendParam(int32_t channel, NetATESendParam &param) = 0;
    virtual int32_t SetNetATESendParam(int32_t channel, const NetATESendParam &param) = 0;
    // buffer: 64 bytes.
    virtual int32_t GetNetInfoStatistics(uint8_t *buffer) = 0;
    // No length accompanies the pointer, so the callee cannot check the buffer and its size is the
    // caller's responsibility. Unlike GetNetInfoStatistics, this call and the next one ask for a
    // single connection.
    virtual int32_t GetSendNetInfoStatistics(uint32_t connectionId, uint8_t *buffer) = 0;
    virtual int32_t GetRecvNetInfoStatistics(uint32_t connectionId, uint8_t *buffer) = 0;
    virtual int32_t GetVideoProfile(int32_t channel, uint16_t &profile) = 0;
    // 1 when the channel's decode thread runs.
    virtual int32_t IsDecodeThreadAlive(int32_t channel) = 0;
    // params: a copy of the API's bandwidth-estimation record.
    virtual int32_t SetBWEParams(const void *params, uint32_t size) = 0;
    // Has no channel parameter, so it cannot be limited to one channel.
    virtual int32_t SetDataChannelStatus(int32_t active) = 0;
    virtual int32_t SetEnable16BitCrop(int32_t channel, int32_t enable) = 0;
    virtual int32_t SetInitFirSeq(int32_t channel, uint32_t value) = 0;
    // The lower bound comes first here, whereas SetNetATESendBitrateRange takes the upper bound
    // first.
    virtual int32_t SetJBParam(int32_t channel, int32_t minDepth, int32_t maxDepth) = 0;
    // bssid: 40 bytes; byte 39 is set to 0.
    virtual int32_t SetNetATEWIFIInfo(int32_t channel, int32_t rssi, int32_t linkSpeed, int32_t frequency,
                                      char *bssid) = 0;
    virtual int32_t SetSTGConnectModeParam(int32_t channel, int32_t local, int32_t remote) = 0;
    virtual int32_t SetSTGParam(int32_t channel, uint32_t frameBuildDelay) = 0;
    // The same channel number can be meant for either side, so encoderSide has to say which
    // recording ends.
    virtual int32_t StopRecord(int32_t channel, int32_t encoderSide) = 0;
    virtual int32_t SetNetATEFirRespondInterval(int32_t channel, uint32_t intervalMs) = 0;
    // The bitrate is unsigned: a -1 meant as "no limit" would arrive as 4294967295.
    virtual int32_t SetNetATEFlowCtrlBitrate(int32_t channel, uint32_t bitrate) = 0;
    virtual int32_t SetNetATERecvCVOID(int32_t channel, int32_t id) = 0;
    virtual int32_t SetNETATERecvRTPExtHeadHARQID(int32_t channel, int32_t kind, int32_t id) = 0;
    virtual int32_t SetNETATERecvRTPExtHeadStreamID(int32_t channel, int32_t kind, int32_t id) = 0;
    virtual int32_t SetNETATERecvTMMBR(int32_t channel, int32_t kind, uint32_t bitrate) = 0;
    virtual int32_t SetNetATERTPExtHeadHARQID(int32_t channel, int32_t kind, int32_t id) = 0;
    // The sending-side call carries the 64-bit stream id in addition to kind and id, which
    // SetNETATERecvRTPExtHeadStreamID does not take.
    virtual int32_t SetNetATERTPExtHeadStreamID(int32_t channel, int32_t kind, int32_t id, uint64_t streamId) = 0;
    virtual int32_t SetNetATERtpExtHeader(int32_t channel, int32_t enable) = 0;
    // Maximum before minimum: a range of 300000 to 2000000 is passed as 2000000, 300000. Both are
    // the same type, so the compiler does not catch a swap.
    virtual int32_t SetNetATESendBitrateRange(int32_t channel, uint32_t maximum, uint32_t minimum) = 0;
    // RTP sequence numbers have 16 bits and follow 65535 with 0; a wider counter passed here is
    // reduced the same way, so 70000 becomes 4464.
    virtual int32_t SetNetATESendRtpSeq(int32_t channel, uint16_t sequence) = 0;
    // The userId comes before the channel and there is no handle, unlike the callback setters at
    // the top of the class.
    virtual int32_t SetNoStreamFramesSentCB(uint64_t userId, int32_t channel, ChannelMsgCallback callback) = 0;
    virtual int32_t SetOverAdjRate(int32_t channel, float rate) = 0;
    virtual int32_t SetPaddingSwitch(int32_t channel, int32_t enable) = 0;
    // The interval goes in by pointer, while SetSendNetChrParams takes its interval by value.
    virtual int32_t SetRecvNetChrParams(int32_t channel, const uint32_t *intervalMs) = 0;
    virtual int32_t SetSendNetChrParams(int32_t channel, uint32_t intervalMs) = 0;
    virtual int32_t SetStreamIDLastest(int32_t channel, uint64_t streamId) = 0;
    // Decoding, receiving and sending are switched separately, each with its own stop call, so
    // starting one must not be taken to start another. IsDecodeThreadAlive tells whether the
    // decode thread is running.
    virtual int32_t StartDecode(int32_t channel) = 0;
    virtual int32_t StopDecode(int32_t channel) = 0;
    virtual int32_t StartReceive(int32_t channel) = 0;
    virtual int32_t StopReceive(int32_t channel) = 0;
    // The data type is eight bits here but 32 bits in CreateChannel, so a value shared by both
    // calls has to stay within 0 to 255.
    virtual int32_t StartSend(int32_t channel, uint8_t dataType) = 0;
    virtual int32_t StopSend(int32_t channel) = 0;
    virtual int32_t StartSocketReceive(int32_t channel) = 0;
    virtual int32_t StopSocketReceive(int32_t channel) = 0;
    virtual int32_t UpdateRemoteStreamStatus(int32_t channel, int32_t status) = 0;
    virtual int32_t UpdateRtpStreamTypePadding(int32_t channel, int32_t padding) = 0;
};

// Finds capture devices, runs them and links them to channels. A device is first known by an
// index, which GetCaptureDevice turns into a name and a unique id; that unique id then selects the
// device for its capabilities and its allocation. From allocation on the captureId stands for it.
// Frames of the application's own come in through AllocateExternalCaptureDevice and IncomingFrame
// instead.
class ViECapture : public ViEInterface {
public:
    static ViECapture *GetInterface(VideoEngine *engine);
    virtual int32_t RegisterCapDataHook(int32_t captureId, DataHook *hook) = 0;
    // Names no hook, so the captureId alone selects what is removed and a caller can take away a
    // hook that another part of the program registered.
    virtual int32_t DeregisterCapDataHook(int32_t captureId) = 0;
    // rawType: 0 I420, 15 RGBA, 19 BGRA.
    virtual int32_t RegisterCapDataRenderHook(int32_t captureId, DataHook *hook, uint32_t rawType) = 0;
    virtual int32_t DeregisterCapDataRenderHook(int32_t captureId) = 0;
    virtual int32_t SetCapInputDataHook(int32_t captureId, DataHook *hook, int32_t external) = 0;
    virtual int32_t RegisterCapFirFrame(int32_t captureId, CapFirFrame *observer) = 0;
    virtual int32_t DeregisterCapFirFrame(int32_t captureId) = 0;
    // Not tied to a captureId: the observer is registered for the interface as a whole, and so is
    // the device-change observer below.
    virtual int32_t RegisterCapFail(CapFailNotify *observer) = 0;
    virtual int32_t DeregisterCapFail() = 0;
    virtual int32_t SetCapInputPreRecord(int32_t captureId, DataHook *writer, int32_t external) = 0;
    virtual int32_t SetCapOutPreRecord(int32_t captureId, DataHook *writer) = 0;
    virtual int32_t RegisterCaptureDeviceChange(VideoCaptureDeviceChange *observer) = 0;
    virtual int32_t DeregisterCaptureDeviceChange() = 0;
    // The captureId is an input, so the caller picks the number. It is unsigned here and signed in
    // the other calls, which leaves 0 to 2147483647 as values that mean the same in both.
    virtual int32_t AllocateCaptureDevice(const char *uniqueId, uint32_t idSize, uint32_t captureId,
                                          int32_t reserved) = 0;
    virtual int32_t AllocateExternalCaptureDevice(int32_t captureId, void *&externalCapture) = 0;
    // Connecting names both ends, while DisconnectCaptureDevice takes just the channel. That is
    // enough to identify the link as long as a channel has one source, even when one capture feeds
    // several channels.
    virtual int32_t ConnectCaptureDevice(int32_t captureId, int32_t channel) = 0;
    virtual int32_t DisconnectCaptureDevice(int32_t channel) = 0;
    virtual int32_t CurrentDeviceCfgCap(int32_t captureId, CaptureCapability &capability) = 0;
    virtual int32_t GetCaptureCapability(const char *uniqueId, uint32_t idSize, uint32_t index,
                                         CaptureCapability &capability) = 0;
    // Both texts are written into the caller's buffers, each followed by its own size; keep the
    // pairs together, as the two sizes have the same type.
    virtual int32_t GetCaptureDevice(uint32_t index, char *name, uint32_t nameSize, char *uniqueId,
                                     uint32_t idSize) = 0;
    virtual int32_t GetChrCapStatistics(int32_t captureId, ChrCapStatistics &statistics) = 0;
    // No size is passed with the unique id here, so it has to be zero-terminated, whereas the
    // capability calls also take idSize.
    virtual int32_t GetOrientation(const char *uniqueId, uint32_t &orientation) = 0;
    // The data pointer is not const, so the frame's bytes may be changed by the call. No byte
    // count is passed either, which means the buffer has to be as large as the description in info
    // implies.
    virtual int32_t IncomingFrame(int32_t captureId, uint8_t *data, const ViEExternalFrameInfo &info) = 0;
    // Negative on failure.
    virtual int32_t NumberOfCapabilities(const char *uniqueId, uint32_t idSize) = 0;
    // Answers a count instead of a status: 0 means that no device was found, and a failure would
    // have to show as a negative number.
    virtual int32_t NumberOfCaptureDevices() = 0;
    virtual int32_t ReleaseCaptureDevice(int32_t captureId) = 0;
    virtual int32_t SetCaptureParams(int32_t captureId, const CaptureCapability &capability) = 0;
    virtual int32_t SetCapturePreviewDisplayMode(int32_t captureId, uint32_t displayMode) = 0;
    virtual int32_t SetCapturePreview(int32_t captureId, void *view) = 0;
    virtual int32_t SetCaptureProcessParams(int32_t captureId, const CaptureProcessParams &params) = 0;
    // Despite the matching name this is no inverse of GetChrCapStatistics: it passes an interval
    // in milliseconds, not a statistics record.
    virtual int32_t SetChrCapStatistics(int32_t captureId, const uint32_t *intervalMs) = 0;
    virtual int32_t SetRotateCapturedFrames(int32_t captureId, int32_t rotation) = 0;
    virtual int32_t StartCapture(int32_t captureId) = 0;
    virtual int32_t StopCapture(int32_t captureId) = 0;
};

// Selects and tunes the codecs of a channel and gives access to the data around them. Hooks exist
// at several stages: before and after the encoder, after encryption, before the decoder and on the
// decoded picture in different formats. The usual path for a codec is to fetch an entry with
// GetCodec, adjust it and hand it to SetSendCodec or SetReceiveCodec.
class ViECodec : public ViEInterface {
public:
    static ViECodec *GetInterface(VideoEngine *engine);
    // The codec database's entry of a list id; 0, or -1 with last error
    // kViECodecInvalidListId.
    virtual int32_t GetCodec(uint8_t listNumber, VideoCodec &codec) = 0;
    // 0x100 when the platform's hardware encoder for the codec (0 H.264,
    // 1 H.265) can be created, else 0; -1 when not initialised.
    virtual int32_t IsSupportHardCodec(int32_t codec) = 0;

    // Observers and hooks of a channel; 12104 for an unknown channel.
    virtual int32_t RegisterDecoderSizeChg(int32_t channel, ViEDecoderSizeChange *observer) = 0;
    // Identified by channel and kind of observer, so no pointer is needed. An unknown channel
    // gives 12104 here and not the 12002 of the ViEBase callbacks.
    virtual int32_t DeregisterDecoderSizeChg(int32_t channel) = 0;
    virtual int32_t RegisterDecoderFreeze(int32_t channel, ViEDecoderFreeze *observer) = 0;
    virtual int32_t DeregisterDecoderFreeze(int32_t channel) = 0;
    virtual int32_t RegisterDecoderPtChg(int32_t channel, ViEDecoderPTChange *observer) = 0;
    virtual int32_t DeregisterDecoderPtChg(int32_t channel) = 0;
    virtual int32_t RegisterDecoderIdrRequest(int32_t channel, ViEDecoderIDRRequest *observer) = 0;
    virtual int32_t DeregisterDecoderIdrRequest(int32_t channel) = 0;
    virtual int32_t SetUpResampleCallback(int32_t channel, ViEUpResample *observer) = 0;
    virtual int32_t RegisterEncInputDataHook(int32_t channel, DataHook *hook) = 0;
    virtual int32_t DeregisterEncInputDataHook(int32_t channel) = 0;
    virtual int32_t RegisterEncOutputDataHook(int32_t channel, DataHook *hook) = 0;
    virtual int32_t DeregisterEncOutputDataHook(int32_t channel) = 0;
    virtual int32_t RegisterEncryptAfterEncoderDataHook(int32_t channel, DataHook *hook) = 0;
    virtual int32_t DeregisterEncryptAfterEncoderDataHook(int32_t channel) = 0;
    virtual int32_t RegisterDecodingDataHook(int32_t channel, DataHook *hook) = 0;
    virtual int32_t DeregisterDecodingDataHook(int32_t channel) = 0;
    virtual int32_t RegisterDecodedDataHook(int32_t channel, DataHook *hook) = 0;
    virtual int32_t DeregisterDecodedDataHook(int32_t channel) = 0;
    // Each output format has a register and deregister pair of its own, so removing a hook has to
    // name the same format under which it was added.
    virtual int32_t RegisterDecodedDataI420Hook(int32_t channel, DataHook *hook) = 0;
    virtual int32_t DeregisterDecodedDataI420Hook(int32_t channel) = 0;
    virtual int32_t RegisterDecodedDataRgbaHook(int32_t channel, DataHook *hook) = 0;
    virtual int32_t DeregisterDecodedDataRgbaHook(int32_t channel) = 0;
    virtual int32_t RegisterDecodedDataBgraHook(int32_t channel, DataHook *hook) = 0;
    virtual int32_t DeregisterDecodedDataBgraHook(int32_t channel) = 0;
    virtual int32_t RegisterDecodedRGBDataHook(int32_t channel, DataHook *hook) = 0;
    virtual int32_t DeregisterDecodedRGBDataHook(int32_t channel) = 0;
    virtual int32_t RegisterDecodedYUY2DataHook(int32_t channel, DataHook *hook) = 0;
    virtual int32_t DeregisterDecodedYUY2DataHook(int32_t channel) = 0;
    virtual int32_t RegisterDecodedGLESTextureHook(int32_t channel, DataHook *hook) = 0;
    virtual int32_t DeregisterDecodedGLESTextureHook(int32_t channel) = 0;
    virtual int32_t RegisterDecryptBeforeDecoderDataHook(int32_t channel, DataHook *hook) = 0;
    virtual int32_t DeregisterDecryptBeforeDecoderDataHook(int32_t channel) = 0;
    // Shares the DataHook type with the ordinary hooks but is set through a call of its own, so
    // DeregisterEncInputDataHook is not the call that ends it.
    virtual int32_t SetEncInPreRecord(int32_t channel, DataHook *writer) = 0;
    virtual int32_t SetEncOutPreRecord(int32_t channel, DataHook *writer) = 0;
    virtual int32_t SetDecInPreRecord(int32_t channel, DataHook *writer) = 0;
    virtual int32_t SetDecOutPreRecord(int32_t channel, DataHook *writer) = 0;

    virtual int32_t EnableARS(int32_t channel, int32_t enable) = 0;
    virtual int32_t EnableMotionDetect(int32_t channel, int32_t enable) = 0;
    // Size, frame rate and FEC control have separate switches next to the general EnableARS, so a
    // caller can leave one of them out without giving up the rest.
    virtual int32_t EnableARSCtrlSize(int32_t channel, int32_t enable) = 0;
    virtual int32_t EnableARSCtrlFps(int32_t channel, int32_t enable) = 0;
    virtual int32_t EnableARSCtrlFec(int32_t channel, int32_t enable) = 0;
    virtual int32_t EnableComplementVideoARS(int32_t channel, int32_t enable) = 0;
    virtual int32_t EnableH264ComplexityControlQP(int32_t channel, int32_t enable) = 0;
    virtual int32_t EnableProtectionType(int32_t channel, int32_t enable) = 0;
    virtual int32_t EnableEmptyFrame(int32_t channel, int32_t enable) = 0;
    virtual int32_t ForceIdrRequest(int32_t channel) = 0;
    virtual int32_t SendKeyFrame(int32_t channel) = 0;
    virtual int32_t GetChrDecoderStatistics(int32_t channel, ChrDecoderStatistics &statistics) = 0;
    // The bufferData field of this record is taken from the channel's unsent bytes, so it
    // describes the sending side and not the encoder itself.
    virtual int32_t GetChrEncoderStatistics(int32_t channel, ChrEncoderStatistics &statistics) = 0;
    virtual int32_t GetDecFrameRate(int32_t channel, int32_t type, float &frameRate) = 0;
    virtual int32_t GetDecodedSize(int32_t channel, int32_t type, uint32_t &width, uint32_t &height) = 0;
    // The seven outputs share one type, so two arguments in the wrong order compile and merely
    // show up as swapped figures; compare the call with this list when it changes.
    virtual int32_t GetCurEncInfo(int32_t channel, int32_t stream, uint32_t &width, uint32_t &height,
                                  uint32_t &frameRate, uint32_t &bitrate, uint32_t &window, uint32_t &bytesLeft,
                                  uint32_t &contentMode) = 0;
    virtual int32_t RegisterGetBufPtrCallback(int32_t channel, GetBufPtrCallback *callback) = 0;
    virtual int32_t DeRegisterGetBufPtrCallback(int32_t channel) = 0;
    // The upper limit comes first: 10 to 30 frames per second is passed as 30, 10.
    virtual int32_t SetARSFramerateRange(int32_t channel, uint32_t maximum, uint32_t minimum) = 0;
    // Four parallel arrays of count elements each, where one index describes one size: with count
    // 2, widths {640, 1280} and heights {360, 720} mean 640 x 360 and 1280 x 720. The callee reads
    // up to index count - 1 in each, so a shorter array would be overrun. Minimum rates precede
    // maximum rates here, unlike in SetARSFramerateRange.
    virtual int32_t SetARSFramesizeRange(int32_t channel, uint32_t count, const uint32_t *widths,
                                         const uint32_t *heights, const uint32_t *minFrameRates,
                                         const uint32_t *maxFrameRates) = 0;
    virtual int32_t SetChrDecoderParams(int32_t channel, uint32_t decodeOverTime, uint32_t delayOverTime) = 0;
    virtual int32_t SetChrEncoderParams(int32_t channel, uint32_t encodeOverTime, uint32_t delayOverTime) = 0;
    virtual int32_t SetDisplayOrientation(uint32_t streamId, int32_t rotation) = 0;
    virtual int32_t setDisplayMode(uint32_t streamId, uint32_t displayMode) = 0;
    // Addresses a stream by its id alone and has no enable flag; the ViERender call of the same
    // name also needs the window and that flag.
    virtual int32_t MirrorRenderStream(uint32_t streamId, int32_t mirrorX, int32_t mirrorY) = 0;
    virtual int32_t SetDevOrientation(uint32_t streamId, int32_t flag) = 0;
    virtual int32_t setNativeWindow(uint32_t streamId, void *window, int32_t reserved) = 0;
    // An empty operation: 0.
    virtual int32_t SetReceiveFECMethod(int32_t channel, int32_t method) = 0;
    virtual int32_t SetResizeMode(int32_t channel, int32_t mode) = 0;
    virtual int32_t SetSessionStarting(int32_t channel, int32_t starting) = 0;
    // The codec is passed as a const reference, so the caller's record is not updated with any
    // value the engine may settle on.
    virtual int32_t SetReceiveCodec(int32_t channel, const VideoCodec &codec) = 0;
    virtual int32_t SetSendCodec(int32_t channel, const VideoCodec &codec, int32_t dataChannel,
                                 int32_t reserved) = 0;
};

// Holds the optional picture filters of a capturer. The functions have bodies instead of being
// pure, so an implementation can leave them out and still be instantiated.
class ViEImageProcess : public ViEInterface {
public:
    static ViEImageProcess *GetInterface(VideoEngine *engine);
    // A capturer's deflickering and denoising filters. An implementation
    // without them refuses (-1).
    virtual int32_t EnableDeflickering(int32_t, int32_t) { return -1; }
    // The default just returns -1 and stores no error code, so LastError does not explain this
    // refusal.
    virtual int32_t EnableDenoising(int32_t, int32_t) { return -1; }
};

// Connects a channel to the network in one of two ways. With the engine's own UDP transport the
// caller sets local ports and a destination; otherwise it registers a Transport for outgoing
// packets and passes incoming ones to the Received functions. RTP and RTCP have separate ports and
// separate entry points, so the caller has to sort the two before handing packets in.
class ViENetwork : public ViEInterface {
public:
    static ViENetwork *GetInterface(VideoEngine *engine);
    virtual int32_t RegisterSendDataHook(int32_t channel, DataHook *hook) = 0;
    virtual int32_t DeregisterSendDataHook(int32_t channel) = 0;
    virtual int32_t RegisterRecvDataHook(int32_t channel, DataHook *hook) = 0;
    virtual int32_t DeregisterRecvDataHook(int32_t channel) = 0;
    virtual int32_t SetSendPreRecord(int32_t channel, DataHook *writer) = 0;
    virtual int32_t SetRecvPreRecord(int32_t channel, DataHook *writer) = 0;
    // Taken by reference, so a null transport cannot be passed. The object has to outlive its
    // registration: deregister it before destroying it.
    virtual int32_t RegisterSendTransport(int32_t channel, Transport &transport) = 0;
    virtual int32_t DeregisterSendTransport(int32_t channel) = 0;
    virtual int32_t CloseDestSender(int32_t channel) = 0;
    virtual int32_t EnableIPv6(int32_t channel) = 0;
    virtual int32_t DisableIPv6(int32_t channel) = 0;
    // address: size bytes (64).
    virtual int32_t GetSourceInfo(int32_t channel, uint16_t &rtpPort, uint16_t &rtcpPort, char *address,
                                  uint32_t size) = 0;
    // Has no channel parameter, so a packet can be examined before it is known which channel it
    // belongs to. The two header extension ids have to be supplied by the caller.
    virtual int32_t InspectReceivedPacket(const uint8_t *packet, int32_t length, int32_t cvoId, int32_t harqId,
                                          int32_t dataChannel) = 0;
    // The data is const, so an engine that works on a packet in place has to copy it first;
    // ReceivedOwnedRTPPacket exists to save that copy.
    virtual int32_t ReceivedRTPPacket(int32_t channel, const void *data, int32_t length) = 0;
    virtual int32_t ReceivedRTCPPacket(int32_t channel, const void *data, int32_t length) = 0;
    // The same for a packet in a buffer the caller gives up until the call
    // returns: the engine may change it in place instead of copying it.
    virtual int32_t ReceivedOwnedRTPPacket(int32_t channel, uint8_t *data, int32_t length)
    {
        // An implementation without an in-place path inherits this and treats the packet as a
        // read-only one. Callers still must not rely on the contents afterwards, because an
        // override may have changed them.
        return ReceivedRTPPacket(channel, data, length);
    }
    virtual int32_t ReceivedOwnedRTCPPacket(int32_t channel, uint8_t *data, int32_t length)
    {
        // Forwards to the RTCP entry point, keeping the separation of the two packet kinds that
        // the caller has already made.
        return ReceivedRTCPPacket(channel, data, length);
    }
    virtual int32_t SetLocalReceiver(int32_t channel, uint16_t rtpPort, uint16_t rtcpPort, const char *address) = 0;
    // An empty operation: 0.
    virtual int32_t SetMTU(int32_t channel, uint32_t mtu) = 0;
    virtual int32_t SetReceiveType(int32_t channel, int32_t external, int32_t reserved) = 0;
    // Remote values come before local ones in both the addresses and the ports. To send to ports
    // 5004 and 5005 from 6004 and 6005 the tail of the call is 5004, 5005, 6004, 6005; the four
    // share a type, so a mix-up compiles.
    virtual int32_t SetSendDestination(int32_t channel, const char *destination, const char *local,
                                       uint16_t rtpPort, uint16_t rtcpPort, uint16_t localRtpPort,
                                       uint16_t localRtcpPort) = 0;
    virtual int32_t SetSendToS(int32_t channel, int32_t dscp, int32_t useSocketOption) = 0;
    virtual int32_t SetSourceFilter(int32_t channel, uint16_t rtpPort, uint16_t rtcpPort, const char *address,
                                    int32_t enable) = 0;
    // Read-backs of the channel's UDP transport (address: 64 bytes). An
    // implementation without them refuses (-1; IsIPv6Enabled 0).
    virtual int32_t GetLocalReceiver(int32_t, uint16_t &, uint16_t &, char *) { return -1; }
    // The channel's IPv6 state (1 or 0); 0 also for a missing channel.
    virtual int32_t IsIPv6Enabled(int32_t) { return 0; }
    // This default leaves the ports and the address untouched, so a caller has to check the result
    // before reading them.
    virtual int32_t GetSourceFilter(int32_t, uint16_t &, uint16_t &, char *) { return -1; }
    // Returns -1 without writing either output, as GetSourceFilter does.
    virtual int32_t GetSendToS(int32_t, int32_t &, int32_t &) { return -1; }
};

// Shows streams in windows. CreateRenderer makes the renderer of a window, AddRenderer attaches a
// stream to it and StartRender sets it going; the way back is StopRender, RemoveRenderer and
// DeleteRenderer. The window pointer finds the renderer and the stream or render id selects what
// is meant within it, so most calls need both.
class ViERender : public ViEInterface {
public:
    static ViERender *GetInterface(VideoEngine *engine);
    // The renderer is found by its view; 12200 when none has it.
    virtual int32_t RegisterRenderInputDataHook(uint32_t renderId, void *view, DataHook *hook) = 0;
    virtual int32_t RegisterRenderHook(uint32_t streamId, void *view, DataHook *hook) = 0;
    virtual int32_t DeregisterRenderHook(uint32_t streamId, void *view) = 0;
    virtual int32_t RegisterRenderRdrInfoCB(uint32_t streamId, void *view, RenderRdrCallback *observer) = 0;
    virtual int32_t DeRegisterRenderRdrInfoCB(uint32_t renderId, void *view) = 0;
    virtual int32_t SetRenderInPreRecord(uint32_t renderId, void *view, DataHook *writer) = 0;
    // Takes the view without an id, so unlike SetRenderInPreRecord it cannot single out one stream
    // of the window.
    virtual int32_t SetRenderOutPreRecord(void *view, DataHook *writer) = 0;
    virtual int32_t AddRenderer(uint32_t streamId, void *window) = 0;
    // The renderer, or null after storing the error.
    virtual void *CreateRenderer(void *window, uint32_t renderType) = 0;
    virtual int32_t DeleteRenderer(void *window) = 0;
    // The return value is the figure itself and leaves no room for a status, so a 0 cannot be told
    // apart from a failure. The window comes first here, whereas AddRenderer and RemoveRenderer
    // start with the stream id.
    virtual uint32_t GetIncomingFrameRate(void *window, uint32_t streamId) = 0;
    virtual uint32_t GetIncomingRenderTime(void *window, uint32_t streamId) = 0;
    // Returns nothing, so a failure cannot be seen; clear the record before the call to avoid
    // reading old or undefined values.
    virtual void GetRenderChrStatics(void *window, uint32_t streamId, RenderChrStatistics &statistics) = 0;
    // 1 when the window already has a render module.
    virtual int32_t HasRenderModule(void *window) = 0;
    // The enable flag stands before the two axes, and being integers like them it is easily
    // confused with mirrorX.
    virtual int32_t MirrorRenderStream(uint32_t streamId, void *window, int32_t enable, int32_t mirrorX,
                                       int32_t mirrorY) = 0;
    virtual int32_t SetRoation(uint32_t streamId, void *window, int32_t rotation) = 0;
    virtual int32_t SetDisplayMode(uint32_t streamId, void *window, uint32_t displayMode) = 0;
    // Has no stream id: the rate is set for the window and thus cannot differ between its streams.
    virtual int32_t SetRenderFrameRate(void *window, uint32_t frameRate) = 0;
    virtual int32_t RegisterRenderDataHook(uint32_t renderId, void *window, RenderCallback *observer) = 0;
    virtual int32_t RemoveRenderer(uint32_t streamId, void *window) = 0;
    virtual int32_t SetNeedRemainFrame(uint32_t streamId, void *window, int32_t flag) = 0;
    virtual int32_t SetDevOrientation(uint32_t streamId, void *window, int32_t flag) = 0;
    virtual int32_t StartRender(uint32_t renderId, void *window) = 0;
    virtual int32_t StopRender(uint32_t renderId, void *window) = 0;
};

// Reads the channel's RTP and RTCP statistics and configures loss protection and sender identity.
// FEC, NACK and the security setting are switched on independently, each with its own enable flag
// and parameters.
class ViERTP_RTCP : public ViEInterface {
public:
    static ViERTP_RTCP *GetInterface(VideoEngine *engine);
    // The receive record goes in by pointer and the send record below by reference; with its six
    // 512-byte texts it takes more than 3 KB, which matters on a small thread stack.
    virtual int32_t GetChrRcvRtpRtcpStatistics(int32_t channel, ChrRcvRtpRtcpStatistics *statistics) = 0;
    virtual int32_t GetChrSndRTPRTCPStatistics(int32_t channel, ChrSndRtpRtcpStatistics &statistics) = 0;
    // record: the API's receive or send statistics record.
    virtual int32_t GetRecvNetStatus(int32_t channel, int32_t type, void *record) = 0;
    virtual int32_t GetSendNetStatus(int32_t channel, int32_t stream, void *record) = 0;
    // The outputs differ in type, and a non-const reference accepts no conversion, so each
    // variable has to be declared with exactly the type listed here.
    virtual int32_t GetSentRTCPStatistics(int32_t channel, uint16_t &fractionLost, uint32_t &cumulativeLost,
                                          uint32_t &extendedMax, uint32_t &jitter, int32_t &rtt, uint16_t &extra16,
                                          uint8_t &extra8a, uint8_t &extra8b) = 0;
    virtual int32_t RegisterIDRRequestRec(int32_t channel, ViEIDRRequestReceive *observer) = 0;
    virtual int32_t DeRegisterIDRRequestRec(int32_t channel) = 0;
    virtual int32_t RegisterJBIsFull(int32_t channel, ViEJitterBufferIsFull *observer) = 0;
    virtual int32_t DeRegisterJBIsFull(int32_t channel) = 0;
    virtual int32_t SetFECLossRate(int32_t channel, int32_t method, uint32_t bitsPerFrame, uint32_t lossRate,
                                   uint32_t frameRate) = 0;
    // RTP payload types have seven bits, so meaningful values are 0 to 127. The two must differ
    // from each other for a receiver to tell the packets apart.
    virtual int32_t SetFECStatus(int32_t channel, int32_t enable, uint8_t redPayloadType, uint8_t fecPayloadType) = 0;
    // RTP and RTCP get their SSRC in separate parameters, so changing the identity of a channel
    // means passing both.
    virtual int32_t SetLocalSSRC(int32_t channel, uint32_t rtpSsrc, uint32_t rtcpSsrc) = 0;
    // The store time is 16 bits wide and ends at 65535 ms, about 65 seconds; 70000 would arrive as
    // 4464.
    virtual int32_t SetNACKStatus(int32_t channel, int32_t enable, uint16_t storeTimeMs) = 0;
    // Without a length parameter the name has to be zero-terminated.
    virtual int32_t SetRTCPCName(int32_t channel, const char *cname) = 0;
    virtual int32_t SetSECStatus(int32_t channel, int32_t enable, int32_t method, int32_t multiFrame) = 0;
};

// Moves still pictures in and out of the engine: decoding JPEG, drawing a picture into a window,
// taking snapshots and setting substitute pictures for a capture or a renderer.
class ViEFile : public ViEInterface {
public:
    static ViEFile *GetInterface(VideoEngine *engine);
    virtual int32_t DecodeJpgFile(const ViEPicture &jpeg, ViEPicture &i420) = 0;
    // No size is passed, so the buffer has to hold width x height x 4 bytes: 1228800 for 640 x
    // 480.
    virtual int32_t DisplayImage(void *window, const uint8_t *argb, uint32_t width, uint32_t height) = 0;
    // An I420 picture needs 12 bits per pixel, so 640 x 480 takes 460800 bytes, with U at 307200
    // and V at 384000 when the planes are packed as in I420UOffset and I420VOffset.
    virtual int32_t DisplayYuvImage(void *window, const uint8_t *i420, uint32_t width, uint32_t height) = 0;
    // On success picture.data is a malloc block of picture.size bytes the
    // caller frees with free; size 0: no picture yet.
    virtual int32_t GetCaptureDeviceSnapshot(int32_t captureId, ViEPicture &picture) = 0;
    virtual int32_t GetRenderSnapshot(uint32_t streamId, void *window, ViEPicture &picture) = 0;
    virtual int32_t SetCaptureDeviceImage(int32_t captureId, const ViEPicture &picture) = 0;
    // The timeout is in milliseconds, so three seconds is 3000.
    virtual int32_t SetRenderTimeoutImage(void *window, const ViEPicture &picture, uint32_t timeoutMs) = 0;
};

// Switches SRTP protection per channel. Two flags, rtp and encoder, select one of four cases, so
// protecting RTP and RTCP in both directions takes four calls, each with its own key.
class ViEEncryption : public ViEInterface {
public:
    static ViEEncryption *GetInterface(VideoEngine *engine);
    // rtp: 1 SRTP, 0 SRTCP; encoder: 1 the sending side, 0 the receiving one.
    virtual int32_t EnableSRTP(int32_t channel, int32_t cipher, int32_t cipherKeyLength, int32_t auth,
                               int32_t authKeyLength, int32_t tagLength, const uint8_t *key, int32_t rtp,
                               int32_t encoder, int32_t allowRepeat, uint32_t replayWindow) = 0;
    // The flags mean the same as in EnableSRTP and must match those of the protection to be ended.
    virtual int32_t DisableSRTP(int32_t channel, int32_t rtp, int32_t encoder) = 0;
    // The key identifier comes with its length and need not be zero-terminated. The rtp flag
    // stands before it and the encoder flag after it, whereas DisableSRTPMKI has the two side by
    // side.
    virtual int32_t EnableSRTPMKI(int32_t channel, int32_t rtp, uint32_t mkiLength, const uint8_t *mki,
                                  int32_t encoder) = 0;
    virtual int32_t DisableSRTPMKI(int32_t channel, int32_t rtp, int32_t encoder) = 0;
};

}  // namespace vme_engine

#endif
