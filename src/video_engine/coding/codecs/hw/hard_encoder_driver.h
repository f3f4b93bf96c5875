// What the H.264 and H.265 encoders over the platform's hardware compression
// session have in common. The driver owns the session: it validates and takes
// the settings, creates and re-creates the session (on a size change, after a
// failed submission or property), refuses frames after four failed
// creations, copies I420 frames into its own pixel buffer, advances a
// presentation clock and submits. On its serial output queue it turns each
// sample of length-prefixed NAL units into an Annex B access unit, the
// parameter sets in front on key frames, for the encode-complete callback.
// Each codec supplies its session properties, its clock step, its parameter
// sets and what it adds to an output image.
#ifndef DODADA_VIDEO_ENGINE_CODING_CODECS_HW_HARD_ENCODER_DRIVER_H
#define DODADA_VIDEO_ENGINE_CODING_CODECS_HW_HARD_ENCODER_DRIVER_H

#include <stdint.h>

#include <atomic>
#include <memory>
#include <vector>

#include "video_engine/coding/codecs/hw/compression_session.h"
#include "video_engine/coding/video_codec_interface.h"

namespace vme_engine {

class CriticalSectionWrapper;

// The settings checks of both hardware encoders' InitEncode: 0 or -4.
int32_t CheckHardEncoderSettings(const VideoCodec *settings, int32_t numberOfCores);

// Converts a sample's length-prefixed NAL units to Annex B after `written`
// bytes of output: the first unit behind 00 00 00 01, later ones behind
// 00 00 01. The new length, or -1 for a malformed or oversized sample
// (lengths of 1000000 and more, or running past the sample).
int32_t SampleToAnnexB(const uint8_t *sample, uint32_t sampleLength, uint8_t *output, uint32_t outputSize,
                       uint32_t written);

// Copies a packed I420 frame of the buffer's size into the buffer (one copy
// per plane when the rows are not padded). 0; -4 for a frame shorter than
// the buffer's picture; -1 when the buffer cannot be locked.
int32_t CopyI420IntoPixelBuffer(const RawImage &image, HwPixelBuffer &buffer);

// Appends a 00 00 00 01 start code and one parameter set when both fit;
// false when they do not.
bool PutParameterSet(uint8_t *output, uint32_t size, uint32_t &written, const std::vector<uint8_t> &set);

// What tells one codec's driver from the other's.
struct HardEncoderCodecTraits {
    const char *tag;           // "264" or "265", for the traces
    const char *queueName;     // the output queue's name
    const char *sessionCodec;  // the session's codec: "avc1" or "hvc1"
    VideoCodecType codecType;  // the output images' codec type
    bool refusesEmptyFrames;   // a raw frame of length 0 is refused (-4) before any step
    bool keepsUnmatchedOutput; // a sample the session matched to no frame is delivered, with a zero record
    bool ratesNeedSession;     // SetRates answers -1 while there is no session
};

class HardEncoderDriver : public VideoEncoder {
public:
    ~HardEncoderDriver() override;
    HardEncoderDriver(const HardEncoderDriver &) = delete;
    HardEncoderDriver &operator=(const HardEncoderDriver &) = delete;

    int32_t InitEncode(const VideoCodec &settings, int32_t numberOfCores, uint32_t maxPayloadSize,
                       uint32_t spare) override;
    int32_t Encode(const RawImage &image, const void *codecSpecificInfo, VideoFrameType &frameType,
                   uint32_t skip) override;
    int32_t RegisterEncodeCompleteCallback(EncodedImageCallback *callback) override;
    int32_t Release() override;
    int32_t Reset() override;
    // Checks the frame rate (1 to 30, or kept), caps the bit rate at the
    // maximum and hands both to the codec; on a failure the earlier rates
    // stay. 0, -4, or the codec's statuses.
    int32_t SetRates(uint32_t bitrateKbit, uint32_t frameRate) override;

    // Read-outs for tests.
    HwCompressionSession *Session() const { return session_.get(); }
    uint32_t BitRate() const { return bitRate_; }
    bool NeedReset() const { return needReset_; }
    // Waits until every output the session has produced has been delivered.
    void FlushOutput();

protected:
    // A submitted frame's times, handed back with its sample.
    struct FrameRecord {
        uint32_t timeStamp;
        int64_t captureTimeMs;
        int64_t encodeTimeMs;
        int64_t submittedMs;
    };

    explicit HardEncoderDriver(const HardEncoderCodecTraits &codec);

    // Stops the output, completes and drops the session, and frees the
    // output buffer once queued conversions have finished. Each codec's
    // destructor calls it first, so that no conversion runs while the
    // codec's own members go.
    void Shutdown();

    // Whether InitEncode keeps the session of the same size.
    virtual bool KeepsSession(const VideoCodec &settings) const = 0;
    // Takes the codec's own settings (key-frame interval, profile, ...).
    virtual void TakeSettings(const VideoCodec &settings) = 0;
    // Restarts the codec's own counters for a new session at InitEncode.
    virtual void RestartCounters() {}
    // Whether the platform has this codec's session at all.
    virtual bool SessionAvailable() const { return true; }
    // Sets the session's properties: 0, or a negative status.
    virtual int32_t ApplyProperties() = 0;
    // The presentation clock's step for the next frame, in microseconds.
    virtual double PresentationStep() = 0;
    // Told when the session drops a frame or hands back an invalid sample.
    virtual void NoteDroppedOutput() {}
    // Gives the session a new bit rate (bits/s, capped) and frame rate (or
    // kKeepFrameRate); the sum of the statuses. The lock is held.
    virtual int32_t ApplyRates(uint32_t bitRate, uint32_t frameRate) = 0;
    // Whether output is converted at all.
    virtual bool ConvertsOutput() const { return true; }
    // Writes the parameter sets in front of a key frame.
    virtual void WriteParameterSets(const HwSampleBuffer &sample, uint8_t *out, uint32_t size,
                                    uint32_t &written) = 0;
    // Completes the output image; false when it is not to be delivered.
    virtual bool FinishImage(const FrameRecord &record, uint8_t *out) = 0;

    // Steps 1 and 2 of a frame: the size check, re-creation and key-frame
    // decision. 1 when a key frame is to be forced, 0 when not, or the
    // negative result to return. The lock is held.
    int32_t PrepareFrame(uint32_t encodeWidth, uint32_t encodeHeight, VideoFrameType frameType, bool forceKeyFrame);
    // Steps the clock and submits a buffer. The lock is held.
    int32_t Submit(const std::shared_ptr<HwPixelBuffer> &buffer, bool forceKey, uint32_t timeStamp,
                   int64_t captureTimeMs, int64_t encodeTimeMs, bool countFailure);
    // A raw frame through every step, with the caller's own key-frame request.
    int32_t EncodeImage(const RawImage &image, VideoFrameType frameType, bool forceKeyFrame);
    // The checks in front of every frame: 0, or the result to return.
    int32_t CheckFrameCall(bool hasPicture) const;

    EncodedImage encodedImage_;
    EncodedImageCallback *callback_ = nullptr;
    uint32_t inputWidth_ = 0;
    uint32_t inputHeight_ = 0;
    uint32_t encWidth_ = 0;
    uint32_t encHeight_ = 0;
    uint32_t frameRate_ = 0;
    uint32_t maxFrameRate_ = 0;
    uint32_t keyFrameInterval_ = 0;
    uint32_t bitRate_ = 0;
    uint32_t maxBitRate_ = 0;
    std::unique_ptr<HwCompressionSession> session_;
    std::shared_ptr<HwPixelBuffer> inputPixelBuffer_;
    double clock_ = 0;
    bool needReset_ = false;
    int32_t createFailures_ = 0;
    int32_t encodeFailures_ = 0;
    CriticalSectionWrapper *lock_;
    std::unique_ptr<SerialQueue> outputQueue_;
    std::atomic<bool> stopped_{false};

private:
    static void OutputHandler(void *driver, void *frameRef, int32_t status, uint32_t infoFlags,
                              const std::shared_ptr<HwSampleBuffer> &sample);
    void ConvertOutput(const FrameRecord &record, const HwSampleBuffer &sample);
    int32_t CreateSession();
    void DeleteSession();
    // A new session with its properties: 0, or the sum of the statuses.
    int32_t RecreateSession();
    int32_t ResetInternal();

    const HardEncoderCodecTraits codec_;
};

}  // namespace vme_engine

#endif
