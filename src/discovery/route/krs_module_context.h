// The module context of the route-service client: the two logging functions
// that every piece of the client writes through (LogPrint). Both start unset,
// and a line is written only when both are set.
#ifndef DODADA_DISCOVERY_ROUTE_KRS_MODULE_CONTEXT_H
#define DODADA_DISCOVERY_ROUTE_KRS_MODULE_CONTEXT_H

#include "discovery/route/log.h"

namespace netcradle {

class KrsModuleContext {
public:
    virtual ~KrsModuleContext() = default;
    virtual void SetLogFunc(LogCallback output) = 0;
    virtual void SetLogLevelFunc(LogLevelCallback threshold) = 0;
    virtual LogCallback GetLogFunc() const = 0;
    virtual LogLevelCallback GetLogLevelFunc() const = 0;
};

class KrsModuleContextImpl : public KrsModuleContext {
public:
    void SetLogFunc(LogCallback output) override { output_ = output; }
    void SetLogLevelFunc(LogLevelCallback threshold) override { threshold_ = threshold; }
    LogCallback GetLogFunc() const override { return output_; }
    LogLevelCallback GetLogLevelFunc() const override { return threshold_; }

private:
    LogCallback output_ = nullptr;
    LogLevelCallback threshold_ = nullptr;
};

}  // namespace netcradle

// Logs one line through a module context (a shared pointer; nothing when it
// is empty).
#define KRS_LOG(context, level, ...)                                                                          \
    do {                                                                                                      \
        if (context) {                                                                                        \
            ::netcradle::LogPrint((level), (context)->GetLogFunc(), (context)->GetLogLevelFunc(), __FILE__,    \
                                  __LINE__, __func__, __VA_ARGS__);                                           \
        }                                                                                                     \
    } while (0)

#endif
