/* Records of the relaying of a call to external live-streaming (RTMP)
 * addresses: the addresses to publish to and the transcoding layout. */
#ifndef DODADA_RTC_PUBLISH_STREAM_H
#define DODADA_RTC_PUBLISH_STREAM_H

#include <stdint.h>

#include "dodada/export.h"

/* Most addresses one publish task sends to. */
#define RTC_PUBLISH_MAX_URLS 5U
/* Capacity of one address, terminator included. */
#define RTC_PUBLISH_URL_LEN 1025
/* Most users whose streams enter the transcoded output. */
#define RTC_TRANSCODING_MAX_USERS 50U
#define RTC_TRANSCODING_USER_ID_LEN 65

DODADA_EXTERN_C_BEGIN

typedef struct RtcPublishStreamUrls {
    uint32_t urlCount;                                    /* 1 to 5 */
    char urls[RTC_PUBLISH_MAX_URLS][RTC_PUBLISH_URL_LEN]; /* zero-terminated addresses */
} RtcPublishStreamUrls;

/* One user of the layout and which of their streams it takes (1 = taken). */
typedef struct RtcTransCodingUser {
    char userId[RTC_TRANSCODING_USER_ID_LEN];
    uint32_t main;
    uint32_t slides;
    uint32_t desktop;
    uint32_t audio;
} RtcTransCodingUser;

typedef struct RtcTransCodingConfig {
    int32_t width;
    int32_t height;
    int32_t videoBitrate;
    int32_t videoFramerate;
    int32_t videoGop;          /* key-frame interval */
    int32_t audioSampleRate;
    int32_t audioBitrate;
    int32_t audioChannels;
    int32_t tmplate;           /* layout template */
    uint32_t userCount;        /* 1 to 50 */
    RtcTransCodingUser users[RTC_TRANSCODING_MAX_USERS];
} RtcTransCodingConfig;

DODADA_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(RtcPublishStreamUrls) == 5132, "RtcPublishStreamUrls is 5132 bytes");
static_assert(sizeof(RtcTransCodingUser) == 84, "RtcTransCodingUser is 84 bytes");
static_assert(sizeof(RtcTransCodingConfig) == 4240, "RtcTransCodingConfig is 4240 bytes");
#else
_Static_assert(sizeof(RtcPublishStreamUrls) == 5132, "RtcPublishStreamUrls is 5132 bytes");
_Static_assert(sizeof(RtcTransCodingUser) == 84, "RtcTransCodingUser is 84 bytes");
_Static_assert(sizeof(RtcTransCodingConfig) == 4240, "RtcTransCodingConfig is 4240 bytes");
#endif

#endif
