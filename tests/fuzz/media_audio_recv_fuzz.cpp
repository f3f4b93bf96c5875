// Arbitrary bytes as received audio RTP or RTCP (the first byte picks which)
// into a session's audio routing: an up stream and three down streams on
// the fake engine, and a heartbeat with SRTP sessions on both directions.
#include <cstdint>
#include <vector>

#include "media_layer/audio/media_audio.h"
#include "media_layer/media_audio_test_util.h"
#include "media_layer/media_layer_test_env.h"
#include "support/rtc_srtp_lib.h"

namespace {

struct Session {
    Session()
    {
        if (RtcSrtpLibAcquire() != 0) {
            __builtin_trap();
        }
        chan = media_test::MakeAudioChan({.encrypted = 1});
        if (streams.RTCAudioOpenStream(&chan) != 0) {
            __builtin_trap();
        }
        MediaAudioStreamParam up = media_test::MakeUp(0x1000, 1, 1);
        MediaSrtpParam srtp = chan.stSrtpParam;
        (void)streams.RTCAudioUpdateStream(1, MEDIA_STREAM_DIR_UP, &up, 1, &srtp, &media_test::SendCapture::Callback);
        MediaAudioDownStreamParam down =
            media_test::MakeDown(MEDIA_AUDIO_STREAM_OPEN, {{0x2000, 10}, {0x3000, 10}, {0x80000000U, 10}});
        (void)streams.RTCAudioUpdateStream(1, MEDIA_STREAM_DIR_DOWN, &down, 1, &srtp,
                                           &media_test::SendCapture::Callback);
        heartbeat.SetSendHeartBeatPktCallback(1, &media_test::SendCapture::Callback);
        (void)heartbeat.SetHeartBeatInfo(HEARTBEAT_MEDIA_AUDIO, &chan.stHeartBeatInfo, &chan, 0x1000);
    }

    media_test::FakeVme engine;
    media_test::SendCapture capture;
    MediaChanParam chan{};
    CRTCAudioStreamMgr streams;
    RtpHeartbeat heartbeat;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Session *session = new Session();
    if (size == 0 || size > 2001) {
        return 0;
    }
    const MediaPacketType type = (data[0] & 1) != 0 ? MEDIA_PACKET_AUDIO_RTCP : MEDIA_PACKET_AUDIO_RTP;
    const std::vector<uint8_t> packet(data + 1, data + size);
    AudioRoutePacket(&session->heartbeat, &session->streams, type, packet.data(), static_cast<uint32_t>(packet.size()));
    return 0;
}
