// Between the coding module's receive side and the decoder wrappers: the
// generic decoder decides whether a frame can be decoded at all (key frame
// still missing, lost packets, broken H.264 frame_num continuity), keeps the
// stream's last SPS and PPS for key frames that come without them, and keeps
// the decode statistics; the decoded-frame callback pairs each picture with
// its frame's information and hands it to the receive channel without a
// copy.
#ifndef DODADA_VIDEO_ENGINE_CODING_GENERIC_DECODER_H
#define DODADA_VIDEO_ENGINE_CODING_GENERIC_DECODER_H

#include <stdint.h>

#include <atomic>

#include "video_engine/coding/frame_types.h"
#include "video_engine/coding/vcm_callbacks.h"
#include "video_engine/coding/vcm_encoded_frame.h"
#include "video_engine/coding/video_codec_interface.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/video_frame.h"

namespace vme_engine {

class VCMTiming;

constexpr uint32_t kDecoderFrameInfoSlots = 15;
constexpr uint32_t kDecoderTextListSize = 512;
constexpr uint32_t kParameterSetCacheSize = 256;

struct VCMFrameInformation {
    int64_t renderTimeMs = 0;
    int64_t decodeStartTimeMs = 0;
};

// A fixed ring of {timestamp, data}; a full ring drops its oldest entry.
class VCMTimestampMap {
public:
    explicit VCMTimestampMap(uint32_t capacity);
    ~VCMTimestampMap();
    VCMTimestampMap(const VCMTimestampMap &) = delete;
    VCMTimestampMap &operator=(const VCMTimestampMap &) = delete;

    // 0, or -1 when the oldest entry had to go.
    int32_t Add(uint32_t timestamp, void *data);
    // Entries older than timestamp are discarded; the matching one's data,
    // or null.
    void *Pop(uint32_t timestamp);
    void Reset();

private:
    struct Entry {
        uint32_t timestamp;
        void *data;
    };
    Entry *ring_;
    uint32_t nextAdd_ = 0;
    uint32_t nextPop_ = 0;
    uint32_t capacity_;
};

class VCMDecodedFrameCallback : public DecodedImageCallback {
public:
    VCMDecodedFrameCallback(VCMTiming *timing, int32_t id, AsyncDecodedDataInfoCallback *asyncInfo = nullptr);
    ~VCMDecodedFrameCallback() override;
    VCMDecodedFrameCallback(const VCMDecodedFrameCallback &) = delete;
    VCMDecodedFrameCallback &operator=(const VCMDecodedFrameCallback &) = delete;

    void SetReceiveCallback(VCMReceiveCallback *callback);
    void SetThreadStopFlag(uint32_t flag);
    int32_t Map(uint32_t timestamp, VCMFrameInformation *information);
    // 0, or -1 when the timestamp is not in the map.
    int32_t Pop(uint32_t timestamp);
    uint32_t GetDisplayFrameCount() const
    {
        return _displayFrameCount;
    }
    void ResetDisplayFrameCount();

    int32_t Decoded(RawImage &image) override;
    int32_t DecodedTexture(const TextureFrame &frame) override;
    int32_t DecodedSizeChanged(uint32_t width, uint32_t height) override;
    int32_t DecodedPixelBuffer(const PixelBufferFrame &frame) override;

private:
    CriticalSectionWrapper *_critSect;
    VideoFrame _frame;
    VCMReceiveCallback *_receiveCallback = nullptr;
    AsyncDecodedDataInfoCallback *_asyncInfoCallback;
    VCMTiming *_timing;
    VCMTimestampMap _timestampMap;
    int32_t _id;
    uint32_t _stopFlag = 0;
    CriticalSectionWrapper *_stopCritSect;
    uint32_t _displayFrameCount = 0;
    int64_t _lastPopFailLogMs = 0;
    uint16_t _popFailCount = 0;
};

struct VCMFreezeStatistics {
    uint64_t littleCount;
    uint64_t middleCount;
    uint64_t longCount;
    uint64_t littleTimeMs;
    uint64_t middleTimeMs;
    uint64_t longTimeMs;
};

class VCMGenericDecoder {
public:
    VCMGenericDecoder(VideoDecoder *decoder, int32_t id, uint32_t isExternal);
    VCMGenericDecoder(const VCMGenericDecoder &) = delete;
    VCMGenericDecoder &operator=(const VCMGenericDecoder &) = delete;

    int32_t InitDecode(const VideoCodec &settings, int32_t numberOfCores, uint32_t requireKeyFrame);
    // frame: decoded in place (cached parameter sets may be put in front).
    int32_t Decode(VCMEncodedFrame &frame, DecoderOutputInfo &info, uint32_t dropAfterDecoding,
                   uint32_t checkDecodability);
    int32_t RegisterDecodeCompleteCallback(VCMDecodedFrameCallback *callback);
    int32_t Reset();
    int32_t Release();
    uint32_t External() const
    {
        return _isExternal;
    }
    uint32_t IsAsynchronous() const;
    int32_t SetChrDecoderParams(const uint32_t *freezeThresholdMs);
    void SetCaculateFreezeTimeFlag(uint32_t flag);
    int32_t GetVideoProfile(uint16_t &profile) const;
    uint32_t Log2MaxFrameNum() const
    {
        return _log2MaxFrameNum;
    }
    // type 0 current, 1 average since the first decode, 2 minimum, 3 maximum.
    int32_t FrameRate(uint32_t type, float &fps) const;
    void UpdateFrameRate();
    void FreezeTick();
    // When FreezeTick next takes a sample (engine ms), -1 when it does not
    // count freezes.
    int64_t NextFreezeTickMs() const;
    void UpdateFreezeTimeStatInfo(int64_t intervalMs);
    VCMFreezeStatistics FreezeStatistics() const;
    // Bounded copy of the list, then the list is cleared.
    int32_t GetDecErrorFrameList(char *out, uint32_t size);
    int32_t GetFreezeList(char *out, uint32_t size);
    int32_t GetStatistics(DecoderStatistics &statistics);
    int32_t SetDecodeTimeThreshold(const uint32_t *threshold);
    RawImage *GetDecodedImage();

    // The decodability check of an H.264 frame (frame_num continuity).
    bool CanBeDecoded(const VCMEncodedFrame &frame);

    VideoDecoder *Decoder() const
    {
        return _decoder;
    }
    VideoCodecType CodecType() const
    {
        return _codecType;
    }
    uint32_t FramesDecoded() const
    {
        return _framesDecoded;
    }
    uint32_t DecodeErrors() const
    {
        return _decodeErrors;
    }
    uint64_t BytesDecoded() const
    {
        return _bytesDecoded;
    }
    uint32_t KeyFrameDecoded() const
    {
        return _keyFrameDecoded;
    }
    void FrameCounts(uint64_t &deltaBytes, uint64_t &deltaFrames, uint64_t &keyFrames, uint64_t &keyBytes) const
    {
        deltaBytes = _deltaBytes;
        deltaFrames = _deltaFrames;
        keyFrames = _keyFrames;
        keyBytes = _keyBytes;
    }

private:
    void ClearStatistics();
    // Caches the key frame's SPS and PPS, or puts the cached ones in front
    // when it lacks one of them. VCM_OK, VCM_CODEC_ERROR (no memory) or
    // VCM_MEMORY (a cached unit too long).
    int32_t CacheParameterSets(VCMEncodedFrame &frame);
    bool RateLimitedLog(int64_t now);
    int32_t RefuseAndPop(const VCMEncodedFrame &frame);
    static void AppendToList(char *list, const char *item);

    int32_t _id;
    VCMDecodedFrameCallback *_callback = nullptr;
    VCMFrameInformation _frameInfos[kDecoderFrameInfoSlots];
    uint32_t _nextFrameInfoIdx = 0;
    VideoDecoder *_decoder;
    VideoCodecType _codecType = kVideoCodecUnknown;
    uint32_t _isExternal;
    uint32_t _requireKeyFrame = 0;
    // The decoding thread's counters: the statistics calls read them on
    // their own threads.
    std::atomic<uint32_t> _keyFrameDecoded{0};
    uint32_t _fpsWindowStartMs;
    uint32_t _lastFpsUpdateMs;
    uint32_t _firstDecodeMs;
    // Counted by the decoding thread, taken by the process thread's frame
    // rate update.
    std::atomic<uint32_t> _framesInWindow{0};
    std::atomic<uint32_t> _framesDecoded{0};
    std::atomic<uint32_t> _decodeErrors{0};
    uint32_t _keyFramesReceived = 0;
    float _currentFps = 0;
    float _minFps = 0;
    float _maxFps = 0;
    uint32_t _firstFpsSample = 1;
    uint32_t _firstDecode = 1;
    uint32_t _referenceOk = 0;
    uint32_t _lastFrameNum = 0;
    uint32_t _lastRefFrameNum = 0;
    uint32_t _log2MaxFrameNum = 0;
    uint32_t _isIdr = 0xFFFFFFFF;
    uint32_t _spsValid = 0;
    uint16_t _videoProfile = 0;
    int64_t _lastNoSpsLogMs = 0;
    uint16_t _noSpsCount = 0;
    int64_t _lastIdrLogMs = 0;
    uint16_t _failCount = 0;
    int64_t _LastDecodeTime = 0;
    uint32_t _bCountFreezeInfo = 1;
    uint32_t _freezeTickCount = 0;
    int64_t _lastFreezeTickMs = 0;
    VCMFreezeStatistics _freeze{};
    uint32_t _freezeThresholdMs = 0;
    std::atomic<uint64_t> _bytesDecoded{0};
    std::atomic<uint64_t> _deltaBytes{0};
    std::atomic<uint64_t> _deltaFrames{0};
    std::atomic<uint64_t> _keyFrames{0};
    std::atomic<uint64_t> _keyBytes{0};
    char _errorFrameList[kDecoderTextListSize] = {};
    char _freezeList[kDecoderTextListSize] = {};
    uint32_t _lastDecodedTimeStamp = 0;
    int64_t _lastDecodeStampMs;
    uint32_t _spsLen = 0;
    uint32_t _ppsLen = 0;
    uint8_t _spsBuf[kParameterSetCacheSize] = {};
    uint8_t _ppsBuf[kParameterSetCacheSize] = {};
};

}  // namespace vme_engine

#endif
