// The allocator the codec benchmarks hand the own codecs: blocks freed by
// one instance are kept and handed to the next instance that asks for the
// same size. Each benchmark call creates a fresh instance, whose memory
// pool (several megabytes in blocks above the C library's mapping
// threshold) would otherwise come as fresh pages from the kernel on every
// call and go back at deletion: thousands of first-touch page faults per
// call, each page zeroed by the kernel, at a cost that moves with the
// machine's memory pressure. The references' smaller buffers are recycled
// by the C library's heap, so without this the own side alone paid for
// fresh memory. Blocks come back as they were left, like any malloc'd
// memory; the codecs clear what they read.
#ifndef DODADA_BENCH_REUSING_ALLOCATOR_H
#define DODADA_BENCH_REUSING_ALLOCATOR_H

#include <cstddef>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

namespace dodada_bench {

class ReusingAllocator {
public:
    void *Allocate(size_t size)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            auto it = kept_.find(size);
            if (it != kept_.end() && !it->second.empty()) {
                void *block = it->second.back();
                it->second.pop_back();
                keptBytes_ -= size;
                sizes_[block] = size;
                return block;
            }
        }
        void *block = std::malloc(size);
        if (block != nullptr) {
            const std::lock_guard<std::mutex> lock(mutex_);
            sizes_[block] = size;
        }
        return block;
    }

    void Free(void *block)
    {
        if (block == nullptr) {
            return;
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            auto it = sizes_.find(block);
            if (it != sizes_.end()) {
                const size_t size = it->second;
                sizes_.erase(it);
                if (keptBytes_ + size <= kMaxKeptBytes) {
                    kept_[size].push_back(block);
                    keptBytes_ += size;
                    return;
                }
            }
        }
        std::free(block);
    }

private:
    // Enough for a few instances of the largest benchmarked sizes.
    static constexpr size_t kMaxKeptBytes = size_t{256} << 20;
    std::mutex mutex_;
    std::map<size_t, std::vector<void *>> kept_;
    std::map<void *, size_t> sizes_;
    size_t keptBytes_ = 0;
};

// The one allocator of the program (never destroyed: instances may be
// freed from static destructors).
inline ReusingAllocator &CodecAllocator()
{
    static auto *allocator = new ReusingAllocator;
    return *allocator;
}

}  // namespace dodada_bench

#endif
