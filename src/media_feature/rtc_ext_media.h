/* External media: application-supplied audio and video sources and the
 * output of decoded media to the application. */
#ifndef DODADA_MEDIA_FEATURE_RTC_EXT_MEDIA_H
#define DODADA_MEDIA_FEATURE_RTC_EXT_MEDIA_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Set up and release the module with the service; results not used. */
uint32_t RtcExtMediaInit(void);
uint32_t RtcExtMediaUnInit(void);

/* Handlers of service messages (main thread). */
uint32_t RtcExtMediaFrameSetOutput(const void *param);               /* 111, RtcExtMediaFrameOutParam */
uint32_t RtcExtMediaSetAudioCapture(uint32_t enable, uint32_t sampleRate, uint32_t channels); /* 112 */
uint32_t RtcExtMediaSetVideoCapture(uint32_t enable, uint32_t value); /* 113 */
uint32_t RtcExtMediaSetDataCapture(uint32_t enable, uint32_t value);  /* 114 */
uint32_t RtcExtMediaSetAudioConfig(uint32_t config);                  /* 238 */

DODADA_EXTERN_C_END

#endif
