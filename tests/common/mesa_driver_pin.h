// Keeps Mesa's software driver loaded for the whole test program.
//
// The GPU device terminates its EGL display on release, and Mesa then
// unloads its driver. On some processors (seen on AMD EPYC) the driver
// keeps a 128-byte block of its own from its start-up (its processor
// detection) in a global that goes away with it, so the leak check at exit
// reports that block as leaked from an unknown module, which no suppression
// can name. With the driver held here the block stays reachable, as it is
// in a program that never releases the device. The program's own
// allocations are checked as before. Include this header in the test
// programs whose code releases a GPU device; where no driver is found it
// does nothing.
#ifndef DODADA_TESTS_COMMON_MESA_DRIVER_PIN_H
#define DODADA_TESTS_COMMON_MESA_DRIVER_PIN_H

#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace dodada_test {

inline bool PinMesaDriver()
{
    std::string dirs;
    if (const char *configured = std::getenv("LIBGL_DRIVERS_PATH")) {
        dirs = std::string(configured) + ":";
    }
    dirs += "/usr/lib/x86_64-linux-gnu/dri:/usr/lib/aarch64-linux-gnu/dri:/usr/lib64/dri:/usr/lib/dri";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && dlopen((dir + "/swrast_dri.so").c_str(), RTLD_LAZY | RTLD_NODELETE) != nullptr) {
            return true;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return false;
}

inline const bool kMesaDriverPinned = PinMesaDriver();

}  // namespace dodada_test

#endif
