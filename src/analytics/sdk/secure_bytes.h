// Byte arrays whose memory is wiped (OPENSSL_cleanse) before it is released:
// content keys and database keys.
#ifndef DODADA_ANALYTICS_SDK_SECURE_BYTES_H
#define DODADA_ANALYTICS_SDK_SECURE_BYTES_H

#include <openssl/crypto.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace keenstat::detail {

template <typename T>
struct CleansingAllocator {
    using value_type = T;
    CleansingAllocator() noexcept = default;
    template <typename U>
    CleansingAllocator(const CleansingAllocator<U> &) noexcept
    {
    }
    T *allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T *p, std::size_t n) noexcept
    {
        OPENSSL_cleanse(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }
    template <typename U>
    bool operator==(const CleansingAllocator<U> &) const noexcept
    {
        return true;
    }
};

using SecureBytes = std::vector<uint8_t, CleansingAllocator<uint8_t>>;

}  // namespace keenstat::detail

#endif
