// libFuzzer target for what a received datagram meets on the mixed media
// socket: the overlay header check, then (as if it came from the media
// server) the classification by RTP/RTCP header and SSRC range, the
// per-SSRC counting and the receive callback; and the per-SSRC index lookup
// of the payload's SSRC on both sides. The session's negotiated ranges are
// wider than the counter tables, so indexes past a table are reached.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "control_base/media_ctrl_cb.h"
#include "media_transport/rtc_media_socket.h"
#include "media_transport/rtc_media_socket_state.h"
#include "media_transport/rtc_media_ssrc.h"
#include "overlay/qtn_api.h"
#include "overlay/qtn_pkt_hdl.h"

namespace {

constexpr uint32_t kSession = 7;

int Delivered(uint32_t, uint32_t, uint8_t *buffer, uint32_t length)
{
    // Reads every byte handed over, so that a wrong length shows.
    volatile uint8_t sum = 0;
    for (uint32_t i = 0; i < length; ++i) {
        sum = static_cast<uint8_t>(sum + buffer[i]);
    }
    return 0;
}

struct Session {
    rtc_media::SocketInfo *info = nullptr;
    rtc_media::SessionRanges ranges;
    sockaddr_in server{};

    Session()
    {
        (void)MediaCtrlCbInit();
        MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
        (void)MediaCtrlCbCreate("room", &id);
        MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
        MediaCtrlCbSetSessionId(block, kSession);
        MediaCtrlSdpInfo &n = block->negotiated;
        n.audio.sendSsrcBegin = 1000;
        n.audio.sendSsrcEnd = 1003;
        n.video.sendSsrcBegin = 1010;
        n.video.sendSsrcEnd = 1070;
        n.aux.sendSsrcBegin = 1071;
        n.audio.topNSsrcBegin = 2000;
        n.audio.topNSsrcEnd = 2009;
        n.audio.receiveSsrcBegin = 2010;
        n.audio.receiveSsrcEnd = 2040;
        n.aux.receiveSsrcBegin = 3000;
        n.video.receiveSsrcBegin = 3001;
        n.video.receiveSsrcEnd = 3100;
        ranges = rtc_media::RangesOf(n);
        (void)RtcMediaSocketInit(&Delivered);
        uint16_t port = 41000;
        (void)RtcMediaCreateSocket(kSession, RTC_MEDIA_SOCKET_MIXED, "127.0.0.1", &port);
        RtcMediaSetRemoteAddr(kSession, RTC_MEDIA_SOCKET_MIXED, "127.0.0.1", 40000, "127.0.0.1");
        info = rtc_media::InfoOfType(rtc_media::GetSession(kSession), RTC_MEDIA_SOCKET_MIXED);
        server.sin_family = AF_INET;
        server.sin_port = htons(40000);
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    // Stops the overlay's thread before the process ends.
    ~Session()
    {
        RtcMediaSocketUninit();
        (void)MediaCtrlCbUnInit();
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Session session;
    if (size == 0 || size > QTN_MAX_DATAGRAM_LEN || session.info == nullptr) {
        return 0;
    }
    uint8_t buffer[QTN_MAX_DATAGRAM_LEN];
    std::memcpy(buffer, data, size);
    sockaddr_in sender = session.server;
    uint8_t version = 1;
    const uint32_t headLen =
        qtn_chk_and_parse_pkt_head(-1, buffer, static_cast<uint32_t>(size), &sender, &version, 0);
    if (headLen == 0 || headLen == QTN_MEASURE_CONSUMED || headLen > size) {
        return 0;
    }
    uint8_t *payload = buffer + headLen;
    const auto length = static_cast<uint32_t>(size - headLen);
    if (length >= 12) {
        const uint32_t ssrc = rtc_media::ReadBe32(payload + 8);
        int32_t kind = rtc_media::kKindNone;
        uint32_t index = 0;
        for (const bool send : {false, true}) {
            if (rtc_media::IndexOfSsrc(session.ranges, ssrc, send, &kind, &index)) {
                const uint32_t limit = kind == rtc_media::kKindVideo ? (send ? 40U : 50U)
                                       : kind == rtc_media::kKindAudio ? (send ? 1U : 20U)
                                                                       : 1U;
                if (index >= limit) {
                    __builtin_trap();
                }
            }
        }
    }
    (void)rtc_media::HandleMixedDatagram(*session.info, session.ranges, payload, static_cast<int32_t>(length),
                                         session.server, session.server);
    return 0;
}
