/* Building blocks of the formatted-input engine: the string source, the
 * parsed directive, the engine state and the field reader, plus the
 * numeric field scanners (format_input_number.cpp). Private to
 * format_input*.cpp. */
#ifndef DODADA_SUPPORT_FORMAT_INPUT_ENGINE_H
#define DODADA_SUPPORT_FORMAT_INPUT_ENGINE_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

namespace format_input {

constexpr int kEndOfInput = -1;
constexpr size_t kFloatScratchSize = 350;

/* ---- String source ---------------------------------------------------- */

struct InputSource {
    const unsigned char *pos;
    int32_t remaining;
    int32_t total;
    bool reachedEnd; /* a read has returned end-of-input */
};

inline int SourceGet(InputSource *src)
{
    if (src->remaining <= 0) {
        src->reachedEnd = true;
        return kEndOfInput;
    }
    --src->remaining;
    return *src->pos++;
}

/* Puts the last character read back; end-of-input is never put back. */
inline void SourceUnget(InputSource *src, int ch)
{
    if (ch != kEndOfInput) {
        ++src->remaining;
        --src->pos;
    }
}

inline int32_t SourceConsumed(const InputSource *src)
{
    return src->total - src->remaining;
}

/* ---- Directive -------------------------------------------------------- */

enum class CharDest { kDefault, kNarrow, kWide };

struct Scanset {
    uint8_t bits[32];
    bool complement;
    bool terminated;
};

struct Directive {
    bool suppress;
    bool widthSet;
    int32_t width;
    int intBits;       /* 8, 16, 32 or 64 */
    CharDest charDest; /* h: narrow; l, w: wide; the last one given counts */
    char conv;         /* lower-cased conversion letter; 0 at format end */
    char literal;      /* the letter as written, for the literal conversion */
    bool wide;         /* c, s and [: wide destination */
    Scanset set;
};

/* ---- Engine ----------------------------------------------------------- */

struct FloatScratch {
    char local[kFloatScratchSize];
    char *text;    /* local or an allocated block */
    size_t size;   /* capacity of text */
    size_t used;   /* characters collected for the current field */
    bool touched;  /* local area holds field text */
};

struct Engine {
    InputSource src;
    va_list args;
    int assigned;
    int directivesDone;
    bool hardFailure; /* ended through a null destination or a literal mismatch */
    FloatScratch scratch;
};

enum class Outcome { kContinue, kStop };

/* The character being looked at by a field, with the field's width budget. */
struct FieldReader {
    InputSource *src;
    int ch;
    bool limited;
    int32_t left;
};

inline bool CanTake(const FieldReader *r)
{
    return !r->limited || r->left > 0;
}

/* Takes the current character and reads the next one. */
inline void Take(FieldReader *r)
{
    if (r->limited) {
        --r->left;
    }
    r->ch = SourceGet(r->src);
}

inline void FinishField(FieldReader *r)
{
    SourceUnget(r->src, r->ch);
}

/* ---- Numeric fields (format_input_number.cpp) ------------------------ */

/* Stores value cut to a destination of 8, 16, 32 or 64 bits. */
void StoreInteger(void *dest, int bits, uint64_t value);

/* d, i, o, u, x and p fields; first is the field's first character. */
Outcome ScanInteger(Engine *e, const Directive *d, void *dest, int first);

/* e, f and g fields. */
Outcome ScanFloat(Engine *e, const Directive *d, void *dest, int first);

/* Zeroes the float scratch text and frees an allocated one. */
void ScratchRelease(FloatScratch *s);

}  // namespace format_input

#endif
