// External media: decoded and captured frames handed to the application's
// output callbacks on the media layer's threads, with the room and user
// they belong to. The frame data is lent to the callback for the call only.
#include <cstring>

#include "control_base/media_ctrl_cb.h"
#include "control_base/rtc_ext_media_record.h"
#include "dodada/rtc_api_records.h"
#include "media_ctrl/config/media_ctrl_local_cap.h"
#include "media_feature/rtc_ext_media_push.h"
#include "support/rtc_log.h"

namespace {

constexpr uint32_t kMediaAudio = 0;
constexpr uint32_t kMediaVideo = 1;
constexpr uint32_t kMediaData = 2;

// The publisher of a frame: the video down stream with the frame's SSRC,
// the screen-share down stream, or the local user.
const char *FrameUserId(const MediaCtrlCbBlock &block, uint32_t mediaType, uint32_t isRemote, uint32_t ssrc)
{
    // Tested first, because a captured frame belongs to the local user whatever its media type,
    // screen share included.
    if (isRemote == 0) {
        return block.localUserId;
    }
    if (mediaType == kMediaData) {
        return block.auxDownStream.userId;
    }
    for (const MediaCtrlDownStream &down : block.downStreams) {
        // A slot counts only while it is in use, so an SSRC left in a free slot cannot attach the
        // frame to another user.
        if (down.inUse != 0 && down.ssrc == ssrc) {
            return down.userId;
        }
    }
    // An empty string, not null, stands for an unknown publisher; VideoOutput reads the first
    // character without a null test.
    return "";
}

uint32_t VideoOutput(uint32_t sessionId, uint32_t isRemote, const MediaRawFrame &frame)
{
    // The callback is loaded once into a local, so the pointer tested below is the one that gets
    // called even if the main thread sets another one meanwhile.
    const RtcExtMediaState &state = RtcExtMediaGetState();
    const RtcExtMediaFrameOutFunc callback = frame.enMediaType == kMediaVideo ? state.videoOutCallback.load()
                                                                              : state.dataOutCallback.load();
    // Starts as null so that a failed lookup can be told from a found block.
    MediaCtrlCbBlock *block = nullptr;
    MediaCtrlCbBlockFromSessionId(sessionId, &block);
    if (block == nullptr) {
        RTC_LOG_ERR("fail to find in-use media ctrl blk! sessionId:%u", sessionId);
        return 1;
    }
    const MediaVideoFrame &video = frame.param.stVideoFrame;
    RtcExtMediaFrame out{};
    out.mediaType = frame.enMediaType;
    out.param.videoFrame.format = MediaCtrlGetRtcVideoFormat(video.eFormat);
    out.param.videoFrame.width = video.uiWidth;
    out.param.videoFrame.height = video.uiHeight;
    out.param.videoFrame.data = video.pcData;
    out.param.videoFrame.dataLen = video.uiDataLen;
    // Video is matched by the SSRC of this frame, so several remote users in one session are told
    // apart; the data case ignores the SSRC.
    const char *userId = FrameUserId(*block, frame.enMediaType, isRemote, video.uiSsrc);
    // A frame without a callback or without a known publisher is dropped with 0. The session was
    // looked up earlier, so an unknown session returns 1 even when no callback is set.
    if (callback == nullptr || userId[0] == '\0') {
        return 0;
    }
    return callback(block->roomId, userId, isRemote, &out);
}

}  // namespace

extern "C" {

// Splits frames by media type: video and data share VideoOutput, while audio is converted here
// because it needs neither a session nor a user.
uint32_t RtcExtMediaFrameOutputCallback(uint32_t sessionId, uint32_t isRemote, MediaRawFrame *frame)
{
    if (frame == nullptr) {
        RTC_LOG_ERR("mediaFrame is null!");
        return 1;
    }
    switch (frame->enMediaType) {
        case kMediaVideo:
        case kMediaData:
            return VideoOutput(sessionId, isRemote, *frame);
        case kMediaAudio: {
            const MediaAudioFrame &audio = frame->param.stAudioFrame;
            // Only frame type 0 is passed on, the same type that the push side sets on the
            // application's audio.
            if (audio.eFrameType != 0) {
                RTC_LOG_ERR("eFrameType(%d) error", static_cast<int32_t>(audio.eFrameType));
                return 1;
            }
            RtcExtMediaFrame out{};
            out.mediaType = kMediaAudio;
            out.param.audioFrame.samples = static_cast<uint32_t>(audio.iSamples);
            out.param.audioFrame.samplesPerSec = static_cast<uint32_t>(audio.iSamplesPerSec);
            out.param.audioFrame.bytesPerSample = static_cast<uint32_t>(audio.iBytesPerSample);
            out.param.audioFrame.channels = static_cast<uint32_t>(audio.iChannels);
            out.param.audioFrame.buffer = audio.pBuffer;
            const RtcExtMediaFrameOutFunc callback = RtcExtMediaGetState().audioOutCallback.load();
            // Audio reaches the application with empty room and user ids. The strings are never
            // null, so the callback can read them as it does for video.
            return callback != nullptr ? callback("", "", isRemote, &out) : 0;
        }
        default:
            RTC_LOG_ERR("enMediaType(%d) error", static_cast<int32_t>(frame->enMediaType));
            return 1;
    }
}

// The callback type of media control has no place for the direction or a result, so this wrapper
// fixes isRemote to 1 and drops the application's return value.
void RtcExtMediaRemoteFrameOutput(uint32_t sessionId, MediaRawFrame *frame)
{
    (void)RtcExtMediaFrameOutputCallback(sessionId, 1, frame);
}

// The counterpart for captured frames, with isRemote 0. RtcExtMediaFrameSetOutput installs it for
// video only.
void RtcExtMediaLocalFrameOutput(uint32_t sessionId, MediaRawFrame *frame)
{
    (void)RtcExtMediaFrameOutputCallback(sessionId, 0, frame);
}

}  // extern "C"
