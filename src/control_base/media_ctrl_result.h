/* Media control: the result codes of every MediaCtrl* operation. The
 * service turns a non-zero code into an SDK error code. */
#ifndef DODADA_CONTROL_BASE_MEDIA_CTRL_RESULT_H
#define DODADA_CONTROL_BASE_MEDIA_CTRL_RESULT_H

#include <stdint.h>

typedef uint32_t MediaCtrlResult;

#define MEDIA_CTRL_OK 0U
#define MEDIA_CTRL_ERR_GENERAL 1U /* not found, copy failed, wait gave up */
#define MEDIA_CTRL_ERR_PARAM 3U /* bad argument, block missing or not in use */
#define MEDIA_CTRL_ERR_MEMORY 4U /* out of memory */
#define MEDIA_CTRL_ERR_NO_ROOM 5U /* the room id has no control block */
#define MEDIA_CTRL_ERR_MEDIA 6U /* a media-layer call failed */
#define MEDIA_CTRL_ERR_JSON 7U /* building or decoding a JSON text failed */
#define MEDIA_CTRL_ERR_SDP_MISMATCH 8U /* local and server descriptions do not match */
#define MEDIA_CTRL_ERR_ADDRESS 9U /* the local media address is not an IP address */
#define MEDIA_CTRL_ERR_PORT 10U /* no media port (socket creation failed) */
#define MEDIA_CTRL_ERR_NO_ENTRY 11U /* no free table entry */
#define MEDIA_CTRL_ERR_DIRECTION 12U /* the negotiated direction forbids it */
#define MEDIA_CTRL_ERR_AUX_DOWN 13U /* screen-share down stream unused or someone else's */
#define MEDIA_CTRL_NOTHING_TO_DO 14U /* no change, user not watched, video not open */
#define MEDIA_CTRL_ERR_DEVICE 15U /* a device or capability query failed */
#define MEDIA_CTRL_ERR_AUDIO_SETTING 16U /* volume, mute, route, scale or model setting failed */
#define MEDIA_CTRL_ERR_CRYPTO 17U /* SRTP crypto parameters cannot be made */
#define MEDIA_CTRL_ERR_NO_BLOCK 19U /* no control block */
#define MEDIA_CTRL_ERR_NO_AUX 20U /* no screen-share stream */
#define MEDIA_CTRL_ERR_SUBSCRIBE_MODE 22U /* subscription refused in remote audio mode 2 */
#define MEDIA_CTRL_ERR_STOP_AUDIO 23U /* stopping all remote audio failed */
#define MEDIA_CTRL_ERR_NO_AUDIO_SSRC 24U /* no free audio receive SSRC */
#define MEDIA_CTRL_ERR_NO_AUDIO_ENTRY 25U /* no free audio down-stream entry */
#define MEDIA_CTRL_ERR_VQE 27U /* a voice-quality read or write failed */
#define MEDIA_CTRL_ERR_SR_ABILITY 28U /* the super-resolution ability query failed */

#endif
