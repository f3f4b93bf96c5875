// What a stream asks of its connection: putting packets on the network
// (through pacing) and telling it about SSRCs, bandwidth, priority and
// cache changes.
#ifndef DODADA_VRTP_CONNECTION_PROCESS_CALLBACK_H
#define DODADA_VRTP_CONNECTION_PROCESS_CALLBACK_H

#include <cstdint>

#include "vrtp/packet/buffer_pool.h"
#include "vrtp/send/pacing_send_statistic.h"
#include "vrtp/interface/vrtp_interface.h"

namespace vrtp {

class VrtpStreamImpl;

class ConnectionProcessCallback {
public:
    virtual int32_t SendRtpPacket(PacketWrapper *wrapper) = 0;
    virtual int32_t SendArqRtpPacket(PacketWrapper *wrapper) = 0;
    virtual int32_t SendRtcpPacket(PacketWrapper *wrapper) = 0;
    virtual void OnSsrcConfiged(VrtpStreamImpl *stream, VrtpSsrc &ssrc) = 0;
    virtual void OnStreamBandwidthChanged(uint32_t streamIndex, uint32_t bandwidth) = 0;
    virtual void OnStreamPacingClear(uint32_t streamIndex, int32_t clearCache, int32_t clearStream) = 0;
    virtual void OnStreamPriorityChanged(uint32_t streamIndex, VrtpPacingPriority priority, int32_t isMain) = 0;
    virtual int32_t GetStreamSendStatistics(uint32_t streamIndex, StreamSendPktStatistic &packets,
                                            StreamSendFrameStatistic &frames) = 0;
    virtual ~ConnectionProcessCallback() = default;
};

}  // namespace vrtp

#endif
