// Listening-quality estimate of a call as a mean opinion score: the G.107
// E-model reduced to the delay impairment Idd and the effective equipment
// impairment Ie,eff, with a narrowband and a wideband scale, in fixed point.
#ifndef DODADA_AUDIO_ENGINE_MOS_H
#define DODADA_AUDIO_ENGINE_MOS_H

#include <cstdint>

constexpr uint32_t kVmeMosGuard = 0x5a5a5a5a;
constexpr int32_t kVmeMosCodecs = 56;
constexpr uint16_t kVmeMosUnset16 = 32767;
constexpr uint8_t kVmeMosUnset8 = 127;

// Results of VME_Mos_Rate.
enum : uint32_t {
    VME_MOS_OK = 0,
    VME_MOS_ERR_NULL_CONTEXT = 1,
    VME_MOS_ERR_NULL_PARAMS = 2,
    VME_MOS_ERR_NULL_RESULT = 3,
    VME_MOS_ERR_DELAY = 4,
    VME_MOS_ERR_ROUND_TRIP = 6,
    VME_MOS_ERR_ADVANTAGE = 18,   // also: an MOS offset outside -1000..1000
    VME_MOS_ERR_WORD = 24,
    VME_MOS_ERR_CODEC = 26,
    VME_MOS_ERR_QDU = 27,
    VME_MOS_ERR_LOSS = 28,
    VME_MOS_ERR_BURST = 29,
};

struct VME_MOS_CONTEXT {
    uint32_t guardStart;
    uint8_t fullParameters;  // never set by the engine: the reduced model runs
    uint8_t secondFlag;
    uint32_t guardMiddle;
    uint8_t lastIdd;         // integer parts of the last rating's impairments
    uint8_t lastIeEff;
    uint32_t guardEnd;
};

// 16-bit fields with 32767 and 8-bit fields with 127 are "not set".
struct VME_MOS_PARAMS {
    uint16_t T;       // mean one-way delay, ms (0..500)
    uint16_t Tr;      // round-trip delay, ms (0..1000)
    uint16_t Ta;      // absolute delay, ms (capped at 500)
    uint8_t codecId;  // 0..55
    uint8_t SLR, RLR, Ds, Dr, STMR, TELR, WEPL;
    int8_t Nc;
    uint8_t Ps, Pr;
    uint8_t A;        // advantage factor 0..20
    int8_t Nfor;
    uint16_t word1;
    uint16_t word2;   // 0..50
    int16_t *mosOffsets;  // 5 entries by loss 0..4 %, may be null
    uint16_t Ppl;     // packet loss in 0.01 % (0..10000)
    uint8_t qdu;      // 1..14
    uint8_t burstR;   // Q7, 128 and above
    uint16_t Bpl;     // written by the model (Q8)
    uint8_t Ie;       // written by the model
};

struct VME_MOS_RESULT {
    uint8_t R;
    uint8_t RNoDelay;
    uint16_t mos;         // x 1000, 1000..4500
    uint16_t mosNoDelay;  // x 1000
};

// Stage marks: base + 4 after the checks, base + 5 after the rating, -1 at
// the end.
struct VME_MOS_TRACE {
    int32_t base;
    int32_t step;
};

// flags: two bytes or null. 1 for a null context.
uint32_t VME_Mos_Init(VME_MOS_CONTEXT *context, const uint8_t *flags);
uint32_t VME_Mos_Rate(VME_MOS_CONTEXT *context, VME_MOS_PARAMS *params, VME_MOS_RESULT *result,
                      VME_MOS_TRACE **trace);

#endif
