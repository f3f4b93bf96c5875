/* Numeric fields of the formatted-input engine. Integers are gathered as
 * an unsigned 64-bit magnitude with an overflow flag and stored by fixed
 * rules per destination width and signedness; floats are gathered as text
 * in a scratch area that grows by doubling and converted with strtod. */
#include <locale.h>
#include <stdint.h>
#include <stdlib.h>

#include "support/format_input_engine.h"
#include "support/kavo_mem.h"
#include "support/securec.h"

namespace format_input {

/* The scratch text may grow up to, not including, this size. */
constexpr size_t kFloatScratchLimit = 0x80000000u;

/* ---- Integer fields --------------------------------------------------- */

static inline int DigitValue(int ch, unsigned base)
{
    int v;
    if (ch >= '0' && ch <= '9') {
        v = ch - '0';
    } else if (ch >= 'a' && ch <= 'f') {
        v = ch - 'a' + 10;
    } else if (ch >= 'A' && ch <= 'F') {
        v = ch - 'A' + 10;
    } else {
        return -1;
    }
    // A digit too large for the base counts as no digit and ends the field: '8' gives -1 in base
    // 8, 'a' gives -1 in base 10.
    return v < static_cast<int>(base) ? v : -1;
}

constexpr uint64_t kInt64MaxMagnitude = static_cast<uint64_t>(INT64_MAX);
// One more than INT64_MAX, formed in unsigned arithmetic because this magnitude has no positive
// int64_t value.
constexpr uint64_t kInt64MinMagnitude = kInt64MaxMagnitude + 1;

/* The value a signed destination receives before it is cut to its width:
 * the parsed value held to the 64-bit signed range. */
static uint64_t SignedBits(bool negative, uint64_t magnitude, bool overflow)
{
    if (!negative) {
        return (overflow || magnitude > kInt64MaxMagnitude) ? kInt64MaxMagnitude : magnitude;
    }
    if (overflow || magnitude > kInt64MinMagnitude) {
        return kInt64MinMagnitude; /* bit pattern of INT64_MIN */
    }
    // Unsigned subtraction gives the two's complement pattern without signed overflow: 5 becomes
    // 0xFFFFFFFFFFFFFFFB.
    return 0 - magnitude;
}

// Overflow wins over the sign. Otherwise a minus negates modulo 2^64, so "-1" fills a destination
// of any width with one bits.
static uint64_t UnsignedBits(int bits, bool negative, uint64_t magnitude, bool overflow)
{
    if (overflow) {
        return UINT64_MAX;
    }
    if (!negative) {
        return magnitude;
    }
    // For 32 bits, -4294967295 wraps to 1, while -4294967297 is held at UINT32_MAX.
    if (bits == 32 && magnitude > 0x100000000ull) {
        return UINT32_MAX;
    }
    return 0 - magnitude;
}

// Keeps only the low bits, so one routine serves signed and unsigned destinations. With %d into 32
// bits, 99999999999 is stored as 1215752191. Any width other than 8, 16 or 64 is written as 32
// bits.
void StoreInteger(void *dest, int bits, uint64_t value)
{
    switch (bits) {
    case 8:
        *static_cast<uint8_t *>(dest) = static_cast<uint8_t>(value);
        break;
    case 16:
        *static_cast<uint16_t *>(dest) = static_cast<uint16_t>(value);
        break;
    case 64:
        *static_cast<uint64_t *>(dest) = value;
        break;
    default:
        *static_cast<uint32_t *>(dest) = static_cast<uint32_t>(value);
        break;
    }
}

Outcome ScanInteger(Engine *e, const Directive *d, void *dest, int first)
{
    FieldReader r{&e->src, first, d->widthSet, d->width};
    bool negative = false;
    if (r.ch == '+' || r.ch == '-') {
        negative = r.ch == '-';
        Take(&r);
    }
    unsigned base = 10;
    bool anyDigit = false;
    const char conv = d->conv;
    if (conv == 'o') {
        base = 8;
    } else if (conv == 'p') {
        base = 16;
    } else if (conv == 'x' || conv == 'i') {
        base = conv == 'x' ? 16 : 10;
        // For %i the prefix picks the base: "017" gives 15, "0x1F" gives 31 and "17" stays
        // decimal. As the 0 already counts as a digit, "0x" with nothing after it still matches
        // and yields 0.
        if (CanTake(&r) && r.ch == '0') {
            /* The leading 0 is a digit of its own, also before a 0x prefix. */
            anyDigit = true;
            Take(&r);
            if (CanTake(&r) && (r.ch == 'x' || r.ch == 'X')) {
                base = 16;
                Take(&r);
            } else if (conv == 'i') {
                base = 8;
            }
        }
    }
    uint64_t magnitude = 0;
    bool overflow = false;
    int digit;
    while (CanTake(&r) && (digit = DigitValue(r.ch, base)) >= 0) {
        // After an overflow the remaining digits are still consumed, so the field ends where its
        // digits end.
        if (!overflow) {
            const uint64_t d64 = static_cast<uint64_t>(digit);
            // Testing by division keeps the product from wrapping. In base 10 a magnitude of
            // 1844674407370955161 accepts a following 5, which makes UINT64_MAX, but a 6 sets
            // overflow.
            if (magnitude > (UINT64_MAX - d64) / base) {
                overflow = true;
            } else {
                magnitude = magnitude * base + d64;
            }
        }
        anyDigit = true;
        Take(&r);
    }
    FinishField(&r);
    // A lone sign is no number: the scan stops with dest untouched and nothing counted.
    if (!anyDigit) {
        return Outcome::kStop;
    }
    // A suppressed field is consumed like any other but neither stored nor counted.
    if (!d->suppress) {
        const bool isSigned = conv == 'd' || conv == 'i';
        const int bits = conv == 'p' ? 64 : d->intBits;
        const uint64_t value = isSigned ? SignedBits(negative, magnitude, overflow)
                                        : UnsignedBits(bits, negative, magnitude, overflow);
        StoreInteger(dest, bits, value);
        ++e->assigned;
    }
    return Outcome::kContinue;
}

/* ---- Float fields ----------------------------------------------------- */

/* Appends one character to the scratch text, doubling an outgrown area. */
static bool ScratchAppend(FloatScratch *s, char c)
{
    // Growing one character early keeps used below size, which leaves room for the terminator
    // ScanFloat writes at text[used].
    if (s->used + 1 >= s->size) {
        const size_t newSize = s->size * 2;
        if (newSize >= kFloatScratchLimit) {
            return false;
        }
        char *bigger = static_cast<char *>(KAVO_MALLOC(newSize));
        if (bigger == nullptr) {
            return false;
        }
        // The old area is wiped and freed only after the copy succeeds, so on failure the scratch
        // still owns a valid text.
        if (memcpy_s(bigger, newSize, s->text, s->used) != KAVO_SECUREC_EOK) {
            KAVO_FREE(bigger);
            return false;
        }
        if (s->text != s->local) {
            (void)memset_s(s->text, s->size, 0, s->size);
            KAVO_FREE(s->text);
        }
        s->text = bigger;
        s->size = newSize;
    }
    s->text[s->used++] = c;
    // Stays set after the text moves to the heap, because the local array still holds the earlier
    // characters and ScratchRelease must clear it too.
    s->touched = true;
    return true;
}

// Returns the scratch to its local array, with input text wiped from both areas. A second call in
// a row does nothing.
void ScratchRelease(FloatScratch *s)
{
    if (s->text != s->local) {
        (void)memset_s(s->text, s->size, 0, s->size);
        KAVO_FREE(s->text);
        s->text = s->local;
        s->size = sizeof(s->local);
    }
    if (s->touched) {
        (void)memset_s(s->local, sizeof(s->local), 0, sizeof(s->local));
        s->touched = false;
    }
}

/* Collects the characters of a float field; false when the area cannot grow. */
static bool CollectFloat(FieldReader *r, FloatScratch *s, char decimalPoint, bool *anyDigit)
{
    // Appends before taking, so a character that could not be stored is not consumed.
    auto takeInto = [&]() {
        if (!ScratchAppend(s, static_cast<char>(r->ch))) {
            return false;
        }
        Take(r);
        return true;
    };
    // False means only that the scratch could not grow; finding no digits is reported through
    // seen.
    auto takeDigits = [&](bool *seen) {
        while (CanTake(r) && r->ch >= '0' && r->ch <= '9') {
            *seen = true;
            if (!takeInto()) {
                return false;
            }
        }
        return true;
    };
    if (CanTake(r) && (r->ch == '+' || r->ch == '-') && !takeInto()) {
        return false;
    }
    if (!takeDigits(anyDigit)) {
        return false;
    }
    if (CanTake(r) && r->ch == static_cast<unsigned char>(decimalPoint)) {
        // Both sides of the point share anyDigit, so "5." and ".5" match but "." alone does not.
        if (!takeInto() || !takeDigits(anyDigit)) {
            return false;
        }
    }
    // An exponent needs a mantissa digit before it. Its own digits are not required: "1e" matches,
    // and strtod reads it as 1.
    if (*anyDigit && CanTake(r) && (r->ch == 'e' || r->ch == 'E')) {
        if (!takeInto()) {
            return false;
        }
        if (CanTake(r) && (r->ch == '+' || r->ch == '-') && !takeInto()) {
            return false;
        }
        bool exponentDigits = false;
        if (!takeDigits(&exponentDigits)) {
            return false;
        }
    }
    return true;
}

Outcome ScanFloat(Engine *e, const Directive *d, void *dest, int first)
{
    const struct lconv *conv = localeconv();
    const char decimalPoint =
        (conv != nullptr && conv->decimal_point != nullptr && conv->decimal_point[0] != '\0')
            ? conv->decimal_point[0]
            : '.';
    FieldReader r{&e->src, first, d->widthSet, d->width};
    FloatScratch *s = &e->scratch;
    // Only the length is reset; an area grown by an earlier field is used again.
    s->used = 0;
    bool anyDigit = false;
    const bool collected = CollectFloat(&r, s, decimalPoint, &anyDigit);
    FinishField(&r);
    if (!collected || !anyDigit) {
        return Outcome::kStop;
    }
    s->text[s->used] = '\0';
    if (!d->suppress) {
        /* The text is converted only where strtod reads a full stop. */
        if (decimalPoint == '.') {
            const double value = strtod(s->text, nullptr);
            if (d->intBits == 64) {
                *static_cast<double *>(dest) = value;
            } else {
                *static_cast<float *>(dest) = static_cast<float>(value);
            }
        }
        ++e->assigned;
    }
    return Outcome::kContinue;
}

}  // namespace format_input
