// Small helpers of the video API layer.
#include "video_engine/api/vme_video_util.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>

#include "support/rtc_srtp_lib.h"
#include "video_engine/api/vme_v_engine_state.h"

namespace {

// Translates API values for raw formats, codecs, packetization and display modes into engine
// values and back, and holds helpers for handle tables, picture records, paths and the SRTP
// library's start count. The conversions search constant tables or index arrays, so they keep no
// state. The SRTP functions share a counter and two function pointers under one lock, and each
// successful InitSrtp is meant to be paired with a DeinitSrtp.
struct ValuePair {
    uint32_t from;
    uint32_t to;
};

// Engine types 0 and 4 both become 100, so the way back is not exact: 4 gives 100, and 100 gives
// 0.
const ValuePair kRawEngineToApi[] = {
    {0, 100}, {1, 101}, {2, 102},  {3, 103},  {4, 100},  {5, 200},  {6, 201},  {7, 202},  {8, 204},
    {9, 205}, {10, 300}, {11, 104}, {12, 105}, {15, 206}, {17, 400}, {19, 207}, {99, 999},
};

const ValuePair kRawApiToEngine[] = {
    {100, 0}, {101, 1}, {102, 2}, {103, 3}, {104, 11}, {105, 12}, {200, 5},  {201, 6},  {202, 7},
    {203, 14}, {204, 8}, {205, 9}, {206, 15}, {300, 10}, {400, 17}, {401, 18}, {999, 99},
};

// A codec added here also needs its entry in kCodecFamily and its reverse in kCodecEngineToApi.
const ValuePair kCodecApiToEngine[] = {
    {1000, 1}, {1001, 2},  {1020, 3},  {1030, 6},  {1031, 7},  {1032, 8},  {2000, 9},
    {2001, 10}, {2002, 11}, {2003, 12}, {2020, 14}, {2030, 16}, {2031, 17}, {2032, 13},
};

const ValuePair kCodecFamily[] = {
    {1000, 1}, {1001, 1}, {2000, 1}, {2001, 1}, {2002, 1}, {2003, 1}, {1020, 2},
    {1030, 2}, {1031, 2}, {1032, 2}, {2020, 2}, {2030, 2}, {2031, 2}, {2032, 2},
};

// Engine codec types 1 to 17 (index 0 unused); 0 marks the refused ones.
const uint32_t kCodecEngineToApi[18] = {0,    1000, 1001, 1020, 0,    0,    1030, 1031, 1032,
                                        2000, 2001, 2002, 2003, 2032, 2020, 0,    2030, 2031};

const int32_t kRawToVideoType[17] = {1, 9, 8, 10, 2, 4, 3, 6, 5, 7, 11, 13, 12, 0, 16, 18, 19};

// Returns a pointer into the constant table, or null when the value is absent. The search is
// linear and the first match wins.
template <size_t N>
const ValuePair *Lookup(const ValuePair (&table)[N], uint32_t value)
{
    for (const ValuePair &pair : table) {
        if (pair.from == value) {
            return &pair;
        }
    }
    return nullptr;
}

uint32_t PacketizationOf(uint32_t rtpType, uint32_t *engineMode)
{
    // The order differs between the two sides: 0 becomes 1, 1 becomes 3 and 2 stays 2.
    static const uint32_t kModes[3] = {1, 3, 2};
    if (rtpType > 2) {
        VME_V_API_ERROR("eRtpType[%d] is invalid !", static_cast<int>(rtpType));
        return VME_V_ERR_INVALID_PARAM;
    }
    *engineMode = kModes[rtpType];
    return 0;
}

// Guards the start count and both library function pointers below.
std::mutex g_srtpLock;
uint32_t g_srtpStarts = 0;
int32_t (*g_srtpAcquire)() = RtcSrtpLibAcquire;
int32_t (*g_srtpRelease)() = RtcSrtpLibRelease;

}  // namespace

// Never fails: an unknown engine type is only warned about and becomes 999. The opposite direction
// returns an error instead.
uint32_t VME_Video_RawVideoTypeConversionFrom(uint32_t engineType, uint32_t *apiFormat)
{
    const ValuePair *pair = Lookup(kRawEngineToApi, engineType);
    if (pair == nullptr) {
        VME_TRACE(vme_engine::kTraceApi, vme_engine::kTraceWarning, 0, "RawVideoType[%d] is unknown!",
                  static_cast<int>(engineType));
        *apiFormat = 999;
        return 0;
    }
    *apiFormat = pair->to;
    return 0;
}

uint32_t RawVideoTypeConversionTo(uint32_t apiFormat, uint32_t *engineType)
{
    const ValuePair *pair = Lookup(kRawApiToEngine, apiFormat);
    if (pair == nullptr) {
        *engineType = vme_engine::kViERawUnknown;
        VME_V_API_ERROR("RawVideoType[%d] is invalid !", static_cast<int>(apiFormat));
        return VME_V_ERR_INVALID_PARAM;
    }
    *engineType = pair->to;
    return 0;
}

uint32_t VME_Video_ERtpTypeConvert(uint32_t rtpType, uint32_t *engineMode)
{
    return PacketizationOf(rtpType, engineMode);
}

uint32_t VME_Video_H265ERtpTypeConvert(uint32_t rtpType, uint32_t *engineMode)
{
    if (engineMode == nullptr) {
        // Gives 0xFFFFFFFF for a null output, not one of the API error codes.
        return static_cast<uint32_t>(-1);
    }
    return PacketizationOf(rtpType, engineMode);
}

uint32_t VME_Video_CodecTypeConversionTo(uint32_t apiType, uint32_t *engineType)
{
    const ValuePair *pair = Lookup(kCodecApiToEngine, apiType);
    if (pair == nullptr) {
        *engineType = vme_engine::kViECodecUnknownType;
        VME_V_API_ERROR("InCodecType[%d] is invalid !", static_cast<int>(apiType));
        return VME_V_ERR_INVALID_PARAM;
    }
    *engineType = pair->to;
    return 0;
}

// An unknown codec is treated as family 1 after a warning, so the result is always 1 or 2.
uint32_t VME_Video_CodecTypeConversionToProtocol(uint32_t apiType)
{
    const ValuePair *pair = Lookup(kCodecFamily, apiType);
    if (pair == nullptr) {
        VME_TRACE(vme_engine::kTraceApi, vme_engine::kTraceWarning, 0, "InCodecType[%d] is unknown!",
                  static_cast<int>(apiType));
        return 1;
    }
    return pair->to;
}

// Modes 0 to 3 keep their number and 6 becomes 4. Modes 4, 5 and those above 6 are refused, with
// the output left unwritten.
uint32_t VME_Video_DisplayModeConversionTo(uint32_t apiMode, uint32_t *engineMode)
{
    if (apiMode <= 3) {
        *engineMode = apiMode;
        return 0;
    }
    if (apiMode == 6) {
        *engineMode = 4;
        return 0;
    }
    VME_V_API_ERROR("eDisplayMode[%d] is invalid !", static_cast<int>(apiMode));
    return VME_V_ERR_INVALID_PARAM;
}

uint32_t VME_Video_CodecTypeConversionFrom(int32_t engineType, uint32_t *apiType)
{
    // The range tests come first because they protect the array index. Types 4, 5 and 15 are
    // inside the range but refused; the output then still gets a fallback codec along with the
    // error.
    if (engineType < 1 || engineType > 17 || kCodecEngineToApi[engineType] == 0) {
        *apiType = VME_V_ENCODER_H264_SW;
        return VME_V_ERR_INVALID_PARAM;
    }
    *apiType = kCodecEngineToApi[engineType];
    return 0;
}

int32_t vme_engine::RawVideoTypeToVideoType(uint32_t rawType)
{
    return rawType < 17 ? kRawToVideoType[rawType] : 0;
}

// A full table is reported by returning size, which is no valid index, so callers must compare
// before using the result.
int32_t FindFreeHandleSlot(void *const *table, int32_t size)
{
    for (int32_t index = 0; index < size; ++index) {
        if (table[index] == nullptr) {
            return index;
        }
    }
    return size;
}

int32_t FindHandleSlot(void *const *table, int32_t size, const void *handle)
{
    for (int32_t index = 0; index < size; ++index) {
        if (table[index] == handle) {
            return index;
        }
    }
    return size;
}

uint32_t CountEncoderChannels(uint32_t dataType)
{
    const VmeVChannelOps &ops = VmeVChannelOpsTable();
    uint32_t count = 0;
    for (void *handle : VmeVEngine().encoderSlots) {
        if (handle == nullptr) {
            continue;
        }
        const uint32_t type = ops.encoderDataType != nullptr ? ops.encoderDataType(handle) : 0;
        // Only value 2 is told apart from the rest. With channels of types 0, 1 and 2, asking for
        // 2 counts one, and asking for 0 or 1 counts two.
        if ((dataType == 2) == (type == 2)) {
            ++count;
        }
    }
    return count;
}

// The picture borrows the frame's buffer, so it is usable only as long as that buffer is. With an
// unknown format the other fields are still filled, type becomes kViERawUnknown and the error is
// returned.
uint32_t FrameToViEPicture(vme_engine::ViEPicture *picture, const VME_V_FRAME *frame)
{
    picture->data = frame->pcData;
    picture->size = frame->uiDataLen;
    picture->width = frame->uiWidth;
    picture->height = frame->uiHeight;
    picture->reserved = 0;
    return RawVideoTypeConversionTo(frame->eFormat, &picture->type);
}

uint32_t ConvertPictureRecord(const VME_V_FRAME *frame, vme_engine::ViEPicture *picture)
{
    return FrameToViEPicture(picture, frame);
}

int32_t checkPath(char *destination, size_t size, const char *path)
{
    constexpr size_t kResolvedSize = 1024;
    if (destination == nullptr || path == nullptr) {
        return -1;
    }
    // Resolves links and relative parts, and fails for a path that does not exist. The buffer is
    // allocated by realpath and must be freed on both outcomes below.
    char *resolved = realpath(path, nullptr);
    if (resolved == nullptr) {
        return -1;
    }
    const size_t length = strlen(resolved);
    int32_t result = -1;
    // The terminator needs room too: a resolved path of 6 characters takes a size of at least 7.
    // If it does not fit, destination stays untouched.
    if (length < kResolvedSize && size >= length + 1) {
        memcpy(destination, resolved, length + 1);
        result = 0;
    }
    free(resolved);
    return result;
}

int32_t InitSrtp()
{
    std::lock_guard<std::mutex> guard(g_srtpLock);
    const int32_t status = g_srtpAcquire();
    if (status != 0) {
        VME_V_MODULE_TRACE(vme_engine::kTraceError, "srtp_init failed with error code:%d!", status);
        return -1;
    }
    // Counts successful starts only, so a failed one needs no DeinitSrtp.
    ++g_srtpStarts;
    return 0;
}

int32_t DeinitSrtp()
{
    std::lock_guard<std::mutex> guard(g_srtpLock);
    // A call without a matching start succeeds without touching the library.
    if (g_srtpStarts == 0) {
        return 0;
    }
    // Lowered before the release, so a failed release still uses up its start and is not tried
    // again for it.
    --g_srtpStarts;
    const int32_t status = g_srtpRelease();
    if (status != 0) {
        VME_V_MODULE_TRACE(vme_engine::kTraceError, "srtp_shutdown failed with error code:%d!", status);
        return -1;
    }
    return 0;
}

uint32_t VmeVSrtpStarts()
{
    std::lock_guard<std::mutex> guard(g_srtpLock);
    return g_srtpStarts;
}

// Null restores the real library function. The start count is kept, so a swap between a start and
// its release sends the release to the new function.
void VmeVSetSrtpLibForTest(int32_t (*acquire)(), int32_t (*release)())
{
    std::lock_guard<std::mutex> guard(g_srtpLock);
    g_srtpAcquire = acquire != nullptr ? acquire : RtcSrtpLibAcquire;
    g_srtpRelease = release != nullptr ? release : RtcSrtpLibRelease;
}
