// The Cauchy Reed-Solomon erasure code of libcm256cc (GF(2^8) with the field
// polynomial 0x14D) under the SEC5 FEC packets, behind calls of our own.
#include "video_engine/netate/netate_fec_cm256.h"

#include "video_engine/netate/netate_cm256_include.h"

namespace vme_v_netate {

namespace {

// Wraps one shared CM256 coder behind plain calls that check their arguments, copy the block
// descriptors to the library's type and reduce its errors to -1. The encoder and decoder both go
// through ValidCode, whose limit also bounds their stack arrays.
constexpr uint32_t kMaxBlocks = 256;

CM256 &Coder()
{
    // Built on the first call; C++ makes this initialisation thread-safe.
    static CM256 coder;
    return coder;
}

bool ValidCode(uint32_t K, uint32_t M, uint32_t blockBytes)
{
    // GF(2^8) has 256 elements, which limits originals and recovery blocks together.
    return K > 0 && M > 0 && K + M <= kMaxBlocks && blockBytes > 0 && Coder().isInitialized();
}

}  // namespace

bool NetATE_Cm256Init()
{
    return Coder().isInitialized();
}

int32_t NetATE_Cm256Encode(uint32_t K, uint32_t M, uint32_t blockBytes, const NetATECm256Block *originals,
                           void *recovery)
{
    if (!ValidCode(K, M, blockBytes) || originals == nullptr || recovery == nullptr) {
        return -1;
    }
    CM256::cm256_block blocks[kMaxBlocks];
    for (uint32_t i = 0; i < K; ++i) {
        blocks[i].Block = originals[i].block;
        blocks[i].Index = originals[i].index;
    }
    CM256::cm256_encoder_params params{static_cast<int>(K), static_cast<int>(M), static_cast<int>(blockBytes)};
    return Coder().cm256_encode(params, blocks, recovery) == 0 ? 0 : -1;
}

// Takes exactly K received blocks, originals and recovery blocks mixed; recovery indices start at
// K.
int32_t NetATE_Cm256Decode(uint32_t K, uint32_t M, uint32_t blockBytes, NetATECm256Block *blocks)
{
    if (!ValidCode(K, M, blockBytes) || blocks == nullptr) {
        return -1;
    }
    CM256::cm256_block coded[kMaxBlocks];
    for (uint32_t i = 0; i < K; ++i) {
        if (blocks[i].index >= K + M) {
            return -1;
        }
        coded[i].Block = blocks[i].block;
        coded[i].Index = blocks[i].index;
    }
    CM256::cm256_encoder_params params{static_cast<int>(K), static_cast<int>(M), static_cast<int>(blockBytes)};
    if (Coder().cm256_decode(params, coded) != 0) {
        return -1;
    }
    // The library restores data in place and renumbers it. With K = 4, a recovery block of index 4
    // may return as the missing original 2, so the caller must read the indices again.
    for (uint32_t i = 0; i < K; ++i) {
        blocks[i].block = coded[i].Block;
        blocks[i].index = coded[i].Index;
    }
    return 0;
}

}  // namespace vme_v_netate
