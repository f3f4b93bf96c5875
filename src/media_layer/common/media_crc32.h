/* Table-driven, bit-reflected CRC-32 (polynomial 0xEDB88320) without pre-
 * or post-inversion: the caller chooses the initial value and inverts the
 * result if it wants the usual checksum. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_CRC32_H
#define DODADA_MEDIA_LAYER_MEDIA_CRC32_H

#include <stdint.h>

uint32_t MediaCrc32(const uint8_t *bytes, uint32_t length, uint32_t initial);

#endif
