// The Cauchy Reed-Solomon erasure code of libcm256cc (GF(2^8) with the field
// polynomial 0x14D) under the SEC5 FEC packets, behind calls of our own: the
// library's header needs the SIMD set it was built for, which only this
// wrapper's source is compiled with. The coder's tables are process-wide,
// built on first use.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_FEC_CM256_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_FEC_CM256_H

#include <stdint.h>

namespace vme_v_netate {

struct NetATECm256Block {
    void *block;
    uint8_t index;  // 0..K-1 original, K.. recovery
};

// Builds the tables; true when the coder is usable.
bool NetATE_Cm256Init();
// Recovery blocks K..K+M-1 of blockBytes each, end to end into recovery.
// 0, or -1 (K + M above 256, a count 0, or a coder failure).
int32_t NetATE_Cm256Encode(uint32_t K, uint32_t M, uint32_t blockBytes, const NetATECm256Block *originals,
                           void *recovery);
// blocks[0..K): received originals and recovery blocks; recovery blocks are
// replaced by the originals they stand for and their index updated. 0 or -1.
int32_t NetATE_Cm256Decode(uint32_t K, uint32_t M, uint32_t blockBytes, NetATECm256Block *blocks);

}  // namespace vme_v_netate

#endif
