// The decoder channel's frames other than I420 pictures: a hardware
// decoder's textures (to the GLES texture hook or, through the delivery
// thread, to the sinks) and pixel-buffer pictures (to the sinks at once).
#include "video_engine/channel/channel_clock.h"
#include "video_engine/channel/vie_channel.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

namespace {

// Raw type of a texture in a hook record.
constexpr uint32_t kHookRawTexture = 17;
constexpr uint32_t kHookCodecRaw = 23;

}  // namespace

int32_t ViEChannel::FrameToRender(const TextureFrame &frame)
{
    VME_TRACE(kTraceModule, kTraceDebug, traceId_, "FrameToRender, 0x%p %d", static_cast<const void *>(&frame),
              static_cast<int>(frame.textureId));
    CriticalSectionScope scope(callbackCrit_.get());
    if (glesHook_ != nullptr) {
        // The texture's size where a picture's would be, no data, the
        // texture in the native fields.
        DataHookFrame record{kHookRawTexture, kHookCodecRaw, frame.width, frame.height, nullptr, 0, 0,
                             static_cast<uintptr_t>(frame.textureId), 0};
        (void)glesHook_->OutputHookData(record);
        return 0;
    }
    ViETextureFrame texture{};
    texture.record.handle = frame.textureId;
    texture.record.values[0] = 1;
    texture.record.values[2] = static_cast<int32_t>(frame.width);
    texture.record.values[3] = static_cast<int32_t>(frame.height);
    texture.record.timeStampMs = frame.timeStamp / 90;
    {
        CriticalSectionScope deliver(deliverCrit_.get());
        pendingTexture_ = texture;
        texturePending_ = true;
    }
    if (deliverEvent_ != nullptr) {
        deliverEvent_->Set();
    }
    return 0;
}

int32_t ViEChannel::PixelBufferFrameToRender(const PixelBufferFrame &frame)
{
    CriticalSectionScope scope(callbackCrit_.get());
    // The sinks get a copy over the same pixel buffer with the capture time
    // moved to now.
    PixelBufferFrame copy(frame);
    if (frame.captureTime != 0) {
        const int64_t now = ChannelNowMs();
        decodeToRenderDelayMs_ = now - frame.captureTime;
        copy.captureTime = now;
    }
    UpdateSizeStatistics(frame.width, frame.height);
    ViEPixelBufferFrame record{&copy};
    DeliverPixelBufferFrame(&record);
    return 0;
}

}  // namespace vme_engine
