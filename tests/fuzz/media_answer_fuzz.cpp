// libFuzzer target for media control's readers of server answers: the input
// is parsed as JSON and handed to the join, renegotiation and app-set
// response readers (with the media description and the user list), the
// negotiated-description and crypto readers, and the watch and subscribe
// result readers. Everything they make is released.
#include <cstddef>
#include <cstdint>
#include <string>

#include "media_ctrl/sdp/media_ctrl_sdp_json.h"
#include "media_ctrl/sdp/media_ctrl_stream_json.h"
#include "media_ctrl/sdp/media_ctrl_watch_json.h"
#include "support/rtc_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    RtcJson *body = RtcJsonParseWithLength(text.data(), text.size());
    if (body == nullptr) {
        return 0;
    }
    MediaCtrlSdpInfo info{};
    MediaCtrlUpStreamCaps caps{};
    RtcAdaptUsersStreamsInfo *users = nullptr;
    uint64_t audioUid = 0;
    (void)MediaCtrlDecodeJoinRspJson(&info, nullptr, &caps, &users, &audioUid, body);
    MediaCtrlFreeUsersStreamsInfo(users);
    (void)MediaCtrlDecodeReNegoRspJson(&caps, &audioUid, body);
    (void)MediaCtrlDecodeAppsetRspJson(&caps, &audioUid, text.c_str());
    (void)MediaCtrlDecodeNegSdpJson(&info, body);
    (void)MediaCtrlDecodeSdpCryptoJson(&info.srtp.remote, body);
    MediaCtrlDownStream watched[MEDIA_CTRL_DOWN_STREAMS] = {};
    (void)MediaCtrlDecodeWatchIndJson(watched, body);
    MediaCtrlAudioDownStream subscribed[MEDIA_CTRL_AUDIO_DOWN_STREAMS] = {};
    (void)MediaCtrlDecodeSubscribeIndJson(subscribed, body);
    RtcJsonFree(body);
    return 0;
}
