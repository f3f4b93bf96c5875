// Trace line of the bandwidth estimator's parts: through the trace function
// copied from the module, when one is installed.
#ifndef DODADA_VIDEO_ENGINE_CODING_BWE_BWE_TRACE_H
#define DODADA_VIDEO_ENGINE_CODING_BWE_BWE_TRACE_H

#define BWE_TRACE(module, level, ...)                                              \
    do {                                                                           \
        if (traceFunc_ != nullptr) {                                               \
            traceFunc_(__FILE__, __LINE__, __func__, (module), (level), 0, __VA_ARGS__); \
        }                                                                          \
    } while (0)

#endif
