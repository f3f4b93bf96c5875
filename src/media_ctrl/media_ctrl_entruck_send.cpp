#include "media_ctrl/media_ctrl_entruck_send.h"

#include <atomic>

#include "media_ctrl/media_ctrl_cb.h"
#include "media_transport/rtc_media_socket.h"
#include "support/rtc_log.h"

namespace {

constexpr uint32_t kPktTypes = 6;
constexpr uint32_t kMixedSocket = 6;
constexpr uint32_t kShortSendLogEvery = 5000;
// Media byte of the head by media (audio, video, data).
constexpr uint8_t kMediaBytes[] = {1, 0, 2};

// Short sends, for the log cadence only.
std::atomic<uint32_t> g_shortSends{0};

}  // namespace

extern "C" {

int32_t MediaCtrlGetSocketTypeByPktType(uint32_t pktType, uint8_t *rtpOrRtcp, uint8_t *mediaByte)
{
    if (pktType >= kPktTypes || rtpOrRtcp == nullptr || mediaByte == nullptr) {
        return -1;
    }
    *rtpOrRtcp = static_cast<uint8_t>(pktType & 1U);
    *mediaByte = kMediaBytes[pktType / 2];
    return 0;
}

int32_t MediaCtrlSendEntruckPkt(int32_t sessionId, int32_t pktType, const uint8_t *packet, int32_t length)
{
    MediaCtrlCbBlock *block = nullptr;
    MediaCtrlCbBlockFromSessionId(static_cast<uint32_t>(sessionId), &block);
    if (block == nullptr) {
        RTC_LOG_ERR("fail to find in-use media ctrl blk! sessionid:%u", static_cast<uint32_t>(sessionId));
        return -1;
    }
    uint8_t head[MEDIA_CTRL_PRIVATE_HEAD_LEN] = {0xFF, 0x01, 0, 0, 0, 0, 0, 0};
    if (packet == nullptr || length < 0 ||
        MediaCtrlGetSocketTypeByPktType(static_cast<uint32_t>(pktType), &head[2], &head[3]) != 0) {
        RTC_LOG_ERR("fail to get pack type and media type from %d", pktType);
        return 1;
    }
    const RtcMediaBuffer pieces[2] = {{packet, static_cast<uint32_t>(length)},
                                      {head, MEDIA_CTRL_PRIVATE_HEAD_LEN}};
    const int32_t sent = RtcMediaSocketSendMultiBuffer(static_cast<uint32_t>(sessionId), kMixedSocket, pieces, 2, 0);
    if (sent == length + static_cast<int32_t>(MEDIA_CTRL_PRIVATE_HEAD_LEN)) {
        return sent;
    }
    const uint32_t count = g_shortSends.fetch_add(1) + 1;
    if (count % kShortSendLogEvery == 0) {
        RTC_LOG_WARN("fail to send private head, return %d %u", sent, count);
    }
    return 1;
}

}  // extern "C"
