/* The application's setting of the platform folders. */
#include "dodada/rtc/vrtc_platform_folders.h"

#include <string>

#include "platform/linux_platform.h"

namespace {
// Empty stands for the default; anything else must be absolute, so the
// folder does not depend on the process's working directory.
bool Acceptable(const char *folder)
{
    return folder == nullptr || folder[0] == '\0' || folder[0] == '/';
}

std::string Text(const char *folder)
{
    return folder == nullptr ? std::string() : std::string(folder);
}
}  // namespace

extern "C" int32_t VRTCSetPlatformFolders(const char *resourceFolder, const char *dataFolder)
{
    if (!Acceptable(resourceFolder) || !Acceptable(dataFolder)) {
        return -1;
    }
    VRTCLinuxPlatformSetFolders(Text(resourceFolder), Text(dataFolder));
    return 0;
}
