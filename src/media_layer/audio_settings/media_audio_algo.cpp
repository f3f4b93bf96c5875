// Mixing and down-mixing of 16-bit PCM frames.
#include "media_layer/audio_settings/media_audio_algo.h"

#include <cstring>

#include "media_layer/common/media_log.h"
#include "support/securec.h"

namespace {

// The functions return unsigned values, so a caller has to test for non-zero; a test for less than
// zero would never see this failure.
constexpr uint32_t kFail = 0xFFFFFFFFU;
constexpr int32_t kBytesPerSample = 2;

// position is a byte offset, not a sample index, and is not checked here: the callers' length
// checks must already cover position + 1.
int16_t ReadSample(const uint8_t *buffer, uint32_t position)
{
    int16_t sample;
    // Copied bytewise because a uint8_t buffer need not be aligned for int16_t; the sample is
    // taken in the host's byte order.
    std::memcpy(&sample, buffer + position, sizeof(sample));
    return sample;
}

void WriteSample(uint8_t *buffer, uint32_t position, int16_t sample)
{
    std::memcpy(buffer + position, &sample, sizeof(sample));
}

// A frame's data must lie inside its buffer and hold whole sample groups of
// all its channels.
bool HoldsWholeSamples(const MediaAudioFrame *frame, const char *role, int32_t channels)
{
    if (frame->pBuffer == nullptr && frame->uiDataLen > 0) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "%s frame has no buffer for %u bytes", role, frame->uiDataLen);
        return false;
    }
    if (frame->uiDataLen > frame->uiBufferLen) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "%s uiDataLen(%u) is above uiBufferLen(%u)", role, frame->uiDataLen,
                   frame->uiBufferLen);
        return false;
    }
    // With 2 channels a group is 4 bytes, so 8 bytes pass and 6 are refused (6 % 4 = 2). Without
    // this the loops could read past the end of the data.
    if (frame->uiDataLen % static_cast<uint32_t>(kBytesPerSample * channels) != 0) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "%s uiDataLen(%u) is not whole samples of %d channels", role,
                   frame->uiDataLen, channels);
        return false;
    }
    return true;
}

}  // namespace

// Subtracting the scaled product keeps loud sums in range without a hard clip: 20000 and 20000
// give 40000 - 12207 = 27793. The divisors differ because the 16-bit limits do: two samples of
// -32768 give -32768, and two of 32767 give 32767.
int16_t Audio_MixSample(int16_t destination, int16_t source)
{
    const int32_t d = destination;
    const int32_t s = source;
    int32_t mixed;
    if (d < 0 && s < 0) {
        mixed = d + s + d * s / 32768;
    } else if (d > 0 && s > 0) {
        mixed = d + s - d * s / 32767;
    } else {
        mixed = d + s;  // opposite signs (or a zero) cannot leave the range
    }
    return static_cast<int16_t>(mixed);
}

uint32_t Audio_AudioMix(const MediaAudioFrame *source, MediaAudioFrame *destination)
{
    if (source == nullptr || destination == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "frame is NULL! srcFrame=%p, dstFrame=%p", static_cast<const void *>(source),
                   static_cast<void *>(destination));
        return kFail;
    }
    if (source->iBytesPerSample != kBytesPerSample || destination->iBytesPerSample != kBytesPerSample) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "BytesPerSample is not support! SrcFrame(%d),DstFrame(%d)",
                   source->iBytesPerSample, destination->iBytesPerSample);
        return kFail;
    }
    if (source->eFrameType != 0 || destination->eFrameType != 0) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "eFrameType is not 16k ! SrcFrame(%u),DstFrame(%u)", source->eFrameType,
                   destination->eFrameType);
        return kFail;
    }
    if (source->iChannels != 1 || destination->iChannels != 1) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "iChannels is not 1 ! SrcFrame(%d),DstFrame(%d)", source->iChannels,
                   destination->iChannels);
        return kFail;
    }
    // Also keeps uiBufferLen - p in the tail copy from wrapping, as p stays below the source
    // length.
    if (destination->uiBufferLen < source->uiDataLen) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "dst uiBufferLen is not enough ! uiBufferLen(%u),at least(%u)",
                   destination->uiBufferLen, source->uiDataLen);
        return kFail;
    }
    if (!HoldsWholeSamples(source, "src", 1) || !HoldsWholeSamples(destination, "dst", 1)) {
        return kFail;
    }
    const uint32_t srcLen = source->uiDataLen;
    const uint32_t dstLen = destination->uiDataLen;
    for (uint32_t p = 0; p < srcLen; p += kBytesPerSample) {
        // The destination's own samples end here, so the rest of the source is copied in one go.
        // With 4 destination bytes and 10 source bytes, two samples are mixed and 6 bytes copied;
        // an empty destination receives the whole source.
        if (p >= dstLen) {
            const int ret = memcpy_s(destination->pBuffer + p, destination->uiBufferLen - p, source->pBuffer + p,
                                     srcLen - p);
            if (ret != 0) {
                MEDIA_LOGE(MEDIA_MODULE_AUDIO, "memcpy_s failed");
                return kFail;
            }
            break;
        }
        WriteSample(destination->pBuffer, p,
                    Audio_MixSample(ReadSample(destination->pBuffer, p), ReadSample(source->pBuffer, p)));
    }
    // Set last, because the loop needs the old length to know where mixing ends. A destination
    // longer than the source is cut to the source's length.
    destination->uiDataLen = srcLen;
    return 0;
}

uint32_t Audio_MultiToMono(const MediaAudioFrame *source, MediaAudioFrame *destination)
{
    if (source == nullptr || destination == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "frame is NULL! srcFrame=%p, dstFrame=%p", static_cast<const void *>(source),
                   static_cast<void *>(destination));
        return kFail;
    }
    if (source->eFrameType != 0 || source->iBytesPerSample != kBytesPerSample) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO,
                   "eFrameType is not 16 or BytesPerSample is not support! SrcFrame(%u),iBytesPerSample(%d)",
                   source->eFrameType, source->iBytesPerSample);
        return kFail;
    }
    const int32_t channels = source->iChannels;
    // Must come before the whole-sample check and the division, which both divide by this count.
    if (channels <= 0) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "iChannel is Invaild ! iChannels(%d)", channels);
        return kFail;
    }
    if (!HoldsWholeSamples(source, "src", channels)) {
        return kFail;
    }
    // Whole groups were checked above, so this divides evenly into whole 16-bit samples: 8 bytes
    // of stereo become 4.
    const uint32_t outLen = source->uiDataLen / static_cast<uint32_t>(channels);
    if (destination->uiBufferLen < outLen || (destination->pBuffer == nullptr && outLen > 0)) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "dst buffer is not enough ! bufferLen(%u), at least need %u",
                   destination->uiBufferLen, outLen);
        return kFail;
    }
    // First write to the destination; every refusal above leaves it untouched.
    destination->uiDataLen = outLen;
    for (uint32_t p = 0; p < outLen; p += kBytesPerSample) {
        int32_t sum = 0;
        for (int32_t c = 0; c < channels; ++c) {
            // p steps through the output, so p * channels is the start of the matching input
            // group. In stereo, p = 2 reads the samples at bytes 4 and 6.
            sum += ReadSample(source->pBuffer, p * static_cast<uint32_t>(channels) + static_cast<uint32_t>(c * 2));
        }
        // The sum is 32-bit because a group can exceed 16 bits: 30000 + 30000 = 60000, averaged
        // back to 30000. Division truncates toward zero, so -3 and 0 give -1.
        WriteSample(destination->pBuffer, p, static_cast<int16_t>(sum / channels));
    }
    // The format follows the source except for the channel count, which has to match the shortened
    // data.
    destination->eFrameType = source->eFrameType;
    destination->iSamples = source->iSamples;
    destination->iSamplesPerSec = source->iSamplesPerSec;
    destination->iBytesPerSample = source->iBytesPerSample;
    destination->iChannels = 1;
    return 0;
}
