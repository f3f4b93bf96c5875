// The channel's receive quality-log (CHR) record: the receiver's counters
// and then the network adaptation receive context's figures.
#include "support/securec.h"
#include "video_engine/channel/vie_channel.h"

namespace vme_engine {

// Collects one record in two passes over the same caller-owned structure. The receiver's counters
// are copied field by field, and the network adaptation engine then adds to the record itself, so
// the receiver pass has to run first.
void ViEChannel::FillReceiverChr(ChrRcvRtpRtcpStatistics &record)
{
    // Zeroed because the read's result is ignored: whatever the call does not fill is logged as
    // zero.
    ViEReceiverStatistics receiver{};
    (void)GetReceiverStatistics(receiver);
    record.rcvBytes = receiver.bytesReceived;
    record.rcvPkts = receiver.packetsReceived;
    record.firstRcvSeq = receiver.firstSequence;
    record.parseSrtpFail = receiver.unprotectFailures;
    record.abnormalPktCount = receiver.abnormalPackets;
    record.realLostPktCounts = receiver.lostNotLate;
    record.netLostPktCounts = receiver.lost;
    (void)strncpy_s(record.texts[0], kChrTextSize, receiver.gapLog, kChrTextSize - 1);
}

int32_t ViEChannel::GetChrRcvRtpRtcpStatistics(ChrRcvRtpRtcpStatistics &record)
{
    FillReceiverChr(record);
    // Without an active context the receiver's figures stand alone, and that still counts as
    // success.
    if (recvNetATE_ != nullptr && NetATE().RecvIsActive(recvNetATE_) != 0) {
        (void)NetATE().GetRecvNetChrStatus(recvNetATE_, record);
    }
    return 0;
}

}  // namespace vme_engine
