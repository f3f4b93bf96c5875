// The major release of the phone platform that the hardware coders' Linux
// stand-ins present. Some hardware coders exist only from a given release on
// (H.265 encoding from release 11); Linux has no such release, so the stand-in
// keeps a process-wide setting, release 11 unless set otherwise.
#ifndef DODADA_VIDEO_ENGINE_COMMON_PLATFORM_VERSION_H
#define DODADA_VIDEO_ENGINE_COMMON_PLATFORM_VERSION_H

#include <stdint.h>

namespace vme_engine {

// The first release with hardware H.265 coding.
constexpr int32_t kHardH265PlatformVersion = 11;
// The release presented until one is set.
constexpr int32_t kDefaultPlatformVersion = 11;

int32_t PlatformMajorVersion();
// Sets the release presented from now on, for the whole process.
void SetPlatformMajorVersion(int32_t major);

}  // namespace vme_engine

#endif
