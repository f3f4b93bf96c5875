/* The local port of each socket the library sends from. A bound socket's
 * port cannot change, so it is read from the system once and then kept,
 * keyed by the descriptor; because a closed descriptor's number comes back
 * for the next socket, an entry is read again after a second, and at once
 * after its owner says the socket is closing (qtn_sock_closing). */
#ifndef DODADA_OVERLAY_QTN_LOCAL_PORT_CACHE_H
#define DODADA_OVERLAY_QTN_LOCAL_PORT_CACHE_H

#include <netinet/in.h>
#include <stdint.h>

#include "overlay/qtn_api.h"

/* Results of qtn_local_port_lookup. */
#define QTN_LOCAL_PORT_OK 0
#define QTN_LOCAL_PORT_CALL_FAILED 1 /* getsockname failed; errno holds why */
#define QTN_LOCAL_PORT_INVALID 2     /* not IPv4, port 0, or address too short */

/* The local address of sock (family and port; the address itself as the
 * system reported it on a fresh read, 0 from the cache) through getsockname
 * when the cache has no current entry. */
int qtn_local_port_lookup(qtn_getsockname_fn getsockname, int sock, uint64_t nowUs, struct sockaddr_in *local);
/* Forgets the entry of sock (its owner is closing it). */
void qtn_local_port_forget(int sock);
/* Forgets every entry (start and stop of the library). */
void qtn_local_port_reset(void);

#endif
