/* Media control: the media events about single streams turned into reports
 * for the service: first decode of a remote video (report 1 once per
 * screen-share watch, 33 for camera video), stream-id changes, the
 * voice-activated view (24), remote render sizes (25), the status flags of
 * the local up streams, the first local video frame (28), the first remote
 * audio (26) and the first sent audio frame (27).
 *
 * Service main thread, except MediaCtrlNotifyAudioFrameSend, which runs on
 * the media send thread and shares only the block's first-audio flag (read
 * and set atomically) with the main thread. Results: 0; 3 for an empty
 * payload or no control block for the session; 21 where noted. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_FRAME_EVENTS_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_FRAME_EVENTS_H

#include <stdint.h>

#include "control_base/media_ctrl_cb.h"
#include "dodada/export.h"
#include "media_layer/common/media_event_records.h"
#include "media_layer/common/media_update_records.h"

/* Result when no down stream holds the voice-activated view (user "0"). */
#define MEDIA_CTRL_ERR_NO_VOICE_VIEW 21U
/* User id of the voice-activated view. */
#define MEDIA_CTRL_VOICE_VIEW_USER "0"

DODADA_EXTERN_C_BEGIN

uint32_t MediaCtrlMediaDecodeSuccProc(uint32_t sessionId, const MediaDecodeSuccessInfo *info);
uint32_t MediaCtrlMediaStreamIdChangedProc(uint32_t sessionId, const MediaStreamIdChangeInfo *info);
/* 21 when no down stream has the user id "0". */
uint32_t MediaCtrlVoiceActivatedVideoStreamIdChanged(uint32_t sessionId, const MediaStreamIdChangeInfo *info);
uint32_t MediaCtrlRenderStateChanged(uint32_t sessionId, const MediaDecodeSuccessInfo *info);

/* Stores the strategy's status flags into the block's up streams; nothing
 * is reported. */
uint32_t MediaCtrlMediaUpStreamMsgProc(uint32_t sessionId, const MediaUpStreamReport *report);
void MediaCtrlUpdateUpStreamFlags(const MediaUpStreamReport *report, MediaCtrlUpStream *upStreams);
/* 1 when an entry's status flag differs from the entry of the same SSRC in
 * after, else 0. */
uint32_t MediaCtrlUpStreamFlagsChanged(const MediaCtrlUpStream *before, const MediaCtrlUpStream *after);

uint32_t MediaCtrlFirstLocalVideoFrame(uint32_t sessionId);
uint32_t MediaCtrlFirstRemoteAudioDecoded(uint64_t value);
/* Media send thread: reports the first sent audio frame of an enabling;
 * not while the microphone is failing (what is sent then was never
 * captured), so the first packet after it works is the one reported. */
void MediaCtrlNotifyAudioFrameSend(uint32_t sessionId);
/* Follows the microphone from the media layer's local audio states (event
 * 17: state, error, device type): a failed state with a capture device
 * error marks it failing; a started up stream, or a capture device that
 * works again, clears the mark. Process-wide, like the device. */
void MediaCtrlTrackLocalCapture(uint32_t state, uint32_t error, uint32_t deviceType);
uint32_t MediaCtrlLocalCaptureFailing(void);
/* Forgets the mark (media control start-up). */
void MediaCtrlResetLocalCapture(void);

/* The millisecond clock of the first-frame reports (KAVO_GetTimeMs by
 * default); tests install their own. Null restores the default. */
typedef uint64_t (*MediaCtrlEventClockFunc)(void);
void MediaCtrlSetEventClock(MediaCtrlEventClockFunc clock);
uint64_t MediaCtrlEventNowMs(void);

DODADA_EXTERN_C_END

#endif
