// Resizing of I420 pictures and luma planes between arbitrary sizes through
// a handle built inside memory the caller provides (the library never
// allocates). Three fitting modes: 1 letterbox (black borders keep the
// source aspect), 2 crop (the source is cut to the destination aspect), any
// other value stretch. Scaling uses libyuv's box filter on sizes rounded up
// to multiples of 16 (widths) and 2 (heights); the separable filter tables of
// the chosen method are prepared at creation.
#ifndef DODADA_VIDEO_ENGINE_COMMON_RESIZE_LIBRARY_H
#define DODADA_VIDEO_ENGINE_COMMON_RESIZE_LIBRARY_H

#include <stdint.h>

namespace vme_engine {

// Result codes.
constexpr int32_t RESIZE_OK = 0;
constexpr int32_t RESIZE_ERR_NO_MEMORY = 258;       // null size pointer or no memory
constexpr int32_t RESIZE_ERR_LIMIT = 259;           // size, stride or method out of limits
constexpr int32_t RESIZE_ERR_NULL_HANDLE = 512;
constexpr int32_t RESIZE_ERR_INVALID_HANDLE = 514;
constexpr int32_t RESIZE_ERR_FILTER = 516;          // filter table cannot be built
constexpr int32_t RESIZE_ERR_MEMORY_SIZE = 1024;    // memory smaller than asked for
constexpr int32_t RESIZE_ERR_NULL_PLANE = 1026;
constexpr int32_t RESIZE_ERR_ALIGNMENT = 1030;      // luma not 16-, chroma not 8-byte aligned

// Methods: 0 and 3 cubic luma / bilinear chroma, 1 nearest, 2 bilinear, 4
// cubic, 5 Lanczos-3, 6 cubic with edge-directed tables.
typedef int32_t RESIZE_Method;
typedef int32_t RESIZE_Mode;
constexpr RESIZE_Mode RESIZE_MODE_LETTERBOX = 1;
constexpr RESIZE_Mode RESIZE_MODE_CROP = 2;

struct RESIZE_HandleRecord;
typedef RESIZE_HandleRecord *RESIZE_Handle;

// Stored process-wide at creation; the library writes nothing through it.
typedef void (*RESIZE_TraceCallback)(int32_t level, const char *text);

int32_t RESIZE_QuerryMem(RESIZE_Method method, uint32_t sourceWidth, uint32_t sourceHeight, uint32_t sourceStride,
                         uint32_t destinationWidth, uint32_t destinationHeight, uint32_t destinationStride,
                         uint32_t *size, RESIZE_Mode mode);

int32_t RESIZE_Create(RESIZE_Handle *handle, void *unused, RESIZE_Method method, uint32_t sourceWidth,
                      uint32_t sourceHeight, uint32_t sourceStride, uint32_t destinationWidth,
                      uint32_t destinationHeight, uint32_t destinationStride, void *memory, uint32_t memorySize,
                      RESIZE_TraceCallback trace, RESIZE_Mode mode);

// The source planes are only read.
int32_t RESIZE_Zoom(RESIZE_Handle handle, const uint8_t *sourceY, const uint8_t *sourceU, const uint8_t *sourceV,
                    uint8_t *destinationY, uint8_t *destinationU, uint8_t *destinationV, RESIZE_Mode mode);
int32_t RESIZE_ZoomGray(RESIZE_Handle handle, const uint8_t *sourceY, uint8_t *destinationY, RESIZE_Mode mode);

// The four filter sizes (luma horizontal, luma vertical, chroma horizontal,
// chroma vertical). 0, or 512 / 514.
int32_t RESIZE_GetFilterSizes(RESIZE_Handle handle, int32_t sizes[4]);

}  // namespace vme_engine

#endif
