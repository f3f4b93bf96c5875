// Result codes and state words of the encoder's exported functions.
#ifndef DODADA_H264_ENCODER_ENCODER_CODES_H
#define DODADA_H264_ENCODER_ENCODER_CODES_H

#include <cstdint>

namespace dodada::h264 {

// Fixes the numbers by which callers recognise results, context states and log severities. Success
// is zero and each error code is nonzero with 0xF010 in its upper half, so a result can be tested
// against zero. Bits 12 to 15 separate the errors into four groups, numbered 1 to 4.
constexpr uint32_t kVl264Ok = 0;
constexpr uint32_t kVl264ErrArgument = 0xF0101000;
constexpr uint32_t kVl264ErrNullHandle = 0xF0101001;
constexpr uint32_t kVl264ErrHandleState = 0xF0101002;
constexpr uint32_t kVl264ErrNotConfigured = 0xF0101003;
// VL264E_BuildInstance reports this for every failure it detects, including a thread pool or
// progress object that could not be set up.
constexpr uint32_t kVl264ErrMemory = 0xF0102000;
constexpr uint32_t kVl264ErrMaxWidth = 0xF0102003;
constexpr uint32_t kVl264ErrMaxHeight = 0xF0102004;
constexpr uint32_t kVl264ErrKeyInterval = 0xF0102005;
constexpr uint32_t kVl264ErrSliceBytes = 0xF0102006;
constexpr uint32_t kVl264ErrProfile = 0xF0102007;
constexpr uint32_t kVl264ErrRefCounts = 0xF0102008;
constexpr uint32_t kVl264ErrCabac = 0xF0102009;
constexpr uint32_t kVl264ErrDct8x8 = 0xF010200A;
// The numbering has gaps: 0xF010200B and 0xF010200D are not defined here, so a code cannot be
// found by counting entries.
constexpr uint32_t kVl264ErrPeakRatio = 0xF010200C;
constexpr uint32_t kVl264ErrMallocFxn = 0xF010200E;
constexpr uint32_t kVl264ErrFreeFxn = 0xF010200F;
constexpr uint32_t kVl264ErrStreamFxn = 0xF0102010;
constexpr uint32_t kVl264ErrLogFxn = 0xF0102011;
constexpr uint32_t kVl264ErrRcType = 0xF0102012;
constexpr uint32_t kVl264ErrMir = 0xF0102013;
constexpr uint32_t kVl264ErrHierarchical = 0xF0102014;
constexpr uint32_t kVl264ErrSvcFlag = 0xF0102015;
constexpr uint32_t kVl264ErrTemporalLayers = 0xF0102016;
constexpr uint32_t kVl264ErrDesktopShare = 0xF0102017;
constexpr uint32_t kVl264ErrSkipMode = 0xF0102018;
constexpr uint32_t kVl264ErrQpRange = 0xF0102019;
constexpr uint32_t kVl264ErrFastEncode = 0xF010201A;
constexpr uint32_t kVl264ErrThreads = 0xF010201B;
// Starts the third group: (code >> 12) & 0xF gives 3 here and 2 for kVl264ErrMemory.
constexpr uint32_t kVl264ErrQuality = 0xF0103000;
constexpr uint32_t kVl264ErrImgWidth = 0xF0103001;
constexpr uint32_t kVl264ErrImgHeight = 0xF0103002;
constexpr uint32_t kVl264ErrImgStride = 0xF0103003;
constexpr uint32_t kVl264ErrBitRate = 0xF0103004;
constexpr uint32_t kVl264ErrMaxBitRate = 0xF0103005;
constexpr uint32_t kVl264ErrFrameRate = 0xF0103006;
constexpr uint32_t kVl264ErrAdaptFlags = 0xF0103007;
constexpr uint32_t kVl264ErrFmeThresh = 0xF0103008;
constexpr uint32_t kVl264ErrInputPlanes = 0xF0104000;
constexpr uint32_t kVl264ErrRoiNum = 0xF0104001;

// State word of a context.
constexpr uint32_t kVl264StateCreated = 0x33CC44DD;
// None of the state words is zero, so a zero-filled context matches none of them.
constexpr uint32_t kVl264StateConfigured = 0x55EE66FF;
constexpr uint32_t kVl264StateEncoding = 0x77008811;
constexpr uint32_t kVl264StateDeleted = 0x11AA22BB;

// The user data the parameter-set call passes to its callbacks.
inline void *const kVl264SpsPpsUserData = reinterpret_cast<void *>(static_cast<uintptr_t>(0xAF001AB0U));

// Log levels of LogFxn.
constexpr int kVl264LogError = 0;
// Higher numbers are less severe. VL264E_LOG passes the level on unfiltered, so any threshold is
// up to the callback.
constexpr int kVl264LogWarning = 1;
constexpr int kVl264LogInfo = 2;
constexpr int kVl264LogDebug = 3;

}  // namespace dodada::h264

#endif
