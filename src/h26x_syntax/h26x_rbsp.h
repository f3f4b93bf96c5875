// Emulation prevention: an encoder puts a 03 byte behind two zero bytes
// wherever the payload would otherwise hold 00 00 0x; the reader drops those
// 03 bytes to get the raw byte sequence payload (RBSP) back.
#ifndef DODADA_H26X_SYNTAX_H26X_RBSP_H
#define DODADA_H26X_SYNTAX_H26X_RBSP_H

#include <cstdint>

namespace dodada::h26x {

// Which run of zeros makes a following 03 an emulation-prevention byte:
// exactly two (the coding standards' rule, which the decoders follow), or two
// or more (the video engine's header readers, which also drop the 03 of
// 00 00 00 03).
enum class H26xEpbRule { kExactlyTwoZeros, kTwoOrMoreZeros };

// Drops the emulation-prevention bytes of bytes[0..length) in place (exactly
// two zeros); returns the bytes kept (0 for a null or empty input).
int32_t H26X_RbspInPlace(uint8_t *bytes, int32_t length);

// Copies in[0..length) to out without its emulation-prevention bytes; out
// holds at least length bytes. Returns the bytes written (0 for a null input
// or a length of 0 or less).
int32_t H26X_RbspCopy(const uint8_t *in, int32_t length, uint8_t *out, H26xEpbRule rule);

}  // namespace dodada::h26x

#endif
