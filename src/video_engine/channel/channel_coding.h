// What a video channel uses of its coding module (the receive side), and the
// interfaces through which the module calls the channel back. The coding
// module installs its factory with SetChannelCodingFactory; without one a
// channel has no module and its Init fails.
#ifndef DODADA_VIDEO_ENGINE_CHANNEL_CHANNEL_CODING_H
#define DODADA_VIDEO_ENGINE_CHANNEL_CHANNEL_CODING_H

#include <stdint.h>

#include "video_engine/common/video_codec.h"
#include "video_engine/common/module.h"
#include "video_engine/common/video_frame.h"
#include "video_engine/common/vie_chr_records.h"
#include "video_engine/common/vie_observers.h"

namespace vme_engine {

class CriticalSectionWrapper;

// Decoded frames from the module, on the thread that runs Decode.
class ChannelReceiveCallback {
public:
    virtual int32_t FrameToRender(VideoFrame &frame) = 0;
    virtual ~ChannelReceiveCallback() = default;
};

// The module asks for a key frame (frame type 3).
class ChannelFrameTypeCallback {
public:
    virtual int32_t FrameTypeRequest(int32_t frameType) = 0;
    virtual ~ChannelFrameTypeCallback() = default;
};

// After every decoded frame of non-zero size.
class ChannelDecoderFrameChange {
public:
    virtual void DecoderFrameChange(int32_t channel, uint32_t width, uint32_t height) = 0;
    virtual ~ChannelDecoderFrameChange() = default;
};

// A coded frame about to be decoded, handed to the decoding-data hook
// adapter: the hook may rewrite the data in place and change its length.
struct ChannelCodedFrame {
    uint32_t firstField;
    uint8_t *data;
    uint32_t size;
    uint32_t length;
};

class ChannelDecodingHook {
public:
    virtual void OnCodedFrame(ChannelCodedFrame &frame) = 0;
    virtual ~ChannelDecodingHook() = default;
};

// An encoded frame the caller hands to the module (the RTP-stack receive
// path). frameType: 0 key, 1 delta, 3 golden, 4 other.
struct ChannelEncodedFrame {
    uint8_t *buffer;
    uint32_t size;
    uint32_t length;
    uint32_t timeStamp;
    int32_t frameType;
    uint32_t completeFrame;
    uint16_t rotation;
    uint8_t sideValue1;
    uint8_t sideValue2;
    uint8_t payloadType;
    uint32_t codec;
};

class ChannelCodingModule : public Module {
public:
    // kind: the channel's decoder-channel flag (0 encoder, 1 decoder channel).
    static ChannelCodingModule *Create(int32_t id, int32_t kind);
    static void Destroy(ChannelCodingModule *module);

    virtual int32_t InitializeReceiver() = 0;
    virtual int32_t RegisterReceiveCallback(ChannelReceiveCallback *callback) = 0;
    virtual int32_t RegisterFrameTypeCallback(ChannelFrameTypeCallback *callback) = 0;
    virtual int32_t SetRenderDelay(uint32_t ms) = 0;
    virtual int32_t RegisterDecodeFrameChangedCallback(ChannelDecoderFrameChange *callback) = 0;
    virtual int32_t RegisterReceiveCodec(const VideoCodec &codec, int32_t numberOfCores, bool requireKeyFrame) = 0;
    // The receive context Decode reads frames from (null, null: none).
    virtual int32_t SetNetATERecv(void *context, CriticalSectionWrapper *lock) = 0;
    // Takes the next complete frame, decodes it and calls FrameToRender on
    // this thread; waits at most maxWaitMs when none is ready.
    virtual int32_t Decode(uint32_t maxWaitMs) = 0;
    // Decodes a frame the caller took out of the RTP stack and calls
    // FrameToRender on this thread.
    virtual int32_t DecodeFrame(const ChannelEncodedFrame &frame) = 0;
    // True once after the decoder found that it needs a key frame.
    virtual bool KeyFrameNeeded() = 0;
    virtual bool DecodeInProgress() = 0;
    virtual void SetThreadStopFlag(bool stop) = 0;
    // Ends a Decode's wait for a frame at once (the decoding thread is being
    // stopped).
    virtual void WakeDecoder() {}
    virtual int32_t ResetDecoder() = 0;
    virtual int32_t ForceIdrRequest() = 0;
    virtual int32_t DecodedFrameRate(int32_t kind, uint32_t &rate) = 0;
    virtual int32_t LastDecodedSize(uint32_t &width, uint32_t &height) = 0;
    virtual int32_t VideoProfile(int32_t &profile) = 0;
    virtual int32_t SetVideoProtection(int32_t method, bool enable) = 0;
    virtual int32_t RegisterDecodingHook(ChannelDecodingHook *hook) = 0;
    virtual int32_t SetDecInPreRecord(DataHook *writer) = 0;
    virtual int32_t RegisterDecoderFreeze(ViEDecoderFreeze *observer) = 0;
    virtual int32_t RegisterDecoderPtChange(ViEDecoderPTChange *observer) = 0;
    virtual int32_t RegisterDecoderIDRRequest(ViEDecoderIDRRequest *observer) = 0;
    virtual int32_t SetCaculateFreezeTimeFlag(int32_t flag) = 0;
    virtual int32_t SetRecordState(int32_t state) = 0;
    virtual int32_t SetDisplayOrientation(int32_t value) = 0;
    virtual int32_t SetDisplayMode(int32_t value) = 0;
    virtual int32_t SetMirror(int32_t xAxis, int32_t yAxis) = 0;
    virtual int32_t StoreNativeWindow(void *window, int32_t type) = 0;
    // The engine's coding-module user (opaque, not owned), handed over when
    // the channel is made; the module takes it and does nothing with it.
    virtual int32_t SetCodecDatabaseParam(void *user) = 0;
    // The decoder's quality-log figures: the module fills the decode delays,
    // error and no-data counts, frame counts and sizes, freeze counts and
    // times, the over-time count and the two texts; it leaves the frame
    // rates and the channel's delays alone. A module without them answers
    // -1 and leaves the record as it is.
    virtual int32_t GetDecoderChrStatistics(ChrDecoderStatistics &record)
    {
        (void)record;
        return -1;
    }
    // The decoder's quality-log thresholds {decode over-time interval,
    // decode-delay over-time interval}, applied at the next decode. A module
    // without them answers -1.
    virtual int32_t SetChrDecoderParams(const uint32_t params[2])
    {
        (void)params;
        return -1;
    }
};

typedef ChannelCodingModule *(*ChannelCodingFactory)(int32_t id, int32_t kind);
// Null removes the factory. Process-wide.
void SetChannelCodingFactory(ChannelCodingFactory factory);
// Installs the factory only where none is installed; true when it did.
bool SetChannelCodingFactoryIfUnset(ChannelCodingFactory factory);

}  // namespace vme_engine

#endif
