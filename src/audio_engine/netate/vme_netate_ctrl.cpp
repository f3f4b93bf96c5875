// The decision half of the network adaptation: the peer's loss reports
// against the bandwidth actually sent (a fuzzy bandwidth controller), the
// redundancy the loss pattern needs, the Opus rate and frame size that fit
// the budget, the quality-class modes of newer peers, and the reactions to
// block-time reports, receive jitter and send errors. Codec changes go out
// through the send-codec hooks of the creation record.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "audio_engine/log/vme_log.h"
#include "audio_engine/netate/vme_netate_internal.h"
#include "audio_engine/os/vme_os.h"

namespace {

// The ten entries of each table must stay in ascending order: IndexNotAbove takes the last entry
// that fits, and the controller treats a higher index as a higher rate. The searches use a fixed
// length of ten, and kTop is the last index.
constexpr int32_t kRates16[10] = {7000, 10000, 12000, 15000, 18000, 20000, 23000, 25000, 28000, 30000};
constexpr int32_t kRates24[10] = {22000, 23000, 24000, 25000, 26000, 27000, 28000, 29000, 30000, 31000};
constexpr int32_t kRates48[10] = {32000, 35000, 38000, 41000, 44000, 48000, 52000, 56000, 60000, 64000};
constexpr int32_t kTop = 9;
// Returned by VME_NETATE_CODEC_Control when a degrade request finds neither rate nor frame size
// left to give. It reports a state, not a failure: the mode functions react to it and
// VME_NetATE_NetCtrl_Jitter turns it into NETATE_OK.
constexpr int32_t kAtLimit = 31;
// Step count that asks for the lowest rate in one go instead of a number of steps. It has to fit
// the eight-bit ucSteps field.
constexpr int32_t kDegradeAll = 255;
constexpr int32_t kMaxAccumulated = 60001;
// Successful sends needed to end a send hold, counted since the last busy or blocked result.
constexpr int32_t kGoodSendsToEnd = 160;
// Only this result and the next one start or prolong a send hold; other failures leave the
// controller as it is.
constexpr uint32_t kSendBusy = 11;
constexpr uint32_t kSendBlocked = 61451;
constexpr int32_t kJitterLimit = 100000;
constexpr int32_t kJitterResets = 16;
constexpr uint32_t kBlockWindowMs = 500;

#define CTRL_LOG(level, ...) VME_LOG(VME_LOG_SLOT_NET, level, __VA_ARGS__)

bool IsOpus(const VME_CODEC_PARAMS_STRU &codec)
{
    // The length of 8 takes in the terminating zero, so this is an exact, case-sensitive match: a
    // name that merely starts with "opus" does not pass.
    return std::strncmp(codec.cCodecName, "opus", 8) == 0;
}

int32_t Ms20(int32_t rate)
{
    // Samples in 20 ms at the given sampling rate, for example 16000 / 50 = 320. Frame sizes here
    // are counted in samples, so the same duration is a different number at each sampling rate.
    return rate / 50;
}

uint32_t GetCodec(VME_NETATE_NETCTRL_STRU &c, VME_CODEC_PARAMS_STRU *codec)
{
    *codec = VME_CODEC_PARAMS_STRU{};
    // A missing hook is treated like a failing one, so callers have a single error to handle.
    if (c.stHooks.pfnGetCurrent == nullptr || c.stHooks.pfnGetCurrent(c.iChannel, codec) != 0) {
        return NETATE_GET_CODEC;
    }
    return NETATE_OK;
}

uint32_t SetCodec(VME_NETATE_NETCTRL_STRU &c, const VME_CODEC_PARAMS_STRU &codec)
{
    // A decision that keeps the codec as it is needs no change (the engine
    // refuses to set the codec in use unchanged).
    VME_CODEC_PARAMS_STRU now{};
    // Only these six fields decide whether the codec counts as unchanged. If the current codec
    // cannot be read, the change is attempted anyway.
    if (c.stHooks.pfnGetCurrent != nullptr && c.stHooks.pfnGetCurrent(c.iChannel, &now) == 0 &&
        now.iPayloadType == codec.iPayloadType && now.iSampleFreq == codec.iSampleFreq && now.iRate == codec.iRate &&
        now.iPacketSize == codec.iPacketSize && now.ucFec == codec.ucFec && now.ucLossPercent == codec.ucLossPercent) {
        return NETATE_OK;
    }
    if (c.stHooks.pfnSet == nullptr || c.stHooks.pfnSet(c.iChannel, &codec) != 0) {
        return NETATE_SET_CODEC;
    }
    return NETATE_OK;
}

// Index of the last entry not above value (0 when none is).
int32_t IndexNotAbove(const int32_t *table, int32_t value)
{
    int32_t index = 0;
    for (int32_t i = 0; i < 10; ++i) {
        if (table[i] <= value) {
            index = i;
        }
    }
    return index;
}

int32_t ExactIndex(const int32_t *table, int32_t value)
{
    // Gives -1 for a rate that is not in the table. VME_NetATE_NetCtrl_SetCodecAndRed refuses to
    // step from such a rate, while Position maps it to 1.
    for (int32_t i = 0; i < 10; ++i) {
        if (table[i] == value) {
            return i;
        }
    }
    return -1;
}

int32_t HopeBw(int32_t sampleRate, int32_t frame, int32_t rate, int32_t red)
{
    // Expected send bandwidth in bytes per second: 12 bytes for each packet plus the stream and
    // its redundant copies. At 16000 Hz, frame 320, rate 30000 and redundancy 1 this is 600 + 7500
    // = 8100. A redundancy of -1, as set during a send hold, counts as 0, and a zero frame gives 0
    // instead of a division by zero.
    return frame > 0 ? sampleRate * 12 / frame + rate * (std::max(red, 0) + 1) / 8 : 0;
}

// The redundancy level the available bandwidth (parameter 3) carries at the
// codec's rate and packet headers (40 bytes a packet), at least the lowest
// level (parameter 6) and at most the current one. New settings that narrow
// the bandwidth take effect at once rather than at the next report: on a
// link that has become too narrow for them the reports come late, and the
// redundancy sent meanwhile only fills its queue.
int32_t AffordableRed(int32_t current, const int32_t *p, int32_t sampleRate, const VME_CODEC_PARAMS_STRU &codec)
{
    // Besides skipping needless work, this keeps the clamp below valid, since std::clamp needs its
    // lower bound not to exceed the upper one. The size checks protect both divisions.
    if (current <= p[6] || codec.iRate <= 0 || codec.iPacketSize <= 0) {
        return current;
    }
    // With p[3] = 60000 at 16000 Hz, frame 320 and rate 20000, the headers take 16000, which
    // leaves room for 44000 / 20000 = 2 streams, so one redundant copy is carried.
    const int32_t carried = (p[3] - sampleRate * 320 / codec.iPacketSize) / codec.iRate - 1;
    return std::clamp(carried, p[6], current);
}

// Fuzzy memberships of a per-mille difference: small, medium, large.
void Memberships(int32_t x, int32_t m[3])
{
    // Small excludes the other two sets, while medium and large overlap between 21 and 149: a
    // difference of 50 is medium by 100 and large by 30. At least one membership is always above
    // zero.
    const int32_t a = std::abs(x);
    m[0] = a <= 20 ? 150 : 0;
    m[1] = a >= 21 && a <= 149 ? 150 - a : 0;
    m[2] = a >= 21 && a <= 149 ? a - 20 : (a > 149 ? 150 : 0);
}

int32_t FuzzyStep(int32_t difRate, int32_t difLoss, int32_t loss)
{
    // Turns the change of send rate and the change of loss since the last averages into a step
    // from -1 to 2. Each rule counts with the weaker of its two memberships, and the result is the
    // weighted mean.
    int32_t r[3];
    int32_t l[3];
    Memberships(difRate, r);
    Memberships(difLoss, l);
    // A zero in either difference also counts as opposite. The product is taken in 64 bits so that
    // large differences cannot overflow.
    const bool opposite = static_cast<int64_t>(difRate) * difLoss <= 0;
    int64_t weighted = 0;
    int64_t weights = 0;
    for (int32_t ri = 0; ri < 3; ++ri) {      // 0 small, 1 medium, 2 large
        for (int32_t li = 0; li < 3; ++li) {  // same
            const int32_t w = std::min(r[ri], l[li]);
            if (w == 0) {
                continue;
            }
            int32_t out = 0;
            if (ri >= 1 && li >= 1) {
                // Both changed clearly. When loss moves with the rate, the sending itself seems to
                // cause it and the step is -1; when they move against each other, the loss is not
                // explained by the rate and the step is 2.
                out = difLoss >= 0 ? (difRate >= 0 ? -1 : 2) : (difRate >= 0 ? 2 : -1);
            } else if (ri == 2 && li == 0) {
                out = opposite ? 2 : 0;
            } else if (ri == 1 && li == 0) {
                out = opposite ? 1 : 0;
            } else if (ri == 0 && li == 2) {
                out = 2;
            } else if (ri == 0 && li == 1) {
                out = difLoss >= 0 ? 1 : 2;
            } else {
                // Both changes are small: an unchanged rate gives no step, a contrary movement at
                // up to 600 per mille loss gives a careful step up, and the rest steps down.
                out = difRate == 0 ? 0 : (loss <= 600 && opposite ? 1 : -1);
            }
            weighted += static_cast<int64_t>(w) * out;
            weights += w;
        }
    }
    // The division drops the fraction. For difRate 50 and difLoss -10, the rules give 100 * 1 + 30
    // * 2 = 160 over a weight of 130, which is a step of 1.
    return weights == 0 ? 0 : static_cast<int32_t>(weighted / weights);
}

void Accumulate(VME_NETATE_NETCTRL_STRU &c, int32_t bandwidth)
{
    // At the cap both sums and the count stop together, so the averages computed from them stay
    // consistent.
    if (c.iAccCount >= kMaxAccumulated) {
        return;
    }
    c.iAccLoss += c.iCurrentLoss;
    c.iAccBandwidth += bandwidth;
    ++c.iAccCount;
}

int32_t QualityClass(int32_t s)
{
    // Maps the smoothed per-mille loss to a class from 0 (best) to 5 (worst). The bounds are
    // inclusive: 20 is still class 0 and 21 is class 1.
    if (s <= 20) {
        return 0;
    }
    if (s <= 100) {
        return 1;
    }
    if (s <= 200) {
        return 2;
    }
    if (s <= 350) {
        return 3;
    }
    return s <= 600 ? 4 : 5;
}

// The send records are written by the send pass and read by the report
// step on the receive side: each value is read and written whole, as an
// atomic.
int32_t SendRecord(const int32_t &value)
{
    return __atomic_load_n(&value, __ATOMIC_RELAXED);
}

bool Silent(const VME_NETATE_NETCTRL_STRU &c)
{
    // iSendIndex is the slot to be written next, so the newest record lies one slot before it;
    // adding 9 steps back without going negative. A newest rate under 80 percent of iHopeBw counts
    // as silence, for example below 6480 when 8100 is expected. The modes then hold back upgrades,
    // because so little traffic proves nothing about the link. Without a valid record the answer
    // is false.
    const int32_t newest = (SendRecord(c.iSendIndex) + 9) % 10;
    return SendRecord(c.aiSendValid[newest]) != 0 && 0.8 * c.iHopeBw > SendRecord(c.aiSendRate[newest]);
}

uint32_t Request(VME_NETATE_NETCTRL_STRU &c, bool degrade, int32_t steps, int32_t hint, int32_t quality)
{
    // Callers must set iRed first, because VME_NETATE_CODEC_Control divides the bandwidth by iRed
    // + 1. iFrame is left at zero, which selects 20 ms as the smallest frame.
    VME_NETATE_CODEC_REQ_STRU req{};
    req.ucDegrade = degrade ? 1 : 0;
    req.ucSteps = static_cast<uint8_t>(steps);
    req.ucLossHint = static_cast<uint8_t>(std::clamp(hint, 0, 255));
    req.iQuality = quality;
    req.ucLowest = static_cast<uint8_t>(c.iLowIndex);
    return VME_NETATE_CODEC_Control(&c, 3, &req);
}

void HighMode(VME_NETATE_NETCTRL_STRU &c, int32_t q, bool silent)
{
    CTRL_LOG(VME_LOG_INFO, ". VME_NetATE_NetCtrl_HIGHMode,last quilty%d,qulity%d,netstatus%d,TESTFLAG%d",
             static_cast<int>(c.iLastClass), static_cast<int>(q), static_cast<int>(c.iStatus),
             static_cast<int>(c.iTestFlag));
    // The redundancy is settled before any request, so that the rate is fitted to the budget that
    // remains. Each call also moves the smoothing in VME_NetATE_NetCtrl_RedNeed by one step, so it
    // belongs here exactly once per pass.
    VME_NetATE_NetCtrl_RedNeed(&c);
    c.iRed = c.iNeedRed;
    // The index plus 4 modulo 5 is the newest loss figure. Above 699 per mille redundancy is given
    // up, whatever the smoothed value says.
    if (c.aiRing5[(c.iRing5Index + 4) % 5] > 699) {
        c.iRed = 0;
        c.iStatus = 0;
    }
    uint32_t result = 0;
    if (q == 0) {
        if (silent) {
            // During silence class 0 changes nothing. Otherwise it asks for more only when the
            // degrading had reached its limit before (iStatus 1) or when the smoothed loss is
            // exactly zero.
            CTRL_LOG(VME_LOG_INFO, ". VME_NetATE_NetCtrl_HIGHMode,silence,%d", static_cast<int>(c.iHopeBw));
        } else if (c.iStatus == 1 || (c.iStatus == 0 && c.iSmoothed == 0)) {
            result = Request(c, false, 1, 0, q);
        }
    } else if (q == 5) {
        c.iRed = 0;
        c.iStatus = 0;
        result = Request(c, true, kDegradeAll, 0, q);
    } else if (c.iStatus == 1) {
        result = Request(c, false, 1, 0, q);
    } else {
        // The normal reaction to loss: free the bandwidth of the redundancy and lower the codec as
        // well.
        c.iRed = 0;
        result = Request(c, true, 2, 0, q);
    }
    // There is nothing left to lower and the loss is still above 200 per mille, so less bandwidth
    // does not help. With iStatus at 1 the next passes in classes 1 to 4 ask for a higher rate and
    // keep the redundancy instead.
    if (result == kAtLimit && q > 2) {
        c.iStatus = 1;
    }
    c.iLastClass = q;
}

int32_t MidRed(int32_t q)
{
    static const int32_t kRed[5] = {1, 1, 2, 3, 3};
    // Redundancy for classes 1 to 5; the range check also keeps class 0 from indexing before the
    // table.
    return q >= 1 && q <= 5 ? kRed[q - 1] : 0;
}

void MidDegrade(VME_NETATE_NETCTRL_STRU &c, int32_t q)
{
    const uint32_t result = Request(c, true, 2, 0, q);
    // With rate and frame size exhausted, the redundancy is the last thing to give up. The request
    // was still sized with the old iRed, so the zero counts from the next one on.
    if (result == kAtLimit) {
        c.iRed = 0;
        c.iStatus = 0;
    } else if (result != 0) {
        CTRL_LOG(VME_LOG_ERROR, ". VME_NetATE_NetCtrl_MIDMode, VME_NETATE_CODEC_Control failed, err = 0x%x", result);
    }
}

void MidMode(VME_NETATE_NETCTRL_STRU &c, int32_t q, bool silent)
{
    CTRL_LOG(VME_LOG_INFO, ". VME_NetATE_NetCtrl_MIDMode,last quilty%d,qulity%d,netstatus%d,TESTFLAG%d",
             static_cast<int>(c.iLastClass), static_cast<int>(q), static_cast<int>(c.iStatus),
             static_cast<int>(c.iTestFlag));
    if (q == 0) {
        if (silent) {
            CTRL_LOG(VME_LOG_INFO, ". VME_NetATE_NetCtrl_MIDMode,silence,%d", static_cast<int>(c.iHopeBw));
        } else {
            // A good class ends any running test and drops the redundancy before the request, so
            // the whole budget goes to the codec rate.
            c.iRed = 0;
            c.iStatus = 0;
            c.iTestFlag = 0;
            (void)Request(c, false, 1, 0, q);
        }
        // This path keeps iLastClass, so the next bad class is compared with the last one that was
        // not 0.
        c.iLastSmoothed = c.iSmoothed;
        return;
    }
    // The mode works as an experiment over two passes: it degrades and sets iTestFlag, and the
    // next pass looks at whether the loss dropped. A pass with iStatus 1 and a class no worse than
    // the last skips the test and sends redundancy right away.
    if (c.iTestFlag == 0) {
        if (q > c.iLastClass) {
            c.iTestFlag = 1;
            MidDegrade(c, q);
        } else if (c.iStatus == 1) {
            c.iRed = MidRed(q);
            (void)Request(c, false, 1, 0, q);
        } else if (q < c.iLastClass) {
            MidDegrade(c, q);
        } else {
            c.iTestFlag = 1;
            MidDegrade(c, q);
        }
    } else if (c.iLastSmoothed - c.iSmoothed < 41) {
        // The lower bandwidth took less than 41 per mille off the loss, so the loss does not come
        // from this sender: 150 to 120 lands here, 150 to 100 does not. Redundancy is switched on
        // and the rate raised again. iRed must be set before the request for the budget to include
        // it.
        c.iStatus = 1;
        c.iTestFlag = 0;
        c.iRed = MidRed(q);
        (void)Request(c, false, 1, 0, q);
    } else if (c.iStatus == 1) {
        MidDegrade(c, q);
    } else {
        // The loss did fall, so degrading goes on, and the cleared flag makes the next pass decide
        // afresh whether to test.
        c.iStatus = 0;
        c.iTestFlag = 0;
        MidDegrade(c, q);
    }
    c.iLastClass = q;
    c.iLastSmoothed = c.iSmoothed;
}

void Mid2Mode(VME_NETATE_NETCTRL_STRU &c, int32_t q, bool silent)
{
    CTRL_LOG(VME_LOG_INFO, ". VME_NetATE_NetCtrl_MID2Mode,last quilty%d,qulity%d,netstatus%d,TESTFLAG%d",
             static_cast<int>(c.iLastClass), static_cast<int>(q), static_cast<int>(c.iStatus),
             static_cast<int>(c.iTestFlag));
    // Nothing is decided until VME_NetATE_NetCtrl_Jitter has accepted at least one figure.
    if (c.iJitterSeen == 0) {
        return;
    }
    const int32_t s = c.iSmoothed;
    // The pass after a full degrade only waits. The flag then stays at 2 until class 0 clears it,
    // so a full degrade happens once in a bad spell and later class 5 passes take the hint branch
    // below.
    if (s > 20 && c.iTestFlag == 1) {
        c.iTestFlag = 2;
        return;
    }
    uint32_t result = 0;
    if (q == 0) {
        c.iRed = 0;
        if (c.iTestFlag != 0) {
            c.iTestFlag = 0;
            c.iStatus = 0;
        }
        if (!silent) {
            (void)Request(c, false, 1, 0, q);
        }
        c.iLastSmoothed = s;
        return;
    }
    if (q == 1) {
        c.iRed = 0;
        // Dividing by 10 turns the per-mille loss into the percent the hint needs. Class 1 covers
        // 21 to 100, so the hint is 2 to 10.
        result = c.iStatus == 0 ? Request(c, true, 3, s / 10, q) : Request(c, false, 2, s / 10, q);
    } else if (q == 5 && c.iTestFlag == 0) {
        c.iRed = 0;
        c.iTestFlag = 1;
        result = Request(c, true, kDegradeAll, 25, q);
    } else {
        static const int32_t kHint[3] = {5, 12, 20};
        // The table covers classes 2 to 4 only; class 5 would index past its end and gets its
        // value directly.
        const int32_t hint = q == 5 ? 25 : kHint[q - 2];
        c.iRed = 1;
        // Once the limit was reached, the codec is left alone unless the loss climbs more than 150
        // per mille above the lowest smoothed value.
        if (c.iStatus == 0 || s - c.iLowestSmoothed > 150) {
            result = Request(c, true, c.iStatus == 1 ? 2 : 3, hint, q);
        }
    }
    // The limit counts as proof only if the loss also failed to fall by at least 5 per mille since
    // the last pass. The present loss then becomes the mark that a later rise is measured from.
    if (result == kAtLimit && c.iLastSmoothed - s < 5) {
        c.iStatus = 1;
        c.iLowestSmoothed = s;
    }
    c.iLastSmoothed = s;
    c.iLastClass = q;
}

void LowMode(VME_NETATE_NETCTRL_STRU &c, int32_t q, bool silent)
{
    CTRL_LOG(VME_LOG_INFO, ". VME_NetATE_NetCtrl_LOWMode,last quilty%d,qulity%d,netstatus%d,TESTFLAG%d",
             static_cast<int>(c.iLastClass), static_cast<int>(q), static_cast<int>(c.iStatus),
             static_cast<int>(c.iTestFlag));
    // At this bandwidth no redundancy is sent at all, so the whole budget serves the codec. A
    // class worse than the last asks to degrade, while the same or a better one asks for more; the
    // loss is passed on in percent as the hint.
    c.iRed = 0;
    c.iTestFlag = 0;
    if (q == 0) {
        if (!silent) {
            (void)Request(c, false, 1, c.iSmoothed / 10, q);
        }
        return;
    }
    (void)Request(c, q > c.iLastClass, 1, c.iSmoothed / 10, q);
    c.iLastClass = q;
}

// Snaps a figure to the nearest table rate not above it.
int32_t Snap(const int32_t *table, int32_t value)
{
    // A value below the first entry still gives the first entry, so the result can lie above the
    // value in that one case.
    return table[IndexNotAbove(table, value)];
}

int32_t Position(int32_t rate)
{
    const int32_t index = ExactIndex(kRates16, rate);
    // Table positions 6 to 9, the rates from 23000 to 30000, become 7 to 10; a lower rate gives 1.
    return index >= 6 && index <= 9 ? index + 1 : 1;
}

uint32_t SvcRates(VME_NETATE_NETCTRL_STRU &c)
{
    // Splits a fixed budget over up to three layers, each sent n + 1 times. For n = 1 the share is
    // 88000, which caps the layers at 12000, 23000 and 30000 and makes iLayeredBw 130000.
    const int32_t n = c.iNeedRed;
    const int32_t b = (200000 - 12000 * (n + 1)) / (n + 1);
    const int32_t b5 = b / 5;
    int32_t high = std::min(3 * b5, 30000);
    int32_t middle = std::min(2 * b5, 23000);
    int32_t low = 12000;
    // Without room for a high layer above the low one, the middle layer takes the whole share and
    // a high rate of 0 means the layer is absent.
    if (!(high > 12000 && middle < high)) {
        middle = b;
        high = 0;
    }
    low = Snap(kRates16, low);
    middle = Snap(kRates16, std::min(middle, 30000));
    high = high != 0 ? Snap(kRates16, std::min(high, 30000)) : 0;
    // Snapping can pull the middle layer down to the low one or below it. Then middle and high
    // merge: for n = 5 they snap to 7000 and 12000, and the sum of 19000 becomes a single middle
    // layer of 18000.
    if (low >= middle) {
        middle = Snap(kRates16, std::min(high + middle, 30000));
        high = 0;
    }
    c.iLayeredBw = (n + 1) * (low + middle + high);
    c.iRed = std::max(c.aiParam[6], n);
    VME_CODEC_PARAMS_STRU codec{};
    if (GetCodec(c, &codec) != NETATE_OK) {
        CTRL_LOG(VME_LOG_ERROR, ". VME_NetATE_NetCtrl_SetCodecAndRed_SVC,Get Low Codec err %d", NETATE_GET_CODEC);
        return NETATE_GET_CODEC;
    }
    // The low layer is the ordinary send codec; the middle and high layers go through the layer
    // hooks as layers 0 and 1.
    codec.iRate = low;
    if (SetCodec(c, codec) != NETATE_OK) {
        CTRL_LOG(VME_LOG_ERROR, ". VME_NetATE_NetCtrl_SetCodecAndRed_SVC,Set Low Codec err %d,rate %d ps %d",
                 NETATE_SET_CODEC, static_cast<int>(low), static_cast<int>(codec.iPacketSize));
        return NETATE_SET_CODEC;
    }
    const int32_t rates[2] = {middle, high};
    for (int32_t layer = 0; layer < 2; ++layer) {
        // An absent layer keeps the codec it has; iLayers below tells how many layers count.
        if (rates[layer] == 0 || c.stHooks.pfnGetLayer == nullptr || c.stHooks.pfnSetLayer == nullptr) {
            continue;
        }
        VME_CODEC_PARAMS_STRU layerCodec{};
        if (c.stHooks.pfnGetLayer(c.iChannel, &layerCodec, layer) != 0) {
            return NETATE_GET_CODEC;
        }
        layerCodec.iRate = rates[layer];
        if (c.stHooks.pfnSetLayer(c.iChannel, &layerCodec, layer) != 0) {
            return NETATE_SET_CODEC;
        }
    }
    if (c.pstSvc != nullptr) {
        c.pstSvc->iLayers = high != 0 ? 3 : (middle != 0 ? 2 : 1);
        c.pstSvc->ucMiddleIndex = static_cast<uint8_t>(Position(middle));
        c.pstSvc->ucHighIndex = static_cast<uint8_t>(high != 0 ? Position(high) : 0);
    }
    return NETATE_OK;
}

}  // namespace

const int32_t *VME_NetATE_RateTable(int32_t rate)
{
    switch (rate) {
        case 16000:
            return kRates16;
        case 24000:
            return kRates24;
        case 48000:
            return kRates48;
        default:
            // Callers must check for null: other sampling rates have no table and cannot be
            // adapted.
            return nullptr;
    }
}

void VME_NetATE_CtrlInit(VME_NETATE_NETCTRL_STRU *ctrl, int32_t channel, const VME_NETATE_CODEC_HOOKS_STRU *hooks,
                         VME_NETATE_TIME_FN time)
{
    VME_NETATE_NETCTRL_STRU &c = *ctrl;
    // This overwrites the whole block, pstSvc included, so a block that already owns layer data
    // must go through VME_NetATE_NetCtrl_Delete first.
    c = VME_NETATE_NETCTRL_STRU{};
    if (hooks != nullptr) {
        c.stHooks = *hooks;
    }
    c.iChannel = channel;
    // In order: switch, highest rate, lowest rate, bandwidth, largest and smallest frame in
    // samples, lowest and highest redundancy, per-mille share of bursts to cover, and per-mille
    // loss that counts as lossy. The adaptation starts switched off.
    const int32_t defaults[10] = {0, 30000, 7000, 150000, 640, 320, 0, 6, 950, 50};
    std::copy(defaults, defaults + 10, c.aiParam);
    // Near the top of its 0 to 6 range, so several downward votes are needed before the first real
    // step down.
    c.iCount = 5;
    c.iFrameState = 1;
    // The largest possible per-mille value, so the first smoothed loss replaces it.
    c.iLowestSmoothed = 1000;
    c.iHighIndex = kTop;
    c.iLayeredBw = 65000;
    c.pfnTime = time;
}

uint32_t VME_NetATE_NetCtrl_SetParams(VME_NETATE_NETCTRL_STRU *ctrl, const int32_t params[10])
{
    VME_NETATE_NETCTRL_STRU &c = *ctrl;
    // Switching off changes only the switch itself; the other settings stay stored.
    if (params[0] != 1) {
        c.aiParam[0] = 0;
        return NETATE_OK;
    }
    int32_t p[10];
    // The checks and corrections work on a copy, and aiParam is replaced only after the codec has
    // accepted the new limits.
    std::copy(params, params + 10, p);
    VME_CODEC_PARAMS_STRU codec{};
    if (GetCodec(c, &codec) != NETATE_OK) {
        return NETATE_GET_CODEC;
    }
    const int32_t rate = codec.iSampleFreq;
    const int32_t *table = VME_NetATE_RateTable(rate);
    if (!IsOpus(codec) || table == nullptr) {
        return NETATE_CODEC;
    }
    // Only frames of 20, 40 and 60 ms at the codec's own sampling rate are accepted, so settings
    // made for another rate are refused.
    auto frameOk = [rate](int32_t f) { return f == rate / 50 || f == rate / 25 || f == rate * 60 / 1000; };
    // The order must be lowest rate, highest rate, bandwidth, each not above the next, and the
    // smallest frame must not exceed the largest.
    if (p[2] <= 0 || p[1] <= 0 || p[1] < p[2] || p[3] <= 0 || p[3] < p[1] || p[5] <= 0 || p[4] < p[5] ||
        !frameOk(p[4]) || !frameOk(p[5])) {
        return NETATE_RANGE;
    }
    if (p[7] < 3 || p[7] > 10) {
        p[7] = 6;
    }
    // This comes after p[7] is corrected, which guarantees that the lowest redundancy never
    // exceeds the highest. Later clamps rely on it.
    p[6] = std::clamp(p[6], 0, p[7]);
    if (p[8] < 800 || p[8] > 1000) {
        p[8] = 950;
    }
    if (p[9] < 10 || p[9] > 500) {
        p[9] = 50;
    }
    // A largest frame of 60 ms only with a smallest one of 60 ms too.
    const int32_t ms60 = rate * 60 / 1000;
    if (p[4] == ms60 && p[5] != ms60) {
        p[4] = rate / 25;
    }
    // With the lowest rate at or above the top entry there is no range to move in. Both indexes
    // are pinned and the codec, iRed and iHopeBw stay as they are.
    if (p[2] >= table[kTop]) {
        c.iLowIndex = kTop;
        c.iHighIndex = kTop;
        std::copy(p, p + 10, c.aiParam);
        return NETATE_OK;
    }
    c.iLowIndex = IndexNotAbove(table, p[2]);
    c.iHighIndex = IndexNotAbove(table, p[1]);
    // A codec already within the new limits is left running. Otherwise it starts from the highest
    // rate and the smallest frame.
    if (codec.iRate < table[c.iLowIndex] || codec.iRate > table[c.iHighIndex] || codec.iPacketSize < p[5] ||
        codec.iPacketSize > p[4]) {
        codec.iRate = table[c.iHighIndex];
        codec.iPacketSize = p[5];
        if (SetCodec(c, codec) != NETATE_OK) {
            return NETATE_SET_CODEC;
        }
    }
    std::copy(p, p + 10, c.aiParam);
    c.iRed = AffordableRed(c.iRed, p, rate, codec);
    // This needs the redundancy just limited, because Silent and the bandwidth controller compare
    // the real send rate with it.
    c.iHopeBw = HopeBw(rate, codec.iPacketSize, codec.iRate, c.iRed);
    return NETATE_OK;
}

void VME_NetATE_NetCtrl_PutNetModelInfo(VME_NETATE_NETCTRL_STRU *ctrl, const VME_NETATE_LOSS_STAT_STRU *stat,
                                        int32_t lossTotal)
{
    VME_NETATE_NETCTRL_STRU &c = *ctrl;
    c.stLast = *stat;
    c.iCurrentLoss = lossTotal;
    c.aiRing20[c.iRing20Index] = lossTotal;
    c.iRing20Index = (c.iRing20Index + 1) % 20;
    c.iRing20Fill = std::min(c.iRing20Fill + 1, 20);
    c.iLossSum += lossTotal;
    ++c.iLossCount;
    // The old sum is kept only to log the burst counters when they have changed.
    const int32_t before = c.iBurstSum;
    c.iBurstSum = 0;
    for (int32_t k = 0; k < NETATE_CLASSES; ++k) {
        // Column 0 adds up over all reports and feeds the long-term redundancy choice, while
        // VME_NetATE_NetCtrl_RedNeed reads column 1 of the latest report alone.
        c.aiBurst[k] += stat->aiLoss[k][0];
        c.iBurstSum += c.aiBurst[k];
    }
    if (c.iBurstSum != before) {
        CTRL_LOG(VME_LOG_INFO, "recv PacketLoss  %d,%d,%d,%d,%d,%d,%d,%d,%d,%d", c.aiBurst[0], c.aiBurst[1],
                 c.aiBurst[2], c.aiBurst[3], c.aiBurst[4], c.aiBurst[5], c.aiBurst[6], c.aiBurst[7], c.aiBurst[8],
                 c.aiBurst[9]);
    }
    c.aiRing5[c.iRing5Index] = lossTotal;
    c.iRing5Index = (c.iRing5Index + 1) % 5;
    // The smoothed loss is renewed once in five reports, when the ring wraps: 100, 0, 50, 0, 100
    // give 50. VME_NetATE_NetCtrl_Step uses the same index test to act on a new value, so it has
    // to run after this function for the same report.
    if (c.iRing5Index == 0) {
        int32_t sum = 0;
        for (int32_t value : c.aiRing5) {
            sum += value;
        }
        c.iSmoothed = sum / 5;
        c.iLowestSmoothed = std::min(c.iLowestSmoothed, c.iSmoothed);
    }
}

void VME_NetATE_NetCtrl_StoreSend(VME_NETATE_NETCTRL_STRU *ctrl, int32_t rate, uint16_t blockEnd)
{
    const int32_t index = ctrl->iSendIndex;
    __atomic_store_n(&ctrl->aiSendRate[index], rate, __ATOMIC_RELAXED);
    __atomic_store_n(&ctrl->ausSendSeq[index], blockEnd, __ATOMIC_RELAXED);
    __atomic_store_n(&ctrl->aiSendValid[index], 1, __ATOMIC_RELAXED);
    // The index moves last, with release order, so that it passes a slot only after the record has
    // been written.
    __atomic_store_n(&ctrl->iSendIndex, (index + 1) % 10, __ATOMIC_RELEASE);
}

void VME_NetATE_NetCtrl_RedNeed(VME_NETATE_NETCTRL_STRU *ctrl)
{
    VME_NETATE_NETCTRL_STRU &c = *ctrl;
    // Severity: the longest burst class whose losses (with all longer
    // ones) reach 40 per mille.
    int32_t k = 0;
    int32_t sum = 0;
    for (int32_t j = NETATE_CLASSES; j >= 1; --j) {
        // With 15 per mille in class 3 and 30 in class 2, the sum reaches 45 at class 2 and the
        // severity is 200.
        sum += c.stLast.aiLoss[j - 1][1];
        if (sum >= 40) {
            k = 100 * j;
            break;
        }
    }
    // From zero the need rises by one level at most, however severe the loss; iTmpRed remembers
    // the severity for the next calls.
    if (c.iNeedRed == 0) {
        c.iNeedRed = k >= 100 ? 1 : 0;
        c.iTmpRed = k;
        return;
    }
    const int32_t old = c.iTmpRed;
    // The smoothed severity moves a fifth of the way to the new one, except that a drop of more
    // than 100 is slowed to 20 per call. From 100 towards 300 it goes to 140, then to 172.
    const int32_t delta = k + 100 < old ? 20 : (old - k) / 5;
    c.iTmpRed = old - delta;
    // This is how far the smoothed severity lies below the present level, and the next line how
    // far above. The level falls at 90 below and rises at 70 above: level 1 becomes 2 at 172, and
    // level 2 becomes 1 at 110. The gap between the two keeps the level from flapping.
    const int32_t o = delta + 100 * c.iNeedRed - old;
    const int32_t r = old - 100 * (c.iNeedRed - (o >= 90 ? 1 : 0)) - delta;
    if (o >= 90 || r >= 70) {
        c.iNeedRed += (o < 90 ? 1 : 0) - (r < 70 ? 1 : 0);
    }
    c.iNeedRed = std::clamp(c.iNeedRed, 0, NETATE_MAX_LEVEL);
}

uint32_t VME_NetAT_NetCtrl_BandWidthCtrl(VME_NETATE_NETCTRL_STRU *ctrl, uint16_t blockEnd, uint16_t lastSent,
                                         int32_t *step)
{
    VME_NETATE_NETCTRL_STRU &c = *ctrl;
    *step = 0;
    // The report is matched to the send rate stored for the same block end. -1 marks that none of
    // the ten records fits, since a real rate may be 0.
    int32_t d = -1;
    for (int32_t i = 0; i < 10; ++i) {
        if (SendRecord(c.aiSendValid[i]) != 0 && __atomic_load_n(&c.ausSendSeq[i], __ATOMIC_RELAXED) == blockEnd) {
            d = SendRecord(c.aiSendRate[i]);
        }
    }
    const int32_t last = lastSent;
    // Sets the block end that the next judged report must reach, counted in blocks of 50. Early in
    // a block its own end is enough, otherwise the following one is used: 1010 gives 1049, 1030
    // gives 1099. It is set even when no record matched, so the next try waits as well.
    c.usExpected = static_cast<uint16_t>((last + (last % 50 < 16 ? -50 : 0) + 100) / 50 * 50 - 1);
    if (d < 0) {
        CTRL_LOG(VME_LOG_INFO, ". netATE ctrl,No Send Info,LastAPPSN %d,CurrentAPPSN %d", static_cast<int>(c.usLast),
                 static_cast<int>(blockEnd));
        return NETATE_CODEC;
    }
    if (c.iHavePrev == 0) {
        // The first usable report only fills the averages, because there is nothing to compare it
        // with.
        c.iHavePrev = 1;
        c.iLastStep = 0;
        c.iAccCount = 1;
        c.iAccBandwidth = d;
        c.iAccLoss = c.iCurrentLoss;
        return NETATE_OK;
    }
    const int32_t count = std::max(c.iAccCount, 1);
    // The comparison is against the mean since the last non-zero step, not just the previous
    // report, which evens out single outliers.
    const int32_t previous = c.iAccBandwidth / count;
    const int32_t previousLoss = c.iAccLoss / count;
    // The change is in per mille and the product needs 64 bits. From 8000 to 7200 gives -100.
    const int32_t difRate = previous != 0 ? static_cast<int32_t>((static_cast<int64_t>(d) - previous) * 1000 / previous)
                                          : 0;
    const int32_t difLoss = c.iCurrentLoss - previousLoss;
    if (++c.iLogCounter % 5 == 0) {
        CTRL_LOG(VME_LOG_INFO,
                 ". netATE ctrl,iCtrlCnt %2d,difRate %5d,difLoss %5d, sendBW %7d,lastBW %7d,hopeBW %7d,lossR %5d,lastout "
                 "%2d",
                 static_cast<int>(c.iCount), static_cast<int>(difRate), static_cast<int>(difLoss), static_cast<int>(d),
                 static_cast<int>(previous), static_cast<int>(c.iHopeBw), static_cast<int>(c.iCurrentLoss),
                 static_cast<int>(c.iLastStep));
    }
    // After a step up, sending below 85 percent of the expected bandwidth did not test the new
    // rate, so no verdict is given. Clearing iLastStep lets the next report be judged normally.
    if (c.iLastStep > 0 && d < 0.85 * c.iHopeBw) {
        c.iLastStep = 0;
        Accumulate(c, d);
        return NETATE_OK;
    }
    int32_t s = 0;
    if (c.iLastStep >= 0 && c.iCurrentLoss == 0) {
        s = 1;
    } else if (difRate < 0 && difLoss < 0 && difLoss - difRate > 200) {
        // The rate was cut by over 200 per mille more than the loss fell, as with -300 against
        // -50, so the cut gained little and the rate may rise.
        s = 1;
    } else {
        s = FuzzyStep(difRate, difLoss, c.iCurrentLoss);
    }
    // Upward steps pass at once, but a downward vote is swallowed while the count is still above
    // zero. From 5, four votes of -1 have no effect and the fifth reaches 0 and goes through.
    c.iCount += s;
    if ((c.iCount < 0 && s > 0) || (c.iCount > 0 && s < 0)) {
        s = 0;
    }
    c.iCount = std::clamp(c.iCount, 0, 6);
    c.iLastStep = s;
    // Without a step the report joins the running average; a step starts a new average, since
    // older figures belong to the old setting.
    if (s == 0) {
        Accumulate(c, d);
    } else {
        c.iAccCount = 1;
        c.iAccBandwidth = d;
        c.iAccLoss = c.iCurrentLoss;
    }
    *step = s;
    return NETATE_OK;
}

uint32_t VME_NetATE_NetCtrl_SetCodecAndRed(VME_NETATE_NETCTRL_STRU *ctrl, int32_t a)
{
    VME_NETATE_NETCTRL_STRU &c = *ctrl;
    VME_CODEC_PARAMS_STRU codec{};
    if (GetCodec(c, &codec) != NETATE_OK) {
        CTRL_LOG(VME_LOG_ERROR, ". VME_NetATE_NetATE_NetCtrl_SetCodecAndRed,Get Codec err %d", NETATE_GET_CODEC);
        return NETATE_GET_CODEC;
    }
    if (!IsOpus(codec)) {
        c.iRed = 0;
        return NETATE_CODEC;
    }
    // Lifts the redundancy to the configured minimum, which also replaces the -1 left by a send
    // hold.
    c.iRed = std::max(c.iRed, c.aiParam[6]);
    const int32_t rate = codec.iSampleFreq;
    const int32_t *table = VME_NetATE_RateTable(rate);
    if (table == nullptr || codec.iPacketSize <= 0) {
        return NETATE_CODEC;
    }
    VME_NetATE_NetCtrl_RedNeed(&c);
    const int32_t *p = c.aiParam;
    // Loss statistics of the reports so far.
    bool notAllBelow = true;
    bool bursty = false;
    int32_t average = 0;
    // Until the ring of 20 is full, the plain mean serves, and only from ten reports on; before
    // that the long-term choice stays off.
    if (c.iRing20Fill < 20) {
        average = c.iLossCount < 10 ? 0 : c.iLossSum / c.iLossCount;
    } else {
        int32_t above = 0;
        int32_t sum = 0;
        notAllBelow = false;
        for (int32_t value : c.aiRing20) {
            sum += value;
            if (value >= p[9]) {
                ++above;
                notAllBelow = true;
            }
        }
        // Bursty means at least five of the last 20 reports reached the threshold and their mean
        // lies above it.
        bursty = above > 4 && sum > 20 * p[9];
        average = c.iLossSum / std::max(c.iLossCount, 1);
    }
    int32_t e = 0;
    if ((bursty || (average >= p[9] && notAllBelow)) && c.iBurstSum > 0) {
        int32_t covered = 0;
        for (int32_t k = 1; k <= NETATE_CLASSES; ++k) {
            covered += c.aiBurst[k - 1];
            // Picks the smallest level whose burst classes cover the wanted share. With counts 90,
            // 6 and 4 and a share of 950 per mille, 90 is too few and 96 is enough, so the level
            // is 2.
            if (static_cast<int64_t>(covered) * 1000 >= static_cast<int64_t>(p[8]) * c.iBurstSum) {
                e = k;
                break;
            }
        }
        c.iNeedFlag = 1;
    }
    // The larger of short-term and long-term need wins, held within the configured limits.
    c.iNeedRed = std::max(std::min(std::max(c.iNeedRed, e), p[7]), p[6]);
    if (++c.iPlanLog % 5 == 0) {
        CTRL_LOG(VME_LOG_INFO,
                 ". netATE SetCodecAndRed,ctrl %4d,get rate %6d pks %5d,lossR %4d ired %3d,needRed %3d,tmpRed %5d,"
                 "longRed %3d,maxRedDepth %3d,lastOut %3d",
                 static_cast<int>(c.iCount), static_cast<int>(codec.iRate), static_cast<int>(codec.iPacketSize),
                 static_cast<int>(c.iCurrentLoss), static_cast<int>(c.iRed), static_cast<int>(c.iNeedRed),
                 static_cast<int>(c.iTmpRed), static_cast<int>(e), static_cast<int>(p[7]), static_cast<int>(a));
    }
    const int32_t m = ExactIndex(table, codec.iRate);
    if (m < 0) {
        return NETATE_CODEC;
    }
    int32_t f = codec.iPacketSize;
    // Headers cost 40 bytes, or 320 bits, for each packet: 16000 bit/s at 16000 Hz with frame 320.
    // Doubling the frame halves this.
    const int32_t overhead = rate * 320 / f;
    const int32_t u = overhead + (c.pstSvc != nullptr && c.pstSvc->iLayers != 0 ? c.iLayeredBw
                                                                                 : codec.iRate * (c.iRed + 1));
    // Bits per second that one step adds to or takes from each stream; at 16000 Hz going up is
    // coarser than going down.
    const int32_t w = rate == 16000 ? (a >= 1 ? 3000 : 2000) : (rate == 24000 ? 1000 : 4000);
    // Layered sending ignores the step and derives its rates from iNeedRed alone, so this must
    // come after the need is settled.
    if (c.pstSvc != nullptr && c.pstSvc->iLayers != 0) {
        return SvcRates(c);
    }
    int32_t r = std::max(c.iRed, 0);
    c.iKeepStep = 0;
    if (a < 0) {
        // Rate and frame are both at their limits, so the only thing left to reduce is one
        // redundant copy. iLowerRate then closes the branch below that favours a rate of table[3].
        if (m == c.iLowIndex && f == p[4]) {
            c.iLowerRate = 1;
            r = std::max(p[6], r - 1);
        }
        // In the lower half of the table, or at the lowest allowed rate, headers weigh heavily, so
        // the frame grows by 20 ms to save them.
        if ((m <= 4 || c.iLowIndex >= m) && f < p[4]) {
            f += Ms20(rate);
        }
    } else if (a > 0) {
        if ((m > 5 || m >= c.iHighIndex) && f > p[5]) {
            // A 20 ms frame can still be above p[5] only if the settings were made for a lower
            // sampling rate, as with 960 samples against 320.
            if (f == Ms20(rate)) {
                CTRL_LOG(VME_LOG_ERROR, ". VME_NetATE_NetATE_NetCtrl_SetCodecAndRed Sampling rate switching");
                return NETATE_FAIL;
            }
            f -= Ms20(rate);
        }
        if (m == c.iHighIndex && f == p[5]) {
            c.iKeepStep = 1;
        }
    }
    if (r > 6 && f > p[5]) {
        f = p[5];
    }
    int32_t target = u + a * w * (r + 1);
    // At the top with the needed redundancy, without loss, or when the step would cross the
    // bandwidth limit, upward steps are only collected. Steps of 1 are held four times and the
    // fifth goes through. A recent block report (iBlockFlag) or use above the limit ends the
    // holding.
    if ((codec.iRate == table[c.iHighIndex] && r == c.iNeedRed) || c.iCurrentLoss == 0 ||
        (u < p[3] && p[3] < target)) {
        c.iHeldSteps += a;
        if (a > 0 && c.iHeldSteps <= 4 && u < p[3] && c.iBlockFlag == 0) {
            c.iLastStep = 0;
            return NETATE_OK;
        }
    } else {
        c.iBlockFlag = 0;
        c.iHeldSteps = 0;
    }
    // Forcing hi to be at least lo keeps the later std::clamp valid.
    const int32_t lo = std::min(c.iLowIndex, kTop);
    const int32_t hi = std::max(c.iHighIndex, lo);
    const int32_t g = table[lo];
    // What is left for payload after the headers of the new frame size. From rate 20000,
    // redundancy 1 and frame 320 at 16000 Hz, a step of 1 gives 56000 + 6000 - 16000 = 46000;
    // shared by two streams that is 23000, the next table rate.
    target = std::min(p[3], target) - rate * 320 / f;
    const int32_t affordable =
        rate == 24000 ? std::min(p[3] / g - 1, NETATE_MAX_LEVEL) : std::max(target / g - 1, 0);
    const int32_t j = std::max(p[6], std::min(p[7], affordable));
    const int32_t perStream = target / (c.iNeedRed + 1);
    if (a >= 0) {
        // On a wide link, redundancy is cut so that each stream keeps at least table[3] where
        // possible: 40000 with a need of 3 would leave 10000 each, so the redundancy becomes 40000
        // / 15000 - 1 = 1.
        if (hi == kTop && p[3] > 142000 && perStream < table[3] && c.iNeedRed <= 3 && rate == 16000 &&
            c.iLowerRate == 0) {
            r = std::max(p[6], target / table[3] - 1);
        } else if (perStream >= g) {
            // The needed redundancy fits at the lowest allowed rate or better. If not, other
            // sampling rates take what is affordable, while 24000 Hz adds one level at a time and
            // only at its highest rate.
            r = std::min(c.iNeedRed, j);
        } else if (rate != 24000) {
            r = j;
        } else if (m == hi && r < c.iNeedRed) {
            r = std::min(r + 1, j);
        } else {
            r = std::min(r, j);
        }
    } else {
        // A downward step never adds redundancy.
        r = std::min(r, j);
    }
    r = std::clamp(r, 0, NETATE_MAX_LEVEL);
    const int32_t budget = target / (r + 1);
    const int32_t n = budget < table[1] ? 0 : IndexNotAbove(table, budget);
    // At the highest rate and smallest frame, iKeepStep adds the step to the table index, so the
    // limit is not left through rounding.
    int32_t index = c.iKeepStep != 0 ? std::min(hi, a + n) : n;
    index = std::clamp(index, lo, hi);
    codec.iRate = table[index];
    codec.iPacketSize = f;
    if (SetCodec(c, codec) != NETATE_OK) {
        CTRL_LOG(VME_LOG_ERROR, ". VME_NetATE_NetATE_NetCtrl_SetCodecAndRed,Set Codec err %d,rate %d ps %d",
                 NETATE_SET_CODEC, static_cast<int>(codec.iRate), static_cast<int>(f));
        return NETATE_SET_CODEC;
    }
    // Redundancy and expected bandwidth change only after the codec was accepted, so a refused
    // change leaves them matching the codec in use.
    c.iRed = r;
    c.iHopeBw = HopeBw(rate, f, codec.iRate, r);
    return NETATE_OK;
}

uint32_t VME_NETATE_CODEC_Control(VME_NETATE_NETCTRL_STRU *ctrl, int32_t mode, const VME_NETATE_CODEC_REQ_STRU *req)
{
    VME_NETATE_NETCTRL_STRU &c = *ctrl;
    if (mode != 3 || req == nullptr) {
        return NETATE_OK;
    }
    VME_CODEC_PARAMS_STRU codec{};
    if (GetCodec(c, &codec) != NETATE_OK) {
        CTRL_LOG(VME_LOG_ERROR, ". VME_NETATE_CODEC_Control,Get Codec err %d", NETATE_GET_CODEC);
        return NETATE_GET_CODEC;
    }
    c.iFrameState = 1;
    if (!IsOpus(codec)) {
        return NETATE_FAIL;
    }
    const int32_t rate = codec.iSampleFreq;
    const int32_t *table = VME_NetATE_RateTable(rate);
    if (table == nullptr || codec.iPacketSize <= 0) {
        return NETATE_CODEC;
    }
    int32_t frame = codec.iPacketSize;
    // The rate one stream may have after headers. l becomes the number of table rates that fit,
    // and m the index of the highest, or -1 when none fits.
    const int32_t h = (c.aiParam[3] - rate * 320 / frame) / (std::max(c.iRed, 0) + 1);
    int32_t l = 0;
    if (h >= table[0]) {
        for (int32_t i = 0; i < 10; ++i) {
            l += table[i] <= h ? 1 : 0;
        }
    }
    const int32_t m = l - 1;
    const int32_t ms20 = 160 * (rate / 8000);
    const int32_t d = req->iFrame != 0 ? req->iFrame : ms20;
    uint32_t result = NETATE_OK;
    // During a delay hold no step is taken: the frame stays and the bounds below choose the
    // highest rate that fits.
    if (c.iDelayHold == 0) {
        if (req->ucDegrade != 0) {
            if (req->ucSteps == kDegradeAll) {
                frame = 960;
                l = 0;
            } else if (req->ucLowest < l) {
                // Steps are counted from what the budget allows, not from the rate in use, and l
                // is a count rather than an index. With eight rates fitting, two steps give index
                // 6, one below the highest fitting index 7, and one step gives 7 itself.
                l = std::max<int32_t>(req->ucLowest, l - req->ucSteps);
            } else if (frame < 3 * ms20) {
                // With the rate at its floor, the frame grows in steps of 20 ms up to 60 ms. Only
                // after that is the limit reported.
                frame += ms20;
            } else {
                c.iFrameState = frame == ms20 ? 3 : 1;
                result = kAtLimit;
            }
        } else if (frame >= 3 * ms20) {
            // An upgrade first shortens a 60 ms frame; the rate goes straight to the highest that
            // fits in all three upgrade branches.
            frame -= ms20;
        } else if (d >= frame) {
            c.iFrameState = frame == ms20 ? 3 : 1;
            l = m;
        } else {
            l = m;
            frame -= ms20;
        }
    }
    // Brings the count back into index range, and the -1 for a budget below the lowest rate up to
    // 0.
    l = std::max(std::min(l, m), 0);
    frame = std::max(frame, d);
    codec.iRate = table[l];
    uint8_t hint = 0;
    // The loss hint is passed on only from index 4 upwards with 20 ms frames, and above index 4 it
    // is at least 2. Otherwise the codec is told 0 percent.
    if (l >= 4 && req->ucLossHint != 0 && frame == ms20) {
        hint = l == 4 ? req->ucLossHint : std::max<uint8_t>(req->ucLossHint, 2);
    }
    codec.ucFec = 1;
    codec.ucLossPercent = hint;
    codec.iPacketSize = frame;
    if (frame == 0) {
        CTRL_LOG(VME_LOG_ERROR, ". VME_NetATE_NetATE_NetCtrl_SetCodecAndRed Sampling rate switching");
        return NETATE_FAIL;
    }
    if (SetCodec(c, codec) != NETATE_OK) {
        CTRL_LOG(VME_LOG_ERROR, ". VME_NETATE_CODEC_Control,Set Codec err %d Set iRate %d stEncInst.iSampleFreq %d",
                 NETATE_SET_CODEC, static_cast<int>(codec.iRate), static_cast<int>(rate));
        return NETATE_SET_CODEC;
    }
    c.iHopeBw = HopeBw(rate, frame, codec.iRate, c.iRed);
    c.iFrameState = frame == ms20 ? 3 : 1;
    return result;
}

uint32_t VME_NetATE_NetCtrl_Step(VME_NETATE_NETCTRL_STRU *ctrl, int32_t enabled, uint8_t peerMode, uint16_t blockSeq,
                                 uint16_t lastSent)
{
    VME_NETATE_NETCTRL_STRU &c = *ctrl;
    c.ucPeerMode = peerMode;
    // While a send hold lasts, no report may undo the minimal setting made by
    // VME_NetATECrl_SendErrProcess.
    if (enabled == 0 || c.iSendHold != 0) {
        return NETATE_OK;
    }
    if (peerMode >= 30) {
        // The quality modes act only when five new reports have produced a fresh smoothed loss.
        // The bandwidth setting picks the mode, and the peer mode decides between the two middle
        // ones.
        if (c.iRing5Index != 0) {
            return NETATE_OK;
        }
        const int32_t q = QualityClass(c.iSmoothed);
        const bool silent = Silent(c);
        if (c.aiParam[3] >= 140000) {
            HighMode(c, q, silent);
        } else if (c.aiParam[3] < 56000) {
            LowMode(c, q, silent);
        } else if (peerMode == 30) {
            Mid2Mode(c, q, silent);
        } else {
            MidMode(c, q, silent);
        }
        return NETATE_OK;
    }
    if (c.iStarted == 0) {
        c.iStarted = 1;
        // The first judged report must reach the end of the block it starts in: 1010 waits for
        // 1049. The cast lets the number wrap with the 16-bit sequence.
        c.usExpected = static_cast<uint16_t>(blockSeq - (blockSeq + 50) % 50 + 49);
        c.iAccLoss = c.iCurrentLoss;
    }
    if (NetateSeqDiff(blockSeq, c.usExpected) < 0) {
        return NETATE_OK;
    }
    c.usLast = static_cast<uint16_t>(blockSeq - blockSeq % 50 - 1);
    int32_t step = 0;
    const uint32_t ret = VME_NetAT_NetCtrl_BandWidthCtrl(&c, blockSeq, lastSent, &step);
    if (ret != NETATE_OK) {
        return ret;
    }
    // After repeated block-time reports, upward steps are dropped for a number of judged reports.
    // Downward steps still pass, and each report uses up one count.
    if (c.iHeld > 0) {
        if (step > 0) {
            step = 0;
        }
        --c.iHeld;
    }
    return VME_NetATE_NetCtrl_SetCodecAndRed(&c, step);
}

uint32_t VME_NetATE_NetCtrl_BlockProc(VME_NETATE_NETCTRL_STRU *ctrl, int32_t blockTime, uint32_t arrival)
{
    VME_NETATE_NETCTRL_STRU &c = *ctrl;
    VME_CODEC_PARAMS_STRU codec{};
    if (GetCodec(c, &codec) != NETATE_OK) {
        return NETATE_GET_CODEC;
    }
    if (codec.iSampleFreq <= 0) {
        return NETATE_CODEC;
    }
    const int32_t p = codec.iPacketSize * 1000 / codec.iSampleFreq;
    const int32_t t = blockTime;
    int32_t step = 0;
    if (c.ucPeerMode == 29) {
        // For peer mode 29 and 20 ms packets, less than 140 ms gives no step, 140 to 151 gives -2
        // and more gives -3.
        step = t - 7 * p > 11 ? -3 : (t - 7 * p < 0 ? 0 : -2);
    } else if (t > 3 * p) {
        // For other peers and 20 ms packets, more than 60 ms gives -3, 40 to 60 gives -2, 24 to 39
        // gives -1 and less gives none.
        step = -3;
    } else if (t >= 2 * p) {
        step = -2;
    } else {
        step = t < 24 ? 0 : -1;
    }
    // Must be set before the call below, which uses it to decide whether upward steps may be held
    // back.
    c.iBlockFlag = step != 0 ? 1 : 0;
    CTRL_LOG(VME_LOG_INFO, ". netATE BlockProc,packetLen %5d,blocktime %5d,cout %2d", static_cast<int>(p),
             static_cast<int>(t), static_cast<int>(c.iBlockCount));
    // The step bypasses the vote count of the bandwidth controller, so a block takes effect at
    // once.
    const uint32_t ret = VME_NetATE_NetCtrl_SetCodecAndRed(&c, step);
    if (step < 0) {
        // This block counts as the first of a new series when the last one
        // was long enough ago.
        if (c.iBlockCount == 0 || arrival - c.uiLastBlockTime >= kBlockWindowMs) {
            c.iBlockCount = 1;
        } else {
            ++c.iBlockCount;
        }
        c.uiLastBlockTime = arrival;
        // The fifth block in a series, each less than 500 ms after the one before, stops upward
        // steps for ten more judged reports and starts a new count.
        if (c.iBlockCount > 4) {
            c.iHeld += 10;
            c.iBlockCount = 0;
        }
    }
    return ret;
}

uint32_t VME_NetATE_NetCtrl_Jitter(VME_NETATE_NETCTRL_STRU *ctrl, int32_t jitter, int32_t enabled, uint8_t peerMode)
{
    VME_NETATE_NETCTRL_STRU &c = *ctrl;
    if (jitter > kJitterLimit) {
        return NETATE_OK;
    }
    c.iJitterSeen = 1;
    c.iJitter = jitter;
    // The first figure is taken whole, and later ones weigh half. The average already contains the
    // new figure when the excess is formed: 900 after an average of 100 gives 500, an excess of
    // 400 and thus level 2.
    c.iJitterAverage = c.iJitterSet == 0 ? jitter : (jitter + c.iJitterAverage) / 2;
    c.iJitterSet = 1;
    if (peerMode < 30 || enabled == 0) {
        return NETATE_OK;
    }
    const int32_t excess = c.iJitter - c.iJitterAverage;
    if (excess <= 200) {
        c.iDelayHold = 0;
        return NETATE_OK;
    }
    const int32_t level = excess <= 399 ? 1 : (excess <= 699 ? 2 : (excess <= 1499 ? 3 : 5));
    // The hold has to be lifted for this request, because VME_NETATE_CODEC_Control takes no step
    // while it is set. Setting it again afterwards stops the quality modes from stepping until the
    // jitter calms down.
    c.iDelayHold = 0;
    const uint32_t result = Request(c, true, level, 0, 0);
    c.iDelayHold = 1;
    // When degrading has hit its limit 16 times, the present jitter is accepted as the new normal,
    // so it no longer counts as excess.
    if (result == kAtLimit && ++c.iAtLimitCount >= kJitterResets) {
        c.iAtLimitCount = 0;
        c.iJitterAverage = c.iJitter;
    }
    return result == kAtLimit ? NETATE_OK : result;
}

void VME_NetATECrl_SendErrProcess(VME_NETATE_NETCTRL_STRU *ctrl, int32_t enabled, uint32_t result)
{
    VME_NETATE_NETCTRL_STRU &c = *ctrl;
    if (enabled == 0) {
        return;
    }
    if (result == 0) {
        // Successful sends matter only during a hold, and every busy or blocked result starts
        // their count again.
        if (c.iSendHold != 0 && ++c.iSendGood >= kGoodSendsToEnd) {
            c.iSendHold = 0;
            c.iSendGood = 0;
        }
        return;
    }
    if (result != kSendBusy && result != kSendBlocked) {
        return;
    }
    c.iSendGood = 0;
    // The minimal setting is already in place, so further errors only restart the count.
    if (c.iSendHold != 0) {
        return;
    }
    VME_CODEC_PARAMS_STRU codec{};
    const uint32_t got = GetCodec(c, &codec);
    CTRL_LOG(VME_LOG_ERROR, ". GetCurrentSendCodec, iRet %d", static_cast<int>(got));
    if (got == NETATE_OK) {
        // Falls back to a rate of 0 and 60 ms packets, 960 samples at 16000 Hz, to put as little
        // as possible on the blocked path.
        codec.iRate = 0;
        codec.iPacketSize = codec.iSampleFreq / 100 * 6;
        const uint32_t set = SetCodec(c, codec);
        CTRL_LOG(VME_LOG_ERROR, ". VME_NetATECrl_SendErrProcess, iRet %d", static_cast<int>(set));
    }
    // The hold begins even if the codec could not be read or set. The formulas for bandwidth count
    // the -1 as no redundancy.
    c.iRed = -1;
    c.iSendHold = 1;
}

void VME_NetATE_NetCtrl_History(VME_NETATE_NETCTRL_STRU *ctrl)
{
    VME_NETATE_NETCTRL_STRU &c = *ctrl;
    const int32_t i = c.iHistoryIndex;
    // Layout: bytes 0 to 4 loss, 5 to 9 needed redundancy, then five rows of ten burst counts from
    // byte 10, and the next slot in byte 60. Values above 255 are stored as 255, so a loss of 300
    // per mille is not told apart from 255.
    c.aucHistory[i] = static_cast<uint8_t>(std::clamp(c.iCurrentLoss, 0, 255));
    c.aucHistory[5 + i] = static_cast<uint8_t>(std::clamp(c.iNeedRed, 0, 255));
    for (int32_t k = 0; k < NETATE_CLASSES; ++k) {
        // Rows are ten bytes apart, so NETATE_CLASSES must not exceed ten or the rows would
        // overlap.
        c.aucHistory[10 + 10 * i + k] = static_cast<uint8_t>(std::clamp(c.stLast.aiLoss[k][0], 0, 255));
    }
    c.iHistoryIndex = (i + 1) % 5;
    c.aucHistory[60] = static_cast<uint8_t>(c.iHistoryIndex);
}

uint32_t VME_NetATE_NetCtrl_EnableSvc(VME_NETATE_NETCTRL_STRU *ctrl, int32_t enable)
{
    VME_NETATE_NETCTRL_STRU &c = *ctrl;
    if (enable != 1) {
        VME_NetATE_NetCtrl_Delete(&c);
        return NETATE_OK;
    }
    // Enabling twice keeps the layer data in use instead of allocating again. The control block
    // owns this memory until VME_NetATE_NetCtrl_Delete.
    if (c.pstSvc != nullptr) {
        return NETATE_OK;
    }
    c.pstSvc = static_cast<VME_NETATE_SVC_INFO_STRU *>(VME_malloc(sizeof(VME_NETATE_SVC_INFO_STRU)));
    if (c.pstSvc == nullptr) {
        return NETATE_NO_MEMORY;
    }
    *c.pstSvc = VME_NETATE_SVC_INFO_STRU{3, 10, 7, 3, 0};
    // Equals 12000 + 23000 + 30000, the sum SvcRates reaches without redundancy.
    c.iLayeredBw = 65000;
    return NETATE_OK;
}

void VME_NetATE_NetCtrl_Delete(VME_NETATE_NETCTRL_STRU *ctrl)
{
    if (ctrl->pstSvc != nullptr) {
        VME_free(ctrl->pstSvc);
        // Clearing the pointer makes a second call do nothing and sends later decisions back to
        // the path without layers.
        ctrl->pstSvc = nullptr;
    }
}
