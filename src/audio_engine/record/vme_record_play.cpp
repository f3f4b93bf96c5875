// Record and play slots over the audio-file layer.
#include "audio_engine/record/vme_record_play.h"

#include <atomic>

#include "audio_engine/file/vme_wav_format.h"
#include "audio_engine/log/vme_log.h"
#include "audio_engine/notify/vme_notify.h"
#include "audio_engine/os/vme_os_guard.h"
#include "audio_engine/signal/pcm_mix.h"

namespace {

// Plays files into audio frames and records frames into files through slots, each holding a file,
// a state and a lock. A start opens the new file before closing the old one, so a failed start
// leaves the slot as it was. Channel recording adds two buffer pools, which
// VME_MultdEroro_FrameRecording drains into a mono mix, a stereo file or one side alone;
// microphone recording has no pools and takes frames through VME_MultdEroro_RecordSound. Init must
// precede other use and Release must follow it, as they create and delete the lock. The slots
// share one recording rate.
constexpr uint32_t kDefaultRecordRate = 8000;
// Samples in one pool buffer at two bytes each; it bounds the stack arrays that hold a frame
// below.
constexpr uint32_t kMaxSamples = VME_RECORD_POOL_BYTES / 2;

#define RP_LOG(level, ...) VME_LOG(VME_LOG_SLOT_CONF, level, __VA_ARGS__)

// Rate of the file recording started last, shared by all slots and therefore atomic rather than
// under a slot's lock.
std::atomic<uint32_t> g_recordRate {kDefaultRecordRate};

uint32_t MapOpen(uint32_t result)
{
    if (result == VME_FILE_ERR_REFUSED) {
        return VME_RP_ERR_REQUEST;
    }
    return result == VME_FILE_ERR_MEMORY ? VME_RP_ERR_MEMORY : VME_RP_ERR_OPEN;
}

bool FrameRateOk(const VME_AUDIO_FRAME_STRU *frame)
{
    if (frame == nullptr || frame->pData == nullptr) {
        return false;
    }
    int32_t r = frame->iFrequency;
    // These rates divide by 100, so 10 ms is a whole number of samples, for example 441 at 44100.
    return r == 8000 || r == 16000 || r == 24000 || r == 44100 || r == 48000;
}

void PrepareFrame(VME_AUDIO_FRAME_STRU *frame)
{
    frame->iBitsPerSample = 16;
    frame->iChannels = 1;
    // Bytes of 10 ms in 16-bit mono, rate / 100 samples of two bytes: 16000 gives 320. The
    // caller's own size is overwritten, so its buffer must hold at least this much.
    frame->iBytes = frame->iFrequency / 50;
}

bool SameName(const char *a, const char *b)
{
    return VME_OS_StrNCmp(a, b, 32) == 0;
}

// The open request of a recording; 0 or VME_RP_ERR_REQUEST.
uint32_t RecordRequest(const VME_AUDIO_FILE_STRU &sink, const VME_RECORD_PARAMS_STRU &params, bool stereo,
                       VME_FILE_OPEN_STRU *req)
{
    (void)VME_mmset(req, sizeof(*req), 0, sizeof(*req));
    if (params.enMode > VME_RECORD_STEREO) {
        return VME_RP_ERR_REQUEST;
    }
    req->stSource = sink;
    // Two channels need both a channel recording and the stereo mode; a microphone recording stays
    // at one even when stereo is requested.
    req->uiChannels = stereo && params.enMode == VME_RECORD_STEREO ? 2U : 1U;
    req->uiSampleRate = params.iSampleFreq;
    req->fGain = 1.0F;
    req->uiExtra = params.iRate;
    // A callback sink receives raw samples, so the codec name is not examined.
    if (sink.enType == VME_FILE_TYPE_CALLBACK) {
        req->uiFormat = VME_FILE_FORMAT_RAW;
        return 0;
    }
    req->uiFormat = VME_FILE_FORMAT_WAV;
    // One byte longer than the copy limit and zeroed, so the name stays terminated even when the
    // copy fills 32 characters.
    char name[33] = {0};
    (void)VME_memcpy(name, sizeof(name) - 1, params.cCodecName, sizeof(params.cCodecName));
    if (SameName(name, "L8") || SameName(name, "L16")) {
        req->uiFormatTag = VME_WAV_TAG_PCM;
        req->uiBitsPerSample = SameName(name, "L8") ? 8U : 16U;
    } else if (SameName(name, "PCMA") || SameName(name, "PCMU")) {
        req->uiFormatTag = SameName(name, "PCMA") ? VME_WAV_TAG_ALAW : VME_WAV_TAG_ULAW;
        // Both G.711 codecs are fixed at 8000 Hz with 8 bits, whatever rate was requested.
        req->uiSampleRate = 8000;
        req->uiBitsPerSample = 8;
    } else {
        return VME_RP_ERR_REQUEST;
    }
    return 0;
}

// Runs under the slot's lock, or from release when nobody else uses the slot. VME_PCMPool_Destroy
// accepts null, so slots without pools can pass through too. Clearing the pointers makes
// VME_MultdEroro_FrameRecording return early.
void FreePools(VME_RECORD_COMMON_STRU *slot)
{
    VME_PCMPool_Destroy(slot->pPoolA);
    VME_PCMPool_Destroy(slot->pPoolB);
    slot->pPoolA = nullptr;
    slot->pPoolB = nullptr;
    pcm_resample_destroy(slot->pResampler);
    slot->pResampler = nullptr;
}

uint32_t StartRecording(VME_RECORD_COMMON_STRU *slot, const VME_AUDIO_FILE_STRU *sink,
                        const VME_RECORD_PARAMS_STRU *params, bool channel)
{
    if (slot == nullptr || sink == nullptr || params == nullptr) {
        return VME_RP_ERR_REQUEST;
    }
    VME_FILE_OPEN_STRU req {};
    uint32_t ret = RecordRequest(*sink, *params, channel, &req);
    if (ret != 0) {
        return ret;
    }
    VmeLockGuard guard(slot->hLock);
    VME_FILE_STRU *file = nullptr;
    ret = VME_File_Open(&file, &req, VME_FILE_MODE_WRITE);
    if (ret != VME_FILE_OK) {
        return MapOpen(ret);
    }
    VME_PCMPOOL_STRU *a = nullptr;
    VME_PCMPOOL_STRU *b = nullptr;
    // Create nulls its out pointer on failure, so b has nothing to destroy here; a is null if it
    // failed itself and valid if b did.
    if (channel && (VME_PCMPool_Create(&a, VME_RECORD_POOL_FRAMES, VME_RECORD_POOL_BYTES) != 0 ||
                    VME_PCMPool_Create(&b, VME_RECORD_POOL_FRAMES, VME_RECORD_POOL_BYTES) != 0)) {
        VME_PCMPool_Destroy(a);
        VME_File_Close(file);
        return VME_RP_ERR_MEMORY;
    }
    // Nothing after this point can fail the start, so the previous recording may now be given up.
    FreePools(slot);
    VME_File_Close(slot->pFile);
    slot->pFile = file;
    slot->pPoolA = a;
    slot->pPoolB = b;
    slot->iRateA = 0;
    slot->iRateB = 0;
    slot->bPaused = 0;
    // Assigned rather than or-ed, which clears a stopped or changed flag left from before.
    slot->uiState = VME_SLOT_STARTED;
    // Takes the rate of the opened file, not the requested one: PCMA asked for at 16000 stores
    // 8000. Callback sinks leave the shared rate alone.
    if (sink->enType != VME_FILE_TYPE_CALLBACK) {
        g_recordRate.store(req.uiSampleRate);
    }
    return 0;
}

// The frame borrows the node's buffer without copying, so it must not be used after the node is
// freed. Width and channels are fixed at 16-bit mono instead of being read from the node.
VME_AUDIO_FRAME_STRU NodeFrame(const VME_PCM_NODE_STRU *node)
{
    VME_AUDIO_FRAME_STRU frame {};
    frame.pData = node->pucData;
    frame.iBytes = node->iLength;
    frame.iFrequency = node->iFrequency;
    frame.iBitsPerSample = 16;
    frame.iChannels = 1;
    return frame;
}

void WriteOne(VME_RECORD_COMMON_STRU *slot, VME_PCMPOOL_STRU *pool)
{
    VME_PCM_NODE_STRU *node = nullptr;
    // An empty pool is normal here and writes nothing.
    if (VME_PCMPool_Read(pool, &node) != 0 || node == nullptr) {
        return;
    }
    VME_AUDIO_FRAME_STRU frame = NodeFrame(node);
    uint32_t ret = VME_File_Write_PreProcess(slot->pFile, &frame, nullptr);
    if (ret != 0) {
        RP_LOG(VME_LOG_ERROR, "Conf Frame Recording Write err %d", static_cast<int>(ret));
    }
    // Returned after a failed write as well; otherwise repeated errors would drain the pool.
    VME_PCMPool_FreeNode(node);
}

int32_t Count(VME_PCMPOOL_STRU *pool)
{
    int32_t count = 0;
    VME_PCMPool_GetCount(pool, &count);
    return count;
}

// Converts B to A's rate when they differ: false when no resampler.
bool MatchRates(VME_RECORD_COMMON_STRU *slot, VME_AUDIO_FRAME_STRU &a, VME_AUDIO_FRAME_STRU &b, int16_t *converted)
{
    if (a.iFrequency == b.iFrequency) {
        return true;
    }
    // The resampler is kept from frame to frame and rebuilt when either side's rate differs from
    // the pair it was made for.
    if (slot->pResampler == nullptr || slot->iRateA != a.iFrequency || slot->iRateB != b.iFrequency) {
        pcm_resample_destroy(slot->pResampler);
        slot->pResampler = nullptr;
        // The sizes are samples per 10 ms: from 8000 to 16000, 80 go in and 160 come out.
        int32_t ret = pcm_resample_create(b.iFrequency, a.iFrequency, b.iFrequency / 100, a.iFrequency / 100,
                                          &slot->pResampler);
        if (ret != 0) {
            RP_LOG(VME_LOG_ERROR, "pcm_resample_create err %d", ret);
            return false;
        }
        slot->iRateA = a.iFrequency;
        slot->iRateB = b.iFrequency;
    }
    (void)pcm_resample_process(static_cast<const int16_t *>(b.pData), converted, slot->pResampler);
    b.pData = converted;
    // The converted frame covers the same 10 ms at A's rate, so it has A's length, for example 320
    // bytes at 16000. The mix and the stereo write rely on both sides matching.
    b.iBytes = a.iBytes;
    b.iFrequency = a.iFrequency;
    return true;
}

// Takes at most one frame from each pool and writes them as one, with silence for a missing side.
// The caller holds the slot's lock and has checked the file and both pools.
void WriteBoth(VME_RECORD_COMMON_STRU *slot, uint32_t mode)
{
    VME_PCM_NODE_STRU *na = nullptr;
    VME_PCM_NODE_STRU *nb = nullptr;
    if (Count(slot->pPoolA) > 0) {
        (void)VME_PCMPool_Read(slot->pPoolA, &na);
    }
    if (Count(slot->pPoolB) > 0) {
        (void)VME_PCMPool_Read(slot->pPoolB, &nb);
    }
    if (na == nullptr && nb == nullptr) {
        return;
    }
    int16_t silence[kMaxSamples] = {0};
    int16_t converted[kMaxSamples] = {0};
    // A missing side copies the other's description and then has its data replaced by silence. If
    // B alone has a frame of 320 bytes at 16000, A becomes 320 bytes of silence at 16000, so
    // lengths and rates agree.
    VME_AUDIO_FRAME_STRU a = na != nullptr ? NodeFrame(na) : NodeFrame(nb);
    VME_AUDIO_FRAME_STRU b = nb != nullptr ? NodeFrame(nb) : NodeFrame(na);
    if (na == nullptr) {
        a.pData = silence;
    }
    if (nb == nullptr) {
        b.pData = silence;
        // Without a B frame there is nothing to convert; MatchRates builds a new resampler when B
        // returns at a different rate.
        pcm_resample_destroy(slot->pResampler);
        slot->pResampler = nullptr;
    }
    // When no resampler can be made the pair goes unwritten, but its nodes are still returned
    // below.
    if (MatchRates(slot, a, b, converted)) {
        uint32_t ret = 0;
        if (mode == VME_RECORD_STEREO) {
            ret = VME_File_Write_PreProcess(slot->pFile, &a, &b);
        } else {
            int16_t mixed[kMaxSamples];
            const int16_t *frames[2] = {static_cast<const int16_t *>(a.pData), static_cast<const int16_t *>(b.pData)};
            // The mixer counts samples, so the byte length is halved.
            VME_PCM_MixFrames(a.iBytes / 2, frames, mixed, 2);
            VME_AUDIO_FRAME_STRU m = a;
            m.pData = mixed;
            ret = VME_File_Write_PreProcess(slot->pFile, &m, nullptr);
        }
        if (ret != 0) {
            RP_LOG(VME_LOG_ERROR, "Conf Frame Recording Write err %d", static_cast<int>(ret));
        }
    }
    // The nodes go back only after the write, because the frames point into their buffers and a
    // producer could refill them at once.
    if (na != nullptr) {
        VME_PCMPool_FreeNode(na);
    }
    if (nb != nullptr) {
        VME_PCMPool_FreeNode(nb);
    }
}

void SetGain(VME_PLAY_COMMON_STRU *slot, float gain)
{
    slot->fVolumeScaling = gain;
}

// A recording slot stores no gain; this empty overload lets ChangeStarted compile for both slot
// types.
void SetGain(VME_RECORD_COMMON_STRU *, float) {}

// A pause or gain change of a slot that holds a file and is not stopped.
template <class Slot>
uint32_t ChangeStarted(Slot *slot, int32_t pause, const float *gain)
{
    if (slot == nullptr) {
        return VME_RP_ERR_REQUEST;
    }
    VmeLockGuard guard(slot->hLock);
    // On a stopped or empty slot the request is dropped and still returns 0, so success does not
    // prove that anything changed.
    if (slot->pFile != nullptr && (slot->uiState & VME_SLOT_STOPPED) == 0) {
        slot->uiState |= VME_SLOT_CHANGED;
        // A non-null gain selects the gain change and pause is ignored; null selects the pause
        // change.
        if (gain != nullptr) {
            SetGain(slot, *gain);
            VME_File_SetGain(slot->pFile, *gain);
        } else {
            slot->bPaused = pause;
            VME_File_SetPause(slot->pFile, pause);
        }
    }
    return 0;
}

// A 10 ms frame exchanged with the slot's file under the slot's lock.
template <class Slot, class Fn>
uint32_t WithFrameFile(Slot *slot, VME_AUDIO_FRAME_STRU *frame, Fn fn)
{
    if (slot == nullptr || !FrameRateOk(frame)) {
        return VME_RP_ERR_REQUEST;
    }
    VmeLockGuard guard(slot->hLock);
    if (slot->pFile == nullptr) {
        return VME_RP_ERR_NO_FILE;
    }
    // Adjusted after the checks, so a call refused for its rate or for a missing file leaves the
    // frame as it was.
    PrepareFrame(frame);
    return fn(slot->pFile);
}

}  // namespace

// Wipes the slot before use. Calling it on a slot that still holds a file or a lock would lose
// both pointers, so such a slot has to be released first.
uint32_t VME_PlaySlot_Init(VME_PLAY_COMMON_STRU *slot)
{
    if (slot == nullptr) {
        return VME_RP_ERR_REQUEST;
    }
    (void)VME_mmset(slot, sizeof(*slot), 0, sizeof(*slot));
    slot->hLock = VME_OS_CriticalSection_Create();
    slot->fVolumeScaling = 1.0F;
    slot->uiState = VME_SLOT_STOPPED;
    return slot->hLock != nullptr ? 0U : VME_RP_ERR_MEMORY;
}

void VME_PlaySlot_Release(VME_PLAY_COMMON_STRU *slot)
{
    if (slot == nullptr) {
        return;
    }
    // No lock is taken, since the lock itself is deleted here: other threads must have finished
    // with the slot.
    VME_File_Close(slot->pFile);
    slot->pFile = nullptr;
    if (slot->hLock != nullptr) {
        (void)VME_OS_CriticalSection_Delete(slot->hLock);
        slot->hLock = nullptr;
    }
}

uint32_t VME_RecordSlot_Init(VME_RECORD_COMMON_STRU *slot)
{
    if (slot == nullptr) {
        return VME_RP_ERR_REQUEST;
    }
    (void)VME_mmset(slot, sizeof(*slot), 0, sizeof(*slot));
    // The state stays 0 from the wipe, whereas a play slot begins as VME_SLOT_STOPPED. An idle
    // recording slot is recognised by its null file.
    slot->hLock = VME_OS_CriticalSection_Create();
    return slot->hLock != nullptr ? 0U : VME_RP_ERR_MEMORY;
}

void VME_RecordSlot_Release(VME_RECORD_COMMON_STRU *slot)
{
    if (slot == nullptr) {
        return;
    }
    FreePools(slot);
    VME_File_Close(slot->pFile);
    slot->pFile = nullptr;
    if (slot->hLock != nullptr) {
        (void)VME_OS_CriticalSection_Delete(slot->hLock);
        slot->hLock = nullptr;
    }
}

uint32_t VME_MultdEroro_StartPlayingFileCommon(VME_PLAY_COMMON_STRU *slot, const VME_AUDIO_FILE_STRU *source,
                                               const VME_PLAY_FILE_PARAMS_STRU *params)
{
    if (slot == nullptr || source == nullptr || params == nullptr) {
        return VME_RP_ERR_REQUEST;
    }
    VME_FILE_OPEN_STRU req {};
    req.stSource = *source;
    req.uiFormat = params->iFileFormat;
    req.fGain = params->fVolumeScaling;
    req.iLoop = params->iLoop;
    VmeLockGuard guard(slot->hLock);
    VME_FILE_STRU *file = nullptr;
    uint32_t ret = VME_File_Open(&file, &req, VME_FILE_MODE_READ);
    if (ret != VME_FILE_OK) {
        return MapOpen(ret);  // the slot keeps what it had
    }
    VME_File_Close(slot->pFile);
    slot->pFile = file;
    slot->iMixWithMic = params->iMixWithMic;
    slot->fVolumeScaling = params->fVolumeScaling;
    slot->bPaused = 0;
    slot->uiState = VME_SLOT_STARTED;
    return 0;
}

uint32_t VME_MultdEroro_IsPlayingFile(VME_PLAY_COMMON_STRU *slot, uint32_t *state)
{
    if (state == nullptr) {
        return VME_RP_ERR_REQUEST;
    }
    // A missing slot counts as not playing rather than as an error.
    if (slot == nullptr) {
        *state = 0;
        return 0;
    }
    // A paused slot still counts as playing, because pausing does not set the stopped flag.
    VmeLockGuard guard(slot->hLock);
    *state = slot->pFile != nullptr && (slot->uiState & VME_SLOT_STOPPED) == 0 ? 1U : 0U;
    return 0;
}

uint32_t VME_MultdEroro_PausePlayingFile(VME_PLAY_COMMON_STRU *slot, int32_t pause)
{
    return ChangeStarted(slot, pause, nullptr);
}

uint32_t VME_MultdEroro_SetFilePlayoutScaling(VME_PLAY_COMMON_STRU *slot, float gain)
{
    return ChangeStarted(slot, 0, &gain);
}

uint32_t VME_MultdEroro_StopPlayingFileCommon(VME_PLAY_COMMON_STRU *slot)
{
    // Stopping a missing slot succeeds, and so does stopping twice, as the file pointer is cleared
    // the first time.
    if (slot == nullptr) {
        return 0;
    }
    VmeLockGuard guard(slot->hLock);
    VME_File_Close(slot->pFile);
    slot->pFile = nullptr;
    slot->uiState = VME_SLOT_STOPPED;
    return 0;
}

uint32_t VME_MultdEroro_SetMixWithMic(VME_PLAY_COMMON_STRU *slot, int32_t value)
{
    if (slot == nullptr) {
        return VME_RP_ERR_REQUEST;
    }
    VmeLockGuard guard(slot->hLock);
    slot->iMixWithMic = value;
    return 0;
}

uint32_t VME_MultdEroro_LocalPlaying(VME_PLAY_COMMON_STRU *slot, VME_AUDIO_FRAME_STRU *frame)
{
    // The result of the read goes straight to the caller. Reaching the end of the file neither
    // closes it nor raises an event here, unlike VME_MultdEroro_RemotePlaying.
    return WithFrameFile(slot, frame, [frame](VME_FILE_STRU *file) { return VME_File_Read_PreProcess(file, frame); });
}

uint32_t VME_MultdEroro_RemotePlaying(VME_PLAY_COMMON_STRU *slot, int32_t rate, const int16_t *mic, int16_t *out,
                                      int32_t channel)
{
    // Ten milliseconds must fit the stack buffer below; a rate of 48000 needs 480 samples.
    if (slot == nullptr || out == nullptr || rate <= 0 || rate / 100 > static_cast<int32_t>(kMaxSamples)) {
        return VME_RP_ERR_REQUEST;
    }
    uint32_t ret = 0;
    {
        // The guard lives in this inner block, and the end of the file is the one case that leaves
        // the block without returning, so the event further down is sent unlocked.
        VmeLockGuard guard(slot->hLock);
        if (slot->pFile == nullptr) {
            return VME_RP_ERR_NO_FILE;
        }
        int16_t samples[kMaxSamples];
        VME_AUDIO_FRAME_STRU frame {samples, rate / 50, rate, 16, 1, 0, 0, 0, 0};
        ret = VME_File_Read_PreProcess(slot->pFile, &frame);
        // The file is closed and the slot stopped at once, so the next call gets
        // VME_RP_ERR_NO_FILE and the end event is sent once per file. Nothing is written to out on
        // this path.
        if (ret == VME_FILE_END) {
            slot->uiState = VME_SLOT_STOPPED;
            VME_File_Close(slot->pFile);
            slot->pFile = nullptr;
        } else if (ret != 0) {
            RP_LOG(VME_LOG_ERROR, "Conf File Read err %d", static_cast<int>(ret));
            // Other read errors keep the file open, so the next call tries again.
            return ret;
        } else {
            int32_t count = rate / 100;
            // A null microphone frame has the same effect as mixing turned off: the output is the
            // file's sound alone.
            if (slot->iMixWithMic != 0 && mic != nullptr) {
                const int16_t *frames[2] = {samples, mic};
                VME_PCM_MixFrames(count, frames, out, 2);
            } else {
                (void)VME_memcpy(out, static_cast<size_t>(count) * 2, samples, static_cast<size_t>(count) * 2);
            }
            return 0;
        }
    }
    int32_t id = channel;  // raised outside the slot's lock
    VME_Notify_SendEvent(VME_REMOTE_PLAY_END_NOTIFY, &id);
    return ret;
}

uint32_t VME_MutdEroro_StartRecordingCommon(VME_RECORD_COMMON_STRU *slot, const VME_AUDIO_FILE_STRU *sink,
                                            const VME_RECORD_PARAMS_STRU *params)
{
    return StartRecording(slot, sink, params, true);
}

uint32_t VME_Conf_StartRecordingMicrophone(VME_RECORD_COMMON_STRU *slot, const VME_AUDIO_FILE_STRU *sink,
                                           const VME_RECORD_PARAMS_STRU *params)
{
    // With false no pools are created, so VME_MultdEroro_FrameRecording returns without writing
    // for this slot.
    return StartRecording(slot, sink, params, false);
}

uint32_t VME_MutdEroro_PauseRecordingCommon(VME_RECORD_COMMON_STRU *slot, int32_t pause)
{
    return ChangeStarted(slot, pause, nullptr);
}

uint32_t VME_MutdEroro_StopChannelRecording(VME_RECORD_COMMON_STRU *slot)
{
    if (slot == nullptr) {
        return 0;
    }
    VmeLockGuard guard(slot->hLock);
    // Freed under the slot's lock, so that VME_MultdEroro_FrameRecording cannot be halfway through
    // a pool. The shared recording rate is left as it is.
    FreePools(slot);
    VME_File_Close(slot->pFile);
    slot->pFile = nullptr;
    slot->uiState = VME_SLOT_STOPPED;
    return 0;
}

uint32_t VME_MutdEroro_StopRecordingCommon(VME_RECORD_COMMON_STRU *slot)
{
    if (slot == nullptr) {
        return 0;
    }
    VmeLockGuard guard(slot->hLock);
    // Unlike VME_MutdEroro_StopChannelRecording, this leaves pools in place. The null file keeps
    // them from being drained, and the next successful start or the release destroys them.
    VME_File_Close(slot->pFile);
    slot->pFile = nullptr;
    slot->uiState = 0;
    g_recordRate.store(kDefaultRecordRate);
    return 0;
}

uint32_t VME_MultdEroro_FrameRecording(VME_RECORD_COMMON_STRU *slot, int32_t sentActive, int32_t recvActive,
                                       uint32_t mode)
{
    if (slot == nullptr) {
        return VME_RP_ERR_REQUEST;
    }
    VmeLockGuard guard(slot->hLock);
    // Checked under the lock, because a stop on another thread may have removed the file or the
    // pools just before. This counts as nothing to do, not as an error.
    if (slot->pFile == nullptr || slot->pPoolA == nullptr || slot->pPoolB == nullptr) {
        return 0;
    }
    if (mode == VME_RECORD_SENT || mode == VME_RECORD_RECEIVED) {
        // The single-side modes do not wait for a frame; with nothing queued, this call writes
        // nothing.
        WriteOne(slot, mode == VME_RECORD_SENT ? slot->pPoolA : slot->pPoolB);
        return 0;
    }
    // If both sides are active and only A has a frame, it stays queued until B's arrives and the
    // two are written together. If B is inactive, A is written at once against silence.
    if ((sentActive != 0 && Count(slot->pPoolA) == 0) || (recvActive != 0 && Count(slot->pPoolB) == 0)) {
        return 0;  // wait for the active side's frame
    }
    WriteBoth(slot, mode);
    return 0;
}

uint32_t VME_MultdEroro_RecordSound(VME_RECORD_COMMON_STRU *slot, VME_AUDIO_FRAME_STRU *frame)
{
    return WithFrameFile(slot, frame, [frame](VME_FILE_STRU *file) {
        uint32_t ret = VME_File_Write_PreProcess(file, frame, nullptr);
        // Here a failed write is returned as well as logged, while VME_MultdEroro_FrameRecording
        // logs it and returns 0.
        if (ret != 0) {
            RP_LOG(VME_LOG_ERROR, "MultdEroro File Write err %d", static_cast<int>(ret));
        }
        return ret;
    });
}

uint32_t VME_MultdEroro_IsRecording(VME_RECORD_COMMON_STRU *slot, uint32_t *flag)
{
    if (slot == nullptr || flag == nullptr) {
        return VME_RP_ERR_REQUEST;
    }
    // The open file alone decides, so a paused recording still counts as recording.
    VmeLockGuard guard(slot->hLock);
    *flag = slot->pFile != nullptr ? 1U : 0U;
    return 0;
}

uint32_t VME_MultdEroro_GetRecordRate(void)
{
    // Gives 8000 until a file recording has started, and again after a reset or
    // VME_MutdEroro_StopRecordingCommon.
    return g_recordRate.load();
}

void VME_MultdEroro_ResetRecordRate(void)
{
    g_recordRate.store(kDefaultRecordRate);
}
