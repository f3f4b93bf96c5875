// A frame number drawn into a picture's luma plane and read back.
#include "video_engine/common/frame_number_code.h"

#include <string.h>

namespace vme_engine {

namespace {

constexpr uint32_t kCodeBlocks = kFrameNumberBits + 1;  // the parity bit last
// A block's inner average must lie below the first or above the second
// bound; between them the block is taken as damaged.
constexpr uint32_t kDarkBound = 80;
constexpr uint32_t kLightBound = 170;
// Pixels left out at each side of a block when it is read.
constexpr uint32_t kReadMargin = 4;

uint32_t BlocksPerRow(uint32_t width)
{
    return width / kFrameNumberBlock;
}

bool Fits(uint32_t width, uint32_t height)
{
    return FrameNumberCodeHeight(width, height) != 0;
}

// Blocks run row by row from the top left: with 5 per row, index 7 lands in column 2 of row 1,
// counted from 0.
void BlockOrigin(uint32_t index, uint32_t perRow, uint32_t &x, uint32_t &y)
{
    x = (index % perRow) * kFrameNumberBlock;
    y = (index / perRow) * kFrameNumberBlock;
}

uint32_t Parity(uint32_t value)
{
    // XOR leaves 1 for an odd count of one bits: 7 gives 1, 5 gives 0. A single misread block is
    // thus noticed by ReadFrameNumber, while two cancel out.
    uint32_t parity = 0;
    for (uint32_t bit = 0; bit < kFrameNumberBits; ++bit) {
        parity ^= (value >> bit) & 1U;
    }
    return parity;
}

}  // namespace

uint32_t FrameNumberCodeHeight(uint32_t width, uint32_t height)
{
    const uint32_t perRow = BlocksPerRow(width);
    // A picture narrower than one block has no room, and the division below needs a non-zero
    // divisor.
    if (perRow == 0) {
        return 0;
    }
    // Rounds up so that a partly filled last row counts: 7 blocks at 3 per row take (7 + 2) / 3 =
    // 3 rows.
    const uint32_t rows = (kCodeBlocks + perRow - 1) / perRow;
    const uint32_t needed = rows * kFrameNumberBlock;
    return needed <= height ? needed : 0;
}

int32_t DrawFrameNumber(uint8_t *luma, uint32_t stride, uint32_t width, uint32_t height, uint32_t number)
{
    if (luma == nullptr || stride < width || !Fits(width, height)) {
        return -1;
    }
    const uint32_t value = number % kFrameNumberModulo;
    const uint32_t perRow = BlocksPerRow(width);
    for (uint32_t index = 0; index < kCodeBlocks; ++index) {
        // The highest bit goes first; ReadFrameNumber relies on this order when it shifts the bits
        // back in.
        const uint32_t bit =
            index < kFrameNumberBits ? (value >> (kFrameNumberBits - 1 - index)) & 1U : Parity(value);
        uint32_t x = 0;
        uint32_t y = 0;
        BlockOrigin(index, perRow, x, y);
        const uint8_t colour = bit != 0 ? kFrameNumberWhite : kFrameNumberBlack;
        for (uint32_t row = 0; row < kFrameNumberBlock; ++row) {
            memset(luma + static_cast<size_t>(y + row) * stride + x, colour, kFrameNumberBlock);
        }
    }
    return 0;
}

int32_t ReadFrameNumber(const uint8_t *luma, uint32_t stride, uint32_t width, uint32_t height, uint32_t *number)
{
    if (luma == nullptr || number == nullptr || stride < width || !Fits(width, height)) {
        return -1;
    }
    const uint32_t perRow = BlocksPerRow(width);
    // The block side must exceed twice the margin, or inner would be zero or wrap and the average
    // below could not be formed.
    const uint32_t inner = kFrameNumberBlock - 2 * kReadMargin;
    uint32_t value = 0;
    uint32_t parityBit = 0;
    for (uint32_t index = 0; index < kCodeBlocks; ++index) {
        uint32_t x = 0;
        uint32_t y = 0;
        BlockOrigin(index, perRow, x, y);
        uint32_t sum = 0;
        for (uint32_t row = kReadMargin; row < kReadMargin + inner; ++row) {
            const uint8_t *line = luma + static_cast<size_t>(y + row) * stride + x;
            for (uint32_t column = kReadMargin; column < kReadMargin + inner; ++column) {
                sum += line[column];
            }
        }
        const uint32_t average = sum / (inner * inner);
        uint32_t bit = 0;
        // The bounds themselves count as damaged: 79 reads as 0 and 171 as 1, but 80 and 170 fail
        // the whole read.
        if (average < kDarkBound) {
            bit = 0;
        } else if (average > kLightBound) {
            bit = 1;
        } else {
            return -1;
        }
        if (index < kFrameNumberBits) {
            // Bits 1, 0, 1 build up as 1, 2, 5.
            value = (value << 1) | bit;
        } else {
            parityBit = bit;
        }
    }
    // number is written only after this check, so a failed read leaves the caller's value
    // untouched. A successful one gives the number as reduced by kFrameNumberModulo when drawn.
    if (Parity(value) != parityBit) {
        return -1;
    }
    *number = value;
    return 0;
}

}  // namespace vme_engine
