// The jitter buffer's PCM process: the decode stage (what the decoder
// produced), the concealment stage (after loss concealment, the decoder's
// own or the time-domain one) and the output stage (after time-scale
// compression), from which 5 ms frames are handed out. Runs under the
// jitter-buffer module's lock.
#include <atomic>
#include <cstdlib>

#include "audio_engine/jb/vme_jb_algorithm.h"
#include "audio_engine/jb/vme_jb_pcm_ops.h"
#include "audio_engine/log/vme_log.h"
#include "audio_engine/os/vme_os.h"
#include "audio_engine/signal/tplc.h"
#include "audio_engine/signal/tsm.h"
#include "support/securec.h"

namespace {

// Carries samples through three stage buffers in one direction: Decode appends to the first,
// PlcApply moves them to the second or makes up missing ones there, TsmWrite moves them to the
// third and may shorten them on the way, and Take hands them out. Reset must succeed before
// samples are processed, since it installs the configuration the steps read, and SetDecoder
// supplies the callback that decodes. A packet sets the play timestamp, and samples made without
// one advance it. Each stage holds three decodes' room, 3 * 5760 = 17280.
constexpr int32_t kStageSamples = 17280;
constexpr uint32_t kNoLastTs = 4294967295U;
constexpr int16_t kInitialCompressLevel = 10;
constexpr float kInitialLossRate = 0.03F;

// Unread samples lie from read up to, not including, write, with 0 <= read <= write <=
// kStageSamples. Free counts only the places behind write; those before read come back through
// Compact.
struct Stage {
    int16_t samples[kStageSamples];
    int32_t read;
    int32_t write;

    int32_t Count() const { return write - read; }
    int32_t Free() const { return kStageSamples - write; }
    // Before writing: the unread samples move to the start when fewer than
    // one decode's room is left behind the write position.
    void Compact()
    {
        // With read 11000 and write 12000 only 5280 places are free, so the 1000 unread samples
        // move to the start and 16280 become free. Up to 11520 unread samples still leave a full
        // decode's room. Pointers into the stage are stale after the move.
        if (Free() < VME_JB_DECODE_ROOM) {
            const int32_t count = Count();
            (void)memmove_s(samples, sizeof(samples), samples + read, sizeof(int16_t) * static_cast<size_t>(count));
            read = 0;
            write = count;
        }
    }
    void Clear() { read = write = 0; }
};

// The memory is allocated raw and zeroed, and no constructor runs, so a new member must be valid
// as zero bytes.
struct PcmProcess {
    uint8_t ucPayloadType;
    uint8_t ucFrameType;
    int32_t lPrimingOffset;
    int16_t sLastCompressLevel;
    // 1 when the timestamps show a jump before the decoded samples; handed to the time-domain
    // concealment with each call.
    uint16_t usGap;
    // 1 once 20 ms have gone into asHistory since Reset. Until then nothing is compressed, because
    // half of the window would not be this stream's preceding audio.
    int16_t sPrimed;
    uint32_t ulLastTs;
    uint32_t enJBMode;
    // Percent of the compress input removed since the compress level last changed.
    uint16_t usCompressShare;
    uint32_t ulCompressInput;
    uint32_t ulCompressRemoved;
    uint32_t ulOutputSamples;
    uint32_t ulConcealedSamples;
    float AveJBOutLossRate;
    uint32_t PlcCount;
    uint32_t TsmCount;
    uint32_t TsmDatatSample;
    uint32_t ulTsmStretchCount;
    uint32_t ulTSMStretchDataSample;
    Stage stage[3];
    // The last 20 ms that passed the time-scale step: the history of the
    // next step's 40 ms window.
    int16_t asHistory[20 * 48];
    VME_JB_CONFIGURE_STRU *pstConfig;
    VME_JB_DELAY_ESTIMATE_STRU *pstEstimate;
    VME_JB_DecodeCallback pfnDecode;
    VME_TPLC_STRU stTplc;
};

PcmProcess &Of(void *pcm)
{
    return *static_cast<PcmProcess *>(pcm);
}

int32_t SamplesOfMs(const PcmProcess &p, int32_t ms)
{
    return VME_JB_SamplesOfMs(p.pstConfig, ms);
}

bool IsStatic(const PcmProcess &p)
{
    return p.enJBMode == 0;
}

// Moves the play timestamp by produced samples, or the pending advance
// while the buffer waits for its next packet in adaptive mode.
void AdvancePlay(PcmProcess &p, int32_t produced, bool waiting)
{
    if (waiting && !IsStatic(p)) {
        p.pstConfig->lPendingAdvance += produced;
    } else {
        p.pstConfig->ulPlayTs += static_cast<uint32_t>(produced);
    }
}

// Asks the decoder to fill the stage at its write position. 0 or 1.
int32_t DecWrite(PcmProcess &p, void *stream, Stage &stage, int32_t lost, const uint8_t *payload, uint32_t length,
                 int32_t *produced)
{
    *produced = 0;
    stage.Compact();
    // The frame type is preset to 1 and the count to 0, for a decoder that leaves them untouched.
    // Samples count as written only when the write position moves below, so a failed decode leaves
    // the unread samples as they were.
    VME_JB_DECODE_REQ_STRU request {p.ucPayloadType, lost, payload, length, stage.samples + stage.write, 0, 1};
    const uint32_t ret = p.pfnDecode != nullptr ? p.pfnDecode(stream, &request) : 1U;
    if (ret != 0 || request.usOutputCount > stage.Free()) {
        VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_ERROR, "DecWrite--Decode_Error(0x%x)", ret);
        return 1;
    }
    // Concealment requests leave the type alone, so FrameType goes on reporting the last real
    // decode.
    if (lost == 0) {
        p.ucFrameType = request.ucFrameType;
    }
    stage.write += request.usOutputCount;
    *produced = request.usOutputCount;
    return 0;
}

// Runs the time-domain concealment on a good frame (type 1) or a lost one
// (type 3, no samples) into the concealment stage. 0 or -1.
int32_t PlcInJBWrite(PcmProcess &p, const int16_t *samples, int32_t count, int32_t type, int32_t *made = nullptr)
{
    Stage &out = p.stage[VME_JB_STAGE_CONCEAL];
    out.Compact();
    // Both values are taken before the call because it changes them; the comparisons below rest on
    // the difference.
    const int32_t before = p.stTplc.pending;
    const int32_t lostBefore = p.stTplc.lostFrames;
    int32_t produced = 0;
    const int32_t ret = VME_Tplc_Process(&p.stTplc, samples, out.samples + out.write, count, &produced, type,
                                         p.usGap, out.Free());
    if (ret != VME_TPLC_OK) {
        VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_ERROR,
                ". JB_PCMPROCESS_PlcInJBWrite, TPLC running error (pstPps = %p), err = 0x%x", static_cast<void *>(&p),
                static_cast<unsigned>(ret));
        return -1;
    }
    const int32_t after = p.stTplc.pending;
    // With nothing made up, the input plus the pending samples given up equals the output. For
    // count 320, pending 80 before and after, and 400 produced, |320 + 80 - 80 - 400| = 80 samples
    // count as concealed.
    if (type == VME_TPLC_GOOD) {
        p.ulConcealedSamples += static_cast<uint32_t>(std::abs(count + before - after - produced));
    } else if (before - after < produced) {
        p.ulConcealedSamples += static_cast<uint32_t>(produced - (before - after));
    }
    // A lost call that does not raise the concealment's own lost-frame count is not counted as a
    // step.
    if (p.stTplc.lostFrames > lostBefore) {
        p.PlcCount++;
    }
    p.ulOutputSamples += static_cast<uint32_t>(produced);
    out.write += produced;
    if (made != nullptr) {
        *made = produced;
    }
    return 0;
}

// Good samples from the decode stage into the concealment stage.
int32_t PassGood(PcmProcess &p, int32_t n, uint32_t concealMode)
{
    Stage &in = p.stage[VME_JB_STAGE_DECODE];
    // Mode 0 leaves concealment to the decoder, so good samples are copied past the time-domain
    // one.
    if (concealMode == 0) {
        Stage &out = p.stage[VME_JB_STAGE_CONCEAL];
        out.Compact();
        if (n > out.Free()) {
            return -1;
        }
        (void)memcpy_s(out.samples + out.write, sizeof(int16_t) * static_cast<size_t>(out.Free()),
                       in.samples + in.read, sizeof(int16_t) * static_cast<size_t>(n));
        out.write += n;
        in.read += n;
        p.ulOutputSamples += static_cast<uint32_t>(n);
        return 0;
    }
    // The concealment takes 10 or 20 ms at a time.
    const int32_t f10 = SamplesOfMs(p, 10);
    // At 16 kHz, 480 samples go as 320 and then 160. With 400, the first 320 are passed on and the
    // remaining 80 give -1, so n must be a multiple of 10 ms.
    while (n > 0) {
        const int32_t chunk = n >= 2 * f10 ? 2 * f10 : f10;
        // A chunk of 0 would keep the loop running for ever, as n would not shrink.
        if (chunk == 0 || n < chunk) {
            return -1;
        }
        const int32_t ret = PlcInJBWrite(p, in.samples + in.read, chunk, VME_TPLC_GOOD);
        // The read position moves before the result is tested, so a chunk that fails is dropped
        // and not offered again.
        in.read += chunk;
        n -= chunk;
        if (ret != 0) {
            return -1;
        }
    }
    return 0;
}

void *Create()
{
    void *memory = VME_malloc(sizeof(PcmProcess));
    if (memory != nullptr) {
        (void)memset_s(memory, sizeof(PcmProcess), 0, sizeof(PcmProcess));
    }
    return memory;
}

void Destroy(void *pcm)
{
    if (pcm == nullptr) {
        return;
    }
    const PcmProcess &p = Of(pcm);
    VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_INFO,
            "Tip: PcmPro PlcCount = %u,TsmCount = %u, TsmDatatSample = %u,ulTsmStretchCount = %u,"
            "ulTSMStretchDataSample = %u",
            p.PlcCount, p.TsmCount, p.TsmDatatSample, p.ulTsmStretchCount, p.ulTSMStretchDataSample);
    VME_free(pcm);
}

// Starts a new run. The decode callback, the step totals and the old history samples stay; the
// history can stay because clearing sPrimed keeps it unused until it is refilled. Config and
// estimate are held as pointers and must outlive their use here.
int32_t Reset(void *pcm, VME_JB_CONFIGURE_STRU *config, uint32_t jbMode, VME_JB_DELAY_ESTIMATE_STRU *estimate)
{
    PcmProcess &p = Of(pcm);
    for (Stage &stage : p.stage) {
        stage.Clear();
    }
    p.ucPayloadType = 0;
    p.ucFrameType = 1;
    p.lPrimingOffset = 0;
    p.sLastCompressLevel = kInitialCompressLevel;
    p.usGap = 0;
    p.sPrimed = 0;
    p.ulLastTs = kNoLastTs;
    p.enJBMode = jbMode;
    p.usCompressShare = 0;
    p.ulCompressInput = 0;
    p.ulCompressRemoved = 0;
    // Starts at 1, as in Period, so that a loss share can be divided by it even before any output.
    p.ulOutputSamples = 1;
    p.ulConcealedSamples = 0;
    p.AveJBOutLossRate = kInitialLossRate;
    p.pstConfig = config;
    p.pstEstimate = estimate;
    const int32_t rate = config != nullptr ? static_cast<int32_t>(config->ulSampleRate) : 0;
    // asHistory and the compress windows are sized for 48 samples per ms, so higher rates are
    // refused. After a null configuration the processing steps must not be called, because they
    // read pstConfig untested.
    if (config == nullptr || rate > 48000) {
        return -1;
    }
    return VME_Tplc_Init(&p.stTplc, rate) == VME_TPLC_OK ? 0 : -1;
}

int32_t StageSamples(void *pcm, int32_t stage)
{
    const PcmProcess &p = Of(pcm);
    if (stage == VME_JB_STAGE_ALL) {
        return p.stage[0].Count() + p.stage[1].Count() + p.stage[2].Count();
    }
    return stage >= 0 && stage < 3 ? p.stage[stage].Count() : 0;
}

int32_t Decode(void *pcm, void *stream, VME_PACKET_STRU *packet)
{
    PcmProcess &p = Of(pcm);
    int32_t produced = 0;
    if (packet != nullptr) {
        const VME_RTP_FIELDS_STRU &rtp = packet->u.stRtp;
        p.ucPayloadType = rtp.ucPayloadType;
        // Set before decoding, so the play position stands at this packet even when the decoder
        // fails. The packet is only read; freeing it stays with the caller.
        p.pstConfig->ulPlayTs = rtp.uiTimeStamp;
        if (DecWrite(p, stream, p.stage[VME_JB_STAGE_DECODE], 0, rtp.pucPayload, rtp.uiPayloadLen, &produced) != 0) {
            return -1;
        }
        // A changed frame length also goes to the delay estimate, in ms: 960 samples at 16 kHz are
        // 60 ms.
        if (produced != p.pstConfig->lFrameLength) {
            p.pstConfig->lFrameLength = produced;
            VME_JB_DelayEstimate_SetPacketLength(p.pstEstimate, VME_JB_MsOfSamples(p.pstConfig, produced));
        }
        return 0;
    }
    if (DecWrite(p, stream, p.stage[VME_JB_STAGE_DECODE], 0, nullptr, 0, &produced) != 0) {
        return -1;
    }
    // Samples the decoder makes without a packet follow on from its previous ones, so there is no
    // gap to report.
    p.usGap = 0;
    AdvancePlay(p, produced, p.pstConfig->usState == VME_JB_STATE_WAITING);
    return 0;
}

void NoteTimestamp(void *pcm, uint32_t ts)
{
    PcmProcess &p = Of(pcm);
    if (p.ulLastTs == kNoLastTs) {
        p.usGap = 0;
    } else if (p.stage[VME_JB_STAGE_DECODE].Count() == 0) {
        // With a frame length of 320, a difference of 320 is no gap and 640 is one. The unsigned
        // cast turns a negative difference into a huge one, which also counts as a gap. While
        // decoded samples remain, usGap keeps its value.
        p.usGap = static_cast<uint32_t>(TimestampDif(ts, p.ulLastTs)) > static_cast<uint32_t>(p.pstConfig->lFrameLength)
                      ? 1
                      : 0;
    }
    p.ulLastTs = ts;
}

uint8_t FrameType(void *pcm)
{
    return Of(pcm).ucFrameType;
}

// A normal step needs a full 20 ms in the decode stage and a flush takes what is there; any other
// kind conceals one frame. Mode 1 uses the time-domain concealment and other modes the decoder's
// own.
int32_t PlcApply(void *pcm, void *stream, int32_t kind, uint16_t, uint32_t concealMode)
{
    PcmProcess &p = Of(pcm);
    Stage &decoded = p.stage[VME_JB_STAGE_DECODE];
    if (kind == VME_JB_PLC_NORMAL) {
        const int32_t n = SamplesOfMs(p, 20);
        if (decoded.Count() < n || PassGood(p, n, concealMode) != 0) {
            return -1;
        }
        // The gap lies before the samples just passed. Those left in the decode stage follow them
        // directly, so the next step must not see the gap again.
        if (concealMode == 1 && decoded.Count() != 0) {
            p.usGap = 0;
        }
        return 0;
    }
    if (kind == VME_JB_PLC_FLUSH) {
        int32_t n = decoded.Count();
        // The time-domain concealment takes whole 10 ms blocks only. At 16 kHz, 500 samples are
        // cut to 480 and 20 stay in the stage; fewer than 160 give -1.
        if (concealMode == 1) {
            const int32_t f10 = SamplesOfMs(p, 10);
            n = f10 > 0 ? n - n % f10 : 0;
            if (n == 0) {
                return -1;
            }
        }
        return PassGood(p, n, concealMode);
    }
    int32_t produced = 0;
    if (concealMode == 1) {
        if (PlcInJBWrite(p, nullptr, 0, VME_TPLC_LOST, &produced) != 0) {
            return -1;
        }
        VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_DEBUG,
                ". VME_JB_PcmPro_PlcApply, PLC In JB Apply (pstPcmProStru = %p, PlcOutputLen = %3d)",
                static_cast<void *>(&p), produced);
    } else {
        p.PlcCount++;
        // The decoder writes straight into the concealment stage, so its frame needs no further
        // PLC step.
        if (DecWrite(p, stream, p.stage[VME_JB_STAGE_CONCEAL], 1, nullptr, 0, &produced) != 0) {
            VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_ERROR,
                    ". JB_PCMPROCESS_PlcInDecWrite, dec error (pstPcmProStru = %p), err = 0x%x",
                    static_cast<void *>(&p), 1U);
            return -1;
        }
        p.ulOutputSamples += static_cast<uint32_t>(produced);
        p.ulConcealedSamples += static_cast<uint32_t>(produced);
        VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_DEBUG,
                ". VME_JB_PcmPro_PlcApply, PLC In DEC Apply (pstPcmProStru = %p, OutputLen = %3d)",
                static_cast<void *>(&p), produced);
    }
    // Any state but running counts as waiting here, whereas Decode tests for the waiting state
    // alone.
    AdvancePlay(p, produced, p.pstConfig->usState != VME_JB_STATE_RUNNING);
    return 0;
}

// Moves the play timestamp back 5 ms when the concealment holds at least 5 ms more than its merge
// limit. At 16 kHz with a limit of 560, that is from 640 pending samples. The first test keeps the
// timestamp from becoming 0.
int32_t PlcRealign(void *pcm)
{
    PcmProcess &p = Of(pcm);
    const int32_t f5 = SamplesOfMs(p, 5);
    if (p.pstConfig->ulPlayTs != static_cast<uint32_t>(f5) && p.stTplc.pending >= p.stTplc.mergeLimit + f5) {
        p.pstConfig->ulPlayTs -= static_cast<uint32_t>(f5);
    }
    return 0;
}

// Appends samples to the output stage and keeps the last 20 ms of the
// time-scale input as the next step's history.
int32_t ToOutput(PcmProcess &p, const int16_t *samples, int32_t n)
{
    Stage &out = p.stage[VME_JB_STAGE_OUTPUT];
    out.Compact();
    if (n > out.Free()) {
        return -1;
    }
    (void)memcpy_s(out.samples + out.write, sizeof(int16_t) * static_cast<size_t>(out.Free()), samples,
                   sizeof(int16_t) * static_cast<size_t>(n));
    out.write += n;
    return 0;
}

// Leaves the newest 20 ms of input in asHistory, oldest first. At 16 kHz an input of 80 samples
// moves the last 240 to the front and fills the final 80 places. Priming adds up the inputs until
// they reach 20 ms.
void KeepHistory(PcmProcess &p, const int16_t *input, int32_t n)
{
    const int32_t f20 = SamplesOfMs(p, 20);
    if (n >= f20) {
        (void)memcpy_s(p.asHistory, sizeof(p.asHistory), input + n - f20, sizeof(int16_t) * static_cast<size_t>(f20));
    } else {
        (void)memmove_s(p.asHistory, sizeof(p.asHistory), p.asHistory + n,
                        sizeof(int16_t) * static_cast<size_t>(f20 - n));
        (void)memcpy_s(p.asHistory + f20 - n, sizeof(int16_t) * static_cast<size_t>(n), input,
                       sizeof(int16_t) * static_cast<size_t>(n));
    }
    if (p.sPrimed == 0) {
        p.lPrimingOffset += n;
        p.sPrimed = p.lPrimingOffset >= f20 ? 1 : 0;
    }
}

// One compress step over history + current; 0, or -1 after copying the
// current samples unchanged.
int32_t Compress(PcmProcess &p, const int16_t *current, int32_t n)
{
    const int32_t f20 = SamplesOfMs(p, 20);
    const int32_t rate = static_cast<int32_t>(p.pstConfig->ulSampleRate);
    int16_t window[40 * 48];
    int16_t made[40 * 48];
    (void)memcpy_s(window, sizeof(window), p.asHistory, sizeof(int16_t) * static_cast<size_t>(f20));
    (void)memcpy_s(window + f20, sizeof(window) - sizeof(int16_t) * static_cast<size_t>(f20), current,
                   sizeof(int16_t) * static_cast<size_t>(n));
    int32_t count = 0;
    // The shift is minus 2.5 ms in samples: -40 at 16 kHz and -120 at 48 kHz.
    const int32_t shift = static_cast<int32_t>(rate / 1000.0 * -2.5);
    const int32_t ret = VME_Tsm_Run(window, made, 2 * f20, &count, shift, rate, 40 * 48);
    if (ret != VME_TSM_OK) {
        (void)ToOutput(p, current, n);
        VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_ERROR,
                ". JB_PCMPROCESS_TsmWrite, TSM COMPRESS running error, (pstPcmProStru = %p), err = 0x%x",
                static_cast<void *>(&p), static_cast<unsigned>(ret));
        return -1;
    }
    if (ToOutput(p, made, count) != 0) {
        return -1;
    }
    // Reached only once the shortened frame is stored, so a failed step does not raise the
    // compress share.
    p.ulCompressRemoved += static_cast<uint32_t>(n - count);
    p.TsmDatatSample += static_cast<uint32_t>(n - count);
    p.TsmCount++;
    VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_DEBUG,
            ". JB_PCMPROCESS_TsmWrite, VME_JB_COMPRESS, (pstPcmProStru = %p, COMPRESS_Len = %4d)",
            static_cast<void *>(&p), 160 - count);
    return 0;
}

int32_t TsmWrite(void *pcm, uint16_t decision, int32_t kind)
{
    PcmProcess &p = Of(pcm);
    Stage &in = p.stage[VME_JB_STAGE_CONCEAL];
    // A pass takes everything waiting, a step exactly 20 ms. An empty pass is a success, while a
    // step without a full 20 ms gives -1 and consumes nothing.
    const int32_t n = kind == VME_JB_TSM_PASS ? in.Count() : SamplesOfMs(p, 20);
    if (n > in.Count() || n <= 0) {
        return n == 0 ? 0 : -1;
    }
    // The pointer stays good after read moves on, because the samples remain in place until this
    // stage is next compacted.
    const int16_t *current = in.samples + in.read;
    in.read += n;
    int32_t ret = 0;
    if (kind == VME_JB_TSM_PASS || decision != VME_JB_DECISION_COMPRESS || p.sPrimed == 0) {
        // A step with decision 0 puts the level back to 10, so later compression starts from the
        // default again.
        if (kind != VME_JB_TSM_PASS && decision == 0) {
            p.pstConfig->usTsmLevel = static_cast<uint16_t>(kInitialCompressLevel);
        }
        ret = ToOutput(p, current, n);
    } else {
        const int16_t level = static_cast<int16_t>(p.pstConfig->usTsmLevel);
        // A share measured under the old level would distort the new one, so the measurement
        // starts over.
        if (level != p.sLastCompressLevel) {
            p.usCompressShare = 0;
            p.ulCompressInput = 0;
            p.ulCompressRemoved = 0;
            p.sLastCompressLevel = level;
        }
        p.ulCompressInput += static_cast<uint32_t>(n);
        // Compression goes on only while the removed share is below the level. At level 10 with
        // 320 samples a step and 40 removed each time, the first step gives 4000 / 320 = 12, so
        // the second passes unchanged. That lowers the share to 4000 / 640 = 6 and the third
        // compresses again. The input is added first, so the divisor is not zero.
        ret = p.usCompressShare < level ? Compress(p, current, n) : ToOutput(p, current, n);
        p.usCompressShare = static_cast<uint16_t>(p.ulCompressRemoved * 100U / p.ulCompressInput);
    }
    // Runs after the step, which needs the previous 20 ms, and keeps the input rather than the
    // shortened output.
    KeepHistory(p, current, n);
    return ret;
}

// Returns a pointer into the output stage, not a copy. The next write to that stage may move its
// samples, so the caller must use them before then. Too few samples give -1 and nothing is
// consumed.
int32_t Take(void *pcm, int16_t **samples, int32_t count)
{
    Stage &out = Of(pcm).stage[VME_JB_STAGE_OUTPUT];
    if (out.Count() < count || count < 0) {
        return -1;
    }
    *samples = out.samples + out.read;
    out.read += count;
    return 0;
}

void Period(void *pcm, uint32_t *output, uint32_t *concealed)
{
    PcmProcess &p = Of(pcm);
    *output = p.ulOutputSamples;
    *concealed = p.ulConcealedSamples;
    p.ulOutputSamples = 1;
    p.ulConcealedSamples = 0;
}

void AverageLossRate(void *pcm, float rate)
{
    PcmProcess &p = Of(pcm);
    // The rate is a fraction. From the initial 0.03, a rate of 0 gives 0.027, or 2.7 percent,
    // which selects 35 ms, 560 samples at 16 kHz. Below 1.5 percent the merge limit is 17.5 ms and
    // below 0.5 percent 12.5 ms.
    p.AveJBOutLossRate = 0.1F * rate + 0.9F * p.AveJBOutLossRate;
    const double ms = p.AveJBOutLossRate * 100 < 0.5F ? 12.5 : (p.AveJBOutLossRate * 100 < 1.5F ? 17.5 : 35.0);
    p.stTplc.mergeLimit = static_cast<int16_t>(p.pstConfig->ulSampleRate / 1000.0 * ms);
    VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_DEBUG,
            ". VME_JB_PcmPro_ComputeAveJBLR, (pstPcmProStru = %p, AveJBOutLossRate = %5.2f)", static_cast<void *>(&p),
            static_cast<double>(p.AveJBOutLossRate));
}

// Without a callback DecWrite reports a decoder error. Reset does not clear it.
void SetDecoder(void *pcm, VME_JB_DecodeCallback callback)
{
    Of(pcm).pfnDecode = callback;
}

void Counts(void *pcm, uint32_t *plcCount, uint32_t *tsmCount)
{
    *plcCount = Of(pcm).PlcCount;
    *tsmCount = Of(pcm).TsmCount;
}

// Matched to the struct by position, so the order here must follow the member order.
const VME_JB_PCM_OPS_STRU kProcess = {
    Create,  Destroy,   Reset,    StageSamples, Decode, NoteTimestamp,   FrameType,  PlcApply,
    PlcRealign, TsmWrite, Take, Period,       AverageLossRate, SetDecoder, Counts,
};

// A process made through one table must be used and destroyed through the same one, since the void
// pointer's layout belongs to it.
std::atomic<const VME_JB_PCM_OPS_STRU *> g_ops{&kProcess};

}  // namespace

const VME_JB_PCM_OPS_STRU *VME_JB_PcmOps(void)
{
    return g_ops.load();
}

void VME_JB_SetPcmOps(const VME_JB_PCM_OPS_STRU *ops)
{
    g_ops.store(ops != nullptr ? ops : &kProcess);
}
