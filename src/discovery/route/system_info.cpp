/*
 * Copies what uname reports about the running system into the caller's record, putting a fixed
 * word where a value is missing.
 */
#include "discovery/route/system_info.h"

#include <sys/utsname.h>

namespace netcradle {

namespace {

std::string FieldOrUnknown(bool known, const char *field)
{
    // known is tested first, so a failed uname yields the fixed word.
    return known && field[0] != '\0' ? std::string(field) : std::string("Unknown");
}

}  // namespace

bool GetSystemInfo(const std::shared_ptr<ClientDeviceInfo> &info)
{
    if (!info) {
        return false;
    }
    struct utsname name {};
    const bool known = uname(&name) == 0;
    info->osName = FieldOrUnknown(known, name.sysname);
    info->osVersion = FieldOrUnknown(known, name.release);
    info->deviceName = FieldOrUnknown(known, name.machine);
    return true;
}

}  // namespace netcradle
