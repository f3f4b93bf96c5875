// UTF-8 codecs and locale conversions declared in kavo_string.h.
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "support/kavo_mem.h"
#include "support/kavo_string.h"
#include "support/securec.h"

namespace {

// Length of a UTF-8 sequence from its lead byte alone, and the payload bits
// the lead byte carries.
struct LeadInfo {
    uint32_t length;
    uint32_t payload;
};

LeadInfo ClassifyLead(uint8_t lead)
{
    if (lead >= 0xFC) {
        return {6, lead & 0x01U};
    }
    if (lead >= 0xF8) {
        return {5, lead & 0x03U};
    }
    if (lead >= 0xF0) {
        return {4, lead & 0x07U};
    }
    if (lead >= 0xE0) {
        return {3, lead & 0x0FU};
    }
    if (lead >= 0xC0) {
        return {2, lead & 0x1FU};
    }
    return {1, lead};
}

uint32_t EncodedLength(uint32_t codePoint)
{
    if (codePoint < 0x80U) {
        return 1;
    }
    if (codePoint < 0x800U) {
        return 2;
    }
    if (codePoint <= 0xFFFFU) {
        return 3;
    }
    if (codePoint <= 0x1FFFFFU) {
        return 4;
    }
    if (codePoint <= 0x3FFFFFFU) {
        return 5;
    }
    return 6;
}

// One row per sequence length of the checked codec.
struct Utf8Row {
    uint32_t leadMask;
    uint32_t leadValue;
    uint32_t shift;
    uint32_t valueMask;
    uint32_t smallest;
};

constexpr Utf8Row kUtf8Table[] = {
    {0x80, 0x00, 0, 0x7F, 0},
    {0xE0, 0xC0, 6, 0x7FF, 0x80},
    {0xF0, 0xE0, 12, 0xFFFF, 0x800},
    {0xF8, 0xF0, 18, 0x1FFFFF, 0x10000},
    {0xFC, 0xF8, 24, 0x3FFFFFF, 0x200000},
    {0xFE, 0xFC, 30, 0x7FFFFFFF, 0x4000000},
    {0, 0, 0, 0, 0},
};

// Length of a zero-terminated wide text.
size_t WideLength(const wchar_t *text)
{
    size_t length = 0;
    while (text[length] != 0) {
        length++;
    }
    return length;
}

// Converts text between multibyte and wide form in the environment's
// locale, measured and converted in the same locale so that the measured
// room always holds the converted text and its terminator. Null for a null
// or unconvertible text, or when memory is exhausted.
template <typename Out, typename In, typename Convert>
Out *LocaleConvert(const In *text, Convert convert)
{
    if (text == nullptr) {
        return nullptr;
    }
    (void)setlocale(LC_CTYPE, "");
    size_t length = convert(nullptr, text, 0);
    if (length == static_cast<size_t>(-1)) {
        return nullptr;
    }
    auto *out = static_cast<Out *>(KAVO_MALLOC_ZERO((length + 1) * sizeof(Out)));
    if (out == nullptr) {
        return nullptr;
    }
    if (convert(out, text, length) == static_cast<size_t>(-1)) {
        KAVO_FREE(out);
        return nullptr;
    }
    return out;
}

// Converts a narrow text through its wide form.
char *ThroughWide(const char *text, wchar_t *(*toWide)(const char *), char *(*fromWide)(const wchar_t *))
{
    wchar_t *wide = toWide(text);
    if (wide == nullptr) {
        return nullptr;
    }
    char *out = fromWide(wide);
    KAVO_FREE(wide);
    return out;
}

}  // namespace

extern "C" {

int32_t KAVO_Utf8DecodeChar(const char *text, uint32_t *codePoint)
{
    if (text == nullptr || codePoint == nullptr) {
        return 0;
    }
    const auto *bytes = reinterpret_cast<const uint8_t *>(text);
    LeadInfo lead = ClassifyLead(bytes[0]);
    uint32_t value = lead.payload;
    uint32_t used = 1;
    // Following bytes are taken as they are, but never past the terminator
    // of a text that ends inside the sequence.
    while (used < lead.length && bytes[used] != 0) {
        value = (value << 6) | (bytes[used] & 0x3FU);
        used++;
    }
    *codePoint = value;
    return static_cast<int32_t>(used);
}

char *KAVO_Utf8EncodeChar(uint32_t codePoint, char *out)
{
    if (out == nullptr) {
        return nullptr;
    }
    static const uint8_t kLeads[] = {0x00, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    static const uint8_t kLeadPayload[] = {0x00, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
    uint32_t length = EncodedLength(codePoint);
    auto *bytes = reinterpret_cast<uint8_t *>(out);
    uint32_t shift = 6 * (length - 1);
    bytes[0] = static_cast<uint8_t>(kLeads[length] | ((codePoint >> shift) & kLeadPayload[length]));
    for (uint32_t i = 1; i < length; i++) {
        shift -= 6;
        bytes[i] = static_cast<uint8_t>(0x80U | ((codePoint >> shift) & 0x3FU));
    }
    return out + length;
}

uint32_t KAVO_Utf8Width(const char *text)
{
    if (text == nullptr) {
        return 0;
    }
    const auto *bytes = reinterpret_cast<const uint8_t *>(text);
    uint32_t width = 0;
    size_t pos = 0;
    while (bytes[pos] != 0) {
        uint8_t lead = bytes[pos];
        uint32_t skip = 0;
        if (lead >= 0xC0 && lead <= 0xDF) {
            skip = 1;
            width += 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            skip = 2;
            width += 2;
        } else if (lead >= 0xF0 && lead <= 0xF7) {
            skip = 3;
            width += 2;
        } else {
            width += 1;
        }
        pos++;
        for (uint32_t i = 0; i < skip && bytes[pos] != 0; i++) {
            pos++;
        }
    }
    return width;
}

uint32_t *KAVO_Utf8ToCodePoints(const char *text)
{
    uint32_t width = KAVO_Utf8Width(text);
    if (width == 0) {
        return nullptr;
    }
    // Every character counts at least 1 in the width, so width + 1 code
    // points always hold the text and its terminator.
    auto *out = static_cast<uint32_t *>(KAVO_MALLOC_ZERO((width + 1U) * sizeof(uint32_t)));
    if (out == nullptr) {
        return nullptr;
    }
    size_t count = 0;
    const char *pos = text;
    while (*pos != '\0' && count < width) {
        uint32_t codePoint = 0;
        pos += KAVO_Utf8DecodeChar(pos, &codePoint);
        out[count++] = codePoint;
    }
    return out;
}

uint32_t KAVO_CodePointsUtf8Len(const uint32_t *codePoints)
{
    if (codePoints == nullptr) {
        return 0;
    }
    uint32_t length = 0;
    for (size_t i = 0; codePoints[i] != 0; i++) {
        length += EncodedLength(codePoints[i]);
    }
    return length;
}

char *KAVO_CodePointsToUtf8(const uint32_t *codePoints)
{
    if (codePoints == nullptr || codePoints[0] == 0) {
        return nullptr;
    }
    uint32_t length = KAVO_CodePointsUtf8Len(codePoints);
    auto *out = static_cast<char *>(KAVO_MALLOC_ZERO(length + 1U));
    if (out == nullptr) {
        return nullptr;
    }
    char *pos = out;
    for (size_t i = 0; codePoints[i] != 0; i++) {
        pos = KAVO_Utf8EncodeChar(codePoints[i], pos);
    }
    return out;
}

int32_t KAVO_Utf8ToWc(wchar_t *out, const char *text, uint32_t limit)
{
    if (out == nullptr || text == nullptr) {
        return -1;
    }
    const auto *bytes = reinterpret_cast<const uint8_t *>(text);
    const uint32_t first = bytes[0];
    uint64_t value = first;
    uint32_t used = 0;
    for (const Utf8Row *row = kUtf8Table; row->leadMask != 0; row++) {
        used++;
        if ((first & row->leadMask) == row->leadValue) {
            value &= row->valueMask;
            if (value < row->smallest) {
                return -1; // overlong form
            }
            *out = static_cast<wchar_t>(value);
            return static_cast<int32_t>(used);
        }
        if (used >= limit) {
            return -1;
        }
        uint32_t next = bytes[used];
        if ((next & 0xC0U) != 0x80U) {
            return -1;
        }
        value = (value << 6) | (next & 0x3FU);
    }
    return -1;
}

int32_t KAVO_WcToUtf8(char *out, wchar_t codePoint, uint32_t limit)
{
    if (out == nullptr) {
        return 0;
    }
    const auto value = static_cast<uint32_t>(codePoint);
    auto *bytes = reinterpret_cast<uint8_t *>(out);
    uint32_t used = 0;
    for (const Utf8Row *row = kUtf8Table; row->leadMask != 0 && used < limit; row++) {
        used++;
        if (value <= row->valueMask) {
            uint32_t shift = row->shift;
            bytes[0] = static_cast<uint8_t>(row->leadValue | (value >> shift));
            for (uint32_t i = 1; shift > 0; i++) {
                shift -= 6;
                bytes[i] = static_cast<uint8_t>(0x80U | ((value >> shift) & 0x3FU));
            }
            return static_cast<int32_t>(used);
        }
    }
    return -1;
}

wchar_t *KAVO_Utf8ToWcs(const char *text)
{
    if (text == nullptr) {
        return nullptr;
    }
    // Each code point takes at least one byte, so the text's byte length
    // bounds the number of code points.
    size_t length = strlen(text);
    auto *out = static_cast<wchar_t *>(KAVO_MALLOC_ZERO((length + 1) * sizeof(wchar_t)));
    if (out == nullptr) {
        return nullptr;
    }
    size_t count = 0;
    size_t pos = 0;
    while (pos < length) {
        wchar_t codePoint = 0;
        int32_t used = KAVO_Utf8ToWc(&codePoint, text + pos, static_cast<uint32_t>(length - pos));
        if (used <= 0) {
            pos++; // a byte that does not decode is skipped
            continue;
        }
        out[count++] = codePoint;
        pos += static_cast<size_t>(used);
    }
    return out;
}

char *KAVO_WcsToUtf8(const wchar_t *text)
{
    if (text == nullptr) {
        return nullptr;
    }
    size_t length = WideLength(text);
    auto *out = static_cast<char *>(KAVO_MALLOC_ZERO(6 * length + 1));
    if (out == nullptr) {
        return nullptr;
    }
    size_t pos = 0;
    for (size_t i = 0; i < length; i++) {
        int32_t used = KAVO_WcToUtf8(out + pos, text[i], 6);
        if (used > 0) {
            pos += static_cast<size_t>(used);
        }
    }
    return out;
}

char *KAVO_Utf8ToNarrow(const char *text)
{
    wchar_t *wide = KAVO_Utf8ToWcs(text);
    if (wide == nullptr) {
        return nullptr;
    }
    // A code point decoded from n bytes has at most n non-zero bytes, so the
    // narrow text never outgrows the UTF-8 one.
    auto *out = static_cast<char *>(KAVO_MALLOC_ZERO(strlen(text) + 1));
    if (out != nullptr) {
        size_t pos = 0;
        for (size_t i = 0; wide[i] != 0; i++) {
            auto value = static_cast<uint32_t>(wide[i]);
            for (; value != 0; value >>= 8) {
                if ((value & 0xFFU) != 0) {
                    out[pos++] = static_cast<char>(value & 0xFFU);
                }
            }
        }
    }
    KAVO_FREE(wide);
    return out;
}

char *KAVO_WcsToMbs(const wchar_t *text)
{
    return LocaleConvert<char>(text, [](char *out, const wchar_t *in, size_t room) { return wcstombs(out, in, room); });
}

wchar_t *KAVO_MbsToWcs(const char *text)
{
    return LocaleConvert<wchar_t>(text,
                                  [](wchar_t *out, const char *in, size_t room) { return mbstowcs(out, in, room); });
}

char *KAVO_MbsToUtf8(const char *text)
{
    return ThroughWide(text, KAVO_MbsToWcs, KAVO_WcsToUtf8);
}

char *KAVO_Utf8ToMbs(const char *text)
{
    return ThroughWide(text, KAVO_Utf8ToWcs, KAVO_WcsToMbs);
}

int32_t KAVO_Utf8Truncate(char *text, uint32_t limit)
{
    if (text == nullptr || limit == 0) {
        return 1;
    }
    const auto *bytes = reinterpret_cast<const uint8_t *>(text);
    size_t pos = 0;
    while (bytes[pos] != 0) {
        size_t length = ClassifyLead(bytes[pos]).length;
        // A character cut short by the terminator ends at the terminator.
        size_t present = 1;
        while (present < length && bytes[pos + present] != 0) {
            present++;
        }
        if (pos + present >= limit) {
            text[pos] = '\0';
            return 1;
        }
        pos += present;
    }
    return 0;
}

}  // extern "C"
