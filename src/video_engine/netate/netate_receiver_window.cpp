// Window statistics of the receiver bitrate estimator: what one report
// window (about half a second) adds to the 24-window lists — delays from the
// 50 ms buckets, receive and send rates, the loss rate of packets that can no
// longer arrive, their trends — and the minima the rules compare against.
#include <algorithm>

#include "video_engine/netate/netate_rate_math.h"
#include "video_engine/netate/netate_receiver_bitrate_estimator.h"

namespace vme_v_netate {
namespace {

template <typename T>
void PushList(T *list, T value)
{
    for (int32_t i = kRbeWindows - 1; i > 0; --i) {
        list[i] = list[i - 1];
    }
    list[0] = value;
}

}  // namespace

void ReceiverBitrateEstimator::WindowDelays()
{
    int32_t duration = 0;
    int32_t packets = 0;
    int64_t delaySum = 0;
    int64_t clampedSum = 0;
    for (int32_t taken = 0; taken < closedCount_; ++taken) {
        const Bucket &b = buckets_[(newest_ - taken + kRbeBuckets) % kRbeBuckets];
        duration += b.duration;
        packets += b.packets;
        delaySum += b.delaySum;
        clampedSum += b.clampedSum;
        if ((duration >= 500 && packets >= 30 && duration > 3 * jitterB_) || taken + 1 >= 200 || duration > 10000) {
            break;
        }
    }
    if (packets > 0) {
        avedelay_[0] = static_cast<int32_t>(delaySum / packets);
        curdelay_[0] = static_cast<int32_t>((clampedSum + packets / 2) / packets);
    } else {
        avedelay_[0] = avedelay_[1];
        curdelay_[0] = curdelay_[1];
    }
    NETATE_TRACE(8, 1, 0,
                 "avedelay_list_[0]:%d,curdelay_list_[0]:%d, window_accumulate_delay_:%lld, window_receive_count_:%d ",
                 avedelay_[0], curdelay_[0], static_cast<long long>(windowAccumulateDelay_), windowReceiveCount_);
}

void ReceiverBitrateEstimator::PruneLostMap(uint32_t reference)
{
    for (auto it = lostMap_.begin(); it != lostMap_.end();) {
        if (static_cast<int32_t>(reference - static_cast<uint32_t>(it->second.lossTime)) > 15000) {
            it = lostMap_.erase(it);
        } else {
            ++it;
        }
    }
}

void ReceiverBitrateEstimator::WindowLossRate()
{
    // The newest buckets' missing packets may still arrive (reordering within
    // the jitter): the loss is measured behind them.
    int32_t index = 0;
    int32_t skipped = 0;
    while (index < closedCount_ && skipped < jitterB_) {
        skipped += buckets_[(newest_ - index + kRbeBuckets) % kRbeBuckets].duration;
        ++index;
    }
    int32_t span = 0;
    int32_t received = 0;
    for (int32_t more = 0; index < closedCount_ && more < 199; ++index, ++more) {
        const Bucket &b = buckets_[(newest_ - index + kRbeBuckets) % kRbeBuckets];
        span += b.duration;
        received += b.packets;
        if ((span >= 1000 && received >= 50) || span >= 10000) {
            break;
        }
    }
    PruneLostMap(lastArrival_);
    uint32_t newestStart = buckets_[newest_].start;
    int32_t lost = 0;
    for (const auto &item : lostMap_) {
        int32_t age = static_cast<int32_t>(newestStart - static_cast<uint32_t>(item.second.lossTime));
        if (age >= jitterB_ && age <= jitterB_ + span) {
            ++lost;
        }
    }
    NETATE_TRACE(8, 1, 0, "uiJitterLostPacketCount:%d, uiJitterRecvPacketCount:%d ", lost, received);
    lostRate_[0] = received > 0 ? lost * 100 / (lost + received) : lostRate_[1];
}

int32_t ReceiverBitrateEstimator::WindowSendRate(int32_t loss) const
{
    if (!senderExtension_) {
        int32_t share = loss >= 100 ? 95 : loss;
        return recvBR_[0] * 100 / (100 - share);
    }
    const Bucket &newest = buckets_[newest_];
    for (int32_t taken = 1; taken < closedCount_ && taken < 100; ++taken) {
        const Bucket &b = buckets_[(newest_ - taken + kRbeBuckets) % kRbeBuckets];
        int32_t span = static_cast<int32_t>(newest.senderTime - b.senderTime);
        if (span >= 1000) {
            int64_t bits = static_cast<int64_t>(static_cast<uint32_t>(newest.senderBytes - b.senderBytes)) * 8;
            int32_t rate = static_cast<int32_t>(bits / span);
            return rate != 0 ? rate : sendBitrate_[1];
        }
    }
    return sendBitrate_[1];
}

void ReceiverBitrateEstimator::UpdateSlopes()
{
    PushList(lossSlope12_, NetATE_TrendOrZero(lostRate_, 12, false));
    PushList(longLossSlope6_, NetATE_TrendOrZero(longTermLostRate_, 6, false));
    PushList(longLossSlope12_, NetATE_TrendOrZero(longTermLostRate_, 12, false));
    PushList(sendSlope6_, NetATE_TrendOrZero(sendBitrate_, 6, true));
    PushList(sendSlope12_, NetATE_TrendOrZero(sendBitrate_, 12, true));
    PushList(recvSlope6_, NetATE_TrendOrZero(recvBR_, 6, true));
    PushList(recvSlope12_, NetATE_TrendOrZero(recvBR_, 12, true));
    PushList(delaySlope6_, NetATE_TrendOrZero(avedelay_, 6, false));
    PushList(delaySlope12_, NetATE_TrendOrZero(avedelay_, 12, false));
}

int32_t ReceiverBitrateEstimator::RecentRate() const
{
    int64_t bits = bits_[0] + bits_[1];
    int32_t time = interval_[0] + interval_[1];
    return time != 0 ? static_cast<int32_t>(bits / time) : maxRecBitRate_;
}

void ReceiverBitrateEstimator::UpdateWindowStatistics()
{
    for (int32_t *list : {jitterList_, avedelay_, curdelay_, receive_, lost_, interval_, recvBR_, lostRate_,
                          longTermLostRate_, sendBitrate_, burstMax_}) {
        PushList(list, list[0]);
    }
    PushList(bits_, bits_[0]);
    if (windowReceiveCount_ > 0) {
        WindowDelays();
    }
    int64_t windowBits = version_ == 2 ? windowNormalBits_ : windowAllBits_;
    receive_[0] = windowReceiveCount_;
    lost_[0] = windowLost_;
    interval_[0] = windowTime_;
    bits_[0] = windowBits;
    int32_t hi = *std::max_element(avedelay_, avedelay_ + 6);
    int32_t lo = *std::min_element(avedelay_, avedelay_ + 6);
    jitterList_[0] = hi - lo;

    int64_t bits = 0;
    int32_t time = 0;
    for (int32_t i = 0; i < kRbeWindows; ++i) {
        bits += bits_[i];
        time += interval_[i];
        if (time >= 2001) {
            break;
        }
    }
    recvBR_[0] = time > 0 ? static_cast<int32_t>(bits / time) : 0;
    dataRecvBR_ = recvBR_[0];
    for (const Burst &burst : bursts_) {
        if (burst.time != 0 && static_cast<int32_t>(lastArrival_ - burst.time) < 500) {
            dataRecvBR_ = std::max(dataRecvBR_, burst.rate);
        }
    }
    burstMax_[0] = dataRecvBR_;

    WindowLossRate();
    int32_t sorted[12];
    std::copy(lostRate_, lostRate_ + 12, sorted);
    std::sort(sorted, sorted + 12);
    longTermLostRate_[0] = (sorted[0] + sorted[1] + sorted[2] + sorted[3] + sorted[4] + sorted[5] + 5) / 6;
    int32_t sendRate = WindowSendRate(lostRate_[0]);
    sendBitrate_[0] = sendRate != 0 ? sendRate : sendBitrate_[1];
    if (windowTime_ > 0) {
        maxRecBitRate_ = std::max(maxRecBitRate_, static_cast<int32_t>(windowBits / windowTime_));
    }
    if (receive_[1] == 0) {
        // After a silent window the history restarts from this one.
        for (int32_t i = 1; i < kRbeWindows; ++i) {
            avedelay_[i] = avedelay_[0];
            curdelay_[i] = curdelay_[0];
            jitterList_[i] = jitterList_[0];
            receive_[i] = receive_[0];
            lost_[i] = lost_[0];
            bits_[i] = bits_[0];
            interval_[i] = interval_[0];
            recvBR_[i] = recvBR_[0];
            lostRate_[i] = std::min(lostRate_[0], 20);
            sendBitrate_[i] = sendBitrate_[0];
            NETATE_TRACE(8, 1, 0, "resetWindowStatistical, avedelay_list_[i]:%d, jitter_list_[i]:%d, receive_list_[i]:%d",
                         avedelay_[i], jitterList_[i], receive_[i]);
        }
    }
    UpdateSlopes();
}

void ReceiverBitrateEstimator::MinimumStatistics()
{
    int32_t delays[kRbeWindows];
    int32_t jitters[kRbeWindows];
    std::copy(avedelay_, avedelay_ + kRbeWindows, delays);
    std::copy(jitterList_, jitterList_ + kRbeWindows, jitters);
    std::sort(delays, delays + kRbeWindows);
    std::sort(jitters, jitters + kRbeWindows);
    int32_t sum = 0;
    for (int32_t i = 8; i < 16; ++i) {
        sum += delays[i];
    }
    minAveDelay_ = sum / 8;
    sum = 0;
    for (int32_t i = 0; i < 8; ++i) {
        sum += jitters[i];
    }
    minJitter_ = std::max(sum / 8, 40);
}

}  // namespace vme_v_netate
