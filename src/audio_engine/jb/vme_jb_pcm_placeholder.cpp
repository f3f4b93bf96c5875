// Placeholder PCM process: stage counters and silence, so that frame
// production runs until the real decode, concealment and time-scale stages
// are built.
#include <atomic>
#include <new>

#include "audio_engine/jb/vme_jb_pcm_ops.h"
#include "audio_engine/os/vme_os.h"
#include "support/securec.h"

namespace {

// Counts samples instead of decoding them, one count for each stage. A decode step adds 20 ms to
// the first count, concealment adds 20 ms to the second or moves the first into it, the time-scale
// step moves the second into the third, and taking samples lowers the third while pointing the
// caller at zeros. The play timestamp in the shared configuration advances only for samples made
// without a packet.
constexpr int32_t kMaxSamples = 17280;

// Creation zeroes the whole struct and no function of the table writes silence afterwards, so the
// samples handed out are zeros. Each take returns the start of this one buffer, so callers must
// not write through the pointer.
struct SilentPcm {
    int32_t stage[3];
    uint8_t frameType;
    uint32_t output;
    uint32_t concealed;
    VME_JB_CONFIGURE_STRU *config;
    int16_t silence[kMaxSamples];
};

// Without a configuration 20 ms counts as 320 samples, which is right for 16 kHz.
int32_t Twenty(const SilentPcm &pcm)
{
    return pcm.config != nullptr ? VME_JB_SamplesOfMs(pcm.config, 20) : 320;
}

// Moves everything from one stage to the next.
void Move(SilentPcm &pcm, int32_t from, int32_t to)
{
    pcm.stage[to] += pcm.stage[from];
    pcm.stage[from] = 0;
}

// Entries match the struct's members by position. The last two members, the decoder setter and the
// counters, get no entry and are null, so callers must test them before a call.
const VME_JB_PCM_OPS_STRU kSilent = {
    []() -> void * {
        void *memory = VME_malloc(sizeof(SilentPcm));
        if (memory != nullptr) {
            (void)memset_s(memory, sizeof(SilentPcm), 0, sizeof(SilentPcm));
        }
        return memory;
    },
    [](void *pcm) { VME_free(pcm); },
    [](void *pcm, VME_JB_CONFIGURE_STRU *config, uint32_t, VME_JB_DELAY_ESTIMATE_STRU *) -> int32_t {
        auto &p = *static_cast<SilentPcm *>(pcm);
        p.stage[0] = p.stage[1] = p.stage[2] = 0;
        // Nothing changes this later, so the caller is told to conceal whenever packets run out.
        p.frameType = 1;
        p.output = 1;
        p.concealed = 0;
        p.config = config;
        return 0;
    },
    [](void *pcm, int32_t stage) -> int32_t {
        const auto &p = *static_cast<SilentPcm *>(pcm);
        return stage == VME_JB_STAGE_ALL ? p.stage[0] + p.stage[1] + p.stage[2] : p.stage[stage];
    },
    [](void *pcm, void *, VME_PACKET_STRU *packet) -> int32_t {
        auto &p = *static_cast<SilentPcm *>(pcm);
        p.stage[VME_JB_STAGE_DECODE] += Twenty(p);
        if (p.config != nullptr) {
            p.config->lFrameLength = Twenty(p);
            if (packet == nullptr) {
                p.config->ulPlayTs += static_cast<uint32_t>(Twenty(p));
            }
        }
        return 0;
    },
    [](void *, uint32_t) {},
    [](void *pcm) -> uint8_t { return static_cast<SilentPcm *>(pcm)->frameType; },
    [](void *pcm, void *, int32_t kind, uint16_t, uint32_t) -> int32_t {
        auto &p = *static_cast<SilentPcm *>(pcm);
        if (kind == VME_JB_PLC_CONCEAL) {
            p.stage[VME_JB_STAGE_CONCEAL] += Twenty(p);
            p.concealed += static_cast<uint32_t>(Twenty(p));
            if (p.config != nullptr) {
                p.config->ulPlayTs += static_cast<uint32_t>(Twenty(p));
            }
        } else {
            // Flush and normal steps are alike here: whatever is counted moves on, even less than
            // 20 ms.
            Move(p, VME_JB_STAGE_DECODE, VME_JB_STAGE_CONCEAL);
        }
        return 0;
    },
    [](void *) -> int32_t { return 0; },
    [](void *pcm, uint16_t, int32_t) -> int32_t {
        Move(*static_cast<SilentPcm *>(pcm), VME_JB_STAGE_CONCEAL, VME_JB_STAGE_OUTPUT);
        return 0;
    },
    [](void *pcm, int16_t **samples, int32_t count) -> int32_t {
        auto &p = *static_cast<SilentPcm *>(pcm);
        // The second test keeps the caller inside the silence buffer, because a stage count can
        // grow past 17280.
        if (p.stage[VME_JB_STAGE_OUTPUT] < count || count > kMaxSamples) {
            return -1;
        }
        p.stage[VME_JB_STAGE_OUTPUT] -= count;
        p.output += static_cast<uint32_t>(count);
        *samples = p.silence;
        return 0;
    },
    [](void *pcm, uint32_t *output, uint32_t *concealed) {
        auto &p = *static_cast<SilentPcm *>(pcm);
        *output = p.output;
        *concealed = p.concealed;
        p.output = 1;
        p.concealed = 0;
    },
    [](void *, float) {},
};

std::atomic<const VME_JB_PCM_OPS_STRU *> g_ops{&kSilent};

}  // namespace

const VME_JB_PCM_OPS_STRU *VME_JB_PcmOps(void)
{
    return g_ops.load();
}

void VME_JB_SetPcmOps(const VME_JB_PCM_OPS_STRU *ops)
{
    g_ops.store(ops != nullptr ? ops : &kSilent);
}
