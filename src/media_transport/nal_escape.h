/* H.264 emulation prevention for encrypted bytes inside NAL units: after two
 * zero bytes, a byte of 3 or less gets a 0x03 in front of it, so that the
 * encrypted bytes never look like a start code. A region whose escaped form
 * ends in 00 (or in 00 followed by 03s) gets one more 0x03, so that its last
 * zero is not taken for the start of the next start code.
 *
 * In an escaped stream a 0x03 that directly follows two zero bytes is always
 * an inserted one; that makes removal local. Each function takes the number
 * of zero bytes (0 to 2) directly in front of the region. */
#ifndef DODADA_MEDIA_TRANSPORT_NAL_ESCAPE_H
#define DODADA_MEDIA_TRANSPORT_NAL_ESCAPE_H

#include <cstdint>
#include <vector>

/* The first i with data[i] and data[i + 1] both zero, or length when there
 * is none. Escaping, its removal and start codes only ever act at such a
 * pair, so every scan skips from one to the next at memory speed. */
uint32_t NalFindZeroPair(const uint8_t *data, uint32_t length);

/* Zero bytes (at most 2) directly before position pos of data. */
uint32_t NalEscapeZerosBefore(const uint8_t *data, uint32_t pos, uint32_t floor);

/* Bytes that escaping inserts into src (length bytes) before its end, with
 * *zeros the zero bytes (0 to 2) in front of it on entry and after it on
 * return, so that a region can be counted piece by piece. */
uint32_t NalEscapeCount(const uint8_t *src, uint32_t length, uint32_t *zeros);
/* True when a region whose raw bytes end like src gets the end byte. */
bool NalEscapeNeedsEndByte(const uint8_t *src, uint32_t length);
/* Bytes that escaping src (length bytes) adds. */
uint32_t NalEscapeExtra(const uint8_t *src, uint32_t length, uint32_t zerosBefore);
/* Appends to out (base + index) every position of src before which escaping
 * inserts a byte, in ascending order; an end byte is at base + length. */
void NalEscapePositions(const uint8_t *src, uint32_t length, uint32_t zerosBefore, uint32_t base,
                        std::vector<uint32_t> *out);
/* Writes the escaped form of src to dst (which holds length plus the extra
 * bytes; src and dst must not overlap) and returns its length. */
uint32_t NalEscapeWrite(const uint8_t *src, uint32_t length, uint32_t zerosBefore, uint8_t *dst);

/* Removes the escaping of data[0..length) in place (shrinking) and returns
 * the raw length. */
uint32_t NalUnescapeInPlace(uint8_t *data, uint32_t length, uint32_t zerosBefore);

/* Walks back from the end of an escaped region (data[floor..end)) over
 * count raw bytes, copying them in order to raw when it is set. Returns the
 * position of the first of them, or -1 when the region holds fewer. A
 * region whose escaped form starts with an inserted byte or ends with the
 * end byte is not walked correctly: the caller keeps the first and the last
 * raw byte above 3. */
int64_t NalEscapeFindTail(const uint8_t *data, uint32_t floor, uint32_t end, uint32_t count, uint8_t *raw);

/* The length of an escaped region without its end-of-region 0x03. */
uint32_t NalEscapeTrimEnd(const uint8_t *data, uint32_t length);

#endif
