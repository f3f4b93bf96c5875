// Printer of the JSON tree. The tree is walked twice with the same code: the
// first walk only counts the characters, the second writes them into one
// allocation of exactly that size. Formatted output puts each object member
// on its own line, indented with tabs, and a tab after the colon; arrays stay
// on one line with ", " between elements.
#include "support/rtc_json.h"

#include <cstdint>
#include <cstring>

#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Output of one print: counts only while data is null, else writes.
struct RtcJsonPrintBuffer {
    char *data;
    size_t capacity;  // bytes of data, terminator excluded
    size_t length;    // characters counted or written so far
};

bool Put(RtcJsonPrintBuffer *out, const char *src, size_t count)
{
    if (count == 0) {
        return true;
    }
    if (out->data != nullptr) {
        // The whole text is below KAVO_SECUREC_MAX_LEN, so every piece is too.
        if (count > out->capacity - out->length ||
            memcpy_s(out->data + out->length, count, src, count) != KAVO_SECUREC_EOK) {
            return false;
        }
    }
    out->length += count;
    return true;
}

bool PutChar(RtcJsonPrintBuffer *out, char c)
{
    if (out->data != nullptr) {
        if (out->length >= out->capacity) {
            return false;
        }
        out->data[out->length] = c;
    }
    ++out->length;
    return true;
}

bool PutTabs(RtcJsonPrintBuffer *out, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        if (!PutChar(out, '\t')) {
            return false;
        }
    }
    return true;
}

// Characters of "%lld" of value: an optional sign and the decimal digits.
size_t DecimalLength(int64_t value)
{
    uint64_t magnitude = (value < 0) ? 0u - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    size_t length = (value < 0) ? 2 : 1;
    while (magnitude >= 10u) {
        magnitude /= 10u;
        ++length;
    }
    return length;
}

bool RtcJsonPrintValue(const RtcJson *item, uint32_t depth, bool formatted, RtcJsonPrintBuffer *out);

// "\u" and four lower-case hex digits for a control byte without a short form.
bool RtcJsonPrintSpecialChar(unsigned char c, RtcJsonPrintBuffer *out)
{
    char escape[8] = {0};
    if (snprintf_s(escape, sizeof(escape), sizeof(escape) - 1, "\\u%04x", static_cast<unsigned>(c)) != 6) {
        RTC_LOG_ERR("snprintf_s fail");
        return false;
    }
    return Put(out, escape, 6);
}

// How each byte is printed inside quotes: 0 unchanged, 'u' as "\u00xx",
// anything else as a backslash followed by that character.
struct RtcJsonEscapeTable {
    char entry[256];
    constexpr RtcJsonEscapeTable() : entry()
    {
        for (int c = 0; c < 32; ++c) {
            entry[c] = 'u';
        }
        entry[static_cast<unsigned char>('"')] = '"';
        entry[static_cast<unsigned char>('\\')] = '\\';
        entry[static_cast<unsigned char>('\b')] = 'b';
        entry[static_cast<unsigned char>('\f')] = 'f';
        entry[static_cast<unsigned char>('\n')] = 'n';
        entry[static_cast<unsigned char>('\r')] = 'r';
        entry[static_cast<unsigned char>('\t')] = 't';
    }
};

constexpr RtcJsonEscapeTable kEscape;

// A quoted, escaped string; a missing string prints as nothing at all. Bytes
// of 128 and above are copied unchanged.
bool RtcJsonPrintString(const char *str, RtcJsonPrintBuffer *out)
{
    if (str == nullptr) {
        return true;
    }
    if (!PutChar(out, '"')) {
        return false;
    }
    const char *plain = str;  // start of the run of bytes copied as they are
    const char *scan = str;
    for (; *scan != '\0'; ++scan) {
        const unsigned char c = static_cast<unsigned char>(*scan);
        const char escape = kEscape.entry[c];
        if (escape == '\0') {
            continue;
        }
        if (!Put(out, plain, static_cast<size_t>(scan - plain))) {
            return false;
        }
        plain = scan + 1;
        if (escape != 'u') {
            if (!PutChar(out, '\\') || !PutChar(out, escape)) {
                return false;
            }
        } else if (!RtcJsonPrintSpecialChar(c, out)) {
            return false;
        }
    }
    return Put(out, plain, static_cast<size_t>(scan - plain)) && PutChar(out, '"');
}

bool RtcJsonPrintArray(const RtcJson *item, uint32_t depth, bool formatted, RtcJsonPrintBuffer *out)
{
    if (item == nullptr || out == nullptr) {
        RTC_LOG_ERR("param error!");
        return false;
    }
    if (!PutChar(out, '[')) {
        RTC_LOG_WARN("entries copy fail");
        return false;
    }
    for (const RtcJson *child = item->child; child != nullptr; child = child->next) {
        if (!RtcJsonPrintValue(child, depth + 1, formatted, out)) {
            return false;
        }
        if (child->next != nullptr && !Put(out, ", ", formatted ? 2 : 1)) {
            RTC_LOG_WARN("entries copy fail");
            return false;
        }
    }
    if (!PutChar(out, ']')) {
        RTC_LOG_WARN("entries copy fail");
        return false;
    }
    return true;
}

// "{", then per member its key, ":" and value, then "}"; formatted output
// puts each member on a line of its own at depth + 1 tabs.
bool RtcJsonComposeObjectString(const RtcJson *item, uint32_t depth, bool formatted, RtcJsonPrintBuffer *out)
{
    if (!PutChar(out, '{') || (formatted && !PutChar(out, '\n'))) {
        RTC_LOG_ERR("entries copy fail");
        return false;
    }
    for (const RtcJson *child = item->child; child != nullptr; child = child->next) {
        if ((formatted && !PutTabs(out, depth + 1)) || !RtcJsonPrintString(child->key, out)) {
            RTC_LOG_ERR("names copy fail");
            return false;
        }
        if (!PutChar(out, ':') || (formatted && !PutChar(out, '\t'))) {
            RTC_LOG_ERR("entries copy fail");
            return false;
        }
        if (!RtcJsonPrintValue(child, depth + 1, formatted, out)) {
            return false;
        }
        if ((child->next != nullptr && !PutChar(out, ',')) || (formatted && !PutChar(out, '\n'))) {
            RTC_LOG_ERR("entries copy fail");
            return false;
        }
    }
    if ((formatted && !PutTabs(out, depth)) || !PutChar(out, '}')) {
        RTC_LOG_ERR("entries copy fail");
        return false;
    }
    return true;
}

bool RtcJsonPrintObject(const RtcJson *item, uint32_t depth, bool formatted, RtcJsonPrintBuffer *out)
{
    if (item == nullptr || out == nullptr) {
        RTC_LOG_ERR("param error!");
        return false;
    }
    if (item->child != nullptr) {
        return RtcJsonComposeObjectString(item, depth, formatted, out);
    }
    if (!formatted) {
        return Put(out, "{}", 2);
    }
    return Put(out, "{\n", 2) && PutTabs(out, depth) && PutChar(out, '}');
}

// Puts the result of a number format of at most maxChars characters.
bool PutFormatted(RtcJsonPrintBuffer *out, const char *text, int written)
{
    if (written < 0) {
        RTC_LOG_ERR("snprintf_s fail");
        return false;
    }
    return Put(out, text, static_cast<size_t>(written));
}

bool RtcJsonPrintNumber(const RtcJson *item, RtcJsonPrintBuffer *out)
{
    // Integers are only counted while measuring; they are formatted when written.
    if (out->data == nullptr && item->type != RTC_JSON_FLOAT) {
        out->length += DecimalLength((item->type == RTC_JSON_NUMBER) ? item->valueInt : item->valueLong);
        return true;
    }
    char text[32] = {0};
    switch (item->type) {
        case RTC_JSON_NUMBER:
            return PutFormatted(out, text, snprintf_s(text, 12, 11, "%d", item->valueInt));
        case RTC_JSON_LLONG:
            return PutFormatted(out, text, snprintf_s(text, 32, 31, "%lld", static_cast<long long>(item->valueLong)));
        default:
            return PutFormatted(out, text, snprintf_s(text, 32, 31, "%.3f", static_cast<double>(item->valueFloat)));
    }
}

bool RtcJsonPrintValue(const RtcJson *item, uint32_t depth, bool formatted, RtcJsonPrintBuffer *out)
{
    if (item == nullptr || out == nullptr) {
        RTC_LOG_ERR("param error!");
        return false;
    }
    switch (item->type) {
        case RTC_JSON_FALSE:
            return Put(out, "false", 5);
        case RTC_JSON_TRUE:
            return Put(out, "true", 4);
        case RTC_JSON_NULL:
            return Put(out, "null", 4);
        case RTC_JSON_NUMBER:
        case RTC_JSON_LLONG:
        case RTC_JSON_FLOAT:
            return RtcJsonPrintNumber(item, out);
        case RTC_JSON_STRING:
            return RtcJsonPrintString(item->valueString, out);
        case RTC_JSON_ARRAY:
            return RtcJsonPrintArray(item, depth, formatted, out);
        case RTC_JSON_OBJECT:
            return RtcJsonPrintObject(item, depth, formatted, out);
        default:
            return false;
    }
}

char *RtcJsonPrintTree(const RtcJson *item, bool formatted)
{
    RtcJsonPrintBuffer count = {nullptr, 0, 0};
    if (!RtcJsonPrintValue(item, 0, formatted, &count)) {
        return nullptr;
    }
    if (count.length >= KAVO_SECUREC_MAX_LEN) {
        RTC_LOG_ERR("text too long: %zu", count.length);
        return nullptr;
    }
    char *text = static_cast<char *>(KAVO_MALLOC(count.length + 1));
    if (text == nullptr) {
        RTC_LOG_ERR("KAVO_MemMalloc fail");
        return nullptr;
    }
    RtcJsonPrintBuffer write = {text, count.length, 0};
    if (!RtcJsonPrintValue(item, 0, formatted, &write) || write.length != count.length) {
        KAVO_FREE(text);
        return nullptr;
    }
    text[write.length] = '\0';
    return text;
}

}  // namespace

extern "C" {

char *RtcJsonPrint(const RtcJson *item)
{
    return RtcJsonPrintTree(item, true);
}

char *RtcJsonPrintUnformatted(const RtcJson *item)
{
    return RtcJsonPrintTree(item, false);
}

}  // extern "C"
