// The conference mixer's record, channel records and per-frame mixing.
#include "audio_engine/conf/vme_conf.h"
#include "audio_engine/conf/vme_conf_play.h"

#include <algorithm>
#include <iterator>

#include "audio_engine/log/vme_log.h"
#include "audio_engine/netstat/vme_delay_monitor.h"
#include "audio_engine/os/vme_os.h"
#include "audio_engine/os/vme_os_guard.h"
#include "audio_engine/pool/vme_pool.h"
#include "audio_engine/signal/dtmf.h"
#include "audio_engine/signal/pcm_frame.h"
#include "audio_engine/signal/pcm_gain.h"
#include "audio_engine/signal/pcm_mix.h"
#include "audio_engine/signal/pcm_resample.h"

#define VME_CONF_LOG(level, ...) VME_LOG(VME_LOG_SLOT_CONF, level, __VA_ARGS__)

namespace {

constexpr int32_t kFrameBytes = 960;
constexpr int32_t kFrameSamples = kFrameBytes / 2;
constexpr uint32_t kPoolFrames = 20;
constexpr int32_t kToneBytes = 480;

struct ConfChannel {
    uint32_t sendRate;
    uint32_t lastSendRate;
    uint32_t lastUpRate;
    int16_t up[kFrameSamples];
    int16_t down[kFrameSamples];
    // Set from the application's threads while the up and down passes
    // read them: accessed only through ScaleOf and SetScale.
    float inScale;
    float outScale;
    VME_PCM_GAIN_MEMORY inGain;
    VME_PCM_GAIN_MEMORY outGain;
    uint32_t mute;
    PCM_RESAMPLE_STRU *upResampler;
    PCM_RESAMPLE_STRU *downResampler;
    VME_OS_LOCK lock;
    uint32_t lastDownRate;
    uint32_t downRate;
    int32_t downStamp;
    uint32_t mode;
    VME_PCMPOOL_STRU *mixPool;
    VME_PCM_MIX_INPUT_STRU downEntry;
    VME_PCM_MIX_INPUT_STRU upEntry;
    int16_t mixBuffer[kFrameSamples];
    uint32_t primed;
    volatile int32_t playout;
    volatile int32_t send;
    // A file played into what the channel sends, and the recording of its
    // conversation with the record mode (0 sent, 1 received, 2 mixed, 3
    // stereo).
    VME_PLAY_COMMON_STRU remotePlay;
    VME_RECORD_COMMON_STRU record;
    VME_OS_SharedFlag recordMode;  // set by the interface, read per frame
    int16_t remoteFrame[kFrameSamples];
};

struct Conf {
    int16_t local[kFrameSamples];
    uint32_t upRate;
    uint32_t rate;
    uint32_t previousRate;
    ConfChannel *slots[VME_MAX_CHANNELS];
    VME_PCMPOOL_STRU *tonePool;
    // Switches the interface sets while the process thread reads them.
    VME_OS_SharedFlag dtmfTone;
    VME_OS_SharedFlag micCheck;
    VME_PCMPOOL_STRU *micPool;
    int32_t accumulator[kFrameSamples];
    VME_OS_LOCK lock;
    VME_RECORD_COMMON_STRU micRecord;
    int32_t playStates[VME_CONF_PLAY_SLOTS];
    VME_OS_LOCK playIndexLock;
    int32_t lastPlayIndex;
};

Conf *g_conf = nullptr;

void FreeChannel(ConfChannel *channel)
{
    if (channel == nullptr) {
        return;
    }
    VME_PlaySlot_Release(&channel->remotePlay);
    VME_RecordSlot_Release(&channel->record);
    pcm_resample_release(channel->upResampler);
    pcm_resample_release(channel->downResampler);
    VmeDeleteLock(channel->lock);
    VME_PCMPool_Destroy(channel->mixPool);
    VME_free(channel);
}

// Empties a PCM pool's queue.
void Drain(VME_PCMPOOL_STRU *pool)
{
    VME_PCM_NODE_STRU *node = nullptr;
    while (pool != nullptr && VME_PCMPool_Read(pool, &node) == 0 && node != nullptr) {
        VME_PCMPool_FreeNode(node);
        node = nullptr;
    }
}

// One side of a channel's conversation into its record pool (under the
// recording slot's lock; nothing while no recording runs).
void RecordFrame(VME_RECORD_COMMON_STRU &record, VME_PCMPOOL_STRU *const &pool, int16_t *samples, int32_t bytes,
                 uint32_t rate, const char *full)
{
    VmeLockGuard guard(record.hLock);
    if (pool == nullptr) {
        return;
    }
    const VME_AUDIO_FRAME_STRU frame = {samples, bytes, static_cast<int32_t>(rate), 16, 1, 0, 0, 0, 0};
    if (VME_PCMPool_Write(pool, &frame) != 0) {
        VME_CONF_LOG(VME_LOG_ERROR, full, static_cast<int>(bytes));
    }
}

ConfChannel *Channel(int32_t channel)
{
    if (g_conf == nullptr || channel < 0 || channel >= VME_MAX_CHANNELS) {
        return nullptr;
    }
    return g_conf->slots[channel];
}


void Silence(int16_t *samples, int32_t bytes)
{
    (void)VME_mmset(samples, kFrameBytes, 0, static_cast<size_t>(bytes));
}


// Keeps the resampler built for (in -> out); none when the rates agree.
// It is built again only when the rates changed (rebuild): a failed
// creation leaves it null until then, so a rate that cannot be converted
// (a channel never handed a frame has rate 0) costs one attempt and one
// log line per change, not one per 10 ms frame.
void KeepResampler(PCM_RESAMPLE_STRU *&resampler, uint32_t in, uint32_t out, bool rebuild, const char *failure)
{
    if (in == out) {
        pcm_resample_release(resampler);
        return;
    }
    if (!rebuild) {
        return;
    }
    pcm_resample_release(resampler);
    const int32_t ret = pcm_resample_create(static_cast<int32_t>(in), static_cast<int32_t>(out),
                                            static_cast<int32_t>(in / 100), static_cast<int32_t>(out / 100),
                                            &resampler);
    if (ret != 0) {
        VME_CONF_LOG(VME_LOG_ERROR, failure, static_cast<int>(ret), static_cast<int>(in), static_cast<int>(out));
        resampler = nullptr;
    }
}

float ScaleOf(const float &scale)
{
    float value = 0.0f;
    __atomic_load(&scale, &value, __ATOMIC_RELAXED);
    return value;
}

void SetScale(float &scale, float value)
{
    __atomic_store(&scale, &value, __ATOMIC_RELAXED);
}

template <typename T, typename Fn>
uint32_t WithChannel(int32_t channel, T value, Fn fn)
{
    ConfChannel *ch = Channel(channel);
    if (ch == nullptr) {
        return VME_CONF_ERR_NO_CONF;
    }
    fn(*ch, value);
    return 0;
}

}  // namespace

uint32_t VME_Conf_Create(void)
{
    if (g_conf != nullptr) {
        return 0;
    }
    Conf *conf = static_cast<Conf *>(VME_malloc(sizeof(Conf)));
    if (conf == nullptr) {
        return VME_CONF_ERR_CREATE;
    }
    (void)VME_mmset(conf, sizeof(Conf), 0, sizeof(Conf));
    conf->rate = VME_CONF_RATE;
    conf->previousRate = VME_CONF_RATE;
    conf->lastPlayIndex = -1;
    conf->lock = VME_OS_CriticalSection_Create();
    conf->playIndexLock = VME_OS_CriticalSection_Create();
    const bool ok = conf->lock != nullptr && conf->playIndexLock != nullptr &&
                    VME_PCMPool_Create(&conf->tonePool, kPoolFrames, kToneBytes) == 0 &&
                    VME_PCMPool_Create(&conf->micPool, kPoolFrames, kFrameBytes) == 0 &&
                    VME_RecordSlot_Init(&conf->micRecord) == 0;
    g_conf = conf;
    if (!ok) {
        (void)VME_Conf_Destroy();
        return VME_CONF_ERR_CREATE;
    }
    return 0;
}

uint32_t VME_Conf_Destroy(void)
{
    if (g_conf == nullptr) {
        return 0;
    }
    for (int32_t i = 0; i < VME_MAX_CHANNELS; ++i) {
        FreeChannel(g_conf->slots[i]);
        g_conf->slots[i] = nullptr;
    }
    VME_ConfPlay_Release();
    VME_RecordSlot_Release(&g_conf->micRecord);
    VME_PCMPool_Destroy(g_conf->tonePool);
    VME_PCMPool_Destroy(g_conf->micPool);
    VmeDeleteLock(g_conf->lock);
    VmeDeleteLock(g_conf->playIndexLock);
    VME_free(g_conf);
    g_conf = nullptr;
    return 0;
}

int32_t VME_Conf_Exists(void)
{
    return g_conf != nullptr ? 1 : 0;
}

uint32_t VME_Conf_RegChannel(int32_t channel)
{
    if (g_conf == nullptr) {
        return VME_CONF_ERR_NO_CONF;
    }
    if (channel < 0 || channel >= VME_MAX_CHANNELS) {
        return VME_CONF_ERR_ARGS;
    }
    if (g_conf->slots[channel] != nullptr) {
        return 0;
    }
    ConfChannel *ch = static_cast<ConfChannel *>(VME_malloc(sizeof(ConfChannel)));
    if (ch == nullptr) {
        return VME_CONF_ERR_CREATE;
    }
    (void)VME_mmset(ch, sizeof(ConfChannel), 0, sizeof(ConfChannel));
    ch->inScale = 1.0f;
    ch->outScale = 1.0f;
    ch->inGain = VME_PCM_GAIN_MEMORY{};
    ch->outGain = VME_PCM_GAIN_MEMORY{};
    ch->lock = VME_OS_CriticalSection_Create();
    if (ch->lock == nullptr || VME_PCMPool_Create(&ch->mixPool, kPoolFrames, kFrameBytes) != 0 ||
        VME_PlaySlot_Init(&ch->remotePlay) != 0 || VME_RecordSlot_Init(&ch->record) != 0) {
        FreeChannel(ch);
        return VME_CONF_ERR_CREATE;
    }
    ch->downEntry.samples = ch->down;
    ch->upEntry.samples = ch->mixBuffer;
    VmeLockGuard guard(g_conf->lock);
    g_conf->slots[channel] = ch;
    return 0;
}

uint32_t VME_Conf_UnRegChannel(int32_t channel)
{
    if (g_conf == nullptr || channel < 0 || channel >= VME_MAX_CHANNELS) {
        return 0;
    }
    VME_CONF_LOG(VME_LOG_INFO, "--> VME_Conf_UnRegChannel(iChannel=%d)", static_cast<int>(channel));
    {
        VmeLockGuard guard(g_conf->lock);
        FreeChannel(g_conf->slots[channel]);
        g_conf->slots[channel] = nullptr;
    }
    VME_CONF_LOG(VME_LOG_INFO, "<-- VME_Conf_UnRegChannel");
    return 0;
}

uint32_t VME_Conf_Channel_Mix_Output(const VME_AUDIO_FRAME_STRU *frame)
{
    if (g_conf == nullptr) {
        return VME_CONF_ERR_NO_CONF;
    }
    if (frame == nullptr || frame->pData == nullptr) {
        return VME_CONF_ERR_ARGS;
    }
    Conf &conf = *g_conf;
    const int32_t bytes = std::clamp<int32_t>(frame->iBytes, 0, kFrameBytes);
    (void)VME_memcpy(conf.local, sizeof(conf.local), frame->pData, static_cast<size_t>(bytes));
    conf.upRate = static_cast<uint32_t>(std::max(frame->iFrequency, 0));
    VME_AUDIO_FRAME_STRU recorded = *frame;
    (void)VME_MultdEroro_RecordSound(&conf.micRecord, &recorded);
    const int32_t n = VME_PCM_FrameSamples(conf.upRate);
    std::fill(std::begin(conf.accumulator), std::end(conf.accumulator), 0);

    VmeLockGuard guard(conf.lock);
    VME_PCM_MIX_INPUT_STRU entries[VME_MAX_CHANNELS];
    ConfChannel *owners[VME_MAX_CHANNELS];
    int32_t count = 0;
    for (ConfChannel *ch : conf.slots) {
        if (ch == nullptr || ch->mode == 0) {
            continue;
        }
        if (ch->primed == 0) {
            int32_t queued = 0;
            VME_PCMPool_GetCount(ch->mixPool, &queued);
            if (queued < VME_CONF_MIX_PRIME_FRAMES) {
                continue;
            }
            ch->primed = 1;
        }
        VME_PCM_NODE_STRU *node = nullptr;
        Silence(ch->mixBuffer, kFrameBytes);
        if (VME_PCMPool_Read(ch->mixPool, &node) == 0 && node != nullptr) {
            (void)VME_memcpy(ch->mixBuffer, sizeof(ch->mixBuffer), node->pucData,
                             static_cast<size_t>(std::min(node->iLength, 2 * n)));
            VME_PCMPool_FreeNode(node);
        } else {
            VME_CONF_LOG(VME_LOG_ERROR,
                         ". VME_Conf_Channel_Mix_Output, channel (pstPort = %p) mix pool read NULL, err = 0x%x",
                         static_cast<void *>(ch), VME_CONF_ERR_POOL_EMPTY);
        }
        ch->upEntry.samples = ch->mixBuffer;
        entries[count] = ch->upEntry;
        owners[count++] = ch;
    }
    VME_PCM_MixFrames32(n, entries, conf.accumulator, count);
    for (int32_t i = 0; i < count; ++i) {
        owners[i]->upEntry = entries[i];
    }
    const int32_t localSamples = std::min(bytes / 2, kFrameSamples);
    for (int32_t i = 0; i < localSamples; ++i) {
        conf.accumulator[i] += conf.local[i];
    }
    // While the microphone is checked, the processed microphone frame goes
    // to the loudspeaker mix as well (at the conference rate it is mixed in).
    if (conf.micCheck != 0) {
        (void)VME_PCMPool_Write(conf.micPool, frame);
    }
    return 0;
}

uint32_t VME_Conf_UpGetFrame(int32_t channel, VME_AUDIO_FRAME_STRU *out)
{
    if (out == nullptr || out->pData == nullptr) {
        return VME_CONF_ERR_ARGS;
    }
    ConfChannel *ch = Channel(channel);
    if (ch == nullptr) {
        return VME_CONF_ERR_NO_CONF;
    }
    uint32_t sendRate = 0;
    {
        // The playout pull changes it (a peer's codec request) under the lock.
        VmeLockGuard guard(ch->lock);
        sendRate = ch->sendRate;
    }
    int16_t *data = static_cast<int16_t *>(out->pData);
    if (sendRate == 0) {
        Silence(data, 160);
        VME_PCM_SetFrameFormat(out, 160, 8000);
        return 0;
    }
    (void)VME_MultdEroro_FrameRecording(&ch->record, VME_OS_InterlockedRead(&ch->send),
                                        VME_OS_InterlockedRead(&ch->playout),
                                        static_cast<uint32_t>(ch->recordMode));
    VmeLockGuard guard(ch->lock);
    Silence(ch->up, kFrameBytes);
    const uint32_t upRate = g_conf->upRate;
    const int32_t n = VME_PCM_FrameSamples(upRate);
    if (ch->mode != 0) {
        if (upRate >= 100) {
            const bool own = ch->upEntry.active != 0;
            for (int32_t i = 0; i < n; ++i) {
                const int32_t value = g_conf->accumulator[i] - (own ? ch->mixBuffer[i] : 0);
                ch->up[i] = static_cast<int16_t>(std::clamp(value, -32768, 32767));
            }
        }
    } else {
        (void)VME_memcpy(ch->up, sizeof(ch->up), g_conf->local, static_cast<size_t>(2 * n));
    }
    const bool remote = upRate >= 100 && VME_MultdEroro_RemotePlaying(&ch->remotePlay, static_cast<int32_t>(upRate),
                                                                      ch->up, ch->remoteFrame, channel) == 0;
    if (ch->mute != 0) {
        Silence(ch->up, 2 * n);
    } else {
        if (remote) {
            (void)VME_memcpy(ch->up, sizeof(ch->up), ch->remoteFrame, static_cast<size_t>(2 * n));
        }
        VME_PCM_ApplyGain(ch->up, n, ScaleOf(ch->inScale), &ch->inGain);
    }
    if (static_cast<uint32_t>(ch->recordMode) != VME_RECORD_RECEIVED) {
        RecordFrame(ch->record, ch->record.pPoolA, ch->up, 2 * n, upRate, "Conf UpFrame %d Record No memory\n");
    }
    const bool rebuild = ch->lastSendRate != sendRate || ch->lastUpRate != upRate;
    KeepResampler(ch->upResampler, upRate, sendRate, rebuild,
                  "VME_Conf_Up pcm_resample_create err %d Src ClockRate %d Dst ClockRate %d\n");
    ch->lastSendRate = sendRate;
    ch->lastUpRate = upRate;
    if (ch->upResampler != nullptr) {
        const int32_t m = VME_PCM_FrameSamples(sendRate);
        (void)pcm_resample_process(ch->up, data, ch->upResampler);
        VME_PCM_SetFrameFormat(out, 2 * m, sendRate);
    } else if (upRate == sendRate) {
        (void)VME_memcpy(data, kFrameBytes, ch->up, static_cast<size_t>(2 * n));
        VME_PCM_SetFrameFormat(out, 2 * n, sendRate);
    } else {
        // No converter: the frame keeps its incoming rate and length.
        (void)VME_memcpy(data, kFrameBytes, ch->up, static_cast<size_t>(2 * n));
        VME_PCM_SetFrameFormat(out, 2 * n, upRate);
    }
    return 0;
}

uint32_t VME_ConfDown_PutFrame(int32_t channel, const VME_AUDIO_FRAME_STRU *frame)
{
    if (frame == nullptr || frame->pData == nullptr) {
        return VME_CONF_ERR_ARGS;
    }
    ConfChannel *ch = Channel(channel);
    if (ch == nullptr) {
        return VME_CONF_ERR_NO_CONF;
    }
    ch->downRate = static_cast<uint32_t>(std::max(frame->iFrequency, 0));
    ch->downStamp = frame->iSamplePos;
    (void)VME_memcpy(ch->down, sizeof(ch->down), frame->pData,
                     static_cast<size_t>(std::clamp<int32_t>(frame->iBytes, 0, kFrameBytes)));
    return 0;
}

uint32_t VME_Conf_DownProcess(VME_AUDIO_FRAME_STRU *out)
{
    if (g_conf == nullptr) {
        return VME_CONF_ERR_NO_CONF;
    }
    if (out == nullptr || out->pData == nullptr) {
        return VME_CONF_ERR_ARGS;
    }
    Conf &conf = *g_conf;
    const uint32_t rate = conf.rate;
    const int32_t samples = VME_PCM_FrameSamples(rate);
    const int32_t bytes = 2 * samples;
    VmeLockGuard guard(conf.lock);
    VME_PCM_MIX_INPUT_STRU entries[VME_MAX_CHANNELS];
    ConfChannel *owners[VME_MAX_CHANNELS];
    int32_t count = 0;
    for (int32_t c = 0; c < VME_MAX_CHANNELS; ++c) {
        ConfChannel *ch = conf.slots[c];
        if (ch == nullptr) {
            continue;
        }
        const bool rebuild = ch->downRate != ch->lastDownRate || rate != conf.previousRate;
        KeepResampler(ch->downResampler, ch->downRate, rate, rebuild,
                      "VME_Conf_DownProcess pcm_resample_create err %d Src ClockRate %d Dst ClockRate %d\n");
        ch->lastDownRate = ch->downRate;
        if (ch->downResampler != nullptr) {
            int16_t scratch[kFrameSamples] = {0};
            (void)pcm_resample_process(ch->down, scratch, ch->downResampler);
            (void)VME_memcpy(ch->down, sizeof(ch->down), scratch, static_cast<size_t>(bytes));
        }
        VME_PCM_ApplyGain(ch->down, samples, ScaleOf(ch->outScale), &ch->outGain);
        if (VME_OS_InterlockedRead(&ch->playout) == 0) {
            Silence(ch->down, bytes);
        } else if (static_cast<uint32_t>(ch->recordMode) != VME_RECORD_SENT) {
            RecordFrame(ch->record, ch->record.pPoolB, ch->down, bytes, rate, "Conf DownFrame %d Record No memory\n");
        }
        if (ch->mode != 0) {
            VME_AUDIO_FRAME_STRU mix = {ch->down, bytes, static_cast<int32_t>(rate), 16, 1, 0, 0, 0, 0};
            if (VME_PCMPool_Write(ch->mixPool, &mix) != 0) {
                VME_CONF_LOG(VME_LOG_ERROR,
                             ". VME_Conf_DownProcessFrame, (iChannel = %2d), Record Write Down pool failed, err = 0x%x",
                             static_cast<int>(c), VME_CONF_ERR_POOL_FULL);
            }
        }
        ch->downEntry.samples = ch->down;
        entries[count] = ch->downEntry;
        owners[count++] = ch;
    }
    conf.previousRate = rate;
    if (count > kVmeMixedInputs) {
        int32_t scratch[kFrameSamples] = {0};
        VME_PCM_MixFrames32(samples, entries, scratch, count);
    } else {
        VME_PCM_SetMixFlags(entries, count);
    }
    const int16_t *list[VME_MAX_CHANNELS + 2 + VME_CONF_PLAY_SLOTS];
    int32_t listCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        owners[i]->downEntry = entries[i];
        if (entries[i].active != 0) {
            list[listCount++] = owners[i]->down;
        }
    }
    VME_PCM_NODE_STRU *tone = nullptr;
    VME_PCM_NODE_STRU *mic = nullptr;
    // A tone frame made at another rate than the mix is dropped.
    if (VME_PCMPool_Read(conf.tonePool, &tone) == 0 && tone != nullptr && tone->iLength == bytes) {
        list[listCount++] = reinterpret_cast<const int16_t *>(tone->pucData);
    }
    if (VME_PCMPool_Read(conf.micPool, &mic) == 0 && mic != nullptr) {
        list[listCount++] = reinterpret_cast<const int16_t *>(mic->pucData);
    }
    int16_t files[VME_CONF_PLAY_SLOTS][kFrameSamples];
    VME_ConfPlay_ReadFrames(rate, files, list, &listCount);
    int16_t *data = static_cast<int16_t *>(out->pData);
    if (listCount == 0) {
        Silence(data, bytes);
    } else {
        VME_PCM_MixFrames(samples, list, data, listCount);
    }
    VME_PCM_SetFrameFormat(out, bytes, rate);
    if (VME_DelayMonitor_GetStatus() != 0) {
        // The stamp of the first channel that handed a frame down.
        for (const ConfChannel *ch : conf.slots) {
            if (ch != nullptr && ch->downStamp != 0) {
                out->iSamplePos = ch->downStamp;
                break;
            }
        }
    }
    if (tone != nullptr) {
        VME_PCMPool_FreeNode(tone);
    }
    if (mic != nullptr) {
        VME_PCMPool_FreeNode(mic);
    }
    for (ConfChannel *ch : conf.slots) {
        if (ch != nullptr) {
            Silence(ch->down, bytes);
        }
    }
    return 0;
}

uint32_t VME_Conf_GetMaxFreq(uint32_t *rate)
{
    if (rate == nullptr) {
        return VME_CONF_ERR_ARGS;
    }
    *rate = VME_CONF_RATE;
    return 0;
}

int32_t VME_Conf_IsFilePlaying(void)
{
    return VME_ConfPlay_AnyFile();
}

uint32_t VME_Conf_SetChannelSendFreq(int32_t channel, uint32_t rate)
{
    return WithChannel(channel, rate, [](ConfChannel &ch, uint32_t v) {
        VmeLockGuard guard(ch.lock);
        ch.sendRate = v;
    });
}

uint32_t VME_Conf_SetConferenceStatus(int32_t channel, uint32_t mode)
{
    return WithChannel(channel, mode, [](ConfChannel &ch, uint32_t v) {
        ch.mode = v;
        ch.primed = 0;
        Drain(ch.mixPool);
    });
}

uint32_t VME_Conf_GetConferenceStatus(int32_t channel, uint32_t *mode)
{
    return mode == nullptr ? VME_CONF_ERR_ARGS
                           : WithChannel(channel, mode, [](ConfChannel &ch, uint32_t *v) { *v = ch.mode; });
}

uint32_t VME_Conf_SetPlayoutStatus(int32_t channel, uint32_t flag)
{
    return WithChannel(channel, flag, [](ConfChannel &ch, uint32_t v) {
        (void)VME_OS_InterlockedExchange(&ch.playout, static_cast<int32_t>(v));
    });
}

uint32_t VME_Conf_GetPlayoutStatus(int32_t channel, uint32_t *flag)
{
    if (flag == nullptr) {
        return VME_CONF_ERR_ARGS;
    }
    *flag = 0;
    return WithChannel(channel, flag, [](ConfChannel &ch, uint32_t *v) { *v = static_cast<uint32_t>(VME_OS_InterlockedRead(&ch.playout)); });
}

uint32_t VME_Conf_SetSendStatus(int32_t channel, uint32_t flag)
{
    return WithChannel(channel, flag, [](ConfChannel &ch, uint32_t v) {
        (void)VME_OS_InterlockedExchange(&ch.send, static_cast<int32_t>(v));
        if (v == 0) {
            Drain(ch.mixPool);
        }
    });
}

uint32_t VME_Conf_SetInputVolumeScale(int32_t channel, float scale)
{
    return WithChannel(channel, scale, [](ConfChannel &ch, float v) { SetScale(ch.inScale, v); });
}

uint32_t VME_Conf_GetInputVolumeScale(int32_t channel, float *scale)
{
    return scale == nullptr ? VME_CONF_ERR_ARGS
                            : WithChannel(channel, scale, [](ConfChannel &ch, float *v) { *v = ScaleOf(ch.inScale); });
}

uint32_t VME_Conf_SetOutputVolumeScale(int32_t channel, float scale)
{
    return WithChannel(channel, scale, [](ConfChannel &ch, float v) { SetScale(ch.outScale, v); });
}

uint32_t VME_Conf_GetOutputVolumeScale(int32_t channel, float *scale)
{
    return scale == nullptr ? VME_CONF_ERR_ARGS
                            : WithChannel(channel, scale, [](ConfChannel &ch, float *v) { *v = ScaleOf(ch.outScale); });
}

uint32_t VME_Conf_SetChannelMute(int32_t channel, uint32_t mute)
{
    return WithChannel(channel, mute, [](ConfChannel &ch, uint32_t v) { ch.mute = v; });
}

uint32_t VME_Conf_GetChannelMute(int32_t channel, uint32_t *mute)
{
    return mute == nullptr ? VME_CONF_ERR_ARGS
                           : WithChannel(channel, mute, [](ConfChannel &ch, uint32_t *v) { *v = ch.mute; });
}

VME_PLAY_COMMON_STRU *VME_Conf_RemotePlaySlot(int32_t channel)
{
    ConfChannel *ch = Channel(channel);
    return ch != nullptr ? &ch->remotePlay : nullptr;
}

VME_RECORD_COMMON_STRU *VME_Conf_RecordSlot(int32_t channel)
{
    ConfChannel *ch = Channel(channel);
    return ch != nullptr ? &ch->record : nullptr;
}

uint32_t VME_Conf_SetRecordMode(int32_t channel, uint32_t mode)
{
    ConfChannel *ch = Channel(channel);
    if (ch == nullptr) {
        return VME_CONF_ERR_NO_CONF;
    }
    ch->recordMode = static_cast<int32_t>(mode);
    return 0;
}

VME_RECORD_COMMON_STRU *VME_Conf_MicRecordSlot(void)
{
    return g_conf != nullptr ? &g_conf->micRecord : nullptr;
}

void VME_Conf_SetDTMFToneEnable(int32_t enable)
{
    if (g_conf != nullptr) {
        g_conf->dtmfTone = enable != 0 ? 1 : 0;
    }
}

uint32_t VME_Conf_PlayDTMFTone(uint32_t digit)
{
    Conf *conf = g_conf;
    if (conf == nullptr) {
        return VME_CONF_ERR_NO_CONF;
    }
    // The first 100 ms of the digit's tone (tone 100 ms, pause 40 ms, level
    // 10) at the conference rate, as ten 10 ms frames in place of what the
    // tone pool held.
    const uint32_t rate = conf->rate;
    const int32_t frameBytes = static_cast<int32_t>(rate / 100 * 2);
    if (frameBytes > kToneBytes) {
        VME_CONF_LOG(VME_LOG_ERROR, "Conf DTMF err %d\n", static_cast<int>(rate));
        return VME_CONF_ERR_TONE;
    }
    int16_t samples[kToneBytes / 2 * 10] = {0};
    const VME_DTMF_SETTINGS_STRU settings{100, 40, 10};
    VME_DTMF_FRAME_STRU tone{samples, frameBytes * 10, static_cast<int32_t>(rate)};
    const uint32_t ret = VME_Dtmf_GenerateTone(&settings, digit, &tone);
    if (ret != VME_DTMF_OK) {
        VME_CONF_LOG(VME_LOG_ERROR, "Conf DTMF err %d\n", static_cast<int>(ret));
        return VME_CONF_ERR_TONE;
    }
    Drain(conf->tonePool);
    for (int32_t i = 0; i < 10; ++i) {
        VME_AUDIO_FRAME_STRU frame{};
        frame.pData = samples + i * (frameBytes / 2);
        frame.iBytes = frameBytes;
        frame.iFrequency = static_cast<int32_t>(rate);
        frame.iBitsPerSample = 16;
        frame.iChannels = 1;
        if (VME_PCMPool_Write(conf->tonePool, &frame) != 0) {
            VME_CONF_LOG(VME_LOG_ERROR, "Conf DTMF NO memory\n");
            return VME_CONF_ERR_TONE;
        }
    }
    return 0;
}

uint32_t VME_Conf_PlayDTMFToneIfEnabled(uint32_t digit)
{
    if (g_conf == nullptr) {
        return VME_CONF_ERR_NO_CONF;
    }
    return g_conf->dtmfTone != 0 ? VME_Conf_PlayDTMFTone(digit) : 0;
}

void VME_Conf_SetMicCheck(uint8_t flag)
{
    if (g_conf != nullptr) {
        g_conf->micCheck = flag;
        if (flag == 0) {
            Drain(g_conf->micPool);
        }
    }
}

uint8_t VME_Conf_GetStatus(void)
{
    return g_conf != nullptr ? static_cast<uint8_t>(g_conf->micCheck) : 0;
}

int32_t VME_Conf_AnyConferenceMode(void)
{
    if (g_conf == nullptr) {
        return 0;
    }
    for (ConfChannel *ch : g_conf->slots) {
        if (ch != nullptr && ch->mode != 0) {
            return 1;
        }
    }
    return 0;
}

uint32_t VME_Conf_AllocPlayPcmIndex(int32_t *index)
{
    if (g_conf == nullptr) {
        return VME_CONF_ERR_NO_CONF;
    }
    if (index == nullptr) {
        return VME_CONF_ERR_ARGS;
    }
    VmeLockGuard guard(g_conf->playIndexLock);
    const int32_t last = g_conf->lastPlayIndex;
    int32_t chosen = VME_CONF_PLAY_SLOTS;
    for (int32_t step = 1; step <= VME_CONF_PLAY_SLOTS && chosen == VME_CONF_PLAY_SLOTS; ++step) {
        const int32_t k = (last + step + VME_CONF_PLAY_SLOTS) % VME_CONF_PLAY_SLOTS;
        if (g_conf->playStates[k] == 0) {
            chosen = k;
        }
    }
    for (int32_t k = 0; k < last && chosen == VME_CONF_PLAY_SLOTS; ++k) {
        if (g_conf->playStates[k] == 2) {
            chosen = k;
        }
    }
    // Every slot busy: index 5 tells the caller none was free.
    *index = chosen;
    if (chosen < VME_CONF_PLAY_SLOTS) {
        g_conf->playStates[chosen] = 1;
        g_conf->lastPlayIndex = chosen;
    }
    return 0;
}

void VME_Conf_StopPlayPCM(int32_t index)
{
    if (g_conf == nullptr || index < 0 || index > VME_CONF_PLAY_SLOTS) {
        return;
    }
    VME_CONF_LOG(VME_LOG_INFO, "VME_Conf_StopPlayPCM iPlayIndex:%d", static_cast<int>(index));
    VME_ConfPlay_Stop(index);
    VmeLockGuard guard(g_conf->playIndexLock);
    for (int32_t k = 0; k < VME_CONF_PLAY_SLOTS; ++k) {
        if (index == VME_CONF_PLAY_SLOTS || index == k) {
            g_conf->playStates[k] = 0;
        }
    }
}
