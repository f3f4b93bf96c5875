/* VLRtcMediaEngine: hands bridges to the engine's media engine and frees
 * the bridges it replaces once no media thread can be inside them. */
#import "dodada/objc/VLRtcMediaEngine.h"

#include <mutex>
#include <new>
#include <vector>

#include "dodada/rtc/ivrtc_engine.h"
#include "dodada/rtc_error.h"
#include "objc/vl_engine_lease.h"
#import "objc/vl_media_engine_bridges.h"

using namespace velora::rtc;

namespace {

constexpr int kNoEngine = -1;

/* Held across each set operation, so the bridges kept here are those the
 * media engine holds, in the order it took them. */
std::mutex g_mutex;
VLRtcAudioFrameObserver *g_audio = nullptr;
VLRtcEncDecryptFrameObserver *g_crypt = nullptr;
std::vector<VLRtcVideoFrameObserver *> g_video;

IVRTCMediaEngine *MediaEngine()
{
    IVRTCEngine *engine = getVRtcEngine();
    return engine != nullptr ? engine->getMediaEngine() : nullptr;
}

/* The media engine and, for an observer, a new bridge holding it; 0, or
 * the code to return. */
template <typename Bridge>
int Prepare(id observer, IVRTCMediaEngine **media, Bridge **bridge)
{
    *media = MediaEngine();
    *bridge = nullptr;
    if (*media == nullptr) {
        return kNoEngine;
    }
    if (observer != nil) {
        *bridge = new (std::nothrow) Bridge(observer);
        if (*bridge == nullptr) {
            return static_cast<int>(RTC_ERR_CODE_MEMORY_NOT_ENOUGH);
        }
    }
    return 0;
}

/* Hands a new bridge (or none) for observer to set, keeps it in slot and
 * frees the one it replaced: once the media engine's set returns, no frame
 * is inside that one any more. */
template <typename Bridge, typename Set>
int Replace(id observer, Bridge *&slot, Set set)
{
    const VLEngineLease lease;  // the engine is not released under the call
    IVRTCMediaEngine *media = nullptr;
    Bridge *bridge = nullptr;
    const int prepared = Prepare(observer, &media, &bridge);
    if (prepared != 0) {
        return prepared;
    }
    Bridge *old = nullptr;
    uint32_t ret = 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        ret = set(media, bridge);
        old = slot;
        slot = bridge;
    }
    delete old;
    return static_cast<int>(ret);
}

}  // namespace

void VLRtcMediaEngineReleaseBridges()
{
    std::vector<VLRtcVideoFrameObserver *> video;
    VLRtcAudioFrameObserver *audio = nullptr;
    VLRtcEncDecryptFrameObserver *crypt = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        video.swap(g_video);
        audio = g_audio;
        crypt = g_crypt;
        g_audio = nullptr;
        g_crypt = nullptr;
    }
    for (VLRtcVideoFrameObserver *bridge : video) {
        delete bridge;
    }
    delete audio;
    delete crypt;
}

@implementation VLRtcMediaEngine

- (int)setVideoFrameObserver:(id<VLRtcVideoFrameDelegate>)observer
{
    const VLEngineLease lease;  // the engine is not released under the call
    IVRTCMediaEngine *media = nullptr;
    VLRtcVideoFrameObserver *bridge = nullptr;
    const int prepared = Prepare(observer, &media, &bridge);
    if (prepared != 0) {
        return prepared;
    }
    uint32_t ret = 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        ret = media->setVideoFrameObserver(bridge);
        if (bridge != nullptr && ret == 0) {
            // Video observers stay registered until the engine's release.
            g_video.push_back(bridge);
            bridge = nullptr;
        }
    }
    // A refused observer was never registered.
    delete bridge;
    return static_cast<int>(ret);
}

- (int)setAudioFrameObserver:(id<VLRtcAudioFrameDelegate>)observer
{
    return Replace(observer, g_audio, [](IVRTCMediaEngine *media, VLRtcAudioFrameObserver *bridge) {
        return media->setAudioFrameObserver(bridge);
    });
}

- (int)setEncDecryptFrameObserver:(id<VLRtcEncDecryptFrameDelegate>)observer
{
    return Replace(observer, g_crypt, [](IVRTCMediaEngine *media, VLRtcEncDecryptFrameObserver *bridge) {
        return media->setEncDecryptFrameObserver(bridge);
    });
}

@end
