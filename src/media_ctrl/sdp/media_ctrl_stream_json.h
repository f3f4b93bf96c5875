/* Media control: the join, up-stream and response JSON. The texts of the
 * join request besides the media description (the streams the client will
 * publish), the up-stream texts of a renegotiation, a change of the
 * published streams and a screen share, and the readers of the join,
 * renegotiation and app-set responses ("autoPushStream", "sdkConfig", the
 * media description, "userInfos"). Texts are printed formatted into
 * allocations the caller releases with KAVO_MemFree. Service main thread
 * only. Results: 0; 3 a missing argument; 7 a missing required member or a
 * node that cannot be made; 1 (user list) a bad user. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_STREAM_JSON_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_STREAM_JSON_H

#include <stdint.h>

#include "dodada/export.h"
#include "control_base/media_ctrl_sdp.h"
#include "control_base/media_ctrl_stream_tables.h"
#include "signalling/rtc_sig_parse.h"
#include "support/rtc_json.h"

/* Capacity of a remembered consumer-property name (32 characters). */
#define MEDIA_CTRL_PROPERTY_NAME_LEN 33U
#define MEDIA_CTRL_USER_NAME_LEN 129U

DODADA_EXTERN_C_BEGIN

/* The room's users with their streams, from a join or user-info response.
 * Made by MediaCtrlDecodeUserInfosJson, released with
 * MediaCtrlFreeUsersStreamsInfo. */
typedef struct RtcAdaptUserStreamsEntry {
    char userId[MEDIA_CTRL_ID_LEN];
    int64_t userUid;
    char userName[MEDIA_CTRL_USER_NAME_LEN];
} RtcAdaptUserStreamsEntry;

typedef struct RtcAdaptUsersStreamsInfo {
    uint32_t userCount;
    RtcAdaptUserStreamsEntry *users;         /* userCount entries */
    RtcAdaptStreamNotifyParam *streamParams; /* userCount entries, each with its stream lists */
} RtcAdaptUsersStreamsInfo;

/* Releases the record, its arrays and every user's stream lists; null is
 * accepted. */
void MediaCtrlFreeUsersStreamsInfo(RtcAdaptUsersStreamsInfo *info);

/* ---- Encoders ---- */

/* The join's media description text (the offer with "audioPolicy" and, for
 * a forwarding server, "channel_type") and its "autoPushStream" text (an
 * empty object without up-stream capabilities). */
uint32_t MediaCtrlEncodeJoinJson(uint32_t mediaFlags, const MediaCtrlLocalSdp *local, const void *defaultDownStream,
                                 const MediaCtrlUpStreamCaps *caps, uint32_t remoteAudioMode, uint32_t frameType,
                                 uint32_t forward, char **sdpText, char **upStreamText, uint32_t ltrFrame);
/* Adds "videoStreams"; omitIds leaves out "streamUid" and "ssrc". */
uint32_t MediaCtrlEncodeVideoUpStreamJson(const MediaCtrlVideoCodecEntry codecs[MEDIA_CTRL_CODEC_ENTRIES],
                                          const MediaCtrlUpStreamCaps *caps, uint32_t omitIds, RtcJson *root);
/* Appends the active aux stream to the existing "videoStreams". */
uint32_t MediaCtrlEncodeAuxUpStreamJson(const MediaCtrlVideoCodecEntry codecs[MEDIA_CTRL_CODEC_ENTRIES],
                                        const MediaCtrlAuxUpStream *aux, uint32_t omitIds, RtcJson *root);
/* Adds "audioStreams". */
uint32_t MediaCtrlEncodeAudioUpStreamJson(const MediaCtrlAudioCodecEntry codecs[MEDIA_CTRL_CODEC_ENTRIES],
                                          uint32_t audioBandwidth, const MediaCtrlUpStreamCaps *caps, RtcJson *root);
/* The published video streams and the aux stream; no text when caps has no
 * entry. */
uint32_t MediaCtrlEncodeVideoUpStreamJsonStr(const MediaCtrlSdpInfo *negotiated, const MediaCtrlUpStreamCaps *caps,
                                             const MediaCtrlAuxUpStream *aux, uint32_t omitIds, char **text);
/* The same with the audio stream: the renegotiation's up-stream text. */
uint32_t MediaCtrlEncodeUpstreamJson(const MediaCtrlSdpInfo *negotiated, const MediaCtrlUpStreamCaps *caps,
                                     const MediaCtrlAuxUpStream *aux, uint32_t omitIds, char **text);
/* The screen-share request text. */
uint32_t MediaCtrlEncodeAuxJson(const MediaCtrlSdpInfo *negotiated, const MediaCtrlAuxUpStream *aux,
                                uint32_t withDetails, char **text);
/* {"downstreams": [{"ssrc", "width", "height"}]} of the default down
 * stream. */
uint32_t MediaCtrlEncodeJoinDownStreamJson(const MediaCtrlDefaultDownStream *stream, char **text);
/* Appends the "reference_frame" consumer property of the entry. */
uint32_t MediaCtrlConsumerPropertiesJson(const MediaCtrlUpStreamCap *entry, RtcJson *array);

/* ---- Decoders ---- */

/* Reads the join response body into info, caps, the audio stream uid and,
 * when users is given, the user list (null when "userInfos" is bad). */
uint32_t MediaCtrlDecodeJoinRspJson(MediaCtrlSdpInfo *info, const void *defaultDownStream,
                                    MediaCtrlUpStreamCaps *caps, RtcAdaptUsersStreamsInfo **users,
                                    uint64_t *audioStreamUid, const RtcJson *body);
uint32_t MediaCtrlDecodeReNegoRspJson(MediaCtrlUpStreamCaps *caps, uint64_t *audioStreamUid, const RtcJson *body);
uint32_t MediaCtrlDecodeAppsetRspJson(MediaCtrlUpStreamCaps *caps, uint64_t *audioStreamUid, const char *text);
/* Reads an up-stream object: mode 1 for join and renegotiation responses
 * (records the dual-stream contents), 0 for app-set responses. */
void MediaCtrlDecodeUpStreamCapsJson(MediaCtrlUpStreamCaps *caps, uint64_t *audioStreamUid, const RtcJson *node,
                                     uint32_t mode);
void MediaCtrlParseConsumerPropertiesJson(MediaCtrlUpStreamCap *entry, const RtcJson *stream);
/* "sdkConfig"."paddingSwitch": "on" 1, "off" 0, else unchanged. */
void MediaCtrlSdkConfigJson(const RtcJson *body, MediaCtrlSdpInfo *info);
uint32_t MediaCtrlDecodeUserInfosJson(RtcAdaptUsersStreamsInfo **users, const RtcJson *array);
/* Reads the first "downstreams" element into the default down stream. */
uint32_t MediaCtrlDecodeDefaultStreamJson(MediaCtrlDefaultDownStream *stream, const RtcJson *body);

DODADA_EXTERN_C_END

#endif
