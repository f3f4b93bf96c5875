/* The media-path measurement as the room session, media control and the
 * media send path use it: one manager per room, held by the room's media
 * control block. */
#ifndef DODADA_MEDIA_CTRL_RTC_ENTRUCK_H
#define DODADA_MEDIA_CTRL_RTC_ENTRUCK_H

#include <stdint.h>

#include "dodada/export.h"
#include "media_ctrl/entruck/rtc_entruck_recv.h"

DODADA_EXTERN_C_BEGIN

/* At the JOIN_ROOM response of the current room: makes its manager (kept
 * disabled unless media configuration 14 is set; period from id 15). 0, or
 * -1 without a current room or its media control block. */
int32_t RtcEntruckProtInit(void);
/* At leave: stops and frees the manager (none: nothing). Always 0. */
int32_t RtcEntruckProtDestroy(void *manager);
/* Codec-change callback (key 1): direction 1 local, 0 remote. 0, or -1
 * when the current room has no manager. */
int32_t RtcEntruckVideoCodecChgProc(uint32_t ssrc, uint32_t direction, uint32_t create);
uint32_t RtcEntruckIsEnabled(void *manager);
/* The send hook: writes the 16-byte header for one outgoing RTP packet of
 * the session into header (capacity bytes). 0, or -1. */
int32_t RtcEntruckSendPkt(uint32_t sessionId, const uint8_t *rtp, uint32_t length, uint8_t *header,
                          uint32_t capacity, uint32_t *headerLength);

DODADA_EXTERN_C_END

#ifdef __cplusplus
#include <memory>

struct MediaCtrlCbBlock;
class RtcEntruckMgr;
struct RtcEntruckHooks;
/* The manager of a media control block, made from the media configuration
 * (ids 14 and 15) when it has none; hooks null: media control's send and the
 * statistics. 0, or -1 without a block. */
int32_t RtcEntruckProtInitBlock(MediaCtrlCbBlock *block, const RtcEntruckHooks *hooks);
/* The block's manager (null for none), kept alive while held. */
std::shared_ptr<RtcEntruckMgr> RtcEntruckOfBlock(const MediaCtrlCbBlock *block);
#endif

#endif
