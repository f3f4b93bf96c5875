// 64 random bits for decisions that must not be predictable by a peer (the
// long-term-reference drop of retransmissions), drawn from the crypto
// library's generator through a source that tests replace.
#ifndef DODADA_VRTP_VME_RANDOM_H
#define DODADA_VRTP_VME_RANDOM_H

#include <cstdint>

namespace vrtp {

// Fills length bytes; 0 on success, anything else on failure.
using RandomSourceFunc = int (*)(uint8_t *buffer, uint32_t length);

// 64 bits from the random source; when the source fails, the time of day as
// (seconds << (microseconds % 8)) + microseconds.
uint64_t VME_Random();

// Replaces the random source; null restores the crypto library's generator.
void SetRandomSourceForTest(RandomSourceFunc source);

}  // namespace vrtp

#endif
