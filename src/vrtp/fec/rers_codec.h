// The RERS erasure-code cores behind a flat handle API: each core keeps a
// ring of sections (one per packet group) for the payload symbols and one
// for the 4-byte length symbols, coded by two matrix codecs of the same
// parameters. The encoder computes a group's parity; the decoder collects
// groups, solves lost media with parity of later groups and pops sections
// once all their media are known.
#ifndef DODADA_VRTP_RERS_CODEC_H
#define DODADA_VRTP_RERS_CODEC_H

#include <cstdint>

namespace vrtp {

// Packed code parameters: byte 0 window size, byte 1 deepest section kept
// (backward steps = byte1 - byte0 + 1), byte 2 parity columns, byte 3 media
// columns.
struct RersBaseParams {
    uint32_t value;
};
constexpr RersBaseParams kRersBaseParams{0x18180805U};

constexpr uint32_t kRersColumns = 24;  // media columns, and parity columns
constexpr uint32_t kRersSections = 9;
constexpr uint32_t kRersSymbolSize = 1500;
constexpr uint32_t kRersLenSymbolSize = 4;
// Groups whose largest symbol sets the coding length: the initial window,
// so that a parity never covers media longer than itself (a history of
// three groups under a five-group window truncated older, longer symbols
// and rebuilt them wrongly).
constexpr uint32_t kRersLengthHistory = 5;

struct RersEcParams {
    uint8_t k;
    uint8_t m;
    uint16_t symbolLen;
    uint8_t fecPresent;
    uint8_t mediaPresent;
    uint8_t mode;  // 0 payload code, 1 length code
};

struct RersRedSN {
    uint16_t firstSeq;
    uint16_t lastSeq;
    uint32_t reserved;
    uint32_t mediaNum;
};
static_assert(sizeof(RersRedSN) == 12, "12-byte record");

// One symbol: its bytes (length of them; the rest of the symbol is zero).
struct RersBlockCxt {
    const uint8_t *data;
    uint32_t length;
    uint32_t reserved;
};

using RersBlock = uint8_t[kRersColumns + 1][kRersSymbolSize];

void *RersEncoderCreate();
int32_t RersEncoderSetParams(void *handle, RersBaseParams params);
int32_t RersEncoderDelete(void *handle);
// out[0..m-1] receive the parity symbols (coding length bytes each, the
// largest symbol length of the last three groups); 0 or negative.
int32_t RersEncode(void *handle, const RersEcParams &params, const RersBlockCxt *cxt, uint8_t **out);
int32_t RersEncoderReset(void *handle, uint8_t window);
// The coding length of the last payload encode.
uint32_t RersEncoderCodingLength(void *handle);

void *RersDecoderCreate();
int32_t RersDecoderSetParams(void *handle, RersBaseParams params);
int32_t RersDecoderDelete(void *handle);
int32_t RersDecoderReset(void *handle, uint8_t window);
// marks: one int per column (media 0..23, parity 24..47), -1 = missing.
int32_t RersDecode(void *handle, const RersEcParams &params, const RersBlockCxt *cxt, const int *marks,
                   uint8_t missing, uint8_t groupNoLow, RersRedSN redSN);
// Pops the solved sections, oldest first, into blocks (up to 9); count
// receives how many; canRecover turns false when the oldest of 9 pending
// sections stays unsolved.
int32_t RersDecoderPopDatatoBlock(void *handle, uint8_t isLen, RersBlock *blocks, int depth, bool &canRecover,
                                  uint16_t &count, RersRedSN *redSN);
int32_t RersDecoderTick(void *handle);
bool RersDecoderCanRecover(void *handle, uint32_t a, uint32_t b);
int32_t RersDecoderInsetPacket(void *handle, uint8_t isLen, const void *data, uint8_t back, uint8_t column,
                               uint16_t length);

}  // namespace vrtp

#endif
