/* Media control: the records the media layer takes for a control block's
 * streams (channel parameters, the four branches of a stream update), the
 * SSRCs of new down streams from the negotiated receive ranges, the
 * down-stream and view entries, the real sizes of up and down streams and
 * the lookups on the stream tables. No state of its own: everything lives
 * in the block and in g_mediaCfg. Service main thread only. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_STREAM_PARA_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_STREAM_PARA_H

#include <stdint.h>

#include "control_base/media_ctrl_cb.h"
#include "dodada/export.h"
#include "media_layer/common/media_chan_records.h"
#include "media_layer/common/media_update_records.h"

/* An SSRC allocator that found no free SSRC. */
#define MEDIA_CTRL_SSRC_NONE 0xFFFFFFFFU
/* Index answers of the lookups. */
#define MEDIA_CTRL_INDEX_NONE 255U
#define MEDIA_CTRL_VIEW_NONE MEDIA_CTRL_VIEWS
/* Down index of a view bound without a down stream. */
#define MEDIA_CTRL_DOWN_INDEX_NONE MEDIA_CTRL_DOWN_STREAMS

DODADA_EXTERN_C_BEGIN

/* Channel parameters of the stream named by chan->enMediaType. */
void MediaCtrlGetMediaChanPara(const MediaCtrlLocalSdp *local, const MediaCtrlSdpInfo *negotiated,
                               MediaChanParam *chan);
void MediaCtrlGetAudioMediaChanPara(const MediaCtrlLocalSdp *local, const MediaCtrlSdpInfo *negotiated,
                                    MediaAudioChanParam *audio);
void MediaCtrlGetVideoMediaChanPara(const MediaCtrlLocalSdp *local, const MediaCtrlSdpInfo *negotiated,
                                    MediaVideoChanParam *video);

/* The update branches: each sets direction and type of *update and
 * allocates its branch into update->param (freed with
 * MediaCtrlFreeStreamUpdateBranch). 0, 1 refused mode, 3 missing argument,
 * 4 out of memory. */
uint32_t MediaCtrlGetAudioUpStreamPara(MediaStreamUpdateParam *update, const MediaCtrlCbBlock *block);
uint32_t MediaCtrlGetVideoUpStreamPara(MediaStreamUpdateParam *update, const char *seqNo, MediaCtrlCbBlock *block);
uint32_t MediaCtrlGetAudioDownStreamPara(MediaStreamUpdateParam *update, const MediaCtrlCbBlock *block,
                                         uint32_t streamMode);
uint32_t MediaCtrlGetAudioDownStreamParaForSubscribeUser(MediaStreamUpdateParam *update,
                                                         const MediaCtrlCbBlock *block, uint32_t streamMode);
uint32_t MediaCtrlGetVideoDownStreamPara(MediaStreamUpdateParam *update, const MediaCtrlCbBlock *block);
void MediaCtrlFreeStreamUpdateBranch(MediaStreamUpdateParam *update);
/* Copies the bandwidth the media layer granted back into the down streams
 * (matched by SSRC). */
void MediaCtrlSyncDownStreamBySsrc(const MediaVideoDownStreamParam *param, MediaCtrlDownStream *downStreams);

/* Size an up stream is sent with (entry index of the up-stream table). */
void MediaCtrlGetUpRealResolution(const MediaCtrlUpStream *upStreams, uint32_t index, uint16_t *width,
                                  uint16_t *height);
/* Default resolution of a stream type in an aspect-ratio class. */
uint16_t MediaCtrlGetDefaultResWidth(uint32_t streamType, uint32_t ratioType);
uint16_t MediaCtrlGetDefaultResHeight(uint32_t streamType, uint32_t ratioType);
/* 0 to 4 by picture size. */
uint32_t MediaCtrlGetResolutionLevel(uint16_t size);
/* The published stream to watch for a stream type. */
void MediaCtrlGetRealVideoDimension(uint32_t streamType, const MediaCtrlUpStreamCaps *caps,
                                    MediaCtrlVideoDimension *dimension);
void MediaCtrlGetRealVideoDimensionEx(uint32_t streamType, const MediaCtrlUpStreamCaps *caps,
                                      MediaCtrlVideoDimension *dimension);

/* SSRC allocation from the negotiated receive ranges. */
uint32_t MediaCtrlGetSsrc(const MediaCtrlCbBlock *block, const char *userId);
uint32_t MediaCtrlGetFreeSsrc(const MediaCtrlCbBlock *block, const MediaCtrlDownStream *rebuilt,
                              const char *userId);
uint32_t MediaCtrlGetNewAudioDownStreamSsrc(const MediaCtrlCbBlock *block);

void MediaCtrlSetDownStreamInfo(MediaCtrlDownStream *entry, const MediaCtrlWatchViewInfo *request, uint32_t ssrc,
                                const MediaCtrlVideoDimension *dimension);
void MediaCtrlSetDownStreamBwInfo(MediaCtrlDownStream *entry, const MediaCtrlVideoDimension *dimension);
void MediaCtrlSetAudioDownStreamInfo(MediaCtrlAudioDownStream *entry, uint32_t ssrc, const char *userId,
                                     const char *roomId);
void MediaCtrlCbGetDefaultDownStream(MediaCtrlCbId id, MediaCtrlDefaultDownStream *out);

/* Lookups. */
void MediaCtrlGetUserIdFromSsrc(const MediaCtrlCbBlock *block, uint32_t ssrc, char *userId, uint32_t size,
                                uint32_t *streamType);
void MediaCtrlGetStreamIdFromSsrc(const MediaCtrlCbBlock *block, uint32_t ssrc, uint64_t *streamId);
uint32_t MediaCtrlGetDownStreamIndexByUserId(const MediaCtrlDownStream *downStreams, const char *userId);
uint32_t MediaCtrlGetAudioDownStreamIndexByUserId(const MediaCtrlCbBlock *block, const char *userId);
uint32_t MediaCtrlGetFreeDownStreamIndex(const MediaCtrlDownStream *downStreams);
uint32_t MediaCtrlGetFreeAudioDownStreamIndex(const MediaCtrlAudioDownStream *audioDownStreams);
/* MediaCtrlIsVideoDownStreamSsrc, MediaCtrlIsAudioDownStreamSsrc:
 * control_base/media_ctrl_stream_tables.h. */

/* View bindings: the 25 bindings of the table owner (the block). */
/* The media layer's video codec of a codec-table index. */
uint32_t MediaCtrlConvertVideoCodecType(uint32_t codecIndex);
uint32_t MediaCtrlGetViewIndexByView(const MediaCtrlCbBlock *owner, uint64_t view);
uint32_t MediaCtrlGetViewIndexByUserId(const MediaCtrlCbBlock *owner, const char *userId);
uint32_t MediaCtrlGetViewIndexByDownStreamIndex(const MediaCtrlCbBlock *owner, const char *userId,
                                                uint32_t downIndex);
uint32_t MediaCtrlGetAllIndexFromUserId(uint32_t *indices, uint32_t *count, const MediaCtrlCbBlock *owner,
                                        const char *userId);
uint32_t MediaCtrlAddViewInfo(MediaCtrlCbBlock *owner, const MediaCtrlWatchViewInfo *request, uint32_t downIndex);
uint32_t MediaCtrlCopyViewInfo(MediaCtrlCbBlock *owner, const MediaCtrlViewInfo *saved, uint32_t downIndex,
                               const char *userId);
void MediaCtrlRemoveViewInfo(MediaCtrlCbBlock *owner, const char *userId);

DODADA_EXTERN_C_END

#endif
