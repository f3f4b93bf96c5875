// File objects: opening a handler, reading and writing 10 ms frames with
// rate conversion, loops, pause and gain.
#include "audio_engine/file/vme_file.h"

#include "audio_engine/log/vme_log.h"
#include "audio_engine/os/vme_os.h"

namespace {

// Moves audio between the caller's frames and a handler that runs at its own sample rate. Both
// pre-process calls first settle the resamplers through KeepResampler, then pass 10 ms blocks one
// at a time. Reading uses resampler slot 0 and applies the gain last, over the whole frame;
// writing uses slot 0 for the first channel and slot 1 for the second, with no gain. Resamplers,
// loop count, pause flag and gain memory persist in the file object between calls. VME_File_Open
// must have succeeded first, because the handler is used without a null check.
constexpr int32_t kMaxRate = 48000;

#define FILE_LOG(level, ...) VME_LOG(VME_LOG_SLOT_CONF, level, __VA_ARGS__)

bool RateOk(int32_t rate)
{
    // The multiple of 100 makes 10 ms a whole number of samples: 44100 gives 441, while 11025 is
    // refused.
    return rate >= 8000 && rate <= kMaxRate && rate % 100 == 0;
}

// Keeps the resampler of input index from rate `from` to `to`: dropped
// when the rates agree, rebuilt when the caller's rate changed.
uint32_t KeepResampler(VME_FILE_STRU *file, int index, int32_t callerRate, int32_t from, int32_t to)
{
    PCM_RESAMPLE_STRU *&rs = file->apResampler[index];
    // An empty slot tells the read and write loops to pass blocks straight through.
    if (from == to) {
        pcm_resample_destroy(rs);
        rs = nullptr;
        file->aiLastRate[index] = callerRate;
        return VME_FILE_OK;
    }
    // Only the caller's rate is compared, so reuse relies on the handler's rate staying the same
    // while the file is open.
    if (rs != nullptr && file->aiLastRate[index] == callerRate) {
        return VME_FILE_OK;
    }
    pcm_resample_destroy(rs);
    rs = nullptr;
    // Sizes are samples per 10 ms, so 16000 to 48000 turns 160 samples into 480. The remembered
    // rate is set only after success, so a failed creation is tried again on the next frame.
    int32_t ret = pcm_resample_create(from, to, from / 100, to / 100, &rs);
    if (ret != 0) {
        FILE_LOG(VME_LOG_ERROR, "pcm_resample_create err %d", ret);
        return VME_FILE_ERR_MEMORY;
    }
    file->aiLastRate[index] = callerRate;
    return VME_FILE_OK;
}

// One block from the handler, following the loop rules at the end.
uint32_t ReadBlock(VME_FILE_STRU *file, int16_t *samples)
{
    uint32_t ret = file->pHandler->Read(samples);
    if (ret != VME_FILE_END) {
        return ret;
    }
    // Callback sources stop at their first end, whatever the loop count says.
    if (file->enType == VME_FILE_TYPE_CALLBACK || file->iLoop == 0) {
        return VME_FILE_END;
    }
    // Each end uses up one loop, so a count of 2 plays the data three times; -1 is never counted
    // down and repeats without limit.
    if (file->iLoop > 0) {
        file->iLoop--;
    }
    // Nothing rewinds here: the loop relies on the handler starting over once it has reported its
    // end.
    ret = file->pHandler->Read(samples);
    // Data that ends again at once (nothing in it) ends the playout rather
    // than looping for ever.
    return ret;
}

}  // namespace

uint32_t VME_File_Open(VME_FILE_STRU **out, const VME_FILE_OPEN_STRU *req, uint32_t mode)
{
    if (out == nullptr || req == nullptr) {
        return VME_FILE_ERR_REFUSED;
    }
    *out = nullptr;
    bool callback = req->stSource.enType == VME_FILE_TYPE_CALLBACK;
    // The format is checked only for non-callback sources, and the loop count only when reading.
    if (mode > VME_FILE_MODE_WRITE || (!callback && (req->uiFormat > 3 || req->uiFormat == 2)) ||
        (mode == VME_FILE_MODE_READ && req->iLoop < -1)) {
        return VME_FILE_ERR_REFUSED;
    }
    auto *file = static_cast<VME_FILE_STRU *>(VME_malloc(sizeof(VME_FILE_STRU)));
    if (file == nullptr) {
        return VME_FILE_ERR_MEMORY;
    }
    (void)VME_mmset(file, sizeof(*file), 0, sizeof(*file));
    file->uiFormat = req->uiFormat;
    file->fGain = req->fGain;
    file->iLoop = req->iLoop;
    file->enType = req->stSource.enType;
    // The cleared memory would otherwise give 0 as the previous gain.
    file->stGain.lastGain = 1.0;
    VME_FILE_HANDLER_REQ_STRU hreq {mode, req->stSource, req->uiFormatTag, req->uiSampleRate, req->uiChannels,
                                    req->uiBitsPerSample};
    uint32_t ret = VME_FILE_ERR_REFUSED;
    if (callback) {
        ret = VME_FileHandler_CreateCallback(&hreq, &file->pHandler);
    } else if (req->uiFormat == VME_FILE_FORMAT_RAW) {
        ret = VME_FileHandler_CreateRaw(&hreq, &file->pHandler);
    } else if (req->uiFormat == VME_FILE_FORMAT_WAV) {
        ret = VME_FileHandler_CreateWav(&hreq, &file->pHandler);
    } else {
        ret = VME_FileHandler_CreateDecoded(&hreq, &file->pHandler);
    }
    // The caller's pointer is still null here, so a failed open leaves nothing to close.
    if (ret != VME_FILE_OK) {
        VME_free(file);
        return ret;
    }
    *out = file;
    return VME_FILE_OK;
}

void VME_File_Close(VME_FILE_STRU *file)
{
    if (file == nullptr) {
        return;
    }
    // The object is plain allocated memory with no destructor run, so what it owns is released by
    // hand before it.
    delete file->pHandler;
    pcm_resample_destroy(file->apResampler[0]);
    pcm_resample_destroy(file->apResampler[1]);
    VME_free(file);
}

uint32_t VME_File_Read_PreProcess(VME_FILE_STRU *file, VME_AUDIO_FRAME_STRU *frame)
{
    // The rate divided by 50 is the bytes of one 10 ms block of 16-bit mono: 320 at 16000, so 640
    // bytes are two blocks. RateOk comes first and keeps the divisor from being zero.
    if (file == nullptr || frame == nullptr || frame->pData == nullptr || !RateOk(frame->iFrequency) ||
        frame->iBytes <= 0 || frame->iBytes % (frame->iFrequency / 50) != 0) {
        return VME_FILE_ERR_REFUSED;
    }
    // Clearing first means that a pause, an error or an early end leaves silence in whatever was
    // not filled.
    auto *out = static_cast<int16_t *>(frame->pData);
    (void)VME_mmset(out, static_cast<size_t>(frame->iBytes), 0, static_cast<size_t>(frame->iBytes));
    // Returning before the handler is touched keeps the play position for when the pause ends.
    if (file->bPaused != 0) {
        return VME_FILE_OK;
    }
    int32_t rate = frame->iFrequency;
    auto handlerRate = static_cast<int32_t>(file->pHandler->Rate());
    uint32_t ret = KeepResampler(file, 0, rate, handlerRate, rate);
    if (ret != VME_FILE_OK) {
        return ret;
    }
    int32_t per = rate / 100;
    int32_t blocks = frame->iBytes / (rate / 50);
    int16_t staging[VME_FILE_MAX_BLOCK];
    for (int32_t b = 0; b < blocks; ++b) {
        int16_t *target = out + b * per;
        // With a resampler the block arrives at the handler's rate and goes through staging;
        // otherwise it is read directly into the frame.
        ret = ReadBlock(file, file->apResampler[0] != nullptr ? staging : target);
        if (ret != VME_FILE_OK) {
            return ret;
        }
        if (file->apResampler[0] != nullptr) {
            (void)pcm_resample_process(staging, target, file->apResampler[0]);
        }
    }
    VME_PCM_ApplyGain(out, frame->iBytes / 2, file->fGain, &file->stGain);
    return VME_FILE_OK;
}

uint32_t VME_File_Write_PreProcess(VME_FILE_STRU *file, const VME_AUDIO_FRAME_STRU *frame,
                                   const VME_AUDIO_FRAME_STRU *second)
{
    if (file == nullptr || frame == nullptr || frame->pData == nullptr || !RateOk(frame->iFrequency) ||
        frame->iBytes <= 0 || frame->iBytes % (frame->iFrequency / 50) != 0) {
        return VME_FILE_ERR_REFUSED;
    }
    // The second frame may be longer, but only as many bytes as the first has are used; its rate
    // is not looked at.
    if (second != nullptr && (second->pData == nullptr || second->iBytes < frame->iBytes)) {
        return VME_FILE_ERR_REFUSED;
    }
    // Frames arriving during a pause are dropped yet reported as written, so the recording has no
    // gap for them.
    if (file->bPaused != 0) {
        return VME_FILE_OK;
    }
    int32_t rate = frame->iFrequency;
    auto handlerRate = static_cast<int32_t>(file->pHandler->Rate());
    // The direction is the reverse of reading: from the caller's rate to the handler's.
    uint32_t ret = KeepResampler(file, 0, rate, rate, handlerRate);
    if (ret == VME_FILE_OK && second != nullptr) {
        ret = KeepResampler(file, 1, rate, rate, handlerRate);
    }
    if (ret != VME_FILE_OK) {
        return ret;
    }
    int32_t per = rate / 100;
    int32_t blocks = frame->iBytes / (rate / 50);
    int16_t a[VME_FILE_MAX_BLOCK];
    int16_t b[VME_FILE_MAX_BLOCK];
    for (int32_t i = 0; i < blocks; ++i) {
        const int16_t *first = static_cast<const int16_t *>(frame->pData) + i * per;
        const int16_t *other = second != nullptr ? static_cast<const int16_t *>(second->pData) + i * per : nullptr;
        // Both slots are set up for the same pair of rates, so testing slot 0 answers for the
        // second channel too.
        if (file->apResampler[0] != nullptr) {
            (void)pcm_resample_process(first, a, file->apResampler[0]);
            first = a;
            if (other != nullptr) {
                (void)pcm_resample_process(other, b, file->apResampler[1]);
                other = b;
            }
        }
        ret = file->pHandler->Write(first, other);
        // Blocks already handed over stay written when a later one fails.
        if (ret != VME_FILE_OK) {
            return ret;
        }
    }
    return VME_FILE_OK;
}

void VME_File_SetGain(VME_FILE_STRU *file, float gain)
{
    if (file != nullptr) {
        file->fGain = gain;
    }
}

void VME_File_SetPause(VME_FILE_STRU *file, int32_t pause)
{
    if (file != nullptr) {
        file->bPaused = pause != 0 ? 1 : 0;
    }
}
