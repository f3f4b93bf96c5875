/* Layouts of media control's statistics blocks as lists of (name, width)
 * in their order, each field at its natural alignment. Media control keeps
 * some runs of these fields as unnamed words; the lists name every field,
 * so a member table can find a field's offset by name at compile time and
 * a static check can hold the list against the named fields of the
 * media records. C++ only. */
#ifndef DODADA_STATS_RTC_STATS_ENTRY_LAYOUT_H
#define DODADA_STATS_RTC_STATS_ENTRY_LAYOUT_H

#include <stddef.h>
#include <stdint.h>

#include <string_view>

#include "stats/rtc_stats_json_fields.h"

namespace rtc_stats {

struct EntryField {
    const char *name;  /* unique in its layout; fields not reported start with '-' */
    uint8_t width;     /* 1, 2, 4 or 8 bytes; a float is 4 */
};

constexpr size_t AlignUp(size_t offset, size_t width)
{
    return (offset + width - 1) / width * width;
}

/* The offset of the named field; a name the layout lacks stops the
 * compilation (the throw cannot be evaluated as a constant). */
template <size_t N>
constexpr size_t FieldOffset(const EntryField (&layout)[N], std::string_view name)
{
    size_t offset = 0;
    for (const EntryField &field : layout) {
        offset = AlignUp(offset, field.width);
        if (name == field.name) {
            return offset;
        }
        offset += field.width;
    }
    throw "field not in layout";
}

/* The layout's size, rounded up to its widest field. */
template <size_t N>
constexpr size_t LayoutSize(const EntryField (&layout)[N])
{
    size_t offset = 0;
    size_t widest = 1;
    for (const EntryField &field : layout) {
        offset = AlignUp(offset, field.width) + field.width;
        widest = field.width > widest ? field.width : widest;
    }
    return AlignUp(offset, widest);
}

/* The width the member kind reads; 0 for the kinds without field. */
constexpr size_t KindWidth(RtcStatsFieldKind kind)
{
    switch (kind) {
        case RTC_STATS_FIELD_U8:
            return 1;
        case RTC_STATS_FIELD_U16:
            return 2;
        case RTC_STATS_FIELD_I32:
        case RTC_STATS_FIELD_U32:
        case RTC_STATS_FIELD_F32:
            return 4;
        case RTC_STATS_FIELD_I64:
        case RTC_STATS_FIELD_U64:
            return 8;
        default:
            return 0;
    }
}

/* The width of the named field. */
template <size_t N>
constexpr size_t FieldWidth(const EntryField (&layout)[N], std::string_view name)
{
    for (const EntryField &field : layout) {
        if (name == field.name) {
            return field.width;
        }
    }
    throw "field not in layout";
}

/* A member row reading the named field of a block that starts at base
 * bytes into the record; the kind must read the field's width, or the
 * compilation stops. */
template <size_t N>
constexpr RtcStatsField Member(const char *key, RtcStatsFieldKind kind, const EntryField (&layout)[N],
                               std::string_view source, size_t base)
{
    if (KindWidth(kind) != FieldWidth(layout, source)) {
        throw "member kind does not read the field's width";
    }
    return RtcStatsField{key, kind, base + FieldOffset(layout, source)};
}

/* A member that carries a constant 0 of its kind. */
constexpr RtcStatsField Zero(const char *key, RtcStatsFieldKind kind)
{
    return RtcStatsField{key, kind, 0};
}

}  // namespace rtc_stats

#endif
