/* Media control: the video up streams a block publishes (5 entries), the
 * audio encoder switch, capability changes with the camera follow-up, the
 * encoder mirror and the delayed switch-on of long-term reference frames.
 * Service main thread only. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_UP_STREAM_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_UP_STREAM_H

#include <stdint.h>

#include "control_base/media_ctrl_cb.h"
#include "dodada/export.h"

#define MEDIA_CTRL_MEDIA_AUDIO 0U
#define MEDIA_CTRL_MEDIA_VIDEO 1U

DODADA_EXTERN_C_BEGIN

uint32_t MediaCtrlGetUpStream(MediaCtrlCbId id, MediaCtrlUpStream *out);
uint32_t MediaCtrlSetUpStream(MediaCtrlCbId id, const MediaCtrlUpStream *table, uint32_t audioOper);
uint32_t MediaCtrlIsAnyUpStreamSet(const MediaCtrlCbBlock *block);
uint32_t MediaCtrlOperateAudioUpStream(MediaCtrlCbId id, uint32_t flag, uint32_t isStart, uint32_t isUserListOper);
uint32_t MediaCtrlStartUpStream(MediaCtrlCbId id, const char *seqNo, uint32_t mediaType);
uint32_t MediaCtrlStopUpStream(MediaCtrlCbId id, uint32_t mediaType);
void MediaCtrlSetUpStreamCaps(MediaCtrlCbId id, const MediaCtrlUpStreamCaps *answer, uint32_t isNetWorkTestJoin);
void MediaCtrlSetDefaultUpStream(MediaCtrlUpStream *table, const MediaCtrlUpStreamCap *cap, uint32_t ssrc);
void MediaUpdateWatchedFlagStream(const MediaCtrlUpStream *oldTable, MediaCtrlUpStream *newTable);
void MediaUpdateUpStream(uint32_t isAdjustResChanged);
void MediaUpdateUpStreamForCb(MediaCtrlCbId id, uint32_t isAdjustResChanged);
void MediaUpdateCameraParam(MediaCtrlCbId id);
uint32_t MediaCtrlSetVideoEncoderMirrorProc(MediaCtrlCbId id, uint32_t mirror);
uint32_t MediaCtrlMuteLocalAudioStreamProc(MediaCtrlCbId id, uint32_t mute);
void MediaCtrlTrackVideoPushStream(MediaCtrlCbId id, const MediaCtrlUpStream *oldTable,
                                   const MediaCtrlUpStream *newTable);
uint32_t MediaCtrlReferenceFrameChange(MediaCtrlCbId id, uint32_t ltrSwitch);
uint32_t MediaCtrlStartReferenceFrameChangeTimer(MediaCtrlCbId id);
void MediaCtrlSetLtrfType(MediaCtrlCbBlock *block, uint32_t ltrSwitch);

DODADA_EXTERN_C_END

#endif
