// Media control: the packet send callback of the media layer and the send
// of path-measurement packets with their private head.
#include <atomic>

#include "media_ctrl/stream/media_ctrl_open_stream.h"
#include "media_ctrl/stream/media_ctrl_stream_neighbours.h"
#include "media_transport/rtc_media_pkt_count.h"
#include "media_transport/rtc_media_send_error.h"
#include "media_transport/rtc_media_socket.h"
#include "support/kavo_errno.h"
#include "support/rtc_log.h"

std::atomic<uint32_t> g_mediaCtrlEntruckShortSends{0};

namespace {

constexpr uint32_t kRtpHeaderLen = 12;
constexpr uint8_t kHeartbeatSecondByte = 0x60;  // payload type 96, no marker

bool IsRtpKind(uint32_t kind)
{
    return kind == MEDIA_PACKET_AUDIO_RTP || kind == MEDIA_PACKET_VIDEO_RTP || kind == MEDIA_PACKET_DATA_RTP;
}

}  // namespace

extern "C" {

int32_t MediaCtrlSendPktCallBack(MediaSessionId sessionId, MediaPacketType packetType, const uint8_t *packet,
                                 uint32_t length)
{
    const int32_t sent = RtcMediaSocketSend(sessionId, packetType, packet, length, 0);
    if (IsRtpKind(packetType)) {
        CountStreamSendPkt(sessionId, packetType, packet, length);
    }
    if (packetType == MEDIA_PACKET_AUDIO_RTP && sent >= 1 && length > kRtpHeaderLen &&
        packet[1] != kHeartbeatSecondByte) {
        MediaCtrlNotifyAudioFrameSend(sessionId);
    }
    if (length > kRtpHeaderLen) {
        if (sent == static_cast<int32_t>(length)) {
            ProcessSendResult(sessionId, packetType, packetType, 0, length, 1);
        } else {
            ProcessSendResult(sessionId, packetType, packetType, KAVO_GetSockErrno(), length, 0);
        }
    }
    return sent;
}

int32_t MediaCtrlGetSocketTypeByPktType(uint32_t packetType, uint8_t *rtpOrRtcp, uint8_t *media)
{
    static const uint8_t kMedia[] = {1, 1, 0, 0, 2, 2};
    if (rtpOrRtcp == nullptr || media == nullptr || packetType > MEDIA_PACKET_DATA_RTCP) {
        return -1;
    }
    *rtpOrRtcp = static_cast<uint8_t>(packetType % 2U);
    *media = kMedia[packetType];
    return 0;
}

int32_t MediaCtrlSendEntruckPkt(int32_t sessionId, int32_t packetType, const uint8_t *packet, int32_t length)
{
    MediaCtrlCbBlock *block = nullptr;
    MediaCtrlCbBlockFromSessionId(static_cast<uint32_t>(sessionId), &block);
    if (block == nullptr) {
        RTC_LOG_ERR("fail to find in-use media ctrl blk! sessionid:%u", static_cast<uint32_t>(sessionId));
        return -1;
    }
    uint8_t head[MEDIA_CTRL_ENTRUCK_HEAD_LEN] = {0xFF, 0x01, 0, 0, 0, 0, 0, 0};
    if (packetType < 0 || packet == nullptr || length < 0 ||
        MediaCtrlGetSocketTypeByPktType(static_cast<uint32_t>(packetType), &head[2], &head[3]) != 0) {
        RTC_LOG_ERR("fail to get pack type and media type from %d", packetType);
        return 1;
    }
    const RtcMediaBuffer pieces[2] = {{packet, static_cast<uint32_t>(length)}, {head, sizeof(head)}};
    const int32_t sent =
        RtcMediaSocketSendMultiBuffer(static_cast<uint32_t>(sessionId), RTC_MEDIA_MIXED, pieces, 2, 0);
    if (sent == length + static_cast<int32_t>(MEDIA_CTRL_ENTRUCK_HEAD_LEN)) {
        return sent;
    }
    const uint32_t count = g_mediaCtrlEntruckShortSends.fetch_add(1) + 1U;
    if (count % MEDIA_CTRL_ENTRUCK_SHORT_LOG_EVERY == 0) {
        RTC_LOG_ERR("fail to send private head, return %d %u", sent, count);
    }
    return 1;
}

uint32_t MediaCtrlGetEntruckShortSendCount(void)
{
    return g_mediaCtrlEntruckShortSends.load();
}

}  // extern "C"
