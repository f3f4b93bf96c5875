// The software H.264 encoder of the video engine over the own encoder
// library. Encode only copies the raw frame into one of two pool buffers and
// queues it; the wrapper's thread "H264EncodingThread" runs the codec on one
// frame at a time, gathers the NAL units into one output buffer and hands the
// finished image to the registered callback. The codec is reached through a
// table of its functions, so tests can put a recording codec in its place.
#ifndef DODADA_VIDEO_ENGINE_CODING_CODECS_H264_H264_ENCODER_H
#define DODADA_VIDEO_ENGINE_CODING_CODECS_H264_H264_ENCODER_H

#include <semaphore.h>
#include <stdint.h>

#include <atomic>
#include <list>
#include <map>
#include <mutex>

#include "dodada/vl264_encoder.h"
#include "video_engine/coding/codecs/codec_time_stats.h"
#include "video_engine/coding/codecs/h264/h264_ltr_control.h"
#include "video_engine/coding/video_codec_interface.h"

namespace vme_engine {

class CriticalSectionWrapper;
class ThreadWrapper;

struct H264EncoderCodecApi {
    uint32_t (*create)(IVL264E_HANDLE *handle, const IVL264E_INIT_PARAM *param);
    uint32_t (*control)(IVL264E_HANDLE handle, uint32_t command, IVL264E_CTRL_PARAM *param);
    uint32_t (*encode)(IVL264E_HANDLE handle, const IVL264E_INARGS *in, IVL264E_OUTARGS *out);
    uint32_t (*getVersion)(IVL264E_VERSION *version);
    uint32_t (*destroy)(IVL264E_HANDLE handle);
};

// The own encoder library's functions.
const H264EncoderCodecApi &OwnH264EncoderApi();

// The peak ratio the coder is given at a rate (kbit/s): a key frame plans
// that many frames' bits. Below kNarrowKeyKbit a key frame of the
// configured peak leaves at the link's rate for several frame intervals,
// and every frame after it waits behind it: there it plans at most
// kNarrowKeyPeak frames.
constexpr uint32_t kNarrowKeyKbit = 600;
constexpr float kNarrowKeyPeak = 2.0F;
float KeyFramePeakRatio(float configured, uint32_t bitrateKbit);

class H264Encoder : public VideoEncoder {
public:
    // One pool entry: an I420 picture of 1920 x 1088.
    static constexpr uint32_t kPoolEntryBytes = 3133440;
    static constexpr int kPoolEntries = 2;

    // The codec table must outlive the encoder; null: the own library.
    explicit H264Encoder(const H264EncoderCodecApi *api = nullptr);
    ~H264Encoder() override;
    H264Encoder(const H264Encoder &) = delete;
    H264Encoder &operator=(const H264Encoder &) = delete;

    int32_t InitEncode(const VideoCodec &settings, int32_t numberOfCores, uint32_t maxPayloadSize,
                       uint32_t spare) override;
    // -4 for a frame that does not fit a pool entry; 0 also when the frame
    // is dropped because both entries are busy.
    int32_t Encode(const RawImage &image, const void *codecSpecificInfo, VideoFrameType &frameType,
                   uint32_t skip) override;
    int32_t EncodePixelBuffer(const PixelBufferFrame &frame, const void *codecSpecificInfo, VideoFrameType &frameType,
                              uint32_t skip) override;
    int32_t RegisterEncodeCompleteCallback(EncodedImageCallback *callback) override;
    int32_t GetStatistics(VideoEncoderStatistics &statistics) override;
    int32_t Release() override;
    int32_t Reset() override;
    int32_t SetRates(uint32_t bitrateKbit, uint32_t frameRate) override;
    int32_t SetComplexityControlQP(uint32_t value) override;
    void GetFrameCost(uint64_t &first, uint64_t &second) override;
    int32_t SetKeyFramePeriod(uint32_t period) override;
    int32_t SetCodecQuality(uint32_t quality) override;
    int32_t SetEncodeTimeThreshold(const uint32_t *threshold) override;
    void SetLtrfInfo(uint32_t markedTimeStamp, uint32_t rttMs, uint32_t useLtrf, uint16_t &markInterval) override;

    // "VL/H264 version 1.0.0\n" into a buffer of at least 23 bytes; -4 for
    // a smaller one.
    static int32_t Version(char *buffer, uint32_t length);

    // Read-outs for tests.
    const IVL264E_CTRL_PARAM &ControlRecord() const { return _ctrlCfg; }
    const IVL264E_INIT_PARAM &InitRecord() const { return _initParam; }
    const H264LtrControl &Ltr() const { return _ltr; }
    IVL264E_HANDLE CodecHandle() const { return _encoderHandle; }
    // The number of free pool entries.
    int FreeEntries();

private:
    struct SliceStore {
        uint8_t *data = nullptr;
        uint32_t _nalSize = 0;
        uint32_t capacity = 0;
    };

    static bool EncodingThreadRun(void *object);
    static void OutputStreamThunk(void *user, int32_t index, const IVL264E_NAL *nal);

    bool EncodingProcess();
    void OutputStream(int32_t index, const IVL264E_NAL *nal);
    void CopySliceData();
    void DeliverFrame(RawImage *entry, const IVL264E_OUTARGS &out, const LtrDecision &decision);
    bool SettingsUnchanged(const VideoCodec &settings, int32_t shortTerm, int32_t longTerm, int32_t interval) const;
    void FillControl(const VideoCodec &settings, uint16_t width, uint16_t height);
    // The caller's and the callback's key-frame requests; the frame type
    // the caller gets back.
    void NoteKeyRequest(VideoFrameType &frameType);
    // Hands a filled entry to the encoding thread.
    void QueueEntry(RawImage *entry, uint32_t skip);
    RawImage *TakeFreeEntry();
    void ReturnEntry(RawImage *entry);
    // One field of the control record an override changes.
    struct ControlField {
        uint32_t (*get)(const IVL264E_CTRL_PARAM &control);
        void (*set)(IVL264E_CTRL_PARAM &control, uint32_t value);
    };
    int32_t ApplyOverride(uint32_t value, uint32_t limit, bool &active, uint32_t &saved, const ControlField &field,
                          bool traceChange);

    const H264EncoderCodecApi &_api;
    ThreadWrapper *_encodingProcessThread = nullptr;
    bool _threadRunning = false;
    sem_t *_pEncodingSem = SEM_FAILED;
    char _semName[64] = {0};
    CriticalSectionWrapper *_poolLock = nullptr;
    CriticalSectionWrapper *_queueLock = nullptr;
    CriticalSectionWrapper *_sliceLock = nullptr;
    // Serialises the codec calls and the control record: the codec takes
    // one call at a time on a handle.
    CriticalSectionWrapper *_codecLock = nullptr;
    std::list<RawImage *> _freeImages;
    std::list<RawImage *> _pendingImages;
    std::map<uint8_t *, RawImage *> _imageBuffers;

    std::atomic<uint32_t> _lastFrameType{kAltRefFrame};
    std::atomic<uint32_t> _needIdr{1};
    std::atomic<uint32_t> _skipMode{0};
    EncodedImage _encodedImage;
    uint8_t *_outputBuffer = nullptr;
    EncodedImageCallback *_encodeCompleteCallback = nullptr;
    std::atomic<bool> _inited{false};

    bool _keyPeriodOverride = false;
    uint32_t _savedKeyPeriod = 0;
    bool _qualityOverride = false;
    uint32_t _savedQuality = 0;

    IVL264E_HANDLE _encoderHandle = nullptr;
    IVL264E_INIT_PARAM _initParam{};
    IVL264E_CTRL_PARAM _ctrlCfg{};
    float _configuredPeak = 1.0F;  // the settings' peak ratio (KeyFramePeakRatio)
    bool m_enableLtr = false;
    VideoCodec _lastSettings{};
    bool _haveSettings = false;

    static constexpr int kSliceStores = 4;
    SliceStore _slicesData[kSliceStores];

    // Added to on the encoding thread, read by GetStatistics.
    std::mutex _encodeStatsMutex;
    CodecTimeStats _encodeStats;
    std::atomic<uint32_t> _captureToEncodedMs{0};
    double _frameCost[2] = {1.0, 0.0};
    int32_t _encoderMode = 0;

    H264LtrControl _ltr;
};

}  // namespace vme_engine

#endif
