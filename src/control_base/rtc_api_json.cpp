// Node builders of the flat interface's traces.
#include "control_base/rtc_api_json.h"

#include <cstring>
#include <string>

#include "control_base/rtc_log_mask.h"
#include "support/kavo_mem.h"

namespace rtc_api {

RtcJson *Text(const char *text)
{
    return RtcJsonCreateString(text);
}

RtcJson *Field(const char *field, size_t capacity)
{
    if (field == nullptr) {
        return nullptr;
    }
    // A field that fills its array without a terminator is cut at the
    // array's end: nothing past the record is read.
    const std::string text(field, strnlen(field, capacity));
    return RtcJsonCreateString(text.c_str());
}

RtcJson *MaskedField(const char *field, size_t capacity)
{
    if (field == nullptr) {
        return nullptr;
    }
    const std::string text(field, strnlen(field, capacity));
    std::string masked(text.size() + 1, '\0');
    RtcLogStringMasking(text.c_str(), masked.data(), static_cast<uint32_t>(masked.size()));
    return RtcJsonCreateString(masked.c_str());
}

RtcJson *MaskedText(const char *text)
{
    return text == nullptr ? nullptr : MaskedField(text, strlen(text));
}

RtcJson *SecretField(const char *field, size_t capacity)
{
    if (field == nullptr) {
        return nullptr;
    }
    return RtcJsonCreateString(strnlen(field, capacity) == 0 ? "" : kHiddenSecret);
}

RtcJson *ArrayOfObjects(int32_t count, const void *records, size_t stride,
                        RtcJson *(*object)(const void *record, void *context), void *context)
{
    if (count == 0) {
        return nullptr;
    }
    if (count < 0) {
        return RtcJsonCreateStructArray(0, nullptr);
    }
    // Never read through an absent array, and never ask for a table whose
    // size does not fit the allocator's 32-bit size.
    if (records == nullptr || static_cast<uint64_t>(count) * sizeof(RtcJson *) > UINT32_MAX) {
        return nullptr;
    }
    auto **items = static_cast<RtcJson **>(KAVO_MALLOC_ZERO(sizeof(RtcJson *) * static_cast<size_t>(count)));
    if (items == nullptr) {
        return nullptr;
    }
    const auto *base = static_cast<const unsigned char *>(records);
    for (int32_t i = 0; i < count; ++i) {
        items[i] = object(base + stride * static_cast<size_t>(i), context);
    }
    return RtcJsonCreateStructArray(static_cast<uint32_t>(count), items);
}

}  // namespace rtc_api
