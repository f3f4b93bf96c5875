// The process-wide resampler table.
#include "media_layer/audio_settings/media_audio_resample.h"

#include <map>
#include <memory>
#include <mutex>

#include "media_layer/audio/media_audio_common.h"
#include "media_layer/common/media_log.h"
#include "media_layer/engine/media_vme_ops.h"

namespace {

// The one failure value of all four calls; the reason is found only in the log.
constexpr uint32_t kFail = 0xFFFFFFFFU;
constexpr int32_t kBytesPerSample = 2;

// One open resampler. The rates and sample counts are set before the entry enters the table and
// never change afterwards, so they may be read without a lock. The handle and the closed flag
// change later and are touched only under the entry's own mutex.
struct ResampleInfo {
    int32_t inRate = 0;
    int32_t outRate = 0;
    int32_t inSamples10ms = 0;
    int32_t outSamples10ms = 0;
    void *handle = nullptr;
    // Held across every engine call on the handle; closed is set once the
    // engine resampler is gone.
    std::mutex use;
    bool closed = false;
};

// Guards the table and g_lastId. Where both locks are held, this one is taken first and the
// entry's mutex second; Find lets go of it before its callers lock an entry, so the order is never
// reversed.
std::mutex g_tableLock;
std::map<int32_t, std::shared_ptr<ResampleInfo>> g_table;
int32_t g_lastId = 0;

// Hands out a shared owner, so the entry outlives an erase by Audio_ResampleClose. The table lock
// is gone on return, which is why callers must test closed once they hold the entry's mutex.
std::shared_ptr<ResampleInfo> Find(int32_t id)
{
    std::lock_guard<std::mutex> lock(g_tableLock);
    auto it = g_table.find(id);
    return it == g_table.end() ? nullptr : it->second;
}

// The engine call gets two bare pointers and no lengths, so these checks are all that ties the
// frames to what it reads and writes.
bool CheckApplyFrames(const ResampleInfo &info, const MediaAudioFrame *source, const MediaAudioFrame *destination)
{
    if (source == nullptr || destination == nullptr || source->pBuffer == nullptr ||
        destination->pBuffer == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "input/output frame is NULL! srcBuf(%p) dstBuf(%p)",
                   source != nullptr ? static_cast<const void *>(source->pBuffer) : nullptr,
                   destination != nullptr ? static_cast<const void *>(destination->pBuffer) : nullptr);
        return false;
    }
    if (source->iSamplesPerSec != info.inRate) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "srcFreq(%d) is not equal with the value(%d) while create resample. ",
                   source->iSamplesPerSec, info.inRate);
        return false;
    }
    // Exactly 10 ms must come in: a resampler opened for 48000 Hz takes 480 samples, no more and
    // no fewer.
    if (source->iSamples != info.inSamples10ms) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "iSamples(%d) is not the length of 10ms.", source->iSamples);
        return false;
    }
    // The engine reads and writes 16-bit samples: other sample sizes would
    // make it run past the frames' buffers.
    if (source->iBytesPerSample != kBytesPerSample) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "iBytesPerSample(%d) is not 16-bit PCM.", source->iBytesPerSample);
        return false;
    }
    // For 480 samples this is 960 bytes. The data length must match exactly, while the buffer may
    // be larger.
    const uint32_t inBytes = static_cast<uint32_t>(info.inSamples10ms * kBytesPerSample);
    if (source->uiDataLen != inBytes || source->uiBufferLen < inBytes) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "uiDataLen(%u) is not the length of 10ms.", source->uiDataLen);
        return false;
    }
    // Only the capacity matters on the output side: 16000 Hz needs room for 160 samples, or 320
    // bytes.
    if (destination->uiBufferLen < static_cast<uint32_t>(info.outSamples10ms * kBytesPerSample)) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "dst uiBufferLen(%u) is not enough for 10ms.", destination->uiBufferLen);
        return false;
    }
    return true;
}

}  // namespace

uint32_t Audio_ResampleCreate(int32_t inRate, int32_t outRate, int32_t *id)
{
    if (id == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "id is NULL!");
        return kFail;
    }
    std::lock_guard<std::mutex> lock(g_tableLock);
    // Ids are positive and start at 1. The number is used up only on success, so after a failed
    // open the next call tries the same one.
    const int32_t candidate = g_lastId + 1;
    if (g_table.count(candidate) != 0 || candidate <= 0) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "this id is already create,close it first!");
        return kFail;
    }
    auto info = std::make_shared<ResampleInfo>();
    info->inRate = inRate;
    info->outRate = outRate;
    // Whole-number division gives the samples in 10 ms: 44100 becomes 441.
    info->inSamples10ms = inRate / 100;
    info->outSamples10ms = outRate / 100;
    // On failure nothing has been put into the table yet, so the new entry just goes away with its
    // pointer.
    const int32_t ret = MediaVme()->VME_OpenResample(inRate, outRate, &info->handle);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "err>VME_OpenResample:ret(%d)", ret);
        VMEApiCallError(ret, "VME_OpenResample");
        return kFail;
    }
    g_table.emplace(candidate, std::move(info));
    *id = candidate;
    g_lastId = candidate;
    return 0;
}

// Resets the engine resampler while the id, the rates and the handle stay the same.
uint32_t Audio_ResampleClear(int32_t id)
{
    const std::shared_ptr<ResampleInfo> info = Find(id);
    if (info == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "this id is not created!");
        return kFail;
    }
    std::lock_guard<std::mutex> use(info->use);
    // A close can finish between Find and the lock above; the handle is null by then and must not
    // reach the engine.
    if (info->closed) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "this id is not created!");
        return kFail;
    }
    const int32_t ret = MediaVme()->VME_ReinitResample(info->handle);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "err>VME_ReinitResample:ret(%d)", ret);
        VMEApiCallError(ret, "VME_ReinitResample");
        return kFail;
    }
    return 0;
}

uint32_t Audio_ResampleApply(const MediaAudioFrame *source, MediaAudioFrame *destination, int32_t id)
{
    const std::shared_ptr<ResampleInfo> info = Find(id);
    if (info == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "handle is NULL!");
        return kFail;
    }
    // Runs before the entry is locked, which is fine because it reads only the fields that never
    // change.
    if (!CheckApplyFrames(*info, source, destination)) {
        return kFail;
    }
    std::lock_guard<std::mutex> use(info->use);
    if (info->closed) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "handle is NULL!");
        return kFail;
    }
    const int32_t ret = MediaVme()->VME_ApplyResample(reinterpret_cast<const int16_t *>(source->pBuffer),
                                                      reinterpret_cast<int16_t *>(destination->pBuffer),
                                                      info->handle);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "err>VME_ApplyResample:ret(%d)", ret);
        VMEApiCallError(ret, "VME_ApplyResample");
        return kFail;
    }
    // The output frame is described only after the engine succeeded, so a failed call leaves its
    // fields alone. Its buffer length is never changed, being the caller's capacity.
    destination->eFrameType = source->eFrameType;
    destination->iChannels = source->iChannels;
    destination->iBytesPerSample = source->iBytesPerSample;
    destination->iSamplesPerSec = info->outRate;
    destination->iSamples = info->outSamples10ms;
    // At 16000 Hz this gives 160 times 2, or 320 bytes.
    destination->uiDataLen = static_cast<uint32_t>(destination->iSamples * destination->iBytesPerSample);
    return 0;
}

// The table lock is held to the end, so no other call can look up the id while it is being closed.
uint32_t Audio_ResampleClose(int32_t id)
{
    std::lock_guard<std::mutex> lock(g_tableLock);
    auto it = g_table.find(id);
    if (it == g_table.end()) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "this id is not created!");
        return kFail;
    }
    // Kept past the erase: the guard below must unlock a living mutex.
    const std::shared_ptr<ResampleInfo> keep = it->second;
    ResampleInfo &info = *keep;
    std::lock_guard<std::mutex> use(info.use);  // waits for an apply under way
    const int32_t ret = MediaVme()->VME_CloseResample(info.handle);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "err>VME_CloseResample:ret(%d)", ret);
        VMEApiCallError(ret, "VME_CloseResample");
        // The entry stays in the table when the engine refuses, so the id remains valid and the
        // close can be tried again.
        return kFail;
    }
    // Set while the mutex is still held: an apply or clear that found the entry earlier and waits
    // for the mutex sees the flag and gives up.
    info.closed = true;
    info.handle = nullptr;
    g_table.erase(it);
    return 0;
}
