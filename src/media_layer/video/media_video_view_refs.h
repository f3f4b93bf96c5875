/* References on the application's views carried to "RTCV-Process". A
 * message that names views holds one reference per view entry from its
 * post to the end of its handling: the poster takes them before the post
 * and gives them back itself when the post is refused; the message's
 * handler gives them back once the operation has run, on every path. An
 * operation called on the video thread itself neither takes nor gives any,
 * as no message carried its views. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_VIDEO_VIEW_REFS_H
#define DODADA_MEDIA_LAYER_MEDIA_VIDEO_VIEW_REFS_H

#include <cstdint>

#include "media_layer/common/media_log.h"
#include "media_layer/common/media_update_records.h"

/* The view of a watched stream entry (null for none). */
void *VideoViewOf(const MediaVideoDownStreamInfo &info);

/* One reference on view, or given back (logged under module; nothing for
 * a null view). */
void VideoRetainCarriedView(MediaLogModule module, void *view);
void VideoReleaseCarriedView(MediaLogModule module, void *view);

/* The same for the views of the first count entries of a watched list
 * (count is capped to the list's 25 entries). */
void VideoRetainCarriedViews(MediaLogModule module, const MediaVideoDownStreamParam *down, uint32_t count);
void VideoReleaseCarriedViews(MediaLogModule module, const MediaVideoDownStreamParam *down, uint32_t count);

#endif
