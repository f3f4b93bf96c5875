/* Media control operations of the Parts built later that media control
 * core calls (through its neighbours table). */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_LATER_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_LATER_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

void MediaVideoResTableInit(void);
void MediaVideoResTableApplyAll(void);
uint32_t MediaIsVideoResTableSet(void);
void MediaUpdateUpStream(uint32_t disableAdjustResChanged);
uint32_t MediaCtrlSetAuxPerfenence(const char *roomId);

DODADA_EXTERN_C_END

#endif
