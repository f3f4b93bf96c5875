// Small helpers of the video API layer: value conversions between the API's
// numbers and the engine core's, handle-slot searches, the encoder count by
// data type, picture records, canonical paths and the engine's counted SRTP
// start.
#ifndef DODADA_VIDEO_ENGINE_API_VME_VIDEO_UTIL_H
#define DODADA_VIDEO_ENGINE_API_VME_VIDEO_UTIL_H

#include <stddef.h>
#include <stdint.h>

#include "video_engine/api/vme_v_api.h"
#include "video_engine/common/vie_records.h"

// Engine raw type to API format; unknown values give 999 (warning); 0.
uint32_t VME_Video_RawVideoTypeConversionFrom(uint32_t engineType, uint32_t *apiFormat);
// API format to engine raw type; unknown values give 99 and
// VME_V_ERR_INVALID_PARAM.
uint32_t RawVideoTypeConversionTo(uint32_t apiFormat, uint32_t *engineType);
// API RTP type 0, 1, 2 to engine packetisation 1, 3, 2; other values leave
// the output and give VME_V_ERR_INVALID_PARAM.
uint32_t VME_Video_ERtpTypeConvert(uint32_t rtpType, uint32_t *engineMode);
// The same for H.265; -1 (as unsigned) for a null output.
uint32_t VME_Video_H265ERtpTypeConvert(uint32_t rtpType, uint32_t *engineMode);
// API codec type to engine codec type; unknown values give 23 and
// VME_V_ERR_INVALID_PARAM.
uint32_t VME_Video_CodecTypeConversionTo(uint32_t apiType, uint32_t *engineType);
// The codec family: 1 (H.264) or 2 (H.265); unknown types give 1 (warning).
uint32_t VME_Video_CodecTypeConversionToProtocol(uint32_t apiType);
// API display mode 0-3 to itself, 6 to 4; others VME_V_ERR_INVALID_PARAM.
uint32_t VME_Video_DisplayModeConversionTo(uint32_t apiMode, uint32_t *engineMode);
// Engine codec type to API type with the conversion's status (types 4, 5,
// 15 and any outside 1-17 give 1000 and VME_V_ERR_INVALID_PARAM).
uint32_t VME_Video_CodecTypeConversionFrom(int32_t engineType, uint32_t *apiType);

namespace vme_engine {
// Capture raw format number to the VideoType of the image code (above 16: 0).
int32_t RawVideoTypeToVideoType(uint32_t rawType);
}  // namespace vme_engine

// Index of the first null slot, or size when full.
int32_t FindFreeHandleSlot(void *const *table, int32_t size);
// Index of the slot holding handle, or size when absent (size <= 0 returns
// size).
int32_t FindHandleSlot(void *const *table, int32_t size, const void *handle);
// Live encoder handles whose data type is 2 when dataType is 2, else those
// whose data type is not 2.
uint32_t CountEncoderChannels(uint32_t dataType);

// The engine picture of an API frame; the result of the format conversion.
uint32_t FrameToViEPicture(vme_engine::ViEPicture *picture, const VME_V_FRAME *frame);
uint32_t ConvertPictureRecord(const VME_V_FRAME *frame, vme_engine::ViEPicture *picture);

// The canonical absolute form of path into destination (size bytes with its
// NUL); 0, or -1 for null arguments, an unresolvable path or a result that
// does not fit (destination untouched).
int32_t checkPath(char *destination, size_t size, const char *path);

// The video engine's start of libsrtp2 over the process-wide counted
// switch: each InitSrtp takes one reference; DeinitSrtp gives back one of
// the video engine's own (0 without effect when it holds none), so it never
// releases another component's start. -1 when the library refuses.
int32_t InitSrtp();
int32_t DeinitSrtp();
// The video engine's starts currently held.
uint32_t VmeVSrtpStarts();
// Test seam: the acquire and release calls (null restores the support
// runtime's).
void VmeVSetSrtpLibForTest(int32_t (*acquire)(), int32_t (*release)());

#endif
