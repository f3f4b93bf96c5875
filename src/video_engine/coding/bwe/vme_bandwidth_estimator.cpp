// The estimator module: packet parsing, the 500 ms merge of the two stream
// reports, the rate controller and the history shown to the observer.
#include "video_engine/coding/bwe/vme_bandwidth_estimator.h"

#include <string.h>
#include <sys/time.h>
#include <time.h>

#include <algorithm>

#include "support/securec.h"
#include "video_engine/coding/bwe/bwe_clock.h"
#include "video_engine/coding/bwe/bwe_trace.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

namespace {

constexpr uint32_t kRtpHeaderSize = 12;
constexpr uint16_t kOneByteProfile = 0xBEDE;

uint16_t Read16(const uint8_t *p)
{
    // The first byte on the wire is the high one, and reading single bytes keeps odd offsets
    // valid: 0x12 0x34 gives 0x1234.
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint32_t Read32(const uint8_t *p)
{
    // The casts come before the shifts because a uint8_t promotes to signed int, and a first byte
    // of 0x80 or more shifted by 24 would run into the sign bit.
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

BweReport ToControllerReport(const BweNetStateReport &r)
{
    // The initialiser is positional, so its order must follow the fields of BweReport; two swapped
    // integers would still compile.
    return BweReport{r.netState, r.stateType, r.lostRate, r.longTermLR, static_cast<int32_t>(r.aveDelay),
                     r.recvBR,   r.dataRecvBR, r.maxRecvBR, r.sendBR, r.slow != 0};
}

}  // namespace

int32_t BweParseRtpPacket(const uint8_t *packet, uint32_t length, uint8_t skipId, uint8_t extensionId,
                          BwePacketInfo *info, bool *hasExtension)
{
    *hasExtension = false;
    // The fixed header and, with the X bit, the extension header must lie in
    // the packet before anything is read from them.
    if (packet == nullptr || length < kRtpHeaderSize) {
        return -1;
    }
    info->rtpSequence = Read16(packet + 2);
    info->netSequence = info->rtpSequence;
    const uint32_t timestamp = Read32(packet + 4);
    // Dividing by 2 and then 45 is a division by 90, from 90 kHz ticks to ms: 180000 becomes 2000.
    // It stands unless the element below supplies a send time.
    info->sendTime = (timestamp / 2) / 45;
    info->byteCounter = 0;
    info->ssrc = Read32(packet + 8);
    if ((packet[0] & 0x10) == 0) {
        return 0;
    }
    if (length < kRtpHeaderSize + 4) {
        return -1;
    }
    const uint16_t profile = Read16(packet + 12);
    const uint16_t words = Read16(packet + 14);
    // The word count leaves out the 4-byte extension header, so 3 words give 16 bytes. The largest
    // count gives 262144, which cannot overflow.
    const uint32_t extLength = 4 + 4 * static_cast<uint32_t>(words);
    // The length is known to be at least 16 here, so the subtraction cannot wrap.
    if (extLength > length - kRtpHeaderSize) {
        return -1;
    }
    uint32_t remaining = 4 * static_cast<uint32_t>(words & 0x3FFF);
    if (profile != kOneByteProfile || remaining == 0) {
        return static_cast<int32_t>(extLength);
    }
    uint32_t pos = kRtpHeaderSize + 4;
    while (pos < length) {
        const uint8_t id = packet[pos] >> 4;
        // The low nibble holds the data length minus one, so an element takes L + 2 bytes with its
        // id byte.
        const uint32_t L = packet[pos] & 0x0F;
        uint32_t step = L + 2;
        // The skip test comes first, so an element carrying both ids is stepped over and not read.
        // A skipId of 0 turns skipping off.
        if (skipId != 0 && id == skipId) {
            // stepped over
        } else if (id == extensionId) {
            // The fields read below need 11 data bytes: one of flags, two of sequence, four of
            // send time and four of byte counter. That means L of at least 10, and 12 bytes from
            // pos with the id byte.
            if (L < 10 || L >= remaining || pos + 12 > length) {
                break;
            }
            const uint8_t *data = packet + pos + 1;
            // Without this flag bit the network sequence stays the RTP one set above.
            if ((data[0] & 0x01) != 0) {
                info->netSequence = Read16(data + 1);
            }
            info->sendTime = Read32(data + 3);
            info->byteCounter = Read32(data + 7);
            *hasExtension = true;
            step = 12;
        }
        // Going on requires at least one byte after this element, which also keeps the unsigned
        // subtraction below from wrapping. With 3 words, remaining is 12 and an element with L =
        // 10 uses it all: 12 < 13 ends the walk.
        if (remaining < L + 3) {
            break;
        }
        remaining -= L + 2;
        pos += step;
    }
    // Leaving the loop early is no error: the packet still counts, with the values from the RTP
    // header if no element was read.
    return static_cast<int32_t>(extLength);
}

VMEBandwidthEstimator::VMEBandwidthEstimator(BweTraceFunc traceFunc)
    : timeFunc_(&BweClockNowMs),
      traceFunc_(traceFunc != nullptr ? traceFunc : &Trace::Add),
      observer_(nullptr),
      dataChannelStatus_(0),
      curBitrate_(0),
      maxBitrate_(5000),
      lastReportedBitrate_(0),
      dataMaxBitrate_(0),
      dataTmmbr_(0),
      packetSeen_(false),
      historyIndex_(0),
      reportText_(new char[kBweReportTextSize])
{
    video_.Init(timeFunc_, traceFunc_);
    data_.Init(timeFunc_, traceFunc_);
    controller_.Init(timeFunc_, traceFunc_);
    lastProcessTime_ = timeFunc_();
    // Starting the reduction timer at construction means TmmbrEstimate also neutralises reductions
    // during the first 2000 ms.
    lastReduceTime_ = lastProcessTime_;
    memset(&dataCache_, 0, sizeof(dataCache_));
    memset(history_, 0, sizeof(history_));
    memset(reportText_, 0, kBweReportTextSize);
}

VMEBandwidthEstimator::~VMEBandwidthEstimator()
{
    delete[] reportText_;
}

int64_t VMEBandwidthEstimator::TimeUntilNextProcess()
{
    // The unsigned sum wraps with the clock and the signed cast makes an overdue call negative:
    // last run at 1000 gives 300 at time 1200 and -100 at 1600.
    return static_cast<int32_t>(lastProcessTime_ + 500 - timeFunc_());
}

int32_t VMEBandwidthEstimator::SetParams(const VME_V_BWE_PARAMS &params)
{
    controller_.SetSendBitrate(static_cast<int32_t>(params.uiBWEBitRate), static_cast<int32_t>(params.uiBWEMinBitRate),
                               static_cast<int32_t>(params.uiBWEMaxBitRate));
    controller_.SetSTGMode(params.bSTGMode != 0);
    video_.SetMaxBitrate(params.uiBWEMaxBitRate);
    maxBitrate_ = params.uiBWEMaxBitRate;
    curBitrate_ = params.uiBWEBitRate;
    // Zero makes the next nonzero controller rate count as a change, so the observer is told even
    // if the rate equals the one set here.
    lastReportedBitrate_ = 0;
    BWE_TRACE(8, 1, "pstBEWParams->uiBWEMaxBitRate:%d, pstBEWParams->bSTGMode:%d", params.uiBWEMaxBitRate,
              params.bSTGMode);
    return 0;
}

void VMEBandwidthEstimator::SetDataChannelStatus(int status)
{
    // Any nonzero status switches the controller and data estimator over, but IncomingPacket and
    // the merge in Process act on the data stream only when it is exactly 1.
    dataChannelStatus_ = status;
    controller_.SetDataChannel(status != 0);
    data_.SetDataChannel(status != 0);
    BWE_TRACE(8, 1, "SetDataChannelStatus:%d", status);
}

void VMEBandwidthEstimator::SetConnectMode(int mode)
{
    video_.SetConnectMode(mode);
    data_.SetConnectMode(mode);
}

void VMEBandwidthEstimator::SetDataChannelTMMBRandmaxBR(uint32_t tmmbr, uint32_t maxBitrate)
{
    dataTmmbr_ = tmmbr;
    dataMaxBitrate_ = maxBitrate;
    data_.SetMaxBitrate(maxBitrate);
    data_.SetCurrentBitrate(tmmbr);
    // The video stream gets what the data stream leaves; a share larger
    // than the whole leaves it nothing rather than a wrapped rate.
    video_.SetCurrentBitrate(curBitrate_ > tmmbr ? curBitrate_ - tmmbr : 0);
    video_.SetMaxBitrate(maxBitrate_ > maxBitrate ? maxBitrate_ - maxBitrate : 0);
    BWE_TRACE(8, 1, "_iCurBitrate:%u,tmmbr:%u,_iMaxbitrate:%u,maxbirtate:%u", curBitrate_, tmmbr, maxBitrate_,
              maxBitrate);
}

void VMEBandwidthEstimator::GetNetState(BweNetStateSummary *out) const
{
    if (out == nullptr) {
        return;
    }
    out->netState = controller_.netStates()[0];
    out->lostRate = controller_.lostRates()[0];
    out->longTermLostRate = controller_.longTermLostRates()[0];
    out->aveDelay = controller_.aveDelays()[0];
    out->recvBR = controller_.recvRates()[0];
}

int32_t VMEBandwidthEstimator::IncomingPacket(const uint8_t *packet, uint32_t length, uint8_t skipId,
                                              uint8_t extensionId, bool dataStream)
{
    const uint32_t now = timeFunc_();
    BwePacketInfo info{};
    bool hasExtension = false;
    const int32_t extLength = BweParseRtpPacket(packet, length, skipId, extensionId, &info, &hasExtension);
    // The sign test must come first, since a packet shorter than 12 bytes would wrap the
    // subtraction. A 28-byte packet with a 16-byte extension has no payload and is refused; 29
    // bytes pass.
    if (extLength < 0 || length - kRtpHeaderSize <= static_cast<uint32_t>(extLength)) {
        BWE_TRACE(6, 0, "Recv_Err NULL Packet");
        return -1;
    }
    // This is set before the data channel check, so even a data packet dropped below lets Process
    // start handling reports.
    packetSeen_ = true;
    // Clamping keeps a length above 65535 from wrapping to a tiny size in the 16-bit parameter;
    // 65540 would otherwise count as 4 bytes.
    const uint16_t size = static_cast<uint16_t>(std::min<uint32_t>(length, 0xFFFF));
    if (dataStream) {
        if (dataChannelStatus_ != 1) {
            return 0;
        }
        data_.incomingPacket(now, size, info, hasExtension);
    } else {
        video_.incomingPacket(now, size, info, hasExtension);
    }
    return 0;
}

int32_t VMEBandwidthEstimator::Process()
{
    const uint32_t now = timeFunc_();
    BweNetStateReport report;
    memset(&report, 0, sizeof(report));
    if (video_.hasNewState(now) && packetSeen_) {
        video_.getCurrentNetState(&report);
        if (dataChannelStatus_ == 1) {
            BweNetStateReport d;
            memset(&d, 0, sizeof(d));
            const bool fresh = data_.hasNewState(now);
            if (fresh) {
                data_.getCurrentNetState(&d);
                // The larger state wins, so hold (2) beats clean (1) and a 15 percent reduction
                // beats 10. Only a fresh data report takes part, so a cached reduction is not
                // applied again; stateType stays the video stream's.
                report.netState = std::max(report.netState, d.netState);
                report.slow = (report.slow == 1 || d.slow == 1) ? 1 : 0;
                dataCache_ = d;
            } else {
                // Without a new data report the last one merged supplies the figures below. Until
                // there has been one, the cache is all zeros.
                d = dataCache_;
            }
            // Loss and delay are plain averages, not weighted by rate, and integer division drops
            // the half: 3 and 4 give 3. The rates are summed because the two streams are received
            // side by side.
            report.lostRate = static_cast<uint16_t>((report.lostRate + d.lostRate) / 2);
            report.longTermLR = static_cast<uint16_t>((report.longTermLR + d.longTermLR) / 2);
            report.aveDelay = (report.aveDelay + d.aveDelay) / 2;
            report.recvBR = static_cast<uint16_t>(report.recvBR + d.recvBR);
            report.dataRecvBR = static_cast<uint16_t>(report.dataRecvBR + d.dataRecvBR);
            report.maxRecvBR = static_cast<uint16_t>(report.maxRecvBR + d.maxRecvBR);
            report.sendBR = static_cast<uint16_t>(report.sendBR + d.sendBR);
        }
    } else if (data_.hasNewState(now) && packetSeen_) {
        data_.getCurrentNetState(&report);
    } else {
        // The time advances even without a report, otherwise TimeUntilNextProcess would keep
        // returning an overdue value.
        lastProcessTime_ = now;
        return 0;
    }
    TmmbrEstimate(report, now);
    lastProcessTime_ = now;
    return 0;
}

void VMEBandwidthEstimator::SaveRecvNetStateData(const BweNetStateReport &r)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm local;
    const time_t seconds = tv.tv_sec;
    localtime_r(&seconds, &local);
    char line[kBweHistoryLineSize];
    // TmmbrEstimate calls this before handing the report to the controller, so the ceiling and
    // current rate in the line are those in force before this report took effect.
    const int n = snprintf_s(line, sizeof(line), sizeof(line) - 1,
                             "%02d:%02d:%02d.%03d netState:%2d, stateType:%d, lostRate:%2d,         "
                             "longTermLossRate:%2d, avgdelay:%d, curRecvBR:%4d,         curRecBitrate_data:%4d, "
                             "maxRecvBR:%5d, sendBR:%4d,         ceilingMaxBitrate:%4d, curBitrate:%4d\r",
                             local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(tv.tv_usec / 1000),
                             r.netState, r.stateType, r.lostRate, r.longTermLR, static_cast<int32_t>(r.aveDelay),
                             r.recvBR, r.dataRecvBR, r.maxRecvBR, r.sendBR, controller_.ceilingMaxBitrate(),
                             lastReportedBitrate_);
    if (n < 0) {
        BWE_TRACE(4, 0, "snprintf_s failed");
        line[0] = '\0';
    }
    // The copy below leaves out the terminator, so the cleared slot provides it: at most 399
    // characters go into 400 bytes.
    memset(history_[historyIndex_], 0, kBweHistoryLineSize);
    if (memcpy_s(history_[historyIndex_], kBweHistoryLineSize, line, strlen(line)) != 0) {
        BWE_TRACE(4, 0, "memcpy_s failed");
    }
    historyIndex_ = (historyIndex_ + 1) % kBweHistoryLines;
}

void VMEBandwidthEstimator::GetBWChangedInformation()
{
    memset(reportText_, 0, kBweReportTextSize);
    for (int k = 0; k < kBweHistoryLines; ++k) {
        // historyIndex_ is the slot to be overwritten next, hence the oldest line. With an index
        // of 3 the order is 3 to 11, then 0 to 2, newest last; slots not yet filled are empty and
        // add nothing.
        const char *line = history_[(historyIndex_ + k) % kBweHistoryLines];
        if (strncat_s(reportText_, kBweReportTextSize, line, strnlen(line, kBweHistoryLineSize)) != 0) {
            BWE_TRACE(2, 0, "strncat_s failed");
        }
    }
}

void VMEBandwidthEstimator::TmmbrEstimate(BweNetStateReport report, uint32_t now)
{
    // Reductions pass at most once per 2000 ms. After one at 10000, another at 11500 is turned
    // neutral and one at 12000 passes. A suppressed one does not restart the interval, and its
    // loss, delay and rates still reach the controller.
    if (report.netState >= 6) {
        if (now - lastReduceTime_ >= 2000) {
            lastReduceTime_ = now;
        } else {
            report.netState = 0;
            report.stateType = 0;
        }
    }
    SaveRecvNetStateData(report);
    controller_.ReceiveNetState(ToControllerReport(report));
    curBitrate_ = static_cast<uint32_t>(controller_.GetCurBitrate());
    if (curBitrate_ == lastReportedBitrate_) {
        return;
    }
    lastReportedBitrate_ = curBitrate_;
    GetBWChangedInformation();
    if (observer_ != nullptr) {
        // The text buffer is cleared and refilled at the next rate change and freed with the
        // module, so an observer that needs the history later must copy it.
        observer_->OnBWEChanged(curBitrate_, reportText_);
    }
    // With a data channel the video stream gets only its share, which SetDataChannelTMMBRandmaxBR
    // sets; passing the full rate here would overwrite it.
    if (dataChannelStatus_ == 0) {
        video_.SetCurrentBitrate(curBitrate_);
    }
    BWE_TRACE(8, 1, "VME_BWE TMMBR CHANGE :%d", curBitrate_);
}

}  // namespace vme_engine
