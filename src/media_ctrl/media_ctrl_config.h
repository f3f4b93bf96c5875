/* Media control: configuration values the service hands over, and its copy
 * of the application id. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_CONFIG_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_CONFIG_H

#include <stdint.h>

#include "dodada/export.h"

/* Configuration id of the "local video muted by default" flag. */
#define MEDIA_CTRL_CFG_DEFAULT_MUTE_LOCAL_VIDEO 9U

/* Capacity of media control's application id text (128 characters). */
#define MEDIA_CTRL_APP_ID_LEN 129

DODADA_EXTERN_C_BEGIN

/* Sets one configuration value of media control. */
uint32_t MediaCtrlSetConfig(uint32_t configId, uint32_t value);

/* Media control's copy of the application id, read for its
 * per-application settings; the global configuration fills it. */
extern char g_mediaCtrlAppId[MEDIA_CTRL_APP_ID_LEN];

DODADA_EXTERN_C_END

#endif
