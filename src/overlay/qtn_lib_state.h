/* State of the overlay library shared by its files: whether it is
 * initialised and the socket functions given to qtn_init. */
#ifndef DODADA_OVERLAY_QTN_LIB_STATE_H
#define DODADA_OVERLAY_QTN_LIB_STATE_H

#include <cerrno>

#include "overlay/qtn_api.h"

bool qtn_lib_inited(void);
qtn_sendto_fn qtn_lib_sendto(void);
qtn_recvfrom_fn qtn_lib_recvfrom(void);
qtn_getsockname_fn qtn_lib_getsockname(void);

/* Fails with errno and -1. */
inline int qtn_fail(int error)
{
    errno = error;
    return -1;
}

/* The peer-version table (qtn_version_table.cpp). */
int qtn_version_table_init(void);
void qtn_version_table_destroy(void);
/* Version to use toward a peer on a socket (1 when unknown); refreshes the
 * entry's last-used time. */
uint8_t qtn_version_for_peer(int sock, const struct sockaddr_in *peer, uint64_t nowUs);
/* Records a peer heard with a version other than 1. */
void qtn_update_remote_version(int sock, const struct sockaddr_in *peer, uint8_t version, uint64_t nowUs);
/* Sets the time of the last purge. */
void qtn_version_set_last_purge(uint64_t nowUs);
/* Runs a purge when 60 s have passed since the last one. */
void qtn_version_purge_check(uint64_t nowUs);
/* Removes entries untouched for 20 minutes at now (every entry with 0). */
void qtn_remove_version_infos(uint64_t nowUs);

#endif
