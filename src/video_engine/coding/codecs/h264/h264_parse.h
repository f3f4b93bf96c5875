// Looks into an H.264 Annex B byte stream without decoding it: start codes,
// the sequence and picture parameter sets, the picture size, profile, level
// and frame-number width (through the decoder library's parameter-set
// parser) and the first slice header of a frame. NAL units are addressed by
// a pointer to their start code and a length that includes it.
#ifndef DODADA_VIDEO_ENGINE_CODING_CODECS_H264_H264_PARSE_H
#define DODADA_VIDEO_ENGINE_CODING_CODECS_H264_H264_PARSE_H

#include <stdint.h>

namespace vme_engine {

// The first start code (00 00 01 or 00 00 00 01, the 4-byte form preferred
// at a position) at or after the buffer's start, or null. A 4-byte buffer is
// searched only for a 3-byte start code at offset 0; at the last position
// that leaves three bytes only the 3-byte form counts.
const uint8_t *FindStartCode(const uint8_t *buffer, int32_t length, int32_t *offset, int32_t *startCodeLength);

// The last SPS and PPS found before the first unit of another type, each
// running to the next start code (or to the end). 0, or -1 for a null
// argument, an empty buffer or a buffer without start code.
int32_t _Dec_ParseSpsPps(const uint8_t *buffer, int32_t length, const uint8_t **sps, int32_t *spsLength,
                         const uint8_t **pps, int32_t *ppsLength);

// Picture size, profile, level and log2 of the maximum frame number from the
// parameter sets at the start of a frame, and the offset of the first slice's
// start code (the length when there is none). Without both sets the frame
// number output is 0 and the others are left; 0, or -1 when a set does not
// parse or no start code is found.
int32_t _Dec_ParseSpsInfo(const uint8_t *buffer, int32_t length, int32_t *width, int32_t *height, int32_t *profile,
                          int32_t *level, int32_t *log2MaxFrameNum, int32_t *firstSliceOffset);

// The first macroblock and frame number of the first slice of a key frame;
// the decoder library's result, or -1 (no slice, not a key frame).
int32_t _DecodeSliceHeader(const uint8_t *buffer, int32_t length, int32_t log2MaxFrameNumMinus4, int32_t keyFrame,
                           uint32_t *firstMb, uint32_t *frameNum);

// The log function handed to the decoder library's parsers.
void Decoder_log(void *instance, int32_t value, const char *format, ...);

// Parameter sets for a configuration from the encoder library: profile,
// level, maximum width, maximum height. 0, or -1.
int32_t _Enc_CombineSpsInfo(int32_t maxWidth, int32_t maxHeight, int32_t profile, int32_t level, uint8_t *output,
                            int32_t *outputLength);

// 100 / n, or 100 for n 0.
int32_t PercentOf(int32_t n);

}  // namespace vme_engine

#endif
