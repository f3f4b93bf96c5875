/* Media control: what the local user sends, by room id: the up streams the
 * server asks for, the local audio and video switches, the up-stream
 * capability report and texts, and the media side of a role change
 * (renegotiation). Service main thread only; results are media-control
 * codes, 5 for a room id no block holds. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_UP_OPER_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_UP_OPER_H

#include <stdint.h>

#include "control_base/media_ctrl_cb.h"
#include "dodada/export.h"
#include "media_ctrl/stream/media_ctrl_up_stream.h"
#include "support/rtc_json.h"

/* Length of the two texts of MediaCtrlGetUpstreamCapsInfo. */
#define MEDIA_CTRL_CAPS_INFO_LEN 128U

DODADA_EXTERN_C_BEGIN

/* out: five copies of the up streams, those whose SSRC is among the first
 * count (at most 5) of ssrcs marked watched. 0 when one was marked, 1 when
 * none. */
uint32_t MediaCtrlGetUpstreamBySsrc(const char *roomId, MediaCtrlUpStream *out, const uint32_t *ssrcs,
                                    uint32_t count);
/* Applies a watched-stream table; for video (mediaKind 1) restarts the up
 * streams unless local video is off (1). 12 when sending is not allowed. */
uint32_t MediaCtrlOperUpStream(const char *roomId, uint32_t value, const MediaCtrlUpStream *table,
                               uint32_t mediaKind, uint32_t flag);
uint32_t MediaCtrlStartVideoUpStream(const char *roomId, uint32_t start);
/* Reports the up-stream capabilities (event 21) when they differ from the
 * last report; 1 when reported, else 0. */
uint32_t MediaCtrlGetUpstreamCapsJson(const char *roomId);
/* "main,slides" and "1280x720,320x180" style lists of the capabilities of
 * block id (each MEDIA_CTRL_CAPS_INFO_LEN bytes). */
void MediaCtrlGetUpstreamCapsInfo(MediaCtrlCbId id, char *types, char *sizes);
uint32_t MediaCtrlGetVideoUpStreamIdBySsrc(const char *roomId, uint32_t ssrc, uint64_t *streamId);
uint32_t MediaCtrlUpStreamCapsExistStreamId(const char *roomId, const char *streamId);
uint32_t MediaCtrlGetLocalAudioEnabled(uint32_t *enabled);
uint32_t MediaCtrlGetLocalVideoEnabled(uint32_t *enabled);
/* An empty room id stores the switch for the next room. */
uint32_t MediaCtrlEnableLocalAudio(const char *roomId, uint32_t enable);
uint32_t MediaCtrlEnableLocalVideo(const char *roomId, uint32_t enable);
uint32_t MediaCtrlEnableLocalVideoForMeeting(const char *roomId, uint32_t enable);
uint32_t MediaCtrlMuteLocalAudioStream(const char *roomId, uint32_t muted);
/* Direction 0 or 1: *json the up-streams text (new allocation) and the
 * camera opened; any other direction leaves *json unset. */
uint32_t MediaCtrlRenegoReq(const char *roomId, uint32_t direction, char **json);
/* body: the SWITCH_ROLE answer's body or null. */
uint32_t MediaCtrlRenegoRsp(const char *roomId, uint32_t direction, uint32_t changed, const RtcJson *body,
                            uint32_t success, uint32_t isAudioSending, uint32_t isVideoSending);
/* Fills the five negotiated per-layer send SSRCs from the capabilities and
 * the free SSRCs of the send range. Always 0. */
uint32_t MediaCtrlRenegoDecodeSendSsrcJson(MediaCtrlSdpInfo *negotiated, const MediaCtrlUpStreamCaps *caps);

DODADA_EXTERN_C_END

#endif
