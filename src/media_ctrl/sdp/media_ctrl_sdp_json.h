/* Media control: the media description JSON. The offer written from the
 * local description (MediaCtrlLocalSdp), and the two parts of the server's
 * answer read into one MediaCtrlSdpInfo: the transport part (the
 * response's "sdp" object) and the negotiated part (the text in the first
 * "negSdp" element). Member names are read without regard to case. Service
 * main thread only.
 *
 * Results: 0; 3 a missing argument or an empty required array; 7 a missing
 * or mistyped required member, an unknown name or a node that cannot be
 * made; 1 a key that cannot be base64-encoded, decoded or copied. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_SDP_JSON_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_SDP_JSON_H

#include <stdint.h>

#include "dodada/export.h"
#include "control_base/media_ctrl_sdp.h"
#include "control_base/media_ctrl_stream_tables.h"
#include "support/rtc_json.h"

/* Crypto "type" on the wire. */
#define MEDIA_CTRL_WIRE_CRYPTO_FRAME 0    /* SRTP with key type 2 (application frame encryption) */
#define MEDIA_CTRL_WIRE_CRYPTO_SRTP 1     /* SRTP with key type 3 */
#define MEDIA_CTRL_WIRE_CRYPTO_NONE 2     /* no SRTP */

DODADA_EXTERN_C_BEGIN

/* Adds the offer's members to root: "ltrFrame", "frameType", "secCap",
 * "bandwidths", "crypto", "audios" and, when bit 0 of mediaFlags is set,
 * "videos". ltrFrame is the down-stream reference-frame capability. */
uint32_t MediaCtrlEncodeSdpJson(uint32_t mediaFlags, uint32_t frameType, const MediaCtrlLocalSdp *local,
                                RtcJson *root, uint32_t ltrFrame);
uint32_t MediaCtrlEncodeCryptojson(const MediaCtrlSrtpInfo *srtp, RtcJson *root, uint32_t frameType);
uint32_t MediaCtrlEncodeAudiojson(const MediaCtrlAudioCap *audio, RtcJson *root);
/* The five video entries and the aux entry. */
uint32_t MediaCtrlEncodeVideojson(const MediaCtrlVideoCap *video, const MediaCtrlVideoCap *aux, RtcJson *root);

/* Reads the answer's "sdp" object; caps (the up-stream list read from the
 * same response) gives the send SSRCs the server already assigned. */
uint32_t MediaCtrlDecodeSdpJson(MediaCtrlSdpInfo *info, const MediaCtrlUpStreamCaps *caps, const RtcJson *sdp);
/* Reads the first "negSdp" element (its "sdp" text). */
uint32_t MediaCtrlDecodeNegSdpJson(MediaCtrlSdpInfo *info, const RtcJson *entry);
/* Reads a "crypto" object into remote (cleared first). */
uint32_t MediaCtrlDecodeSdpCryptoJson(MediaCtrlCryptoParam *remote, const RtcJson *crypto);
/* Assigns the send SSRCs of the five stream types and the aux stream from
 * the range [sendSsrcBegin, sendSsrcEnd) and the up-stream list. */
void MediaCtrlDecodeSdpVideoSendSsrcJson(MediaCtrlSdpInfo *info, const MediaCtrlUpStreamCaps *caps,
                                         uint32_t sendSsrcBegin, uint32_t sendSsrcEnd);
/* Stream type of a content name ("slides" 0 .. "main" 4, any case); 5 for
 * a missing or non-string node or another name. */
uint32_t MediaCtrlGetStreamTypeByContent(const RtcJson *content);

DODADA_EXTERN_C_END

#endif
