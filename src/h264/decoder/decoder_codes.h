// Result codes of the H.264 decoder: 0xF020 then the class (0x10 instance and
// memory, 0x20 arguments, 0x40 stream) and the case.
#ifndef DODADA_H264_DECODER_DECODER_CODES_H
#define DODADA_H264_DECODER_DECODER_CODES_H

#include <cstdint>

namespace dodada::h264dec {

constexpr uint32_t kDecOk = 0;
constexpr uint32_t kDecNullHandle = 0xF0201000u;
constexpr uint32_t kDecBadHandle = 0xF0201001u;
constexpr uint32_t kDecNoMemory = 0xF0201002u;
constexpr uint32_t kDecNullArg = 0xF0202000u;
constexpr uint32_t kDecNullMalloc = 0xF0202001u;
constexpr uint32_t kDecNullFree = 0xF0202002u;
constexpr uint32_t kDecNullLog = 0xF0202003u;
constexpr uint32_t kDecBadInterval = 0xF0202004u;
constexpr uint32_t kDecNullStream = 0xF0202005u;
constexpr uint32_t kDecStreamTooSmall = 0xF0202006u;
constexpr uint32_t kDecBadProfile = 0xF0204001u;
constexpr uint32_t kDecBadLevel = 0xF0204002u;
constexpr uint32_t kDecBadPicSize = 0xF0204003u;
constexpr uint32_t kDecTooManyRefs = 0xF0204005u;
constexpr uint32_t kDecFieldCoding = 0xF0204006u;
constexpr uint32_t kDecWeightedPred = 0xF0204007u;
constexpr uint32_t kDecSpsError = 0xF0204008u;
constexpr uint32_t kDecPpsError = 0xF0204009u;
constexpr uint32_t kDecNalError = 0xF020400Au;
constexpr uint32_t kDecSliceError = 0xF020400Bu;
constexpr uint32_t kDecNoSps = 0xF020400Cu;
constexpr uint32_t kDecNoPps = 0xF020400Du;
constexpr uint32_t kDecNotSlice = 0xF020400Eu;
// Warning: a picture is returned although some of it could not be decoded.
constexpr uint32_t kDecPictureDamaged = 0xE0204000u;

// Written last at creation; the only validity test of a handle.
constexpr uint32_t kDecLiveMarker = 0x11335577u;

}  // namespace dodada::h264dec

#endif
