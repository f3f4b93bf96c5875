/* The WebSocket client's HTTP proxy: the settings stored by
 * WSCLIENT_SetNetProxy and, for each link started while they are switched
 * on, a library vhost of its own that reaches the server through an HTTP
 * CONNECT tunnel of the proxy (with Basic proxy authorisation when a user
 * name is set). A link's settings are taken when it starts, so a change
 * reaches only links started afterwards. */
#ifndef DODADA_SIGNALLING_WSCLIENT_PROXY_H
#define DODADA_SIGNALLING_WSCLIENT_PROXY_H

#include <libwebsockets.h>
#include <stdint.h>

/* Takes the settings of this moment for a new link (caller's thread): 1
 * when the link goes through the proxy, 0 when it connects directly. */
uint32_t WsClientProxyClaim(uint32_t linkId);
/* 1 when the link goes through the proxy, else 0. */
uint32_t WsClientProxyUsed(uint32_t linkId);
/* Client thread, right before the link's connect call: the vhost the link
 * connects through, or null for a direct connection. *failed is set to 1
 * when the link was to go through the proxy but its vhost could not be
 * made (the settings are refused by the library, or no memory). Vhosts of
 * links released since the last connect are destroyed first. */
struct lws_vhost *WsClientProxyVhost(uint32_t linkId, uint32_t *failed);
/* The link is released: its settings are wiped, and its vhost is
 * destroyed at the next connect, or with the library context. */
void WsClientProxyRelease(uint32_t linkId);
/* The library context is gone, and every vhost with it. */
void WsClientProxyForgetAll(void);

#endif
