/* The service's handlers of the raw-data callback, the media-process
 * switches and the external encryption (service messages 143, 144 and
 * 182), kept beside media control's raw outputs and encryption hooks that
 * they set. Service main thread, the message's room current; 0 on success.
 * The media features' handler list (media_feature/rtc_feature_handlers.h)
 * includes them. */
#ifndef DODADA_MEDIA_CTRL_RTC_SERVICE_FRAME_SETTINGS_H
#define DODADA_MEDIA_CTRL_RTC_SERVICE_FRAME_SETTINGS_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

uint32_t RtcServiceSetRawDataCallback(const void *param);            /* 143, RtcRawDataCallback */
uint32_t RtcServiceSetMediaProcessEnable(const void *param);         /* 144 */
uint32_t RtcServiceSetExtEncryptionConfig(const void *config);       /* 182 */

DODADA_EXTERN_C_END

#endif
