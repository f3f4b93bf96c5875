// A periodically processed module of the video engine, run on the module
// process thread "VMEV_MainProc".
#ifndef DODADA_VIDEO_ENGINE_COMMON_MODULE_H
#define DODADA_VIDEO_ENGINE_COMMON_MODULE_H

#include <stdint.h>

namespace vme_engine {

class Module {
public:
    // Milliseconds until Process is due again; 0 or less: due now.
    virtual int64_t TimeUntilNextProcess() = 0;
    // The module's periodic work; the result is not used by the thread.
    virtual int32_t Process() = 0;
    virtual ~Module() = default;
};

}  // namespace vme_engine

#endif
