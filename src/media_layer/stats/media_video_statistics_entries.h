/* Where the engine's statistics records go in the video statistics
 * record: the encoder and decoder entries and the render blocks of
 * SvcVideoDotdata, whose runs of words the readers do not name are filled
 * word by word in the engine's order. Internal to the video statistics. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_VIDEO_STATISTICS_ENTRIES_H
#define DODADA_MEDIA_LAYER_MEDIA_VIDEO_STATISTICS_ENTRIES_H

#include <stddef.h>
#include <stdint.h>

#include <cstring>

#include "media_layer/common/media_video_stats_records.h"
#include "media_layer/engine/media_vme_video_ops.h"

namespace video_stats {

// Word positions inside the runs of the encoder entry (the record names
// only the fields its readers look at).
constexpr uint32_t kEncWordsChrRun = 21;         // words0: 21 CHR words, then 3 counters
constexpr uint32_t kEncW1Usable = 18;            // words1: after 9 counters
constexpr uint32_t kEncW1Overtime16 = 21;        // two u16
constexpr uint32_t kEncW1Advanced = 22;          // two u64
constexpr uint32_t kEncW1Enc16 = 26;             // two u16, then one u32
constexpr uint32_t kEncW1MeanLoss = 28;          // mean send loss (sum in an accumulator)
constexpr uint32_t kEncW1MeanRtt = 29;           // mean RTT (sum in an accumulator)
// Word positions of the decoder entry's runs.
constexpr uint32_t kDecW5PktRate = 0;
constexpr uint32_t kDecW5Residual = 1;
constexpr uint32_t kDecW5LossRun = 2;
constexpr uint32_t kDecW5StartTime = 4;  // u64 on an 8-byte boundary
constexpr uint32_t kDecW6MeanRtt = 0;    // mean RTT (sum in an accumulator)
constexpr uint32_t kDecW7Tmmbr = 0;
constexpr uint32_t kDecW7FrameFail = 1;
constexpr uint32_t kDecW7Advanced = 3;
constexpr uint32_t kDecW7Base = 5;

static_assert(offsetof(VideoDecDotdataStatistics, words5) % 8 == 0, "decoder start time lies on 8 bytes");
static_assert(offsetof(VideoDecDotdataStatistics, words7) % 8 == 4, "decoder frame counters lie on 8 bytes");
static_assert(offsetof(VideoEncDotDataStatistics, words1) % 8 == 0, "encoder counters lie on 8 bytes");
static_assert(offsetof(VME_V_ENC_CHR_STATISTICS, uiEncFrameCounts) ==
                  offsetof(VME_V_ENC_CHR_STATISTICS, uiFirstSendSeq) + sizeof(uint32_t) * kEncWordsChrRun,
              "the engine's CHR words run without a gap into its counters");
static_assert(offsetof(VME_V_ENC_CHR_STATISTICS, uiBytesSent) - offsetof(VME_V_ENC_CHR_STATISTICS, uiFirstSendSeq) ==
                  sizeof(VideoEncDotDataStatistics::words0),
              "the encoder's first run ends where BytesSent begins");
static_assert(offsetof(VME_V_DEC_CHR_STATISTICS, uiRcvBytes) - offsetof(VME_V_DEC_CHR_STATISTICS, uiFirstRcvSeq) ==
                  sizeof(VideoDecDotdataStatistics::words0),
              "the decoder's CHR words end where RcvBytes begins");

template <size_t N>
inline void PutU64(uint32_t (&words)[N], uint32_t at, uint64_t value)
{
    static_assert(N >= 2, "room for a 64-bit value");
    if (at + 2 <= N) {
        std::memcpy(&words[at], &value, sizeof(value));
    }
}

template <size_t N>
inline uint64_t GetU64(const uint32_t (&words)[N], uint32_t at)
{
    uint64_t value = 0;
    if (at + 2 <= N) {
        std::memcpy(&value, &words[at], sizeof(value));
    }
    return value;
}

/* Two 16-bit values in one word, the first in the lower address. */
uint32_t PackU16(uint32_t first, uint32_t second);
/* An engine rate or percentage as a whole number, at most 0xFFFF
 * (negative and non-finite values become 0). */
uint16_t Whole16Of(float value);

/* The entry from the engine's records; the mean fields stay 0. */
void FillEncoderEntry(VideoEncDotDataStatistics *e, const VME_V_ENC_CHR_STATISTICS &chr,
                      const VME_V_ENC_STATISTICS &stat, const VME_V_DEC_SEND_STATISTICS &send);
void FillDecoderEntry(VideoDecDotdataStatistics *d, const VME_V_DEC_CHR_STATISTICS &chr,
                      const VME_V_DEC_RECV_STATISTICS &recv);
void FillRenderBlock(SvcRenderStatistics *block, const VME_V_RENDER_STATISTICS &stat);

}  // namespace video_stats

#endif
