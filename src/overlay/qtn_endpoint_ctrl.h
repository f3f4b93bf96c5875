/* Endpoint control: the measurement of the path to the media server of the
 * latest send (a request every 3 s from the library's own thread, answers
 * handed in by the receive path), the answers to peers' measurement
 * packets, the relay-network tables and the header configuration. */
#ifndef DODADA_OVERLAY_QTN_ENDPOINT_CTRL_H
#define DODADA_OVERLAY_QTN_ENDPOINT_CTRL_H

#include <netinet/in.h>
#include <stdint.h>

#include "overlay/qtn_api.h"
#include "overlay/qtn_pkt_hdl.h"

/* Measurement body: 40 bytes for a media-server measurement, 64 for a trace. */
#define QTN_MEASURE_BODY_LEN 40u
#define QTN_TRACE_BODY_LEN 64u
#define QTN_TASK_TRACE 2u
#define QTN_TASK_SFU 3u

int qtn_endpoint_init(void *context, qtn_sendto_fn sendto, qtn_getsockname_fn getsockname);
void qtn_endpoint_destroy(void);

/* Called before every send with the socket, the destination and the local
 * address. */
void qtn_set_sfu_measure_info(int sock, const struct sockaddr_in *dst, const struct sockaddr_in *local);

/* The owner of sock is about to close it: measurement requests stop using
 * it before this returns. */
void qtn_endpoint_sock_closing(int sock);

/* Handles a version-0 measurement packet; always consumes it. */
void qtn_hdl_measure_pkt(int sock, const qtn_pkt_head_param *head, const uint8_t *body, uint32_t len,
                         const struct sockaddr_in *sender);

int qtn_get_multiline_compass_index(struct sockaddr_in *addr, uint8_t *line, uint32_t lineType);

/* Header configuration: the configured appid (a non-zero top byte means none
 * is configured) and hmac id. */
uint32_t qtn_endpoint_appid(void);
uint8_t qtn_endpoint_hmac_id(void);
bool qtn_endpoint_appid_configured(void);

/* Stores for the relay-network operations. */
void qtn_endpoint_set_reachable(int detectSock, qtn_reachable_notify_fn fn);
void qtn_endpoint_set_state_cbs(void *first, void *second);
void qtn_endpoint_set_traceroute(qtn_traceroute_fn fn);

#endif
