// The version text and the error-explanation table.
#ifndef DODADA_AUDIO_ENGINE_API_VME_VERSION_H
#define DODADA_AUDIO_ENGINE_API_VME_VERSION_H

#include <mutex>

#include "audio_engine/os/vme_os.h"

const char *VmeVersionString(void);
const char *VmeBuildDate(void);
const char *VmeBuildTime(void);
// Fills the three explanation entries (codes 0, 2 and 3).
void VmeExplainInit(void);
// Locks the engine API functions hold (created by VME_Init).
VME_OS_LOCK VmeApiPlayoutLock(void);
VME_OS_LOCK VmeApiChannelDeleteLock(void);
/* How many times VME_Init succeeded without a matching VME_Terminate. */
int32_t VmeApiInitCount(void);
// Serialises VME_Init, VME_Terminate and the engine-wide switches.
std::recursive_mutex &VmeApiInitMutex(void);

#endif
