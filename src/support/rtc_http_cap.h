/* The bound on what one HTTP answer may bring into memory, shared by every
 * libcurl user of the project (the HTTP transport, the route-service client,
 * the analytics framework): 8 MiB of body, counted both as it arrives on the
 * wire (before any content decoding) and as it is kept (after decoding), so
 * that neither a compressed bomb nor an endless body can grow a process. */
#ifndef DODADA_SUPPORT_RTC_HTTP_CAP_H
#define DODADA_SUPPORT_RTC_HTTP_CAP_H

#include <curl/curl.h>
#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Largest answer body kept or received, in bytes (8 MiB). */
#define RTC_HTTP_MAX_BODY_LEN (8u * 1024u * 1024u)

/* 1 when a body already holding have bytes may take more bytes and stay
 * within RTC_HTTP_MAX_BODY_LEN; 0 otherwise (overflow included). */
int RtcHttpBodyFits(uint64_t have, uint64_t more);

/* Bounds what the easy handle receives before decoding: an answer that
 * announces a Content-Length above RTC_HTTP_MAX_BODY_LEN fails at once
 * (CURLE_FILESIZE_EXCEEDED), and one that goes past it while arriving ends
 * with CURLE_ABORTED_BY_CALLBACK (through the handle's transfer-progress
 * callback, which it takes over). CURLE_OK when both are set. */
CURLcode RtcHttpCapReceived(CURL *easy);

/* 1 when a transfer's result is one of the bound's refusals: the write
 * callback refused a piece past the bound (CURLE_WRITE_ERROR), or one of
 * RtcHttpCapReceived's two. */
int RtcHttpCapRefused(CURLcode result);

DODADA_EXTERN_C_END

#endif
