// A weak reference to an object held by shared pointers: a queued task or a
// timer refers to a capture driver through it without keeping the driver
// alive.
#ifndef DODADA_VIDEO_ENGINE_CAPTURE_VME_WEAK_PTR_H
#define DODADA_VIDEO_ENGINE_CAPTURE_VME_WEAK_PTR_H

#include <memory>

namespace vme_engine {

template <typename T>
class VMEWeakPtr {
public:
    VMEWeakPtr() = default;
    explicit VMEWeakPtr(const std::shared_ptr<T> &object) : object_(object) {}

    // The object while it is alive, else null.
    std::shared_ptr<T> lock() const { return object_.lock(); }

private:
    std::weak_ptr<T> object_;
};

}  // namespace vme_engine

#endif
