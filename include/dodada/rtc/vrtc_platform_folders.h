/* Folders of the Linux platform layer.
 *
 * At initialisation the engine copies its resources (the route-service
 * configuration "ct-krs" and the certificates "cer") from a resource folder
 * into a data folder the library may write. By default the resource folder
 * is $DODADA_RESOURCE_DIR, or the installed share folder, and the data
 * folder $XDG_DATA_HOME/dodadadirev (or ~/.local/share/dodadadirev).
 *
 * Call before IVRTCEngine::initialize; the setting holds for later
 * initialisations of the process. */
#ifndef DODADA_RTC_VRTC_PLATFORM_FOLDERS_H
#define DODADA_RTC_VRTC_PLATFORM_FOLDERS_H

#include <stdint.h>

#include "dodada/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sets the resource and data folders. A null or empty text keeps (or
 * returns to) that folder's default. Returns 0, or -1 when a given folder is
 * not an absolute path; then neither folder changes. */
DODADA_API int32_t VRTCSetPlatformFolders(const char *resourceFolder, const char *dataFolder);

#ifdef __cplusplus
}
#endif

#endif
