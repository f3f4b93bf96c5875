// The framework's timer interface: made by an engine's NewTimer, its
// callback runs on that engine's thread each time the period has passed.
#ifndef DODADA_ANALYTICS_FRAMEWORK_TIMER_H
#define DODADA_ANALYTICS_FRAMEWORK_TIMER_H

namespace framework {

class ITimer {
public:
    virtual ~ITimer() = default;
    // Starts (or restarts) the period from now.
    virtual void StartTimer() = 0;
    virtual void StopTimer() = 0;
};

}  // namespace framework

#endif
