/* Media control: the local camera picture and the local media switches.
 * The local preview outside a room, the camera re-opened after the
 * application was suspended, external frames handed to the media layer,
 * the picture-processing switches (beauty, brighten, super resolution),
 * capture and display parameters, and the local audio and video switches.
 * Most operations take a room id and fall back to the preview block
 * without one. Service main thread only; results are MediaCtrlResult
 * codes. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_LOCAL_VIEW_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_LOCAL_VIEW_H

#include <stdint.h>

#include "dodada/export.h"
#include "media_ctrl/device/media_ctrl_device.h"
// The local audio and video switches and the video up streams.
#include "media_ctrl/stream/media_ctrl_up_oper.h"
#include "media_layer/common/media_event_records.h"

DODADA_EXTERN_C_BEGIN

/* The local view request: the platform view handle (its reference travels
 * with the request) and the display mode. */
typedef struct MediaCtrlLocalViewRequest {
    void *view;
    uint32_t displayMode;
    uint32_t reserved;
} MediaCtrlLocalViewRequest;

/* Binds the local view on the room's block, or without a room id on the
 * first block in use; useConfiguredMode takes the configured display mode
 * instead of the request's. 3 for a missing request, else 0 or the
 * render's error. */
uint32_t MediaCtrlSetLocalVideoView(const char *roomId, uint32_t useConfiguredMode,
                                    const MediaCtrlLocalViewRequest *request);
/* After a renegotiation answer: a view bound without a room is rendered on
 * the room's own block. */
uint32_t MediaCtrlRenegoRefreshLocalRender(const char *roomId);

/* Local preview on the non-room block (created when missing); a second
 * start goes through the same steps on the same block. */
uint32_t MediaCtrlStartLocalPreview(const MediaCtrlDevice *device);
/* Closes the preview's capture and render; the block stays in use with
 * its session. 19 when there is no non-room block. */
uint32_t MediaCtrlStopLocalPreview(void);
/* Closes and reopens the camera of the room's block (or the lowest block in
 * use); 0 without doing anything when the capture is not on. */
uint32_t MediaCtrlReOpenCapture(const char *roomId);
/* Hands an external frame to the media layer; 1 when its stream is closed,
 * 19 without a block. roomId null: the lowest block in use. */
uint32_t MediaCtrlCaptureInput(const char *roomId, MediaRawFrame *frame);

/* Tells external media whether the room's media session takes texture
 * frames; 3 without a room id, 5 for a room without a block. */
uint32_t MediaCtrlSetTextureSupport(const char *roomId);
uint32_t MediaCtrlSetLocalViewMirror(const char *roomId, uint32_t mirror);
uint32_t MediaCtrlSetLocalViewDisplayMode(const char *roomId, uint32_t displayMode);
uint32_t MediaCtrlSetVideoEncoderMirror(const char *roomId, uint32_t enabled);
uint32_t MediaCtrlSetCaptureParam(const char *roomId, const RtcCaptureParam *captureParam);
uint32_t MediaCtrlSetDisplayParam(const char *roomId, const RtcRenderParam *renderParam);

/* Picture-processing switches: on the room's block, or stored for the
 * next session when the room has no block (0). */
uint32_t MediaCtrlSetVideoBeauty(const char *roomId, uint32_t enabled);
uint32_t MediaCtrlSetVideoBrighten(const char *roomId, uint32_t enabled);
uint32_t MediaCtrlEnableVideoSuperResolution(const char *roomId, uint32_t enabled);
/* 28 when the media layer cannot tell. */
uint32_t MediaCtrlGetSuperResolutionAbility(uint32_t *ability);
uint32_t MediaCtrlLoadVideoSuperResolutionModel(const char *path, uint32_t ability, uint32_t count);
uint32_t MediaCtrlUnloadVideoSuperResolutionModel(void);
/* Front camera and external encryption off, local audio and video on. */
void MediaCtrlResetLocalMediaSwitches(void);

DODADA_EXTERN_C_END

#endif
