// The major release of the phone platform that the hardware coders' Linux
// stand-ins present.
#include "video_engine/common/platform_version.h"

#include <atomic>

namespace vme_engine {
namespace {

// Atomic: coder creation and the encoder probe read it on any thread.
std::atomic<int32_t> g_platformVersion{kDefaultPlatformVersion};

}  // namespace

int32_t PlatformMajorVersion()
{
    return g_platformVersion.load();
}

void SetPlatformMajorVersion(int32_t major)
{
    g_platformVersion.store(major);
}

}  // namespace vme_engine
