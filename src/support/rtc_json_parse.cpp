// Parser of the JSON tree. The text is read through a cursor that knows where
// the text ends, so no byte past the end (or past a terminator inside the
// given length) is ever read; nesting is limited to RTC_JSON_MAX_PARSE_DEPTH
// levels. A parse that fails anywhere releases everything built so far.
#include "support/rtc_json.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "support/kavo_mem.h"
#include "support/rtc_log.h"

namespace {

// The unread part of the text: [pos, end). The text holds no zero byte.
struct RtcJsonCursor {
    const char *pos;
    const char *end;
};

char Peek(const RtcJsonCursor *cur)
{
    return (cur->pos < cur->end) ? *cur->pos : '\0';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Any byte from 1 to 32 counts as whitespace.
void RtcJsonSkipWhitespace(RtcJsonCursor *cur)
{
    while (cur->pos < cur->end && static_cast<unsigned char>(*cur->pos) <= 32) {
        ++cur->pos;
    }
}

bool HasPrefix(const RtcJsonCursor *cur, const char *word, size_t wordLen)
{
    return static_cast<size_t>(cur->end - cur->pos) >= wordLen && std::memcmp(cur->pos, word, wordLen) == 0;
}

bool RtcJsonParseValue(RtcJson *item, RtcJsonCursor *cur, uint32_t depth);

// Translates the character after a backslash.
char RtcJsonParseSpecialChar(char c)
{
    switch (c) {
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        default:
            return c;  // a quote, backslash, slash, u or anything else stands for itself
    }
}

// A quoted string. The string ends at the closing quote, or at the end of the
// text when there is none (a backslash as the last character ends it too).
bool RtcJsonParseString(RtcJson *item, RtcJsonCursor *cur)
{
    if (item == nullptr || cur == nullptr) {
        RTC_LOG_ERR("param error!");
        return false;
    }
    if (Peek(cur) != '"') {
        RTC_LOG_ERR("is not string");
        return false;
    }
    const char *start = cur->pos + 1;
    const char *scan = start;
    size_t count = 0;
    while (scan < cur->end && *scan != '"') {
        if (*scan == '\\') {
            if (scan + 1 >= cur->end) {
                break;
            }
            scan += 2;
        } else {
            ++scan;
        }
        ++count;
    }
    const char *stop = scan;  // closing quote, trailing backslash or end of text

    // count is bounded by RTC_JSON_MAX_TEXT_LEN, so it fits the allocator's size.
    char *out = static_cast<char *>(KAVO_MALLOC_ZERO(count + 1));
    if (out == nullptr) {
        RTC_LOG_ERR("ptrOut KAVO_MemMallocSetNull fail");
        return false;
    }
    char *write = out;
    for (const char *read = start; read < stop;) {
        if (*read == '\\') {
            *write++ = RtcJsonParseSpecialChar(read[1]);
            read += 2;
        } else {
            *write++ = *read++;
        }
    }

    item->type = RTC_JSON_STRING;
    item->valueString = out;
    cur->pos = (stop < cur->end && *stop == '"') ? stop + 1 : cur->end;
    return true;
}

// Digits followed directly by a point: the run of digits and points that
// starts here, read in fixed notation (no exponent) and narrowed to 32 bits.
bool RtcJsonParseFloat(RtcJson *item, RtcJsonCursor *cur)
{
    const char *runEnd = cur->pos;
    bool nonZeroWhole = false;
    bool seenPoint = false;
    while (runEnd < cur->end && (IsDigit(*runEnd) || *runEnd == '.')) {
        if (*runEnd == '.') {
            seenPoint = true;
        } else if (!seenPoint && *runEnd != '0') {
            nonZeroWhole = true;
        }
        ++runEnd;
    }
    double value = 0.0;
    const std::from_chars_result res = std::from_chars(cur->pos, runEnd, value, std::chars_format::fixed);
    if (res.ec == std::errc::result_out_of_range) {
        if (nonZeroWhole) {
            RTC_LOG_ERR("number out of range");
            return false;
        }
        value = 0.0;  // too small to represent: reads as zero
    } else if (res.ec != std::errc()) {
        RTC_LOG_ERR("number format error");
        return false;
    }
    if (std::fabs(value) > static_cast<double>(FLT_MAX)) {
        RTC_LOG_ERR("number out of range");
        return false;
    }
    item->type = RTC_JSON_FLOAT;
    item->valueFloat = static_cast<float>(value);
    cur->pos = runEnd;
    return true;
}

// An optional minus sign, then either one zero or a run of digits starting
// with 1 to 9. Magnitudes below 2147483648 give an int number, larger ones a
// 64-bit number; a value that does not fit 64 bits is refused.
bool RtcJsonParseNumber(RtcJson *item, RtcJsonCursor *cur)
{
    bool negative = false;
    if (Peek(cur) == '-') {
        negative = true;
        ++cur->pos;
    }
    const uint64_t limit = negative ? static_cast<uint64_t>(INT64_MAX) + 1u : static_cast<uint64_t>(INT64_MAX);
    uint64_t value = 0;
    const char first = Peek(cur);
    if (first == '0') {
        ++cur->pos;
    } else if (first >= '1' && first <= '9') {
        while (IsDigit(Peek(cur))) {
            const uint64_t digit = static_cast<uint64_t>(*cur->pos - '0');
            if (value > (limit - digit) / 10u) {
                RTC_LOG_ERR("number out of range");
                return false;
            }
            value = value * 10u + digit;
            ++cur->pos;
        }
    }

    if (value < 2147483648u) {
        item->type = RTC_JSON_NUMBER;
        item->valueInt = negative ? -static_cast<int32_t>(value) : static_cast<int32_t>(value);
    } else {
        item->type = RTC_JSON_LLONG;
        if (!negative) {
            item->valueLong = static_cast<int64_t>(value);
        } else if (value == static_cast<uint64_t>(INT64_MAX) + 1u) {
            item->valueLong = INT64_MIN;
        } else {
            item->valueLong = -static_cast<int64_t>(value);
        }
    }
    return true;
}

// Links a new empty node after prev; null when out of memory.
RtcJson *AppendSibling(RtcJson *prev)
{
    RtcJson *next = RtcJsonAllocItem();
    if (next != nullptr) {
        prev->next = next;
        next->prev = prev;
    }
    return next;
}

// An object member's key and the colon after it.
bool ParseKey(RtcJson *child, RtcJsonCursor *cur)
{
    if (!RtcJsonParseString(child, cur)) {
        return false;
    }
    child->key = child->valueString;
    child->valueString = nullptr;
    RtcJsonSkipWhitespace(cur);
    if (Peek(cur) != ':') {
        return false;
    }
    ++cur->pos;
    RtcJsonSkipWhitespace(cur);
    return true;
}

// From the opening bracket on: the comma-separated members up to close, each
// a value, preceded by its key when keyed.
bool ParseMembers(RtcJson *item, RtcJsonCursor *cur, uint32_t depth, char close, bool keyed)
{
    ++cur->pos;
    RtcJsonSkipWhitespace(cur);
    if (Peek(cur) == close) {
        ++cur->pos;
        return true;
    }
    RtcJson *child = RtcJsonAllocItem();
    if (child == nullptr) {
        return false;
    }
    item->child = child;
    for (;;) {
        RtcJsonSkipWhitespace(cur);
        if (keyed && !ParseKey(child, cur)) {
            return false;
        }
        if (!RtcJsonParseValue(child, cur, depth + 1)) {
            return false;
        }
        RtcJsonSkipWhitespace(cur);
        const char c = Peek(cur);
        if (c == close) {
            ++cur->pos;
            return true;
        }
        if (c != ',') {
            return false;
        }
        ++cur->pos;
        child = AppendSibling(child);
        if (child == nullptr) {
            return false;
        }
    }
}

bool RtcJsonParseArray(RtcJson *item, RtcJsonCursor *cur, uint32_t depth)
{
    if (item == nullptr || cur == nullptr) {
        RTC_LOG_ERR("param error!");
        return false;
    }
    if (Peek(cur) != '[') {
        RTC_LOG_ERR("is not array");
        return false;
    }
    item->type = RTC_JSON_ARRAY;
    return ParseMembers(item, cur, depth, ']', false);
}

bool RtcJsonParseObject(RtcJson *item, RtcJsonCursor *cur, uint32_t depth)
{
    if (item == nullptr || cur == nullptr) {
        RTC_LOG_ERR("param error!");
        return false;
    }
    if (Peek(cur) != '{') {
        RTC_LOG_ERR("is not object");
        return false;
    }
    item->type = RTC_JSON_OBJECT;
    return ParseMembers(item, cur, depth, '}', true);
}

// A number is a float when it starts with digits followed directly by a
// point; a leading minus sign always makes it an integer.
bool StartsFloat(const RtcJsonCursor *cur)
{
    const char *scan = cur->pos;
    while (scan < cur->end && IsDigit(*scan)) {
        ++scan;
    }
    return scan > cur->pos && scan < cur->end && *scan == '.';
}

// One value at depth (the number of arrays and objects around it).
bool RtcJsonParseValue(RtcJson *item, RtcJsonCursor *cur, uint32_t depth)
{
    // The words are compared as prefixes: "nullx" reads as null and leaves x.
    if (HasPrefix(cur, "null", 4)) {
        item->type = RTC_JSON_NULL;
        cur->pos += 4;
        return true;
    }
    if (HasPrefix(cur, "false", 5)) {
        item->type = RTC_JSON_FALSE;
        item->valueInt = 0;
        cur->pos += 5;
        return true;
    }
    if (HasPrefix(cur, "true", 4)) {
        item->type = RTC_JSON_TRUE;
        item->valueInt = 1;
        cur->pos += 4;
        return true;
    }
    const char c = Peek(cur);
    if (c == '"') {
        return RtcJsonParseString(item, cur);
    }
    if (c == '-' || IsDigit(c)) {
        return StartsFloat(cur) ? RtcJsonParseFloat(item, cur) : RtcJsonParseNumber(item, cur);
    }
    if (c == '[' || c == '{') {
        if (depth >= RTC_JSON_MAX_PARSE_DEPTH) {
            RTC_LOG_ERR("nesting deeper than %u levels", static_cast<unsigned>(RTC_JSON_MAX_PARSE_DEPTH));
            return false;
        }
        return (c == '[') ? RtcJsonParseArray(item, cur, depth) : RtcJsonParseObject(item, cur, depth);
    }
    return false;
}

// Length of the text within limit bytes, or false when it is too long.
bool BoundedLength(const char *text, size_t limit, size_t *length)
{
    *length = strnlen(text, limit);
    if (*length > RTC_JSON_MAX_TEXT_LEN) {
        RTC_LOG_ERR("text longer than %zu bytes", RTC_JSON_MAX_TEXT_LEN);
        return false;
    }
    return true;
}

// Parses the text into root; on failure releases root and returns null.
RtcJson *ParseInto(RtcJson *root, const char *text, size_t length)
{
    RtcJsonCursor cur = {text, text + length};
    RtcJsonSkipWhitespace(&cur);
    if (!RtcJsonParseValue(root, &cur, 0)) {
        RtcJsonFree(root);
        return nullptr;
    }
    return root;
}

}  // namespace

extern "C" {

RtcJson *RtcJsonParse(const char *text)
{
    size_t length = 0;
    if (text == nullptr) {
        RTC_LOG_ERR("param error!");
        return nullptr;
    }
    if (!BoundedLength(text, RTC_JSON_MAX_TEXT_LEN + 1, &length)) {
        return nullptr;
    }
    RtcJson *root = RtcJsonAllocItem();
    if (root == nullptr) {
        RTC_LOG_ERR("RtcJsonAllocItem fail");
        return nullptr;
    }
    return ParseInto(root, text, length);
}

RtcJson *RtcJsonParseWithLength(const char *text, size_t length)
{
    if (text == nullptr) {
        RTC_LOG_ERR("param error!");
        return nullptr;
    }
    // Only the bytes up to the limit (or a terminator) are looked at.
    if (!BoundedLength(text, (length > RTC_JSON_MAX_TEXT_LEN) ? RTC_JSON_MAX_TEXT_LEN + 1 : length, &length)) {
        return nullptr;
    }
    RtcJson *root = RtcJsonAllocItem();
    if (root == nullptr) {
        RTC_LOG_ERR("RtcJsonAllocItem fail");
        return nullptr;
    }
    return ParseInto(root, text, length);
}

}  // extern "C"
