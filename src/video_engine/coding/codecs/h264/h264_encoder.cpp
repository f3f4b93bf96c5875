// The software H.264 encoder of the video engine over the own encoder library.
#include "video_engine/coding/codecs/h264/h264_encoder.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <new>

#include "support/securec.h"
#include "video_engine/coding/codec_callbacks.h"
#include "video_engine/coding/codecs/pixel_buffer_i420.h"
#include "video_engine/coding/frame_types.h"
#include "video_engine/coding/vcm_clock.h"
#include "video_engine/common/aligned_memory.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/thread_wrapper.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

namespace {

// Encodes pictures on a thread of its own. Encode and EncodePixelBuffer copy or convert a picture
// into an entry of a fixed pool and queue it; a semaphore wakes EncodingProcess, which pushes the
// control values, runs the codec and hands the joined NAL units to the registered callback. The
// entry then goes back to the pool. InitEncode must succeed before pictures are accepted, and
// Release stops the thread before tearing down what it uses. Separate locks guard the pool, the
// queue, the collected slices, and the codec handle with its control values.
constexpr uint32_t kPoolAllocationBytes = 3133456;
// Passed as a period or a quality, this value ends an override and brings the saved setting back;
// see ApplyOverride.
constexpr uint32_t kKeepPeriod = 0xFFFF;
constexpr uint32_t kMaxKeyPeriod = 300;
constexpr uint32_t kMaxQuality = 4;
constexpr uint32_t kLowRateKbit = 10;

// Process-wide counters of every instance, never reset.
std::atomic<uint64_t> g_keyFrames{0};
std::atomic<uint64_t> g_deltaFrames{0};
std::atomic<uint64_t> g_bytesEncoded{0};
// Shared by all encoders of the process. At the initial 0, an encode that takes 1 ms or more
// counts as slow.
std::atomic<uint32_t> g_slowEncodeThresholdMs{0};

// The encoding thread's wake-up semaphore. Named semaphores are system-wide,
// so the name must be unique among all processes: the process id and a
// per-process sequence number make it so (an address would not be: the
// sanitizers' allocators place objects at equal addresses in every process,
// and two encoders sharing one semaphore steal each other's wake-ups, leaving
// a queued frame unencoded). It is created exclusively (a leftover of a dead
// process with the same id is removed first) and unlinked at once: the
// handle is all the encoder needs, and no other process can open it later.
sem_t *OpenPrivateSemaphore(char *name, size_t nameBytes)
{
    static std::atomic<uint64_t> sequence{0};
    (void)snprintf(name, nameBytes, "/_pEncodingSem%ld_%llu", static_cast<long>(getpid()),
                   static_cast<unsigned long long>(sequence.fetch_add(1)));
    // The initial count of 0 makes the encoding thread block until the first QueueEntry or Release
    // posts.
    sem_t *semaphore = sem_open(name, O_CREAT | O_EXCL, 0600, 0);
    if (semaphore == SEM_FAILED && errno == EEXIST) {
        (void)sem_unlink(name);
        semaphore = sem_open(name, O_CREAT | O_EXCL, 0600, 0);
    }
    if (semaphore != SEM_FAILED) {
        (void)sem_unlink(name);
    }
    return semaphore;
}

// The four control fields that have to change together when the temporal layering changes;
// FillControl copies them into the control block.
struct TemporalLayerMode {
    uint32_t hierarchical;
    uint32_t layers;
    uint32_t smallP;
    int32_t ratioMode;
};

// Mode 3 is the three-layer case, for which InitEncode also asks for two short-term references
// instead of one. A mode outside 1 to 3 turns layering off.
TemporalLayerMode LayerModeOf(int32_t mode)
{
    switch (mode) {
        case 1:
            return {1, 2, 1, 0};
        case 2:
            return {1, 2, 2, 0};
        case 3:
            return {1, 3, 1, 3};
        default:
            return {0, 0, 0, 0};
    }
}

// Bits-per-frame thresholds of the three-layer ratio mode by picture area.
struct RatioThreshold {
    // Width times height, compared for equality in SetRates: 921600 is 1280x720 and 230400 is
    // 640x360. A picture of an area not listed keeps the ratio mode it has.
    int32_t area;
    float threshold;
    float high;  // 0: none
};

// The thresholds are in kbit per frame, as SetRates divides a kbit/s rate by the frame rate. Both
// bounds are exclusive, so exactly 65 at 1280x720 still falls into the lowest class.
constexpr RatioThreshold kRatioThresholds[] = {
    {129600, 23, 0}, {230400, 29, 0}, {360000, 35, 0}, {518400, 41, 0}, {705600, 49, 52}, {921600, 65, 75},
};

void LogCodecVersion(const H264EncoderCodecApi &api, uint32_t &result)
{
    IVL264E_VERSION version{};
    result = api.getVersion(&version);
    if (result == 0) {
        // The last byte is forced to a terminator before the %s output, so text that fills the
        // whole array cannot make the trace read past it.
        version.CodecVersion[sizeof(version.CodecVersion) - 1] = '\0';
        version.ReleaseTime[sizeof(version.ReleaseTime) - 1] = '\0';
        VME_TRACE(kTraceModule, kTraceInfo, -1, "CodecVersion:%s, ReleaseTime:%s, uiCompileVersion:%d",
                  version.CodecVersion, version.ReleaseTime, static_cast<int>(version.uiCompileVersion));
    }
}

}  // namespace

// The table is a function-local static, so it is built on first use and lasts as long as the
// process needs it; encoders keep a reference to it, not a copy.
const H264EncoderCodecApi &OwnH264EncoderApi()
{
    static const H264EncoderCodecApi api = {IVL264E_Create, IVL264E_Control, IVL264E_Encode, IVL264E_GetVersion,
                                            IVL264E_Delete};
    return api;
}

// Builds everything that outlives a single codec: locks, the thread (not yet started), the picture
// pool and the semaphore. A constructor has no result, so failures are only traced here and
// InitEncode refuses to run when the thread, the semaphore or the entire pool is missing. A pool
// that got fewer entries than planned is still used.
H264Encoder::H264Encoder(const H264EncoderCodecApi *api) : _api(api != nullptr ? *api : OwnH264EncoderApi())
{
    _poolLock = CriticalSectionWrapper::CreateCriticalSection();
    _queueLock = CriticalSectionWrapper::CreateCriticalSection();
    _sliceLock = CriticalSectionWrapper::CreateCriticalSection();
    _codecLock = CriticalSectionWrapper::CreateCriticalSection();
    _encodingProcessThread = ThreadWrapper::CreateThread(EncodingThreadRun, this, kHighPriority, "H264EncodingThread");
    for (int i = 0; i < kPoolEntries; ++i) {
        auto *record = new (std::nothrow) RawImage();
        if (record == nullptr) {
            VME_TRACE(kTraceModule, kTraceError, -1, "Fail to new RawImage.");
            break;
        }
        auto *allocation = new (std::nothrow) uint8_t[kPoolAllocationBytes];
        if (allocation == nullptr) {
            VME_TRACE(kTraceModule, kTraceError, -1, "Fail to allocate buffer(size: %d)",
                      static_cast<int>(kPoolAllocationBytes));
            delete record;
            break;
        }
        // Rounds the address up to a multiple of 16: an allocation at 0x1008 gives 0x1010, an
        // offset of 8. Up to 15 bytes are lost this way, so kPoolEntryBytes must stay at least
        // that much below kPoolAllocationBytes.
        const uintptr_t aligned = (reinterpret_cast<uintptr_t>(allocation) + 15) & ~static_cast<uintptr_t>(15);
        record->_buffer = allocation + (aligned - reinterpret_cast<uintptr_t>(allocation));
        record->_size = kPoolEntryBytes;
        // The key is the address that new returned, not the aligned one, because delete[] needs
        // exactly that address.
        _imageBuffers[allocation] = record;
        _freeImages.push_back(record);
    }
    _pEncodingSem = OpenPrivateSemaphore(_semName, sizeof(_semName));
    if (_pEncodingSem == SEM_FAILED) {
        VME_TRACE(kTraceModule, kTraceError, -1, "sem_open %s failed errno %d", _semName, errno);
    }
}

// Release comes first because it stops the encoding thread; the slices, pool, semaphore and locks
// freed below are all used by that thread.
H264Encoder::~H264Encoder()
{
    Release();
    {
        CriticalSectionScope scope(_sliceLock);
        for (SliceStore &store : _slicesData) {
            delete[] store.data;
            store.data = nullptr;
            store._nalSize = 0;
            store.capacity = 0;
        }
    }
    if (_threadRunning && _encodingProcessThread != nullptr) {
        // Stop failed: cancel the thread and keep its wrapper, which the
        // cancelled thread may still touch.
        (void)_encodingProcessThread->Shutdown();
    } else {
        delete _encodingProcessThread;
    }
    // The queue and the free list merely point at entries. _imageBuffers owns each record and its
    // allocation, so deleting through it frees every entry once, wherever it was.
    _pendingImages.clear();
    _freeImages.clear();
    for (auto &entry : _imageBuffers) {
        delete[] entry.first;
        delete entry.second;
    }
    _imageBuffers.clear();
    if (_pEncodingSem != SEM_FAILED) {
        (void)sem_close(_pEncodingSem);
    }
    delete _sliceLock;
    delete _queueLock;
    delete _poolLock;
    delete _codecLock;
}

// Caps the ratio only below kNarrowKeyKbit; at that rate and above the configured value passes
// unchanged. A configured ratio already under kNarrowKeyPeak is never raised.
float KeyFramePeakRatio(float configured, uint32_t bitrateKbit)
{
    return bitrateKbit < kNarrowKeyKbit ? std::min(configured, kNarrowKeyPeak) : configured;
}

// Tells InitEncode whether the running codec can be kept. The comparison uses both the last
// settings and the creation parameters in _initParam. Bit rates and frame rate are deliberately
// absent from it: a change in those needs a new control call, not a new codec. With no codec
// handle the answer is false.
bool H264Encoder::SettingsUnchanged(const VideoCodec &s, int32_t shortTerm, int32_t longTerm, int32_t interval) const
{
    if (_encoderHandle == nullptr || !_haveSettings) {
        return false;
    }
    const VideoCodec &o = _lastSettings;
    const H264Settings &a = s.codecSpecific.H264;
    const H264Settings &b = o.codecSpecific.H264;
    return a.usMaxWidth == b.usMaxWidth && a.usMaxHeight == b.usMaxHeight && (s.enableLtrf != 0) == m_enableLtr &&
           shortTerm == _initParam.iShortTermRefFrmCnt && longTerm == _initParam.iLongTermRefFrmCnt &&
           interval == _initParam.iLongTermRefFrmInterval && s.width == o.width && s.height == o.height &&
           a.quality == b.quality && a.keyFrameInterval == b.keyFrameInterval && a.sliceBytes == b.sliceBytes &&
           a.profile == b.profile && a.rcType == b.rcType && a.cabac == b.cabac && a.transform8x8 == b.transform8x8 &&
           a.fmo == b.fmo && a.peakRatio == b.peakRatio && a.skipThreshold == b.skipThreshold &&
           a.intraRefresh == b.intraRefresh && s.encoderMode == o.encoderMode;
}

// Rewrites the control block from the settings but does not tell the codec; the values take effect
// with the next IVL264E_CTRL_SET. The caller must hold _codecLock, as the encoding thread reads
// and changes the same block.
void H264Encoder::FillControl(const VideoCodec &s, uint16_t width, uint16_t height)
{
    const H264Settings &h = s.codecSpecific.H264;
    _ctrlCfg.eQuality = static_cast<uint32_t>(static_cast<int32_t>(h.quality));
    _ctrlCfg.iImgWidth = width;
    _ctrlCfg.iImgHeight = height;
    _ctrlCfg.iImgStride = width;
    // Start 500 and maximum 800 are taken as they are. With start 500 and maximum 300, rcType 1
    // keeps the rates already in the block, while other types use 500 for both.
    if (s.maxBitrate >= s.startBitrate) {
        _ctrlCfg.iBitRate = static_cast<int32_t>(s.startBitrate);
        _ctrlCfg.iMaxBitRate = static_cast<int32_t>(s.maxBitrate);
    } else if (h.rcType == 1) {
        VME_TRACE(kTraceModule, kTraceWarning, -1,
                  "set VBR bitrate failed !inst->maxBitrate:%d,inst->startBitrate:%d,use old bitrate",
                  static_cast<int>(s.maxBitrate), static_cast<int>(s.startBitrate));
    } else {
        _ctrlCfg.iBitRate = static_cast<int32_t>(s.startBitrate);
        _ctrlCfg.iMaxBitRate = static_cast<int32_t>(s.startBitrate);
    }
    _ctrlCfg.fFrameRate = static_cast<float>(s.maxFramerate);
    _ctrlCfg.iKeyInterval = static_cast<int32_t>(h.keyFrameInterval);
    _ctrlCfg.iSliceBytes = static_cast<int32_t>(h.sliceBytes);
    _ctrlCfg.eProfile = static_cast<uint32_t>(h.profile);
    _ctrlCfg.eRcType = static_cast<uint32_t>(h.rcType);
    _ctrlCfg.bCabac = static_cast<uint32_t>(h.cabac);
    _ctrlCfg.bDct8x8 = static_cast<uint32_t>(h.transform8x8);
    _ctrlCfg.bFmo = static_cast<uint32_t>(h.fmo);
    _ctrlCfg.iMIR = h.intraRefresh;
    // The uncapped ratio is kept because SetRates derives the effective one from it again. Working
    // from the capped value instead would leave the cap in place after the bit rate had risen.
    _configuredPeak = h.peakRatio;
    // The clamp to 0 matters: a negative rate cast to unsigned would look huge and escape the
    // low-rate cap.
    _ctrlCfg.fPeakRatio = KeyFramePeakRatio(h.peakRatio, static_cast<uint32_t>(std::max(_ctrlCfg.iBitRate, 0)));
    _ctrlCfg.fSkipThresh = h.skipThreshold;
    const TemporalLayerMode mode = LayerModeOf(h.temporalLayerMode);
    _ctrlCfg.iHierarchical_flag = mode.hierarchical;
    _ctrlCfg.temporallayer_num = mode.layers;
    _ctrlCfg.iSmallPFrame_num = mode.smallP;
    _ctrlCfg.i3PpDiffRatioMode = mode.ratioMode;
    _ctrlCfg.svc_extension_flag = static_cast<uint32_t>(h.svcExtension);
    _ctrlCfg.iDesktopShare = static_cast<uint32_t>(h.dataChannel);
    _ctrlCfg.iSkipMode = static_cast<uint32_t>(h.skipMode);
    _ctrlCfg.iMinQP = 0;
    _ctrlCfg.iMaxQP = 0;
    _ctrlCfg.isFastEncode = 0;
    _ctrlCfg.isAdaptQPmax = 0;
    _ctrlCfg.iFmeThresh = 20;
    _ctrlCfg.isEnhanceRegion = 0;
    _encoderMode = s.encoderMode;
}

// Either reuses the running codec or replaces it. Parameters and resources are checked first,
// before anything is torn down. When the settings differ, Release runs, the output buffer and
// codec are made anew and the thread is started last; when they match, only the control values are
// refreshed and queued pictures stay queued.
int32_t H264Encoder::InitEncode(const VideoCodec &settings, int32_t numberOfCores, uint32_t, uint32_t)
{
    if (settings.maxFramerate < 1 || settings.maxFramerate > 60) {
        VME_TRACE(kTraceModule, kTraceError, -1, "inst->maxFramerate:%d", static_cast<int>(settings.maxFramerate));
        return VCM_PARAMETER_ERROR;
    }
    if (settings.width == 0 || settings.height == 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "inst->width:%d,inst->height:%d", static_cast<int>(settings.width),
                  static_cast<int>(settings.height));
        return VCM_PARAMETER_ERROR;
    }
    if (numberOfCores <= 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "numberOfCores:%d", numberOfCores);
        return VCM_PARAMETER_ERROR;
    }
    if (_pEncodingSem == SEM_FAILED || _encodingProcessThread == nullptr || _imageBuffers.empty()) {
        VME_TRACE(kTraceModule, kTraceError, -1, "encoder resources missing");
        return VCM_ERROR;
    }
    const H264Settings &h = settings.codecSpecific.H264;
    const bool enableLtr = settings.enableLtrf != 0;
    if (enableLtr) {
        TraceReport("ENC_ENABLE_LTRF_TAG", "EnableLtrf:%d", settings.enableLtrf);
    }
    const int32_t longTerm = enableLtr ? 14 : 0;
    const int32_t interval = enableLtr ? 14 : 0;
    const int32_t shortTerm = h.temporalLayerMode == 3 ? 2 : 1;
    // Must be worked out before the steps below, since Release clears the handle and later lines
    // overwrite the _initParam and _lastSettings values it compares with.
    const bool unchanged = SettingsUnchanged(settings, shortTerm, longTerm, interval);
    if (_initParam.iThreadNum != 1 || !unchanged) {
        const int32_t released = Release();
        if (released < 0) {
            VME_TRACE(kTraceModule, kTraceError, -1, "h264 enc release failed!");
            return released;
        }
        _ltr.Reset();
        VME_TRACE(kTraceModule, kTraceInfo, -1, "marker use %d instead of %d thread for %dx%d", 1,
                  _initParam.iThreadNum, static_cast<int>(settings.width), static_cast<int>(settings.height));
        _initParam.iThreadNum = 1;
    }
    if (settings.width * settings.height >= 640 * 360 && h.sliceBytes == 0) {
        VME_TRACE(kTraceModule, kTraceInfo, -1, "encode thread num %d", 1);
    }
    m_enableLtr = enableLtr;
    uint16_t width = settings.width;
    uint16_t height = settings.height;
    // Width and height are limited separately, so 1920x1080 with a maximum width of 1280 and no
    // height limit becomes 1280x1080. EncodingProcess later switches to the size of the actual
    // picture if that differs.
    if (h.usMaxWidth != 0 && width > h.usMaxWidth) {
        VME_TRACE(kTraceModule, kTraceWarning, -1, "change inst->width:%d to iMaxValue:%d", width, h.usMaxWidth);
        width = h.usMaxWidth;
    }
    if (h.usMaxHeight != 0 && height > h.usMaxHeight) {
        VME_TRACE(kTraceModule, kTraceWarning, -1, "change inst->height:%d to iMaxValue:%d", height, h.usMaxHeight);
        height = h.usMaxHeight;
    }
    // OutputStreamThunk casts its user pointer back to the encoder, so this has to be the
    // H264Encoder itself.
    _initParam.pUserData = this;
    _initParam.iMaxWidth = h.usMaxWidth != 0 ? h.usMaxWidth : width;
    _initParam.iMaxHeight = h.usMaxHeight != 0 ? h.usMaxHeight : height;
    _initParam.iRefNum = h.referenceCount != 0 ? h.referenceCount : 1;
    _initParam.MallocFxn = CodecMalloc;
    _initParam.FreeFxn = CodecFree;
    _initParam.LogFxn = CodecLog;
    _initParam.StreamFxn = OutputStreamThunk;
    _initParam.iShortTermRefFrmCnt = shortTerm;
    _initParam.iLongTermRefFrmCnt = longTerm;
    _initParam.iLongTermRefFrmInterval = interval;
    {
        CriticalSectionScope scope(_codecLock);
        FillControl(settings, width, height);
    }
    VME_TRACE(kTraceModule, kTraceInfo, -1,
              "_ctrlCfg: fFrameRate:%f, maxFramerate:%d, iImgWidth:%d, iImgHeight:%d, iMaxWidth:%d, iMaxHeight:%d, "
              "iMaxBitRate:%d, iBitRate:%d, isFastEncode:%d, eRcType:%d, enableLtr:%d",
              static_cast<double>(_ctrlCfg.fFrameRate), static_cast<int>(settings.maxFramerate), _ctrlCfg.iImgWidth,
              _ctrlCfg.iImgHeight, _initParam.iMaxWidth, _initParam.iMaxHeight, _ctrlCfg.iMaxBitRate,
              _ctrlCfg.iBitRate, static_cast<int>(_ctrlCfg.isFastEncode), static_cast<int>(_ctrlCfg.eRcType),
              m_enableLtr ? 1 : 0);
    if (!unchanged) {
        // The output buffer is as large as a raw I420 picture of the maximum size, 1382400 bytes
        // for 1280x720. CopySliceData discards units that would exceed it.
        const uint64_t bytes = static_cast<uint64_t>(_initParam.iMaxWidth) * _initParam.iMaxHeight * 3 / 2;
        if (bytes == 0) {
            VME_TRACE(kTraceModule, kTraceError, -1, "_encodedImage size:%d fail !", 0);
            return VCM_MEMORY;
        }
        delete[] _outputBuffer;
        _outputBuffer = new (std::nothrow) uint8_t[bytes];
        if (_outputBuffer == nullptr) {
            VME_TRACE(kTraceModule, kTraceError, -1, "get memory size:%d fail !", static_cast<int>(bytes));
            return VCM_MEMORY;
        }
        _encodedImage._buffer = _outputBuffer;
        _encodedImage._size = static_cast<uint32_t>(bytes);
        _encodedImage._length = 0;
        CriticalSectionScope scope(_codecLock);
        const uint32_t created = _api.create(&_encoderHandle, &_initParam);
        if (created != 0) {
            _encoderHandle = nullptr;
            VME_TRACE(kTraceModule, kTraceError, -1, "IVL264E_Create Failed! Return Code:0x%x", created);
            return VCM_ERROR;
        }
    }
    uint32_t versionResult = 0;
    LogCodecVersion(_api, versionResult);
    if (versionResult != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "IVL264E_GetVersion Failed! Return Code:0x%x", versionResult);
        return VCM_ERROR;
    }
    {
        // Done for a kept codec too, because this call is what brings new rates and quality to it.
        CriticalSectionScope scope(_codecLock);
        const uint32_t applied = _api.control(_encoderHandle, IVL264E_CTRL_SET, &_ctrlCfg);
        if (applied != 0) {
            VME_TRACE(kTraceModule, kTraceError, -1, "IVL264E_Control Failed! Return Code:0x%x", applied);
            return VCM_ERROR;
        }
    }
    // Stored after the codec has accepted the values, so the next InitEncode compares with
    // settings that were really applied.
    _lastSettings = settings;
    _haveSettings = true;
    // Set before the thread starts, because EncodingProcess takes no picture from the queue while
    // this is false.
    _inited = true;
    if (!unchanged) {
        unsigned int threadId = 0;
        if (!_encodingProcessThread->Start(threadId)) {
            VME_TRACE(kTraceModule, kTraceError, -1, "Create Thread _encodingProcessThread Failed");
            _inited = false;
            return VCM_ERROR;
        }
        _threadRunning = true;
    }
    return VCM_OK;
}

// The caller holds the entry alone until it passes it to QueueEntry or ReturnEntry. Null means
// that all entries are queued or being encoded.
RawImage *H264Encoder::TakeFreeEntry()
{
    CriticalSectionScope scope(_poolLock);
    if (_freeImages.empty()) {
        return nullptr;
    }
    RawImage *entry = _freeImages.front();
    _freeImages.pop_front();
    return entry;
}

void H264Encoder::ReturnEntry(RawImage *entry)
{
    CriticalSectionScope scope(_poolLock);
    _freeImages.push_back(entry);
}

int H264Encoder::FreeEntries()
{
    CriticalSectionScope scope(_poolLock);
    return static_cast<int>(_freeImages.size());
}

// Records a key-frame request and reports back through the same argument. The request may come
// from the callback or from the caller's frameType. On return frameType is kKeyFrame if the last
// encoded frame was one; otherwise the caller's value stays. The callback must not be null here,
// which both callers check first.
void H264Encoder::NoteKeyRequest(VideoFrameType &frameType)
{
    if (_encodeCompleteCallback->EncodeFinishedNotify() != 0 || frameType == kKeyFrame) {
        _needIdr = 1;
    }
    if (_lastFrameType.load() == kKeyFrame) {
        frameType = kKeyFrame;
    }
}

// Passes the entry to the encoding thread. The push comes before the post, so the wake-up that
// belongs to an entry finds it in the queue.
void H264Encoder::QueueEntry(RawImage *entry, uint32_t skip)
{
    {
        CriticalSectionScope scope(_queueLock);
        _pendingImages.push_back(entry);
    }
    // Written before the post so that the woken thread sees it; the thread takes the value and
    // sets it back to 0.
    _skipMode = skip;
    (void)sem_post(_pEncodingSem);
}

// Copies the picture and returns without waiting for the codec, so the caller may reuse its buffer
// at once. VCM_OK therefore does not promise an encoded frame: the picture may have been dropped,
// and results arrive through the callback.
int32_t H264Encoder::Encode(const RawImage &image, const void *, VideoFrameType &frameType, uint32_t skip)
{
    if (!_inited) {
        return VCM_UNINITIALIZED;
    }
    if (image._buffer == nullptr) {
        return VCM_PARAMETER_ERROR;
    }
    if (_encodeCompleteCallback == nullptr) {
        return VCM_UNINITIALIZED;
    }
    NoteKeyRequest(frameType);
    // A picture that does not fit a pool entry is refused; the entries and a
    // pending key-frame request stay as they are.
    const uint64_t pictureBytes = static_cast<uint64_t>(image._width) * image._height * 3 / 2;
    // Both sizes are tested because the copy goes by _length while the encoder derives its plane
    // addresses from width and height. Passing just one test could still lead outside the entry.
    if (image._length > kPoolEntryBytes || pictureBytes > kPoolEntryBytes) {
        VME_TRACE(kTraceModule, kTraceError, -1, "raw frame %ux%u length %u larger than a pool entry", image._width,
                  image._height, image._length);
        return VCM_PARAMETER_ERROR;
    }
    RawImage *entry = TakeFreeEntry();
    // With no entry free the new picture is dropped rather than making the caller wait. The
    // key-frame request noted above survives, as it is not tied to a picture.
    if (entry == nullptr) {
        return VCM_OK;
    }
    // The assignment of the whole record would replace the entry's own buffer pointer and size
    // with the caller's, so they are saved first and put back after it.
    uint8_t *buffer = entry->_buffer;
    const uint32_t size = entry->_size;
    *entry = image;
    entry->_buffer = buffer;
    entry->_size = size;
    if (memcpy_s(buffer, size, image._buffer, image._length) != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "[ERR] memcpy_s failed");
        ReturnEntry(entry);
        return VCM_OK;
    }
    QueueEntry(entry, skip);
    return VCM_OK;
}

// The same path as Encode, except that the pixel buffer is converted straight into the pool entry.
// Unlike a failed copy in Encode, a failed conversion is reported to the caller, after the entry
// has gone back to the pool.
int32_t H264Encoder::EncodePixelBuffer(const PixelBufferFrame &frame, const void *, VideoFrameType &frameType,
                                       uint32_t skip)
{
    if (!_inited || _encodeCompleteCallback == nullptr) {
        return VCM_UNINITIALIZED;
    }
    if (frame.pixelBuffer == nullptr) {
        return VCM_PARAMETER_ERROR;
    }
    NoteKeyRequest(frameType);
    RawImage *entry = TakeFreeEntry();
    if (entry == nullptr) {
        return VCM_OK;
    }
    entry->_width = frame.width;
    entry->_height = frame.height;
    // The capture time doubles as the frame's timestamp, cut to its low 32 bits; the full value is
    // kept in _captureTimeMs.
    entry->_timeStamp = static_cast<uint32_t>(frame.captureTime);
    entry->_rotation = static_cast<uint16_t>(frame.rotation);
    entry->_captureTimeMs = frame.captureTime;
    entry->_length = frame.width * frame.height * 3 / 2;
    if (ConvertPixelBufferToI420(frame, entry->_buffer, entry->_size) != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "[ERR] convertToI420 failed");
        ReturnEntry(entry);
        return VCM_ERROR;
    }
    QueueEntry(entry, skip);
    return VCM_OK;
}

bool H264Encoder::EncodingThreadRun(void *object)
{
    return static_cast<H264Encoder *>(object)->EncodingProcess();
}

// Handles at most one picture per call and so depends on being called again by the thread. It
// returns true for the ordinary outcomes, codec failures included, and false only for a null
// entry. Each path that has taken an entry gives it back to the pool.
bool H264Encoder::EncodingProcess()
{
    // A signal can interrupt the wait without any post, so EINTR waits again instead of counting
    // as a wake-up.
    while (sem_wait(_pEncodingSem) != 0 && errno == EINTR) {
    }
    // Release clears the flag and then posts, so a thread blocked above wakes and leaves here
    // without touching the queue.
    if (!_inited) {
        return true;
    }
    RawImage *entry = nullptr;
    {
        CriticalSectionScope scope(_queueLock);
        if (_pendingImages.empty()) {
            return true;
        }
        entry = _pendingImages.front();
        _pendingImages.pop_front();
    }
    if (entry == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, -1, "image is NULL");
        return false;
    }
    IVL264E_INARGS in{};
    IVL264E_OUTARGS out{};
    LtrDecision decision;
    uint32_t encoded = 0;
    int64_t start = 0;
    int64_t end = 0;
    {
        // Held from the control calls to the end of the encode, so that SetRates, Reset or Release
        // cannot change the handle or control block in between. Those calls may thus wait for a
        // whole encode. The queue lock is already free, so new pictures can still be queued.
        CriticalSectionScope scope(_codecLock);
        // A change such as 1280x720 to 640x360 is applied without recreating the codec. It also
        // asks for a key frame, since a picture of a new size cannot be predicted from references
        // of the old one.
        if (static_cast<int32_t>(entry->_width) != _ctrlCfg.iImgWidth ||
            static_cast<int32_t>(entry->_height) != _ctrlCfg.iImgHeight) {
            _ctrlCfg.iImgWidth = static_cast<int32_t>(entry->_width);
            _ctrlCfg.iImgHeight = static_cast<int32_t>(entry->_height);
            _ctrlCfg.iImgStride = static_cast<int32_t>(entry->_width);
            if (_api.control(_encoderHandle, IVL264E_CTRL_SET, &_ctrlCfg) != 0) {
                VME_TRACE(kTraceModule, kTraceError, -1, "IVL264E_Control fail! iImgWidth[%d] > iImgHeight[%d]",
                          _ctrlCfg.iImgWidth, _ctrlCfg.iImgHeight);
                ReturnEntry(entry);
                return true;
            }
            _needIdr = 1;
            VME_TRACE(kTraceModule, kTraceInfo, -1, "_needIdr:%d", 1);
        }
        // The exchange reads and clears in one step, so a skip request affects one encode and a
        // value stored meanwhile by QueueEntry is not lost.
        _ctrlCfg.iSkipMode = _skipMode.exchange(0);
        if (_api.control(_encoderHandle, IVL264E_CTRL_SET, &_ctrlCfg) != 0) {
            VME_TRACE(kTraceModule, kTraceError, -1, "IVL264E_Control fail! iImgWidth[%d] > iImgHeight[%d]",
                      _ctrlCfg.iImgWidth, _ctrlCfg.iImgHeight);
            ReturnEntry(entry);
            return true;
        }
        const uint32_t area = entry->_width * entry->_height;
        // The entry holds packed I420. For 640x480 the area is 307200, so U starts at 307200 and V
        // at 384000.
        in.pY = entry->_buffer;
        in.pU = entry->_buffer + area;
        in.pV = entry->_buffer + area * 5 / 4;
        // The request is not cleared here. DeliverFrame clears it once the codec has really
        // produced a key frame, so a failed encode leaves it standing for the next picture.
        if (_needIdr.load() != 0) {
            const int64_t now = VcmNowMs();
            VME_TRACE(kTraceModule, kTraceInfo, -1, "Request enc Key Frame! CurTickMs:%ld ", static_cast<long>(now));
            _ltr.NoteKeyFrameTime(now);
            in.bForceIdr = 1;
            _ltr.RestartFrameCount();
        } else {
            _ltr.AdvanceFrameCount();
        }
        if (m_enableLtr) {
            decision = _ltr.MarkOrUseLtrf(_needIdr.load() != 0, _needIdr, _ctrlCfg.temporallayer_num);
            in.bCurFrmMarkLTR = static_cast<uint32_t>(decision.markLtrf);
            in.bRefBaseLTRF = static_cast<uint32_t>(decision.useLtrf);
            in.iLTRFIdxArray[0] = decision.pocTemp;
            // _needIdr is read again because MarkOrUseLtrf was handed it and may have raised it.
            in.bForceIdr = (in.bForceIdr != 0 || _needIdr.load() != 0) ? 1 : 0;
        } else {
            // The argument block starts zeroed, so each slot is set to -1 to keep a 0 from being
            // taken as a frame index.
            for (int32_t &index : in.iLTRFIdxArray) {
                index = -1;
            }
        }
        _ltr.AdvanceUseCount();
        VME_TRACE(kTraceModule, kTraceDebug, -1,
                  "LTRF before encoding, m_enableLtr:%d, ts:%u, markLtrf:%d, useLtrf:%d, pocTemp:%d",
                  m_enableLtr ? 1 : 0, entry->_timeStamp, decision.markLtrf, decision.useLtrf, decision.pocTemp);
        start = VcmNowMs();
        // During this call the codec delivers its NAL units through OutputStreamThunk, which takes
        // _sliceLock while _codecLock is held. Code that needs both must take them in this order,
        // or the two threads could block each other.
        encoded = _api.encode(_encoderHandle, &in, &out);
        end = VcmNowMs();
        _frameCost[0] = out.dIntraRatio;
        _frameCost[1] = out.dMotion;
    }
    if (encoded != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "IVL264E_Encode Failed! Return Code:0x%x", encoded);
        // Units the codec gave before failing belong to no frame.
        CriticalSectionScope scope(_sliceLock);
        // OutputStream appends to what a store holds, so leftover units would otherwise be put in
        // front of the next picture's data.
        for (SliceStore &store : _slicesData) {
            store._nalSize = 0;
        }
        ReturnEntry(entry);
        return true;
    }
    {
        // The statistics have a mutex of their own so that GetStatistics need not wait for a
        // running encode.
        std::lock_guard<std::mutex> statsLock(_encodeStatsMutex);
        _encodeStats.Add(start, end, g_slowEncodeThresholdMs.load());
    }
    CopySliceData();
    _encodedImage._encoderFlag = 0;
    // A length of 0 means there is no output for this picture, so it is neither counted nor
    // reported to the callback.
    if (_encodedImage._length != 0) {
        DeliverFrame(entry, out, decision);
    }
    ReturnEntry(entry);
    return true;
}

// Classifies the frame, updates the counters and long-term reference state, fills in the picture's
// details and calls the callback. It runs on the encoding thread after _codecLock and _sliceLock
// are released, so a callback that calls back into the encoder does not meet them still held.
void H264Encoder::DeliverFrame(RawImage *entry, const IVL264E_OUTARGS &out, const LtrDecision &decision)
{
    g_bytesEncoded += _encodedImage._length;
    uint32_t frameType = kDeltaFrame;
    // Types 2 and 3 are key frames and alone settle a pending request. Type 1 is a delta frame;
    // for type 0 the NAL data decides between kAltRefFrame and kDeltaFrame. Another value is
    // traced and goes out as a delta frame, leaving _lastFrameType as it was.
    if (out.eFrmType == 2 || out.eFrmType == 3) {
        frameType = kKeyFrame;
        _lastFrameType = kKeyFrame;
        _needIdr = 0;
        _ltr.NoteKeyFrameTime(VcmNowMs());
    } else if (out.eFrmType == 1) {
        _lastFrameType = kDeltaFrame;
    } else if (out.eFrmType == 0) {
        frameType = IsReferenceNal(_encodedImage._buffer, _encodedImage._length) != 0 ? kAltRefFrame : kDeltaFrame;
        _lastFrameType = frameType;
    } else {
        VME_TRACE(kTraceModule, kTraceError, -1, "IVL264E_Encode! err stOutArgs.eFrmType:%d", out.eFrmType);
    }
    if (out.eFrmType == 2 || out.eFrmType == 3) {
        ++g_keyFrames;
    } else {
        ++g_deltaFrames;
    }
    _encodedImage._frameType = frameType;
    // Comes after the classification because it needs to know whether this is a key frame.
    _encodedImage._isMarkLtr = _ltr.UpdateLtrfList(m_enableLtr, out.bIsMarkLTR != 0, out.iLongTermIdx,
                                                   entry->_timeStamp, frameType == kKeyFrame);
    _encodedImage._encodedWidth = entry->_width;
    _encodedImage._encodedHeight = entry->_height;
    _encodedImage._timeStamp = entry->_timeStamp;
    _encodedImage._rotation = entry->_rotation;
    _encodedImage._useLtrf = static_cast<uint32_t>(decision.useLtrf);
    // Read once into a local, so the null tests and both notifications use the same pointer even
    // if another callback is registered meanwhile.
    EncodedImageCallback *callback = _encodeCompleteCallback;
    if (callback != nullptr) {
        callback->FrameEncodedNotify(entry->_timeStamp);
    }
    // A capture time of 0 stands for unknown and leaves the previous measurement. Captured at
    // 10000 and finished at 10050 gives 50 ms.
    if (entry->_captureTimeMs != 0) {
        _captureToEncodedMs = static_cast<uint32_t>(VcmNowMs() - entry->_captureTimeMs);
    }
    // This label replaces even a key frame's type in the delivered image. The counters,
    // _lastFrameType and the reference list above have already used the real type.
    if (_encoderMode == 1 && _ctrlCfg.iBitRate == static_cast<int32_t>(kLowRateKbit) && _ctrlCfg.fFrameRate == 1.0F) {
        _encodedImage._frameType = kLowRateFrame;
    }
    VME_TRACE(kTraceModule, kTraceDebug, -1,
              "LTRF after encoded, ts:%u, markLtrf:%d, useLtrf:%d, pocTemp:%d, encodedIsMarkLtr:%d, frametype:%d",
              entry->_timeStamp, decision.markLtrf, decision.useLtrf, decision.pocTemp,
              static_cast<int>(_encodedImage._isMarkLtr), static_cast<int>(_encodedImage._frameType));
    if (callback != nullptr) {
        // The bytes lie in _outputBuffer, which the next picture overwrites, so the receiver must
        // use or copy them before it returns.
        callback->Encoded(_encodedImage, nullptr, nullptr);
    }
    // CopySliceData appends at _length, so it has to be 0 again before the next picture.
    _encodedImage._length = 0;
}

// The codec takes a plain function pointer; this turns its user pointer back into the encoder set
// in InitEncode.
void H264Encoder::OutputStreamThunk(void *user, int32_t index, const IVL264E_NAL *nal)
{
    if (user != nullptr) {
        static_cast<H264Encoder *>(user)->OutputStream(index, nal);
    }
}

// Appends one NAL unit to the store chosen by index. The data is copied because the pointer
// belongs to the codec. Stores keep their memory between pictures and only their used size is
// reset, so allocation becomes rare once they have grown. A unit for which no memory can be had is
// left out.
void H264Encoder::OutputStream(int32_t index, const IVL264E_NAL *nal)
{
    if (nal == nullptr || nal->pData == nullptr || nal->iSize <= 0 || index < 0 || index >= kSliceStores) {
        return;
    }
    const auto length = static_cast<uint32_t>(nal->iSize);
    CriticalSectionScope scope(_sliceLock);
    SliceStore &store = _slicesData[index];
    if (store.data == nullptr) {
        store.data = new (std::nothrow) uint8_t[length];
        if (store.data == nullptr) {
            return;
        }
        store.capacity = length;
        store._nalSize = 0;
    } else if (store.capacity - store._nalSize < length) {
        const uint32_t grown = store.capacity + length;
        auto *bigger = new (std::nothrow) uint8_t[grown];
        if (bigger == nullptr) {
            return;
        }
        if (memcpy_s(bigger, grown, store.data, store._nalSize) != 0) {
            VME_TRACE(kTraceModule, kTraceError, -1, "[ERR] memcpy_s failed!");
            delete[] bigger;
            return;
        }
        delete[] store.data;
        store.data = bigger;
        store.capacity = grown;
    }
    if (memcpy_s(store.data + store._nalSize, store.capacity - store._nalSize, nal->pData, length) != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "[ERR] memcpy_s failed!");
        return;
    }
    store._nalSize += length;
}

// Joins the stores into one access unit in index order and empties them. InitEncode sets the
// thread count to 1, so store 0 is the one read.
void H264Encoder::CopySliceData()
{
    CriticalSectionScope scope(_sliceLock);
    const int32_t threads = _initParam.iThreadNum < kSliceStores ? _initParam.iThreadNum : kSliceStores;
    for (int32_t i = 0; i < threads; ++i) {
        SliceStore &store = _slicesData[i];
        if (store._nalSize == 0) {
            continue;
        }
        if (_encodedImage._buffer == nullptr || _encodedImage._length + store._nalSize > _encodedImage._size) {
            VME_TRACE(kTraceModule, kTraceError, -1, "i [%d] encoder data too large _slicesData0[i]._nalSize [%d]\n",
                      i, static_cast<int>(store._nalSize));
            // Emptied even though nothing was copied, or the oversized data would be tried again
            // with the next picture. If this was the first store, _length stays 0 and no frame is
            // delivered.
            store._nalSize = 0;
            break;
        }
        if (memcpy_s(_encodedImage._buffer + _encodedImage._length, _encodedImage._size - _encodedImage._length,
                     store.data, store._nalSize) != 0) {
            VME_TRACE(kTraceModule, kTraceError, -1, "[ERR] memcpy_s failed!");
            store._nalSize = 0;
            break;
        }
        _encodedImage._length += store._nalSize;
        store._nalSize = 0;
    }
}

// The pointer is borrowed, so the callback must stay alive while it is registered. Null stops
// delivery and makes Encode and EncodePixelBuffer return VCM_UNINITIALIZED.
int32_t H264Encoder::RegisterEncodeCompleteCallback(EncodedImageCallback *callback)
{
    _encodeCompleteCallback = callback;
    return VCM_OK;
}

// Mixes two scopes: frame, byte and key-frame counts cover all encoders of the process, while
// rates and times belong to this one. The largest and smallest encode times are averages over
// windows, not single encodes. Fields not assigned here keep what the caller put in them.
int32_t H264Encoder::GetStatistics(VideoEncoderStatistics &statistics)
{
    statistics.framesEncoded = g_keyFrames.load() + g_deltaFrames.load();
    statistics.bytesEncoded = g_bytesEncoded.load();
    statistics.maxBitrate = static_cast<uint32_t>(_ctrlCfg.iMaxBitRate);
    statistics.currentBitrate = static_cast<uint32_t>(_ctrlCfg.iBitRate);
    {
        std::lock_guard<std::mutex> statsLock(_encodeStatsMutex);
        statistics.maxEncodeMs = _encodeStats.maxAvgMs;
        statistics.minEncodeMs = _encodeStats.minAvgMs;
        statistics.avgEncodeMs = _encodeStats.avgMs;
        statistics.windowAvgEncodeMs = _encodeStats.windowAvgMs;
        statistics.slowEncodes = static_cast<uint32_t>(_encodeStats.slowCount);
    }
    statistics.keyFrames = static_cast<uint32_t>(g_keyFrames.load());
    statistics.encoderCaptureToEncodeMs = _captureToEncodedMs.load();
    return VCM_OK;
}

// Takes the encoder back to its state before InitEncode. The thread is stopped first; after that
// the queue, pool, output buffer and codec can be dealt with without it. It may run repeatedly, as
// the destructor and InitEncode call it whether or not a codec exists.
int32_t H264Encoder::Release()
{
    _inited = false;
    if (_encodingProcessThread != nullptr && _threadRunning) {
        // Marked before the post, so that the thread finds itself told to end once it wakes from
        // the semaphore.
        _encodingProcessThread->SetNotAlive();
        if (_pEncodingSem != SEM_FAILED) {
            (void)sem_post(_pEncodingSem);
        }
        if (!_encodingProcessThread->Stop()) {
            VME_TRACE(kTraceModule, kTraceError, -1, "Stop thread _encodingProcessThread failed");
        } else {
            _threadRunning = false;
        }
    }
    {
        CriticalSectionScope scope(_queueLock);
        _pendingImages.clear();
    }
    {
        CriticalSectionScope scope(_poolLock);
        // The free list is rebuilt from all owned entries, which recovers those that were still
        // queued. Clearing it first keeps an entry from being listed twice and so being handed out
        // for two pictures.
        _freeImages.clear();
        for (auto &entry : _imageBuffers) {
            _freeImages.push_back(entry.second);
        }
    }
    // Wake-ups posted for frames that are gone would make the thread run
    // with an empty queue; harmless, but drain them.
    if (_pEncodingSem != SEM_FAILED) {
        while (sem_trywait(_pEncodingSem) == 0) {
        }
    }
    delete[] _outputBuffer;
    _outputBuffer = nullptr;
    _encodedImage._buffer = nullptr;
    _encodedImage._size = 0;
    _encodedImage._length = 0;
    // The overrides end with the codec they were set on. The next InitEncode fills both fields
    // from its settings, and a saved value from before would no longer fit.
    _keyPeriodOverride = false;
    _qualityOverride = false;
    CriticalSectionScope scope(_codecLock);
    if (_encoderHandle != nullptr) {
        const uint32_t deleted = _api.destroy(_encoderHandle);
        if (deleted != 0) {
            VME_TRACE(kTraceModule, kTraceError, -1, "H264Enc_Delete Failed! Return Code:0x%x", deleted);
            // The handle is kept on failure, so a later Release tries to delete the codec again.
            return VCM_MEMORY;
        }
        // The null handle also makes SettingsUnchanged answer false, so the next InitEncode builds
        // a new codec even for equal settings.
        _encoderHandle = nullptr;
    }
    return VCM_OK;
}

// Replaces the codec by a fresh one with the same creation parameters and control values. The
// thread, queue, pool and output buffer stay; the lock makes the encoding thread wait until the
// new handle is in place.
int32_t H264Encoder::Reset()
{
    if (!_inited) {
        return VCM_UNINITIALIZED;
    }
    CriticalSectionScope scope(_codecLock);
    const uint32_t deleted = _api.destroy(_encoderHandle);
    if (deleted != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "H264Enc_Delete Failed! Return Code:0x%x", deleted);
        return VCM_MEMORY;
    }
    _encoderHandle = nullptr;
    const uint32_t created = _api.create(&_encoderHandle, &_initParam);
    if (created != 0) {
        _encoderHandle = nullptr;
        // Without a codec, Encode, SetRates and the overrides must refuse, which clearing this
        // flag brings about.
        _inited = false;
        VME_TRACE(kTraceModule, kTraceError, -1, "H264Enc_Create Failed! Return Code:0x%x", created);
        return VCM_ERROR;
    }
    const uint32_t applied = _api.control(_encoderHandle, IVL264E_CTRL_SET, &_ctrlCfg);
    if (applied != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "IVL264E_Control Failed! Return Code:0x%x", applied);
        return VCM_ERROR;
    }
    return VCM_OK;
}

// Changes the target bit rate and, unless kKeepFrameRate is given, the frame rate of the running
// codec. The limits and peak ratio that depend on them are worked out again before the whole
// control block is sent in one call.
int32_t H264Encoder::SetRates(uint32_t bitrateKbit, uint32_t frameRate)
{
    if (!_inited) {
        return VCM_UNINITIALIZED;
    }
    if (frameRate == kKeepFrameRate) {
        VME_TRACE(kTraceModule, kTraceInfo, -1,
                  "0xFFFFFFFF == newFrameRate => _ctrlCfg.iBitRate change kbps(%d) to kbps(%d)", _ctrlCfg.iBitRate,
                  static_cast<int>(bitrateKbit));
    } else if (frameRate < 1 || frameRate > 60) {
        return VCM_PARAMETER_ERROR;
    }
    CriticalSectionScope scope(_codecLock);
    // Kept for the way back if the codec refuses the new values.
    const int32_t oldMax = _ctrlCfg.iMaxBitRate;
    const float oldPeak = _ctrlCfg.fPeakRatio;
    const int32_t oldBitRate = _ctrlCfg.iBitRate;
    const float oldFrameRate = _ctrlCfg.fFrameRate;
    // With a maximum of 800, a request for 1000 gives 800 and one for 600 gives 600. A maximum
    // below 1 sets no limit.
    if (_ctrlCfg.iMaxBitRate >= 1 && static_cast<uint32_t>(_ctrlCfg.iMaxBitRate) < bitrateKbit) {
        _ctrlCfg.iBitRate = _ctrlCfg.iMaxBitRate;
        VME_TRACE(kTraceModule, kTraceInfo, -1,
                  "newBitRateKbit(%d)>_ctrlCfg.iMaxBitRate(%d),Limit _ctrlCfg.iBitRate to _ctrlCfg.iMaxBitRate",
                  static_cast<int>(bitrateKbit), _ctrlCfg.iMaxBitRate);
    } else {
        _ctrlCfg.iBitRate = static_cast<int32_t>(bitrateKbit);
        VME_TRACE(kTraceModule, kTraceInfo, -1,
                  " newBitRateKbit:%d, Updating _ctrlCfg.iMaxBitRate = %d and  _ctrlCfg.iBitRate = %d",
                  static_cast<int>(bitrateKbit), _ctrlCfg.iMaxBitRate, _ctrlCfg.iBitRate);
    }
    _ctrlCfg.fPeakRatio = KeyFramePeakRatio(_configuredPeak, static_cast<uint32_t>(std::max(_ctrlCfg.iBitRate, 0)));
    if (frameRate != kKeepFrameRate && static_cast<float>(frameRate) != _ctrlCfg.fFrameRate) {
        _ctrlCfg.fFrameRate = static_cast<float>(frameRate);
    }
    if (_encoderMode == 2 && _ctrlCfg.temporallayer_num == 3) {
        const uint32_t rate = frameRate == kKeepFrameRate ? static_cast<uint32_t>(_ctrlCfg.fFrameRate) : frameRate;
        // At 1280x720 and 15 frames per second, 1200 kbit/s gives 80 and ratio mode 1, 1050 gives
        // 70 and mode 2, and 750 gives 50 and mode 3. The requested rate is used here, not the
        // limited one.
        const auto bitsPerFrame = static_cast<float>(static_cast<double>(bitrateKbit) / (rate == 0 ? 1.0 : rate));
        const int32_t area = _ctrlCfg.iImgWidth * _ctrlCfg.iImgHeight;
        for (const RatioThreshold &t : kRatioThresholds) {
            if (t.area != area) {
                continue;
            }
            // A high value of 0 means there is no upper class, so smaller areas choose between
            // modes 2 and 3.
            if (t.high > 0 && bitsPerFrame > t.high) {
                _ctrlCfg.i3PpDiffRatioMode = 1;
            } else if (bitsPerFrame > t.threshold) {
                _ctrlCfg.i3PpDiffRatioMode = 2;
            } else {
                _ctrlCfg.i3PpDiffRatioMode = 3;
            }
        }
    }
    VME_TRACE(kTraceModule, kTraceInfo, -1,
              "newBitRateKbit:%u, newFrameRate:%u, iLastCfgBitRate:%u, iLastCfgFrameRate:%u, ctrlWidth:%d, "
              "ctrlHeight:%d, encRatio:%u",
              bitrateKbit, frameRate, static_cast<unsigned>(oldBitRate), static_cast<unsigned>(oldFrameRate),
              _ctrlCfg.iImgWidth, _ctrlCfg.iImgHeight, static_cast<unsigned>(_ctrlCfg.i3PpDiffRatioMode));
    const uint32_t applied = _api.control(_encoderHandle, IVL264E_CTRL_SET, &_ctrlCfg);
    if (applied != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "IVL264E_Control Failed! Return Code:0x%x", applied);
        // The codec still runs with the former rates, so the block must show them again; later
        // control calls send the whole block.
        _ctrlCfg.iMaxBitRate = oldMax;
        _ctrlCfg.iBitRate = oldBitRate;
        _ctrlCfg.fFrameRate = oldFrameRate;
        _ctrlCfg.fPeakRatio = oldPeak;
        return VCM_ERROR;
    }
    return VCM_OK;
}

int32_t H264Encoder::SetComplexityControlQP(uint32_t)
{
    return VCM_OK;
}

// Hands out the two costs of the latest encode as the raw bits of doubles, not as converted
// integers: 0.5 arrives as 0x3FE0000000000000. The receiver has to copy the bits back into a
// double.
void H264Encoder::GetFrameCost(uint64_t &first, uint64_t &second)
{
    static_assert(sizeof(double) == sizeof(uint64_t), "frame costs travel as 64-bit words");
    (void)memcpy_s(&first, sizeof(first), &_frameCost[0], sizeof(double));
    (void)memcpy_s(&second, sizeof(second), &_frameCost[1], sizeof(double));
}

// Sets one control field for a time and can restore it. From a key interval of 60, a call with 100
// saves 60 and sets 100, a further call with 200 leaves 60 saved, and kKeepPeriod returns to 60.
// The field's accessors let period and quality share this logic.
int32_t H264Encoder::ApplyOverride(uint32_t value, uint32_t limit, bool &active, uint32_t &saved,
                                   const ControlField &field, bool traceChange)
{
    if (!_inited) {
        return VCM_UNINITIALIZED;
    }
    if (value != kKeepPeriod && value > limit) {
        return VCM_PARAMETER_ERROR;
    }
    CriticalSectionScope scope(_codecLock);
    const uint32_t previous = field.get(_ctrlCfg);
    // Saved just when no override is active; otherwise a second override would replace the
    // configured value with the first override's.
    if (!active) {
        saved = previous;
    }
    uint32_t wanted = value;
    if (value == kKeepPeriod) {
        wanted = saved;
        active = false;
    } else {
        active = true;
    }
    // Also covers kKeepPeriod without an active override: the value was saved a moment ago, so
    // nothing differs and the codec is not called.
    if (wanted == previous) {
        return VCM_OK;
    }
    field.set(_ctrlCfg, wanted);
    const uint32_t applied = _api.control(_encoderHandle, IVL264E_CTRL_SET, &_ctrlCfg);
    if (traceChange) {
        VME_TRACE(kTraceModule, kTraceInfo, -1, "#H264_soft# change quality,old %u new %u result %u", previous, wanted,
                  applied);
    }
    if (applied != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "#H264_soft# IVL264E_Control Failed! Return Code:0x%x", applied);
        // Puts the field back to what the codec still uses, so that a later control call does not
        // send the refused value.
        field.set(_ctrlCfg, previous);
        return VCM_ERROR;
    }
    return VCM_OK;
}

// Accepts 0 to 300, or 0xFFFF to return to the configured interval. The accessors capture nothing,
// so one static pair serves all encoders.
int32_t H264Encoder::SetKeyFramePeriod(uint32_t period)
{
    static const ControlField kKeyInterval = {
        [](const IVL264E_CTRL_PARAM &c) { return static_cast<uint32_t>(c.iKeyInterval); },
        [](IVL264E_CTRL_PARAM &c, uint32_t v) { c.iKeyInterval = static_cast<int32_t>(v); }};
    return ApplyOverride(period, kMaxKeyPeriod, _keyPeriodOverride, _savedKeyPeriod, kKeyInterval, false);
}

// Accepts 0 to 4, or 0xFFFF to return to the configured quality; changes are traced.
int32_t H264Encoder::SetCodecQuality(uint32_t quality)
{
    static const ControlField kQuality = {[](const IVL264E_CTRL_PARAM &c) { return c.eQuality; },
                                          [](IVL264E_CTRL_PARAM &c, uint32_t v) { c.eQuality = v; }};
    return ApplyOverride(quality, kMaxQuality, _qualityOverride, _savedQuality, kQuality, true);
}

// Affects all encoders of the process from their next measured encode; null leaves the threshold
// alone.
int32_t H264Encoder::SetEncodeTimeThreshold(const uint32_t *threshold)
{
    if (threshold != nullptr) {
        g_slowEncodeThresholdMs = *threshold;
    }
    return VCM_OK;
}

void H264Encoder::SetLtrfInfo(uint32_t markedTimeStamp, uint32_t rttMs, uint32_t useLtrf, uint16_t &markInterval)
{
    _ltr.SetLtrfInfo(markedTimeStamp, rttMs, useLtrf, markInterval);
}

int32_t H264Encoder::Version(char *buffer, uint32_t length)
{
    static const char kText[] = "VL/H264 version 1.0.0\n";
    // sizeof counts the terminator, so the text of 22 characters needs a buffer of at least 23
    // bytes.
    if (buffer == nullptr || length < sizeof(kText)) {
        return VCM_PARAMETER_ERROR;
    }
    return strcpy_s(buffer, length, kText) == 0 ? VCM_OK : VCM_PARAMETER_ERROR;
}

}  // namespace vme_engine
