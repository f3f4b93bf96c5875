// A thread-safe log of calls a fake records, each a text such as
// "name(arg,arg,...)", with reads by prefix and a bounded wait for a call.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace dodada_test {

class CallLog {
public:
    void Add(std::string call)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(std::move(call));
        changed_.notify_all();
    }
    std::vector<std::string> Calls() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    // Calls whose text starts with prefix.
    std::vector<std::string> Calls(const std::string &prefix) const
    {
        std::vector<std::string> found;
        for (const std::string &c : Calls()) {
            if (c.rfind(prefix, 0) == 0) {
                found.push_back(c);
            }
        }
        return found;
    }
    bool Wait(const std::string &prefix, size_t count = 1) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] {
            size_t n = 0;
            for (const std::string &c : calls_) {
                n += c.rfind(prefix, 0) == 0 ? 1 : 0;
            }
            return n >= count;
        });
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.clear();
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> calls_;
};

}  // namespace dodada_test
