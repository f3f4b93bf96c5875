// References on the views that video-thread messages carry.
#include "media_layer/video/media_video_view_refs.h"

#include "support/media_view_ref.h"

namespace {

// Both list walks clamp through this, so a count of 30 visits 25 entries and a count of 3 visits
// 3.
uint32_t Entries(uint32_t count)
{
    return count < MEDIA_VIDEO_DOWN_STREAMS ? count : MEDIA_VIDEO_DOWN_STREAMS;
}

}  // namespace

void *VideoViewOf(const MediaVideoDownStreamInfo &info)
{
    // The view travels as an integer; an entry whose ulRender is 0 yields null, which retain and
    // release skip.
    return reinterpret_cast<void *>(static_cast<uintptr_t>(info.ulRender));
}

void VideoRetainCarriedView(MediaLogModule module, void *view)
{
    if (view == nullptr) {
        return;
    }
    MediaCallObjectiveCRetain(view);
    MEDIA_LOGI(module, "retain view %p", view);
}

void VideoReleaseCarriedView(MediaLogModule module, void *view)
{
    if (view == nullptr) {
        return;
    }
    MediaCallObjectiveCRelease(view);
    // The view may already be gone here, so only its pointer value is printed.
    MEDIA_LOGI(module, "release view %p", view);
}

void VideoRetainCarriedViews(MediaLogModule module, const MediaVideoDownStreamParam *down, uint32_t count)
{
    if (down == nullptr) {
        return;
    }
    // A view named by two entries is retained twice, so the release must see the same entries and
    // count to balance.
    for (uint32_t i = 0; i < Entries(count); ++i) {
        VideoRetainCarriedView(module, VideoViewOf(down->stDownStream[i]));
    }
}

void VideoReleaseCarriedViews(MediaLogModule module, const MediaVideoDownStreamParam *down, uint32_t count)
{
    if (down == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < Entries(count); ++i) {
        VideoReleaseCarriedView(module, VideoViewOf(down->stDownStream[i]));
    }
}
