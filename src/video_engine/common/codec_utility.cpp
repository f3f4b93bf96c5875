// Helpers the codec wrappers share.
#include "video_engine/common/codec_utility.h"

#include <stddef.h>

#include "support/securec.h"
#include "video_engine/common/trace.h"

namespace vme_engine {
namespace {

// Recognises a start code at the head of a buffer, rewrites the reference bits in an H.264 NAL
// header, and copies a tightly packed I420 picture into larger padded planes. The functions keep
// no state and work only on the caller's buffers. For a NAL unit at the start of a buffer, the
// start code length is also the index of its header byte, which is the position that
// SetHardEncoderLayerIdTo2 takes.
constexpr uint8_t kNalTypeMask = 0x1F;
constexpr uint8_t kNalIdrSlice = 5;
constexpr uint8_t kNalSps = 7;
constexpr uint8_t kNalPps = 8;
constexpr uint8_t kRefIdcMask = 0x60;
constexpr uint8_t kRefIdcLayer2 = 0x40;
constexpr uint32_t kOutputWidthAlignment = 64;
constexpr int kChromaBlack = 128;

#define ALIGN_FAIL(...) VME_TRACE(kTraceArgument, kTraceError, -1, __VA_ARGS__)

}  // namespace

int32_t GetStartCodeLength(const uint8_t *buffer, uint32_t length)
{
    if (buffer == nullptr) {
        return -1;
    }
    // Only the head of the buffer is examined; nothing is searched for. The length test comes
    // first so that short input is not read past its end. Bytes 00 00 01 65 give 3.
    if (length >= 4 && buffer[0] == 0 && buffer[1] == 0 && buffer[2] == 0 && buffer[3] == 1) {
        return 4;
    }
    if (length >= 3 && buffer[0] == 0 && buffer[1] == 0 && buffer[2] == 1) {
        return 3;
    }
    return -1;
}

int32_t SetHardEncoderLayerIdTo2(uint8_t *buffer, uint32_t length, uint32_t position)
{
    if (buffer == nullptr || position >= length) {
        VME_TRACE(kTraceArgument, kTraceError, 0, "No enough data");
        return 0;
    }
    uint8_t &header = buffer[position];
    const uint8_t type = header & kNalTypeMask;
    // IDR slices and parameter sets keep their header byte. The 3 is fixed and not read from the
    // header, so 0x25 and 0x65 both return it.
    if (type == kNalIdrSlice || type == kNalSps || type == kNalPps) {
        return 3;
    }
    const unsigned layer = (header & kRefIdcMask) >> 5;
    if (layer != 2) {
        VME_TRACE(kTraceStatus, kTraceWarning, 0, "SetHardEncoderLayerIdTo2 curLayerId:%u", layer);
    }
    // 0x9F clears bits 5 and 6 and keeps the top bit and the type, so 0x61 becomes 0x41, while
    // 0x41 stays the same.
    header = static_cast<uint8_t>((header & 0x9F) | kRefIdcLayer2);
    return 2;
}

int32_t AlignYuvI420Buffer(const uint8_t *source, uint32_t inputWidth, uint32_t inputHeight, uint8_t *y, uint8_t *u,
                           uint8_t *v, uint32_t outputWidth, uint32_t outputHeight)
{
    if (outputWidth < inputWidth || outputHeight < inputHeight) {
        ALIGN_FAIL("AlignYuvI420Buffer outputWidth must > inputWidth");
        return -1;
    }
    if (outputWidth % kOutputWidthAlignment != 0 || outputHeight % 2 != 0) {
        ALIGN_FAIL("AlignYuvI420Buffer outputWidth must 64 align,outputHeight must 2 align");
        return -2;
    }
    if (source == nullptr || y == nullptr || u == nullptr || v == nullptr) {
        ALIGN_FAIL("AlignYuvI420Buffer buffer is NULL");
        return -3;
    }
    const size_t inLuma = static_cast<size_t>(inputWidth) * inputHeight;
    const size_t outLuma = static_cast<size_t>(outputWidth) * outputHeight;
    // The source planes lie back to back without row padding: at 640x360, U starts at byte 230400
    // and V at 288000.
    const uint8_t *sourceU = source + inLuma;
    const uint8_t *sourceV = source + inLuma * 5 / 4;
    if (inputWidth == outputWidth && inputHeight == outputHeight) {
        int result = memcpy_s(y, outLuma, source, inLuma);
        if (result != 0) {
            ALIGN_FAIL("error memcpy y buf failed:%d", result);
        }
        result = memcpy_s(u, outLuma / 4, sourceU, inLuma / 4);
        if (result != 0) {
            ALIGN_FAIL("error memcpy u buf failed:%d", result);
        }
        result = memcpy_s(v, outLuma / 4, sourceV, inLuma / 4);
        if (result != 0) {
            ALIGN_FAIL("error memcpy v buf failed:%d", result);
        }
        return 0;
    }
    // The fill has to precede the row copies, which then overwrite all but the border. Luma 0 with
    // chroma 128 leaves that border black.
    int result = memset_s(y, outLuma, 0, outLuma);
    if (result != 0) {
        ALIGN_FAIL("Encode error memset y buf to 0 failed:%d", result);
    }
    result = memset_s(u, outLuma / 4, kChromaBlack, outLuma / 4);
    if (result != 0) {
        ALIGN_FAIL("Encode error memset u buf to 128 failed:%d", result);
    }
    result = memset_s(v, outLuma / 4, kChromaBlack, outLuma / 4);
    if (result != 0) {
        ALIGN_FAIL("Encode error memset v buf to 128 failed:%d", result);
    }
    // The picture is centred across but starts at row 0, so extra rows end up at the bottom.
    // Placing 600x360 in 640x368 gives a luma column of 20, a chroma column of 10 and 8 black luma
    // rows below.
    const size_t lumaColumn = (outputWidth - inputWidth) / 2;
    result = 0;
    for (uint32_t row = 0; row < inputHeight && result == 0; ++row) {
        const size_t at = static_cast<size_t>(row) * outputWidth + lumaColumn;
        // The capacity passed is what remains of the plane from this row's start, and the loop
        // stops at the first copy that fails.
        result = memcpy_s(y + at, outLuma - at, source + static_cast<size_t>(row) * inputWidth, inputWidth);
    }
    if (result != 0) {
        ALIGN_FAIL("Encode error memcpy y buf failed:%d", result);
    }
    const uint32_t inChromaWidth = inputWidth / 2;
    const uint32_t outChromaWidth = outputWidth / 2;
    const size_t chromaColumn = (outChromaWidth - inChromaWidth) / 2;
    const size_t outChroma = outLuma / 4;
    const struct {
        uint8_t *plane;
        const uint8_t *from;
        const char *failure;
    } chroma[] = {{u, sourceU, "Encode error memcpy u buf failed:%d"}, {v, sourceV, "Encode error memcpy v buf failed:%d"}};
    for (const auto &plane : chroma) {
        // Resetting the result for each plane lets V be copied even after a failure in U.
        result = 0;
        for (uint32_t row = 0; row < inputHeight / 2 && result == 0; ++row) {
            const size_t at = static_cast<size_t>(row) * outChromaWidth + chromaColumn;
            result = memcpy_s(plane.plane + at, outChroma - at, plane.from + static_cast<size_t>(row) * inChromaWidth,
                              inChromaWidth);
        }
        if (result != 0) {
            ALIGN_FAIL(plane.failure, result);
        }
    }
    return 0;
}

}  // namespace vme_engine
