/* Everything media control core calls in media control's other files
 * and in media transport, gathered in one table of function
 * pointers. Production code calls through the table; tests install
 * recording fakes. MEDIA_CTRL_NEIGHBOURS_LIST(X) names each entry once as
 * X(result, name, (parameters)); an entry's default is the function of that
 * name. The table is only replaced while media control is down. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_NEIGHBOURS_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_NEIGHBOURS_H

#include <stdint.h>

#include "control_base/media_ctrl_cb.h"
#include "control_base/rtc_ext_media_state.h"
#include "dodada/export.h"
#include "media_ctrl/session/media_ctrl_later.h"
#include "media_ctrl/device/media_ctrl_raw.h"
#include "media_ctrl/config/media_ctrl_res_tables.h"
#include "media_transport/rtc_media_socket.h"
#include "support/kavo_thread.h"

#define MEDIA_CTRL_NEIGHBOURS_LIST(X)                                                                          \
    /* Media sockets. */                                                                                       \
    X(int32_t, RtcMediaSocketInit, (RtcMediaRecvFunc recvCallback))                                            \
    X(void, RtcMediaSocketUninit, (void))                                                                      \
    X(int32_t, RtcMediaCreateSocket, (uint32_t sessionId, uint32_t mediaType, const char *localAddr,           \
                                      uint16_t *port))                                                         \
    X(void, RtcMediaCloseSocket, (uint32_t sessionId, uint32_t mediaType))                                     \
    X(void, RtcMediaSetNeedProxy, (uint32_t flag))                                                             \
    X(int32_t, RtcMediaUpdateLocalAddr, (uint32_t sessionId, const char *localAddr, uint32_t socketMode))      \
    /* Resolution tables and up streams.    */                                                                    \
    X(void, MediaVideoResTableInit, (void))                                                                    \
    X(void, MediaVideoResTableApplyAll, (void))                                                                \
    X(uint32_t, MediaIsVideoResTableSet, (void))                                                               \
    X(void, MediaUpdateUpStream, (uint32_t disableAdjustResChanged))                                           \
    /* Screen share. */                                                                                        \
    X(uint32_t, MediaCtrlSetAuxPerfenence, (const char *roomId))                                               \
    /* Streams, capture and the settings of the other files. */                                             \
    X(uint32_t, MediaCtrlUpdateAudioDownStream, (MediaCtrlCbBlock *block, uint32_t streamMode))               \
    X(uint32_t, MediaCtrlTrackPushStream, (MediaCtrlCbId id, uint32_t mediaType, uint32_t action,             \
                                           uint32_t ssrc, uint32_t height, uint64_t streamUid))                \
    X(uint32_t, MediaCtrlOpenCapture, (MediaCtrlCbId id, uint32_t viewFlag))                                   \
    X(uint32_t, MediaCtrlCloseCaptureForce, (MediaCtrlCbId id))                                                \
    X(uint32_t, MediaCtrlSetMediaProcessEnableProc, (MediaCtrlCbBlock *block, const void *settings))          \
    X(uint32_t, MediaCtrlSetExtEncryptionConfigProc, (MediaCtrlCbBlock *block, uint32_t enable,                \
                                                      void *encryptCallback, void *decryptCallback))           \
    X(uint32_t, RtcExtMediaGetTextureSupport, (void))                                                          \
    X(uint32_t, RtcExtMediaVideoExternalUseTexture, (void))                                                    \
    /* Streams of a joined room. */                                                                            \
    X(uint32_t, MediaCtrlOpenStream, (MediaCtrlCbId id, const MediaCtrlSdpInfo *negotiated, uint32_t networkTest)) \
    X(uint32_t, MediaCtrlStartInitStream, (MediaCtrlCbId id, uint32_t isAudioSending))                         \
    X(uint32_t, MediaCtrlCloseStream, (MediaCtrlCbId id, uint32_t keepAudioRecv))                              \
    /* Waits of the stream-closed polls. */                                                                    \
    X(int32_t, KAVO_SleepMs, (uint32_t ms))

DODADA_EXTERN_C_BEGIN

#define MEDIA_CTRL_NEIGHBOURS_FIELD(ret, name, params) ret(*name) params;
typedef struct MediaCtrlNeighbours {
    MEDIA_CTRL_NEIGHBOURS_LIST(MEDIA_CTRL_NEIGHBOURS_FIELD)
} MediaCtrlNeighbours;
#undef MEDIA_CTRL_NEIGHBOURS_FIELD

const MediaCtrlNeighbours *MediaCtrlGetNeighbours(void);
const MediaCtrlNeighbours *MediaCtrlGetDefaultNeighbours(void);
/* Installs a table; its null entries keep the default. Null restores the
 * defaults. */
void MediaCtrlSetNeighbours(const MediaCtrlNeighbours *neighbours);

DODADA_EXTERN_C_END

#define MEDIA_CTRL_CALL(name) (MediaCtrlGetNeighbours()->name)

#endif
