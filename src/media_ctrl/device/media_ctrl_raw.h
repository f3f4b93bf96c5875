/* Media control: raw media frames for the application and the audio-file
 * mixing hooks. Media control registers its own frame callbacks with the
 * media layer, turns each frame into a MediaCtrlRawDataFrame and calls the
 * application's raw-data callback on the media layer's thread; the audio
 * callbacks also mix the audio-file players into the captured and the
 * played-out audio while mixing is on.
 *
 * Raw-data settings of a block: rawDataCfg.rawOut = audio capture,
 * post-process and mixed output; rawDataCfg.mediaProcess = video capture
 * and decoded output. Settings given while no block exists are kept:
 * audio ones for every later session, video ones for the next. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_RAW_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_RAW_H

#include <stdint.h>

#include "control_base/media_ctrl_cb.h"
#include "dodada/export.h"
#include "dodada/rtc_frame_crypt.h"
#include "dodada/rtc_raw_data_frame.h"
#include "media_layer/common/media_event_records.h"

DODADA_EXTERN_C_BEGIN

/* The setting record of MediaCtrlSetMediaProcessEnableProc: media type 0
 * audio (capture, post-process, mixed output), 1 video (capture, decoded
 * output). */
typedef struct MediaCtrlMediaProcessSettings {
    uint32_t mediaType;
    uint32_t value1;
    uint32_t value2;
    uint32_t value3;
} MediaCtrlMediaProcessSettings;

void MediaCtrlSetRawDataCallback(MediaCtrlRawDataCallback callback);
MediaCtrlRawDataCallback MediaCtrlGetRawDataCallback(void);

/* settings: a MediaCtrlMediaProcessSettings. Always 0. */
uint32_t MediaCtrlSetMediaProcessEnableProc(MediaCtrlCbBlock *block, const void *settings);
/* The media layer's global audio callbacks from a copy of a block's
 * settings (0, or 15 when refused). */
uint32_t MediaCtrlSetAudioRawCallbacks(MediaCtrlRawDataCfg settings);
uint32_t MediaCtrlSetVideoRawCallbacks(MediaCtrlCbBlock *block);
void MediaCtrlSetAudioRawDataForReJoin(MediaCtrlCbId id);
/* At session start: applies pending raw-data settings, the external frame
 * outputs and the external encryption hooks. */
void MediaCtrlExtFrameOutAndRawDataConfigInit(MediaCtrlCbBlock *block);

/* The mixing hooks on the block's session: 0 or 15. */
uint32_t MediaCtrlSetAudioMixingDataProc(MediaCtrlCbBlock *block, MediaFrameCallback captureFunc,
                                         MediaFrameCallback postProcessFunc);
void MediaCtrlEnableAudioMixing(MediaCtrlCbBlock *block);
void MediaCtrlDisableAudioMixing(MediaCtrlCbBlock *block);
uint32_t MediaCtrlEnableEffectsMixing(MediaCtrlCbBlock *block);
uint32_t MediaCtrlDisableEffectsMixing(MediaCtrlCbBlock *block);

/* The frame callbacks registered with the media layer: 0, or 1 for a
 * missing or malformed frame, an unknown block or stream. */
uint32_t MediaCtrlRawDataRenderFrameOutputCallback(MediaSessionId sessionId, MediaRawFrame *frame);
uint32_t MediaCtrlRawDataCaptureFrameOutputCallback(MediaSessionId sessionId, MediaRawFrame *frame);
uint32_t MediaCtrlRawDataAudioMixedFrameOutputCallback(MediaSessionId sessionId, MediaRawFrame *frame);
/* The same in the media layer's callback form (what is registered). */
void MediaCtrlRawDataRenderFrameOutputHook(MediaSessionId sessionId, MediaRawFrame *frame);
void MediaCtrlRawDataCaptureFrameOutputHook(MediaSessionId sessionId, MediaRawFrame *frame);
void MediaCtrlRawDataAudioMixedFrameOutputHook(MediaSessionId sessionId, MediaRawFrame *frame);

/* External frame encryption. The application's callbacks get the room
 * handle, the media type (0 audio, 1 video, 2 data) and the frame record,
 * whose capacity is the frame buffer's size. */
typedef RtcFrameCryptParams MediaCtrlCryptFrame;

/* enable non-zero needs both callbacks (refused with 1 otherwise, nothing
 * changed). With a block the hooks are registered (or, disabled,
 * unregistered) for audio, video and data at once. */
uint32_t MediaCtrlSetExtEncryptionConfigProc(MediaCtrlCbBlock *block, uint32_t enable, void *encryptCallback,
                                             void *decryptCallback);
uint32_t MediaCtrlSetMediaAudioEncryptDecryptProc(MediaCtrlCbBlock *block, MediaFrameCallback encrypt,
                                                  MediaFrameCallback decrypt);
uint32_t MediaCtrlSetMediaVideoEncryptDecryptProc(MediaCtrlCbBlock *block, MediaFrameCallback encrypt,
                                                  MediaFrameCallback decrypt);
uint32_t MediaCtrlSetMediaDataEncryptDecryptProc(MediaCtrlCbBlock *block, MediaFrameCallback encrypt,
                                                 MediaFrameCallback decrypt);
/* Registers the hooks for all three media types when external encryption
 * is on, none otherwise (session start). */
void MediaCtrlApplyExtEncryption(MediaCtrlCbBlock *block);
uint32_t MediaCtrlIsExtEncryptEnable(void);
uint32_t MediaCtrlMediaEncryptFrameOutputCallback(MediaSessionId sessionId, MediaRawFrame *frame);
uint32_t MediaCtrlMediaDecryptFrameOutputCallback(MediaSessionId sessionId, MediaRawFrame *frame);
void MediaCtrlMediaEncryptFrameOutputHook(MediaSessionId sessionId, MediaRawFrame *frame);
void MediaCtrlMediaDecryptFrameOutputHook(MediaSessionId sessionId, MediaRawFrame *frame);

/* The server's video transport switches (2: no change): 0, 11 while
 * application frame encryption is on in mode 0 (it stays on), 19 without a
 * block, or the video re-initialisation result. */
uint32_t MediaCtrlCheckVideoPoorNetworkMode(const char *roomId, uint32_t mode, uint32_t secCap, uint32_t bwe);
uint32_t MediaCtrlReInitVideo(MediaCtrlCbBlock *block, uint32_t mode);

DODADA_EXTERN_C_END

#endif
