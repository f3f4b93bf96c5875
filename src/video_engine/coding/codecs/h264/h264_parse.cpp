// Looks into an H.264 Annex B byte stream without decoding it.
#include "video_engine/coding/codecs/h264/h264_parse.h"

#include <stdlib.h>

#include "dodada/vl264_decoder.h"
#include "dodada/vl264_encoder.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

namespace {

// Walks the NAL units of a byte stream from start code to start code and hands parameter sets or a
// slice header to the decoder library for parsing. FindStartCode does the searching; the three
// stream parsers step through it with FirstStartCode and NextStartCode and choose by the unit type
// in the byte after the start code. The unit pointers point into the caller's buffer, so they last
// only as long as it does. _Enc_CombineSpsInfo goes the other way and has the encoder library
// write parameter sets.
constexpr int kNalSlice = 1;
constexpr int kNalIdr = 5;
constexpr int kNalSps = 7;
constexpr int kNalPps = 8;

bool IsFourByteCode(const uint8_t *p)
{
    return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1;
}

bool IsThreeByteCode(const uint8_t *p)
{
    return p[0] == 0 && p[1] == 0 && p[2] == 1;
}

// The next start code strictly after the one at position (of the given
// length): its position, or -1.
int32_t NextStartCode(const uint8_t *buffer, int32_t length, int32_t position, int32_t codeLength,
                      int32_t *nextCodeLength)
{
    // The search starts behind the current start code, as it would otherwise find the same one
    // again.
    const int32_t from = position + codeLength;
    int32_t offset = 0;
    // When nothing follows the start code, the search is skipped and *nextCodeLength keeps the
    // caller's value.
    if (from >= length || FindStartCode(buffer + from, length - from, &offset, nextCodeLength) == nullptr) {
        return -1;
    }
    // The offset found is relative to from. For a unit at 0 with a 4-byte code and the next code
    // at byte 10, from is 4, offset is 6 and the result is 10.
    return from + offset;
}

// The first start code of a non-empty buffer: its position and length;
// false (traced) when there is none.
bool FirstStartCode(const uint8_t *buffer, int32_t length, int32_t *position, int32_t *codeLength, bool mark)
{
    if (FindStartCode(buffer, length, position, codeLength) == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, -1, "no nal after buf=0x%x%s", 0u, mark ? "!" : "");
        return false;
    }
    return true;
}

// Sizes of zero or less are turned away before the cast, which would make a negative size huge.
// Blocks from here go back through ParseFree.
void *ParseMalloc(void *, int32_t size)
{
    return size <= 0 ? nullptr : malloc(static_cast<size_t>(size));
}

void ParseFree(void *, void *block)
{
    free(block);
}

// Drops the encoder library's messages; _Enc_CombineSpsInfo reports a failure through its own
// trace.
void ParseLog(void *, int32_t, const char *, ...) {}

}  // namespace

// On a miss in a longer buffer *offset is left where the scan ended, not at 0: with 10 bytes it is
// 7. Callers must go by the returned pointer or by *startCodeLength, which stays 0.
const uint8_t *FindStartCode(const uint8_t *buffer, int32_t length, int32_t *offset, int32_t *startCodeLength)
{
    *offset = 0;
    *startCodeLength = 0;
    if (buffer == nullptr || length < 3) {
        return nullptr;
    }
    if (length == 4) {
        if (IsThreeByteCode(buffer)) {
            *startCodeLength = 3;
            return buffer;
        }
        return nullptr;
    }
    int32_t position = 0;
    // The bound leaves four readable bytes at each position, enough for both tests.
    for (; position + 4 <= length; ++position) {
        // The 4-byte form has to be tested first. In 00 00 00 01 the 3-byte test fails at the
        // first zero and would match one byte later, leaving that zero at the end of the previous
        // unit.
        if (IsFourByteCode(buffer + position)) {
            *offset = position;
            *startCodeLength = 4;
            return buffer + position;
        }
        if (IsThreeByteCode(buffer + position)) {
            *offset = position;
            *startCodeLength = 3;
            return buffer + position;
        }
    }
    *offset = position;
    // The loop ends at length - 3, so exactly three bytes remain to be tested; for a 3-byte buffer
    // that is position 0.
    if (IsThreeByteCode(buffer + position)) {
        *startCodeLength = 3;
        return buffer + position;
    }
    return nullptr;
}

// Steps unit by unit while the type is SPS or PPS, noting position and length. A later set of the
// same type replaces the earlier one, and 0 may come back with one or both pointers still null, so
// callers must check them.
int32_t _Dec_ParseSpsPps(const uint8_t *buffer, int32_t length, const uint8_t **sps, int32_t *spsLength,
                         const uint8_t **pps, int32_t *ppsLength)
{
    VME_TRACE(kTracePacket, kTraceInfo, -1, "iStreamLen %d", length);
    // The outputs are cleared only after this check, so they keep their old contents when it
    // fails.
    if (buffer == nullptr || sps == nullptr || spsLength == nullptr || pps == nullptr || ppsLength == nullptr ||
        length < 1) {
        VME_TRACE(kTraceModule, kTraceError, -1, "pucSpsPps == NULL");
        return -1;
    }
    *sps = nullptr;
    *spsLength = 0;
    *pps = nullptr;
    *ppsLength = 0;
    int32_t position = 0;
    int32_t codeLength = 0;
    if (!FirstStartCode(buffer, length, &position, &codeLength, true)) {
        return -1;
    }
    while (position < length) {
        const int32_t header = position + codeLength;
        // A start code with nothing behind it ends the walk, and the sets found so far are kept.
        if (header >= length) {
            return 0;
        }
        // The low five bits of the header byte hold the unit type: 0x67 gives 7, an SPS, and 0x68
        // gives 8, a PPS.
        const int type = buffer[header] & 0x1F;
        if (type != kNalSps && type != kNalPps) {
            return 0;
        }
        int32_t nextCodeLength = 0;
        const int32_t next = NextStartCode(buffer, length, position, codeLength, &nextCodeLength);
        // The length counts the unit's own start code; the last unit runs to the end of the
        // buffer.
        const int32_t unitLength = next < 0 ? length - position : next - position;
        if (type == kNalPps) {
            *pps = buffer + position;
            *ppsLength = unitLength;
            if (next < 0) {
                VME_TRACE(kTracePacket, kTraceWarning, -1, "There is no nal after pps pps_len_parse %d", unitLength);
                return 0;
            }
            VME_TRACE(kTracePacket, kTraceInfo, -1, " pps_len_parse %d", unitLength);
        } else {
            *sps = buffer + position;
            *spsLength = unitLength;
            if (next < 0) {
                VME_TRACE(kTracePacket, kTraceWarning, -1, "There is no nal after sps!");
                return 0;
            }
            VME_TRACE(kTracePacket, kTraceInfo, -1, "sps_len_parse %d", unitLength);
        }
        position = next;
        // Start codes of 3 and 4 bytes may be mixed, so the length found for the next unit travels
        // along with its position.
        codeLength = nextCodeLength;
    }
    return 0;
}

// Unlike _Dec_ParseSpsPps, this passes over units of other types and stops only at the first
// slice, so parameter sets behind a slice are not seen. The library parses the sets once the walk
// is over.
int32_t _Dec_ParseSpsInfo(const uint8_t *buffer, int32_t length, int32_t *width, int32_t *height, int32_t *profile,
                          int32_t *level, int32_t *log2MaxFrameNum, int32_t *firstSliceOffset)
{
    const uint8_t *sps = nullptr;
    const uint8_t *pps = nullptr;
    int32_t spsLength = 0;
    int32_t ppsLength = 0;
    int32_t sliceOffset = 0;
    // A null or empty buffer skips the walk and ends in the branch without parameter sets, so it
    // returns 0, not -1.
    if (buffer != nullptr && length >= 1) {
        int32_t position = 0;
        int32_t codeLength = 0;
        if (!FirstStartCode(buffer, length, &position, &codeLength, true)) {
            return -1;
        }
        bool scanning = true;
        while (scanning && position < length) {
            const int32_t header = position + codeLength;
            if (header >= length) {
                return -1;
            }
            const int type = buffer[header] & 0x1F;
            int32_t nextCodeLength = 0;
            const int32_t next = NextStartCode(buffer, length, position, codeLength, &nextCodeLength);
            const int32_t unitLength = next < 0 ? length - position : next - position;
            if (type == kNalPps || type == kNalSps) {
                if (type == kNalPps) {
                    pps = buffer + position;
                    ppsLength = unitLength;
                } else {
                    sps = buffer + position;
                    spsLength = unitLength;
                }
                if (next < 0) {
                    VME_TRACE(kTraceModule, kTraceWarning, -1,
                              type == kNalPps ? "There is no nal after pps!" : "There is no nal after sps!");
                    scanning = false;
                }
            } else if (type == kNalSlice || type == kNalIdr) {
                sliceOffset = position;
                scanning = false;
            } else if (next < 0) {
                VME_TRACE(kTraceModule, kTraceWarning, -1, "no nal after buf=0x%x!", static_cast<unsigned>(codeLength));
                scanning = false;
            }
            position = next;
            codeLength = nextCodeLength;
            // Without a next unit position is now -1, which would still pass the loop's position <
            // length test; clearing scanning keeps the buffer from being read at a wrong place.
            if (next < 0) {
                scanning = false;
            }
        }
    }
    // Both sets are needed for parsing. A frame that carries none is no error: the result is 0 and
    // the size, profile, level and slice offset outputs are not written.
    if (sps == nullptr || pps == nullptr) {
        VME_TRACE(kTracePacket, kTraceWarning, -1, "no sps or pps, p_sps_buf=0x%x, p_pps_buf=0x%x",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(sps)),
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(pps)));
        if (log2MaxFrameNum != nullptr) {
            *log2MaxFrameNum = 0;
        }
    } else {
        VME_TRACE(kTracePacket, kTraceInfo, -1, "sps_len:%d, pps_len:%d", spsLength, ppsLength);
        IVL264D_STREAM_INFO info{};
        const uint32_t result = IVL264D_DecodeSpsPps(sps, spsLength, pps, ppsLength, &info, Decoder_log);
        if (result != 0) {
            VME_TRACE(kTracePacket, kTraceError, -1, "IH264DEC_DecodeSpsPps failed in Dec_ParseSpsInfo ret %d",
                      static_cast<int>(result));
            return -1;
        }
        // Offset 0 can stand for no slice, because at this point both sets have been found and any
        // slice must lie behind them.
        if (firstSliceOffset != nullptr) {
            *firstSliceOffset = sliceOffset == 0 ? length : sliceOffset;
        }
        if (width != nullptr) {
            *width = info.iWidth;
        }
        if (height != nullptr) {
            *height = info.iHeight;
        }
        if (profile != nullptr) {
            *profile = info.iProfileIdc;
        }
        if (level != nullptr) {
            *level = info.iLevelIdc;
        }
        // The library gives the value less 4, so 0 becomes 4, meaning 16 frame numbers. A parsed
        // result is thus at least 4 and differs from the 0 written when the sets are absent.
        if (log2MaxFrameNum != nullptr) {
            *log2MaxFrameNum = info.iLog2MaxFrameNumMinus4 + 4;
        }
    }
    VME_TRACE(kTracePacket, kTraceInfo, -1, "width:%d, height:%d, profile:%d, level:%d iLog2MaxFrameNum %d",
              width != nullptr ? *width : 0, height != nullptr ? *height : 0, profile != nullptr ? *profile : 0,
              level != nullptr ? *level : 0, log2MaxFrameNum != nullptr ? *log2MaxFrameNum : 0);
    return 0;
}

// Skips units until the first slice and parses only that one. When it returns -1 from its own
// checks, the outputs are left untouched.
int32_t _DecodeSliceHeader(const uint8_t *buffer, int32_t length, int32_t log2MaxFrameNumMinus4, int32_t keyFrame,
                           uint32_t *firstMb, uint32_t *frameNum)
{
    if (buffer != nullptr && length >= 1) {
        int32_t position = 0;
        int32_t codeLength = 0;
        if (!FirstStartCode(buffer, length, &position, &codeLength, false)) {
            return -1;
        }
        while (position >= 0 && position < length) {
            const int32_t header = position + codeLength;
            if (header >= length) {
                break;
            }
            const int type = buffer[header] & 0x1F;
            if (type == kNalSlice || type == kNalIdr) {
                // The flag is looked at only once a slice is found; with 0 even an IDR slice is
                // refused.
                if (keyFrame == 0) {
                    VME_TRACE(kTraceModule, kTraceInfo, -1, "no key frame!!!");
                    return -1;
                }
                IVL264D_SLICE_INFO info{};
                // The library gets everything from the slice's start code to the end of the
                // buffer, not just this unit.
                const uint32_t result = IVL264D_DecodeSliceHeader(buffer + position, length - position,
                                                                  log2MaxFrameNumMinus4, &info, Decoder_log);
                if (result != 0) {
                    VME_TRACE(kTraceModule, kTraceInfo, -1,
                              "iRet 0x%x _iLog2MaxFrameNum %d iFirstMbInSlice %d iFrameNum %d", result,
                              log2MaxFrameNumMinus4, static_cast<int>(info.uiFirstMbInSlice),
                              static_cast<int>(info.uiFrameNum));
                }
                // The outputs are written even when the library reports an error, so callers must
                // check the result before using them.
                if (firstMb != nullptr) {
                    *firstMb = info.uiFirstMbInSlice;
                }
                if (frameNum != nullptr) {
                    *frameNum = info.uiFrameNum;
                }
                return static_cast<int32_t>(result);
            }
            int32_t nextCodeLength = 0;
            const int32_t next = NextStartCode(buffer, length, position, codeLength, &nextCodeLength);
            if (next < 0) {
                VME_TRACE(kTraceModule, kTraceWarning, -1, "no nal after buf=0x%x!", static_cast<unsigned>(codeLength));
                break;
            }
            position = next;
            codeLength = nextCodeLength;
        }
    }
    VME_TRACE(kTraceModule, kTraceError, -1, "not found slice!");
    return -1;
}

// Traces only the number; the format string and its arguments are ignored, so the message text is
// lost.
void Decoder_log(void *, int32_t value, const char *, ...)
{
    VME_TRACE(kTraceModule, kTraceInfo, -1, "DECODER LOG : %d", value);
}

int32_t _Enc_CombineSpsInfo(int32_t maxWidth, int32_t maxHeight, int32_t profile, int32_t level, uint8_t *output,
                            int32_t *outputLength)
{
    IVL264E_SPSPPS_PARAM param{};
    // The profile number is passed on without mapping, so the caller must give it in the encoder
    // library's own numbering.
    param.eProfile = static_cast<uint32_t>(profile);
    param.iLevelId = level;
    param.iMaxWidth = maxWidth;
    param.iMaxHeight = maxHeight;
    // The reference count and the entropy coding switch are fixed here, so the resulting sets fit
    // only a stream coded with matching settings.
    param.iRefNum = 1;
    param.bCabac = 0;
    param.MallocFxn = ParseMalloc;
    param.FreeFxn = ParseFree;
    param.LogFxn = ParseLog;
    if (IVL264E_GetSpsPps(&param, output, outputLength) != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "IVL264E_GetSpsPps failed ");
        return -1;
    }
    return 0;
}

// The division drops the fraction: 3 gives 33, and any n above 100 gives 0. Zero is handled first
// because dividing by it is undefined.
int32_t PercentOf(int32_t n)
{
    return n == 0 ? 100 : 100 / n;
}

}  // namespace vme_engine
