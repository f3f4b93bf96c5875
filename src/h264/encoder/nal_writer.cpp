// NAL units of the encoder (see nal_writer.h).
#include "h264/encoder/nal_writer.h"

#include "h264/encoder/encoder_codes.h"

namespace dodada::h264 {

// Turns the payload bits written for one unit into a framed unit in the output buffer and passes
// it on. StartNal records the type and resets the bit writer, the syntax writers fill the raw
// buffer, and EndNal or EndSpsPpsNal frames the result through Frame and VL264E_FrameNal. While
// holdUnits is set, framed units queue one after another in the output buffer until
// VL264E_DeliverHeldUnits sends them; otherwise every unit starts at the buffer's first byte and
// overwrites the last one.
uint32_t VL264E_NalBufferSize(int32_t maxWidthAligned, int32_t maxHeightAligned)
{
    // 64-bit arithmetic keeps the product from overflowing. 1920x1088 gives 6266880 and so a
    // buffer of 3133440 bytes; at exactly 262144 the half is 131072, so the size never drops below
    // the floor.
    const int64_t picture = 3LL * maxWidthAligned * maxHeightAligned;
    return picture < 262144 ? 131072U : static_cast<uint32_t>(picture / 2);
}

void VL264E_InitNal(EncoderContext *ctx)
{
    NalWriter *nal = &ctx->nal;
    nal->bufferSize = VL264E_NalBufferSize(ctx->maxWidthAligned, ctx->maxHeightAligned);
    nal->raw = static_cast<uint8_t *>(VL264E_MmMalloc(&ctx->mm, nal->bufferSize, 16));
    nal->out = static_cast<uint8_t *>(VL264E_MmMalloc(&ctx->mm, nal->bufferSize, 16));
    if (nal->raw != nullptr) {
        BitWriterInit(&nal->bw, nal->raw, nal->bufferSize);
    }
}

void VL264E_StartNal(EncoderContext *ctx, int32_t nalType, int32_t nalRefIdc)
{
    ctx->nal.nalType = nalType;
    ctx->nal.nalRefIdc = nalRefIdc;
    BitWriterReset(&ctx->nal.bw);
}

size_t VL264E_FrameNal(uint8_t *out, size_t capacity, int32_t startCodeBytes, int32_t nalType, int32_t nalRefIdc,
                       const uint8_t *payload, size_t payloadBytes)
{
    size_t n = 0;
    // The start code and the header byte are covered by this one check, 5 bytes for a four-byte
    // start code, so the writes up to the payload loop need none of their own.
    if (capacity < static_cast<size_t>(startCodeBytes) + 1U) {
        return 0;
    }
    for (int32_t i = 0; i < startCodeBytes - 1; i++) {
        out[n++] = 0;
    }
    out[n++] = 1;
    // nal_ref_idc sits above the five type bits: 3 with type 7 gives 103 (0x67).
    out[n++] = static_cast<uint8_t>(nalRefIdc * 32 + nalType);
    int zeros = 0;
    for (size_t i = 0; i < payloadBytes; i++) {
        const uint8_t byte = payload[i];
        if (zeros >= 2 && byte <= 3) {
            if (n >= capacity) {
                return 0;
            }
            out[n++] = 3;
            // The inserted 3 breaks the run of zeros, so counting restarts: payload 0 0 0 0
            // becomes 0 0 3 0 0.
            zeros = 0;
        }
        if (n >= capacity) {
            return 0;
        }
        out[n++] = byte;
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return n;
}

namespace {

// Frames the current payload into the output buffer and describes it in
// *record; false when the unit lost bits or does not fit.
bool Frame(EncoderContext *ctx, int32_t startCodeBytes, IVL264E_NAL *record)
{
    NalWriter *nal = &ctx->nal;
    size_t written = 0;
    // Held units are still referenced by their records, so a new one is placed behind them.
    const uint32_t offset = ctx->holdUnits != 0 ? ctx->pendingBytes : 0U;
    const bool roomForRecord = ctx->holdUnits == 0 || ctx->pendingCount < kMaxPendingUnits;
    if (nal->bw.droppedBits == 0 && nal->out != nullptr && offset < nal->bufferSize && roomForRecord) {
        written = VL264E_FrameNal(nal->out + offset, nal->bufferSize - offset, startCodeBytes, nal->nalType,
                                  nal->nalRefIdc, nal->raw, BitWriterBytes(&nal->bw));
    }
    record->pData = nal->out != nullptr ? nal->out + offset : nullptr;
    record->iSize = static_cast<int32_t>(written);
    record->eNalUnitType = nal->nalType;
    record->eNalRefIdc = nal->nalRefIdc;
    if (written == 0) {
        nal->lostUnits++;
        record->iSize = 0;
        return false;
    }
    return true;
}

}  // namespace

uint32_t VL264E_EndNal(EncoderContext *ctx, int32_t sliceFlag, int64_t *bits)
{
    NalWriter *nal = &ctx->nal;
    FrameState *frame = &ctx->frame;
    const int32_t startCodeBytes = (sliceFlag != 0 && frame->sliceNum != 0) ? 3 : 4;
    IVL264E_NAL *record = &nal->last;
    *bits = 0;
    if (!Frame(ctx, startCodeBytes, record)) {
        VL264E_LOG(ctx, kVl264LogError, "VL264E_EndNal : NAL unit type %d lost bits at the buffer end!\n",
                   nal->nalType);
        return kVl264ErrMemory;
    }
    record->uiFrameCounter = frame->frameCounter;
    // In H.264 types 6, 7 and 8 are SEI, SPS and PPS; each is flagged as both first and last,
    // whatever the slice state.
    const bool parameterUnit = nal->nalType == 6 || nal->nalType == 7 || nal->nalType == 8;
    record->bFirstFlag = parameterUnit ? 1 : (frame->sliceNum == 0 ? 1 : 0);
    record->bLastFlag = parameterUnit ? 1 : (frame->lastMbWritten != 0 ? 1 : 0);
    *bits = static_cast<int64_t>(record->iSize) * 8;
    if (ctx->holdUnits != 0) {
        // The record is copied because nal->last is reused by the next unit.
        ctx->pendingNal[ctx->pendingCount++] = *record;
        ctx->pendingBytes += static_cast<uint32_t>(record->iSize);
        return kVl264Ok;
    }
    if (ctx->threadNum <= 1 && ctx->StreamFxn != nullptr) {
        ctx->StreamFxn(ctx->pUserData, 0, record);
    }
    return kVl264Ok;
}

void VL264E_DeliverHeldUnits(EncoderContext *ctx, int32_t index)
{
    for (int32_t i = 0; i < ctx->pendingCount; i++) {
        if (ctx->StreamFxn != nullptr) {
            ctx->StreamFxn(ctx->pUserData, index, &ctx->pendingNal[i]);
        }
    }
    ctx->pendingCount = 0;
    ctx->pendingBytes = 0;
}

uint32_t VL264E_EndSpsPpsNal(EncoderContext *ctx, IVL264E_NAL *record)
{
    // The pending counters do not advance here, so the next framed unit reuses these bytes; the
    // caller must take the data first.
    if (!Frame(ctx, 4, record)) {
        return kVl264ErrMemory;
    }
    return kVl264Ok;
}

}  // namespace dodada::h264
