// Shared inside the OS layer: fault injection and live-resource counts.
#ifndef DODADA_AUDIO_ENGINE_OS_VME_OS_INTERNAL_H
#define DODADA_AUDIO_ENGINE_OS_VME_OS_INTERNAL_H

#include "audio_engine/os/vme_os.h"

// True when the test hook refuses the next creation of this kind.
bool VmeOsRefused(VME_OS_RES kind);
void VmeOsCountUp(VME_OS_RES kind);
void VmeOsCountDown(VME_OS_RES kind);

#endif
