/* BSD socket wrappers of the OS adaptation layer (the error number
 * functions come with kavo_errno.h). */
#ifndef DODADA_SUPPORT_KAVO_SOCKET_H
#define DODADA_SUPPORT_KAVO_SOCKET_H

#include <poll.h>
#include <stdint.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/time.h>

#include "dodada/export.h"
#include "support/kavo_errno.h"

DODADA_EXTERN_C_BEGIN

int32_t KAVO_SocketInit(void);            /* always 1 */
int32_t KAVO_SocketUninit(int32_t value); /* returns value */
int32_t KAVO_Socket(int32_t family, int32_t type, int32_t protocol); /* descriptor or -1 */
/* Platform result; -1 for a null address. */
int32_t KAVO_Connect(int32_t fd, const struct sockaddr *addr, socklen_t addrLen);
int32_t KAVO_CloseSocket(int32_t fd);
int32_t KAVO_Select(int32_t count, fd_set *readSet, fd_set *writeSet, fd_set *errorSet,
                    struct timeval *timeout);
int32_t KAVO_Poll(struct pollfd *fds, nfds_t count, int32_t timeoutMs);
/* ioctl on a socket, e.g. FIONBIO with an int argument to switch
 * non-blocking mode. */
int32_t KAVO_IoctlSocket(int32_t fd, unsigned long request, void *arg);
/* -1 when value or length is null. */
int32_t KAVO_GetSockOpt(int32_t fd, int32_t level, int32_t option, void *value, socklen_t *length);
/* -1 when addr or length is null. */
int32_t KAVO_GetSockName(int32_t fd, struct sockaddr *addr, socklen_t *length);
/* Dotted IPv4 text to an address in network order; 0 for null. */
uint32_t KAVO_InetAddr(const char *text);
/* Dotted text of a network-order IPv4 address, in the platform's static
 * buffer shared by all threads. */
char *KAVO_InetNtoa(uint32_t addr);
/* -1 when dst is too small for the family (16 bytes AF_INET6, 4 AF_INET);
 * 0 for a null text or dst; otherwise 1 parsed or 0 not an address. */
int32_t KAVO_InetPton(int32_t family, const char *text, void *dst, uint32_t dstSize);
/* The text in buffer; null for a null address or buffer, or failure. */
const char *KAVO_InetNtop(int32_t family, const void *addr, char *buffer, socklen_t size);
/* Descriptor-set bits; descriptors outside 0..FD_SETSIZE-1 and null sets are
 * ignored (KAVO_FdIsSet then gives 0). */
void KAVO_FdSet(int32_t fd, fd_set *set);
void KAVO_FdClr(int32_t fd, fd_set *set);
int32_t KAVO_FdIsSet(int32_t fd, const fd_set *set);
void KAVO_FdZero(fd_set *set); /* nothing for null */

DODADA_EXTERN_C_END

#endif
