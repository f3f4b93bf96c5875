/* Whether the media sockets go through the application's network proxy. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_PROXY_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_PROXY_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* 1: media sockets use the proxy; 0: they connect directly. */
void MediaCtrlSetNeedProxy(uint32_t enable);

DODADA_EXTERN_C_END

#endif
