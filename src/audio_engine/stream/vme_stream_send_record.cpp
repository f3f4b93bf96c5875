// The send stream's record hook: captured audio in the application's
// recording format (rate, channels, chunk size) before it is encoded.
#include <mutex>

#include "audio_engine/log/vme_log.h"
#include "audio_engine/stream/vme_stream_send.h"
#include "audio_engine/vme_ops.h"
#include "support/securec.h"

namespace {

// One set of recording settings for all channels. The samples member counts 16-bit values over all
// channels, so a callback chunk is samples * 2 bytes. valid becomes true only once the setter has
// accepted every value.
struct RecordParams {
    int32_t rate;
    int32_t channels;
    int32_t mode;
    int32_t samples;
    int32_t duration;  // 10 ms units
    bool valid;
};

std::mutex g_paramsLock;
RecordParams g_params {};

// Returns a copy, so a caller works through a whole frame with one consistent set and the lock is
// not held while the record hook runs.
RecordParams Params()
{
    std::lock_guard<std::mutex> guard(g_paramsLock);
    return g_params;
}

bool SupportedRate(int32_t rate)
{
    return rate == 8000 || rate == 16000 || rate == 32000 || rate == 44100 || rate == 48000;
}

void CloseResamplers(VME_STREAM_SEND_STRU &s)
{
    pcm_resample_destroy(s.pstToRecord);
    pcm_resample_destroy(s.pstFromRecord);
    // A null pointer is how the frame path recognises that there is no conversion, so both are
    // cleared once destroyed.
    s.pstToRecord = nullptr;
    s.pstFromRecord = nullptr;
}

uint32_t CreateResamplers(VME_STREAM_SEND_STRU &s, int32_t encoderRate, int32_t recordRate)
{
    if (encoderRate == recordRate) {
        return 0;
    }
    VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_INFO, "channel %d StreamSendCallbackResampleClose", s.lChannel);
    CloseResamplers(s);
    // Both converters work on 10 ms blocks: 16000 to 48000 takes 160 samples in and gives 480 out,
    // and the second one does the reverse.
    int32_t ret = pcm_resample_create(encoderRate, recordRate, encoderRate / 100, recordRate / 100, &s.pstToRecord);
    if (ret == 0) {
        ret = pcm_resample_create(recordRate, encoderRate, recordRate / 100, encoderRate / 100, &s.pstFromRecord);
    }
    // If either direction fails both are closed, so the stream is not left able to convert one way
    // only.
    if (ret != 0) {
        VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_ERROR, "pcm_resample_create err %d\n", ret);
        CloseResamplers(s);
        return VME_SEND_ERR_CREATE;
    }
    VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_INFO, "StreamSendCallbackCreateResample channel %d proFreq %d outFreq %d",
            s.lChannel, encoderRate, recordRate);
    return 0;
}

// The frame at the recording rate and channel count; its byte count, or 0.
int32_t ToRecordFormat(VME_STREAM_SEND_STRU &s, const VME_AUDIO_FRAME_STRU &in, const RecordParams &params,
                       int16_t *out)
{
    // Holds 480 samples, which is 10 ms at 48000, the highest rate the setter accepts.
    int16_t mono[VME_SEND_RECORD_FRAME_BYTES / 2];
    const int32_t samples = params.rate / 100;
    // Without a converter the input must already be at the recording rate and exactly 10 ms long.
    // With one, its rate must equal the converter's input rate. Anything else gives 0, which the
    // caller reports as 16402.
    if (in.iFrequency == params.rate && s.pstToRecord == nullptr) {
        if (in.iBytes != samples * 2 || memcpy_s(mono, sizeof(mono), in.pData, static_cast<size_t>(in.iBytes)) != 0) {
            return 0;
        }
    } else if (s.pstToRecord == nullptr || in.iFrequency != s.pstToRecord->inRate ||
               pcm_resample_process(static_cast<const int16_t *>(in.pData), mono, s.pstToRecord) != 0) {
        return 0;
    }
    // The mono sample is written to both channels, so at 48000 the 480 samples become 1920 bytes,
    // which is all that the caller's buffer holds.
    if (params.channels == 2) {
        for (int32_t i = 0; i < samples; ++i) {
            out[2 * i] = mono[i];
            out[2 * i + 1] = mono[i];
        }
        return samples * 4;
    }
    (void)memcpy_s(out, sizeof(mono), mono, static_cast<size_t>(samples) * 2);
    return samples * 2;
}

}  // namespace

uint32_t VmeStreamSendSetRecordFrameParam(int32_t rate, int32_t channels, int32_t mode, int32_t samples)
{
    std::lock_guard<std::mutex> guard(g_paramsLock);
    // Cleared before the checks, so a rejected call turns the recording format off instead of
    // leaving the earlier one in force.
    g_params.valid = false;
    if (!SupportedRate(rate)) {
        VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_ERROR, "VmeStreamSendSetRecordFrameParam not support sampleRate %d", rate);
        return VME_SEND_ERR_PARAM;
    }
    if (channels != 1 && channels != 2) {
        VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_ERROR, "VmeStreamSendSetRecordFrameParam not support channel %d", channels);
        return VME_SEND_ERR_PARAM;
    }
    // For 48000 stereo this allows 640 to 5760 samples. The upper limit is 60 ms, or six input
    // frames, so a full chunk fits within the eight frames that the stream can store.
    const int32_t lowest = channels * (rate / 300) * 2;
    const int32_t highest = channels * (rate / 100) * 6;
    if (samples < lowest || samples > highest) {
        VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_ERROR, "not support samplesPerTime %d maxSamplePerTime %d minSamplePerTime %d",
                samples, highest, lowest);
        return VME_SEND_ERR_PARAM;
    }
    g_params = RecordParams{rate, channels, mode, samples, samples * 100 / (rate * channels), true};
    VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_INFO, "sampleRate %d channel %d mode %d samplePer %d valid %d sampleduration %d",
            rate, channels, mode, samples, 1, g_params.duration);
    return 0;
}

void VmeStreamSendClearRecordFrameParam(void)
{
    std::lock_guard<std::mutex> guard(g_paramsLock);
    g_params = RecordParams{};
}

uint32_t VmeStreamSendSetRecordCreateResample(VME_STREAM_SEND_STRU *s)
{
    if (s == nullptr) {
        return VME_SEND_ERR_ARGS;
    }
    RecordParams params = Params();
    VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_INFO, "VmeStreamSendSetRecordCreateResample channel %d proFreq %d outFreq %d",
            s->lChannel, s->lEncoderRate, params.rate);
    return params.valid ? CreateResamplers(*s, s->lEncoderRate, params.rate) : 0;
}

uint32_t StreamSendRecordCallBackProc(VME_STREAM_SEND_STRU *s, const VME_AUDIO_FRAME_STRU *in,
                                      VME_AUDIO_FRAME_STRU *out, int32_t *count)
{
    if (s == nullptr || in == nullptr || in->pData == nullptr || out == nullptr || count == nullptr) {
        return VME_SEND_ERR_ARGS;
    }
    *count = 0;
    const RecordParams params = Params();
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    // With no format set, or no converter for a differing rate, the frame passes through
    // unchanged. out[0] then shares the input's sample buffer, which must stay alive as long as
    // the output is used.
    if (!params.valid || (in->iFrequency != params.rate && s->pstToRecord == nullptr)) {
        out[0] = *in;
        *count = 1;
        ops->pfnHookDeliver(s->lChannel, VME_HOOK_POINT_RECORD, in);
        return 0;
    }
    int16_t converted[VME_SEND_RECORD_FRAME_BYTES];
    const int32_t bytes = ToRecordFormat(*s, *in, params, converted);
    // Both limits are checked before anything is stored, so a refused frame leaves the buffer and
    // positions as they were. The 15360 bytes equal eight frames of 48000 stereo.
    if (bytes == 0 || s->lRecordLength + bytes > VME_SEND_RECORD_BYTES) {
        VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_ERROR, "StreamSendOutProc outBytesPerFrame %d buflen %d validLen %d outSamRate %d",
                bytes, VME_SEND_RECORD_BYTES, s->lRecordLength, params.rate);
        return VME_SEND_ERR_OVERFLOW;
    }
    if (s->lPositionCount >= VME_SEND_RECORD_FRAMES) {
        VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_ERROR, "StreamSendOutProc outBytesPerFrame %d buflen %d validLen %d timeIndex %d",
                bytes, VME_SEND_RECORD_BYTES, s->lRecordLength, s->lPositionCount);
        return VME_SEND_ERR_OVERFLOW;
    }
    (void)memcpy_s(s->aucRecord + s->lRecordLength, sizeof(s->aucRecord) - static_cast<size_t>(s->lRecordLength),
                   converted, static_cast<size_t>(bytes));
    s->lRecordLength += bytes;
    s->alPositions[s->lPositionCount++] = in->iSamplePos;
    // Whole chunks of the callback size go to the record hook.
    const int32_t chunk = params.samples * 2;
    // At 16000 mono with 480 samples per callback, a frame is 320 bytes and a chunk 960. Two calls
    // only accumulate and return 16405; the third delivers one chunk and then yields three frames.
    // The hooked frame points straight into aucRecord, so samples changed there in place are what
    // gets encoded.
    while (s->lRecordLength - s->lRecordHanded >= chunk) {
        VME_AUDIO_FRAME_STRU hooked {s->aucRecord + s->lRecordHanded, chunk, params.rate, 16, params.channels,
                                     in->iSamplePos, in->uiCaptureTime, 0, 0};
        ops->pfnHookDeliver(s->lChannel, VME_HOOK_POINT_RECORD, &hooked);
        s->lRecordHanded += chunk;
    }
    // What the hook has got goes on to the encoder, one input frame's worth
    // at a time, back in the encoder's format.
    const int32_t perFrame = bytes;
    int32_t made = 0;
    // Up to eight frames may be written, so out needs room for that many. Bytes the hook has not
    // yet received stay behind for a later call.
    while (s->lRecordHanded >= perFrame && made < VME_SEND_RECORD_FRAMES && s->lPositionCount > 0) {
        int16_t mono[VME_SEND_RECORD_FRAME_BYTES / 2];
        const int16_t *taken = reinterpret_cast<const int16_t *>(s->aucRecord);
        const int32_t samples = params.rate / 100;
        for (int32_t i = 0; i < samples; ++i) {
            // The sum is formed in int, so two samples of 32767 average to 32767 without
            // overflowing.
            mono[i] = params.channels == 2 ? static_cast<int16_t>((taken[2 * i] + taken[2 * i + 1]) / 2) : taken[i];
        }
        // Output frames point into the stream's own storage, which the next call may overwrite, so
        // they must be consumed before then.
        int16_t *frame = s->aasOut[made];
        int32_t outSamples = samples;
        if (s->pstFromRecord != nullptr) {
            if (pcm_resample_process(mono, frame, s->pstFromRecord) != 0) {
                break;
            }
            outSamples = s->pstFromRecord->outSamples;
        } else {
            (void)memcpy_s(frame, VME_SEND_RECORD_FRAME_BYTES, mono, static_cast<size_t>(samples) * 2);
        }
        // Positions are queued in step with the stored frames, so the first entry belongs to the
        // frame now at the front.
        out[made] = VME_AUDIO_FRAME_STRU{frame, outSamples * 2, s->pstFromRecord != nullptr ? s->lEncoderRate : params.rate,
                                         16, 1, s->alPositions[0], in->uiCaptureTime, 0, 0};
        made++;
        (void)memmove_s(s->aucRecord, sizeof(s->aucRecord), s->aucRecord + perFrame,
                        static_cast<size_t>(s->lRecordLength - perFrame));
        // Both counters drop by the same amount, which keeps the count of bytes still waiting for
        // the hook unchanged and prevents delivering any twice.
        s->lRecordLength -= perFrame;
        s->lRecordHanded -= perFrame;
        s->lPositionCount--;
        (void)memmove_s(s->alPositions, sizeof(s->alPositions), s->alPositions + 1,
                        sizeof(int32_t) * static_cast<size_t>(s->lPositionCount));
    }
    *count = made;
    return made > 0 ? 0 : VME_SEND_ERR_NOT_READY;
}
