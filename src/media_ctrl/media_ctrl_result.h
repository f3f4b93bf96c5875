/* Media control: the result codes of every MediaCtrl* operation. The
 * service turns a non-zero code into an SDK error code. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_RESULT_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_RESULT_H

#include <stdint.h>

typedef uint32_t MediaCtrlResult;

enum {
    MEDIA_CTRL_OK = 0,
    MEDIA_CTRL_ERR_GENERAL = 1,         /* not found, copy failed, wait gave up */
    MEDIA_CTRL_ERR_PARAM = 3,           /* bad argument, block missing or not in use */
    MEDIA_CTRL_ERR_MEMORY = 4,          /* out of memory */
    MEDIA_CTRL_ERR_NO_ROOM = 5,         /* the room id has no control block */
    MEDIA_CTRL_ERR_MEDIA = 6,           /* a media-layer call failed */
    MEDIA_CTRL_ERR_JSON = 7,            /* building or decoding a JSON text failed */
    MEDIA_CTRL_ERR_SDP_MISMATCH = 8,    /* local and server descriptions do not match */
    MEDIA_CTRL_ERR_ADDRESS = 9,         /* the local media address is not an IP address */
    MEDIA_CTRL_ERR_PORT = 10,           /* no media port (socket creation failed) */
    MEDIA_CTRL_ERR_NO_ENTRY = 11,       /* no free table entry */
    MEDIA_CTRL_ERR_DIRECTION = 12,      /* the negotiated direction forbids it */
    MEDIA_CTRL_ERR_AUX_DOWN = 13,       /* screen-share down stream unused or someone else's */
    MEDIA_CTRL_NOTHING_TO_DO = 14,      /* no change, user not watched, video not open */
    MEDIA_CTRL_ERR_DEVICE = 15,         /* a device or capability query failed */
    MEDIA_CTRL_ERR_AUDIO_SETTING = 16,  /* volume, mute, route, scale or model setting failed */
    MEDIA_CTRL_ERR_CRYPTO = 17,         /* SRTP crypto parameters cannot be made */
    MEDIA_CTRL_ERR_NO_BLOCK = 19,       /* no control block */
    MEDIA_CTRL_ERR_NO_AUX = 20,         /* no screen-share stream */
    MEDIA_CTRL_ERR_SUBSCRIBE_MODE = 22, /* subscription refused in remote audio mode 2 */
    MEDIA_CTRL_ERR_STOP_AUDIO = 23,     /* stopping all remote audio failed */
    MEDIA_CTRL_ERR_NO_AUDIO_SSRC = 24,  /* no free audio receive SSRC */
    MEDIA_CTRL_ERR_NO_AUDIO_ENTRY = 25, /* no free audio down-stream entry */
    MEDIA_CTRL_ERR_VQE = 27,            /* a voice-quality read or write failed */
    MEDIA_CTRL_ERR_SR_ABILITY = 28      /* the super-resolution ability query failed */
};

#endif
