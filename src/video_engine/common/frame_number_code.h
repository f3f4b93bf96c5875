// A frame number drawn into a picture's luma plane and read back: 16 bits
// and an even-parity bit as 16x16 blocks from the top-left corner, black for
// 0 and white for 1, most significant bit first, in rows of as many blocks
// as the width holds. The blocks survive lossy coding (the reader averages
// each block's inner 8x8 pixels) and a picture whose code was damaged reads
// as unreadable instead of as a wrong number. Shared by the synthetic camera
// source, tools that measure frames end to end and tests.
#ifndef DODADA_VIDEO_ENGINE_COMMON_FRAME_NUMBER_CODE_H
#define DODADA_VIDEO_ENGINE_COMMON_FRAME_NUMBER_CODE_H

#include <stdint.h>

namespace vme_engine {

constexpr uint32_t kFrameNumberBits = 16;
// Numbers are drawn modulo this.
constexpr uint32_t kFrameNumberModulo = 1U << kFrameNumberBits;
constexpr uint32_t kFrameNumberBlock = 16;
// Luma of the two block colours (video range).
constexpr uint8_t kFrameNumberBlack = 16;
constexpr uint8_t kFrameNumberWhite = 235;

// Rows of pixels the code takes at this width; 0 when the picture is too
// narrow or too low to hold it.
uint32_t FrameNumberCodeHeight(uint32_t width, uint32_t height);

// Draws number (modulo kFrameNumberModulo). 0, or -1 for a null plane, a
// stride below the width or a picture too small for the code.
int32_t DrawFrameNumber(uint8_t *luma, uint32_t stride, uint32_t width, uint32_t height, uint32_t number);

// Reads the number back. 0; -1 when the picture cannot hold a code, a block
// is neither clearly dark nor clearly light, or the parity does not match.
int32_t ReadFrameNumber(const uint8_t *luma, uint32_t stride, uint32_t width, uint32_t height, uint32_t *number);

}  // namespace vme_engine

#endif
