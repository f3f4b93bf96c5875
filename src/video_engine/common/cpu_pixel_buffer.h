// The pixel buffer of this platform: CPU memory in one to three planes, each
// with its own row length (stride), in a FourCC pixel format. Locking only
// counts: the memory never moves.
#ifndef DODADA_VIDEO_ENGINE_COMMON_CPU_PIXEL_BUFFER_H
#define DODADA_VIDEO_ENGINE_COMMON_CPU_PIXEL_BUFFER_H

#include <stddef.h>
#include <stdint.h>

namespace vme_engine {

constexpr uint32_t PixelFormatCode(char a, char b, char c, char d)
{
    return (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(d));
}

// 32-bit B, G, R, A in memory order; one plane.
constexpr uint32_t kPixelFormatBGRA = PixelFormatCode('B', 'G', 'R', 'A');
// Planar 4:2:0: Y, U and V planes.
constexpr uint32_t kPixelFormatI420 = PixelFormatCode('y', '4', '2', '0');
// Bi-planar 4:2:0: Y and interleaved U, V; video or full range.
constexpr uint32_t kPixelFormatNV12Video = PixelFormatCode('4', '2', '0', 'v');
constexpr uint32_t kPixelFormatNV12Full = PixelFormatCode('4', '2', '0', 'f');

// Rows of a plane made by CpuPixelBufferCreate start on this many bytes.
constexpr uint32_t kPixelBufferRowAlignment = 64;
// Neither side of a created buffer may pass this.
constexpr uint32_t kPixelBufferMaxSide = 16384;

struct CpuPixelBuffer {
    uint8_t *planes[3] = {nullptr, nullptr, nullptr};
    uint32_t strides[3] = {0, 0, 0};       // bytes per row
    uint32_t planeWidths[3] = {0, 0, 0};   // pixels (chroma pairs for NV12's second plane)
    uint32_t planeHeights[3] = {0, 0, 0};  // rows
    uint32_t planeCount = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = 0;
    uint32_t lockCount = 0;
    uint8_t *storage = nullptr;  // owned when made by CpuPixelBufferCreate
};

// Makes a buffer of the size and format with rows padded to
// kPixelBufferRowAlignment; its planes hold zeros. 0, or -1 for a null out,
// a zero or too large size or an unknown format (*out stays null).
int32_t CpuPixelBufferCreate(uint32_t width, uint32_t height, uint32_t format, CpuPixelBuffer **out);
// Frees a buffer made by CpuPixelBufferCreate (its storage and itself).
void CpuPixelBufferRelease(CpuPixelBuffer *buffer);
// 0, or -1 for a null buffer. Unlock below zero gives -1 too.
int32_t CpuPixelBufferLock(CpuPixelBuffer *buffer);
int32_t CpuPixelBufferUnlock(CpuPixelBuffer *buffer);
// Bytes a plane occupies (stride x rows); 0 for a plane it does not have.
size_t CpuPixelBufferPlaneBytes(const CpuPixelBuffer &buffer, uint32_t plane);

}  // namespace vme_engine

#endif
