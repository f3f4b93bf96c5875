/* Small builders and readers shared by media control's JSON texts (C++
 * only): members added only when both object and node exist, and typed
 * member reads that accept 32- and 64-bit number nodes. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_JSON_UTIL_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_JSON_UTIL_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "support/rtc_json.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace media_ctrl_json {

// Adds a member; false (and the item released) when either is missing.
inline bool Add(RtcJson *object, const char *key, RtcJson *item)
{
    if (object == nullptr || item == nullptr) {
        RtcJsonFree(item);
        return false;
    }
    RtcJsonAddItemToObject(object, key, item);
    return true;
}

// An unsigned value keeps its value on the wire: from 2^31 on it is written
// as a 64-bit number (the parser reads such values back the same way).
inline RtcJson *UnsignedNode(uint32_t value)
{
    return value <= INT32_MAX ? RtcJsonCreateNumber(static_cast<int32_t>(value))
                              : RtcJsonCreateLLongNumber(static_cast<int64_t>(value));
}

inline bool AddNumber(RtcJson *object, const char *key, uint32_t value)
{
    return Add(object, key, UnsignedNode(value));
}

inline bool AddNumber64(RtcJson *object, const char *key, uint64_t value)
{
    return Add(object, key, RtcJsonCreateLLongNumber(static_cast<int64_t>(value)));
}

inline bool AddString(RtcJson *object, const char *key, const char *text)
{
    return text != nullptr && Add(object, key, RtcJsonCreateString(text));
}

inline bool AddBool(RtcJson *object, const char *key, bool value)
{
    return Add(object, key, RtcJsonCreateBool(value ? 1 : 0));
}

// Appends an element; false (and the item released) when either is missing.
inline bool Append(RtcJson *array, RtcJson *item)
{
    if (array == nullptr || item == nullptr) {
        RtcJsonFree(item);
        return false;
    }
    RtcJsonAddItemToArray(array, item);
    return true;
}

inline const RtcJson *Member(const RtcJson *object, const char *key)
{
    return object != nullptr ? RtcJsonGetObjectItem(object, key) : nullptr;
}

inline const RtcJson *Typed(const RtcJson *object, const char *key, int32_t type)
{
    const RtcJson *node = Member(object, key);
    return node != nullptr && node->type == type ? node : nullptr;
}

// A number member (32- or 64-bit node).
inline bool GetU64(const RtcJson *object, const char *key, uint64_t *value)
{
    int64_t number = 0;
    if (RtcJsonGetLLongValue(Member(object, key), &number) == 0) {
        return false;
    }
    *value = static_cast<uint64_t>(number);
    return true;
}

template <typename T>
bool GetUnsigned(const RtcJson *object, const char *key, T *value)
{
    uint64_t number = 0;
    if (!GetU64(object, key, &number)) {
        return false;
    }
    *value = static_cast<T>(number);
    return true;
}

inline const char *GetString(const RtcJson *object, const char *key)
{
    const RtcJson *node = Typed(object, key, RTC_JSON_STRING);
    return node != nullptr ? node->valueString : nullptr;
}

// Names written on the wire, by the index the records keep.
inline constexpr const char *kAudioCodecNames[] = {"opus", "AACLD"};
inline constexpr const char *kVideoCodecNames[] = {"H264", "H264BP", "H265", "H265-SCC"};
inline constexpr const char *kSecCapNames[] = {"sec3.0", "sec6.0"};
inline constexpr const char *kPncTypeNames[] = {"netate", "vrtp"};
// Content names of the stream types 0 to 4.
inline constexpr const char *kContentsByType[] = {"slides", "middle3", "middle2", "middle1", "main"};

// The name at index, or null past the table.
template <size_t N>
const char *NameOf(const char *const (&table)[N], uint32_t index)
{
    return index < N ? table[index] : nullptr;
}

// Prints a tree formatted into *text and releases it; false when it cannot
// be printed.
inline bool PrintInto(RtcJson *root, char **text)
{
    *text = RtcJsonPrint(root);
    RtcJsonFree(root);
    return *text != nullptr;
}

// A bounded copy of a read text; one that does not fit is logged and leaves
// the field empty.
inline void CopyText(char *dest, size_t size, const char *text)
{
    const int ret = strcpy_s(dest, size, text);
    if (ret != 0) {
        RTC_LOG_ERR("secure func strcpy_s failed, %d", ret);
    }
}

// A stream id text read as a decimal 64-bit number (0 for anything else).
inline uint64_t DecimalUid(const char *text)
{
    return text != nullptr ? std::strtoull(text, nullptr, 10) : 0;
}

}  // namespace media_ctrl_json

#endif
