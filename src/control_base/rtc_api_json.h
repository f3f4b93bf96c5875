/* Node builders of the flat interface's traces: one per value form of a
 * record field or a call argument, and the object builder that counts its
 * own key/value pairs. Every builder returns a new node, or null when the
 * node cannot be made (the object builder then writes the member as
 * "void").
 *
 * User ids, room ids and user names are written masked, as in every log
 * line; authorization texts are never written. */
#ifndef DODADA_CONTROL_BASE_RTC_API_JSON_H
#define DODADA_CONTROL_BASE_RTC_API_JSON_H

#include <cstddef>
#include <cstdint>

#include "support/rtc_json.h"

namespace rtc_api {

/* Text written in place of a non-empty authorization. */
inline constexpr const char kHiddenSecret[] = "******";

/* 32-bit number: unsigned values above 2147483647 print negative. */
inline RtcJson *Num(int32_t value)
{
    return RtcJsonCreateNumber(value);
}
inline RtcJson *Num(uint32_t value)
{
    return RtcJsonCreateNumber(static_cast<int32_t>(value));
}
/* 64-bit number. */
inline RtcJson *Num64(uint64_t value)
{
    return RtcJsonCreateLLongNumber(static_cast<int64_t>(value));
}
/* The low 32 bits of a pointer-sized handle. */
inline RtcJson *Low32(const void *handle)
{
    return RtcJsonCreateNumber(static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle))));
}
/* The address of a pointer, view handle or callback as a 64-bit number. */
inline RtcJson *Addr(const void *pointer)
{
    return RtcJsonCreatePointer(pointer);
}
template <typename Fn>
RtcJson *FuncAddr(Fn *function)
{
    return RtcJsonCreatePointer(reinterpret_cast<const void *>(function));
}

/* A text argument; null for a null text (written "void"). */
RtcJson *Text(const char *text);
/* A character-array field: the characters up to the first zero byte, never
 * more than capacity. */
RtcJson *Field(const char *field, size_t capacity);
/* The same, masked: user ids, room ids and user names. */
RtcJson *MaskedField(const char *field, size_t capacity);
/* A masked text argument; null for a null text. */
RtcJson *MaskedText(const char *text);
/* A secret: written as kHiddenSecret when it holds anything, else empty. */
RtcJson *SecretField(const char *field, size_t capacity);

/* An object of (const char *key, RtcJson *value) pairs in order; takes
 * ownership of every value. */
template <typename... Pairs>
RtcJson *Struct(Pairs... pairs)
{
    static_assert(sizeof...(Pairs) % 2 == 0, "key/value pairs");
    return RtcJsonCreateStruct(static_cast<int32_t>(sizeof...(Pairs) / 2), pairs...);
}

/* The two forms of a converter pair over the record's object builder. */
template <typename T>
RtcJson *PointerForm(const T *record, RtcJson *(*object)(const T &))
{
    return record == nullptr ? RtcJsonCreateString("null") : object(*record);
}
/* Builds the array of count records' objects (see the converter pair). */
RtcJson *ArrayOfObjects(int32_t count, const void *records, size_t stride,
                        RtcJson *(*object)(const void *record, void *context), void *context);
template <typename T>
RtcJson *ArrayForm(int32_t count, const T *records, RtcJson *(*object)(const T &))
{
    return ArrayOfObjects(
        count, records, sizeof(T),
        [](const void *record, void *context) {
            return reinterpret_cast<RtcJson *(*)(const T &)>(context)(*static_cast<const T *>(record));
        },
        reinterpret_cast<void *>(object));
}
/* An inline list of a record: at most capacity of its count entries. */
template <typename T>
RtcJson *ListForm(uint32_t count, const T *entries, uint32_t capacity, RtcJson *(*object)(const T &))
{
    return ArrayForm(static_cast<int32_t>(count < capacity ? count : capacity), entries, object);
}

}  // namespace rtc_api

/* Defines the converter pair of Type over its object builder. */
#define RTC_API_JSON_DEFINE(Type, objectBuilder)                                   \
    RtcJson *Type##ToJson(const Type *record)                                      \
    {                                                                              \
        return rtc_api::PointerForm<Type>(record, objectBuilder);                  \
    }                                                                              \
    RtcJson *Type##ArrayToJson(int32_t count, const Type *records)                 \
    {                                                                              \
        return rtc_api::ArrayForm<Type>(count, records, objectBuilder);            \
    }

/* Converter pair of a record type: the pointer form (the string "null" for
 * a null record) and the array form (null for a count of 0 or a null array,
 * an empty array for a count below 0). */
#define RTC_API_JSON_CONVERTERS(Type)                  \
    RtcJson *Type##ToJson(const Type *record);        \
    RtcJson *Type##ArrayToJson(int32_t count, const Type *records);

#endif
