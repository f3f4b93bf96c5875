// Bounded memory and string wrappers, byte order and random numbers.
#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>

#include "audio_engine/log/vme_log.h"
#include "audio_engine/os/vme_os_internal.h"
#include "support/rtc_rand.h"
#include "support/securec.h"

// Wraps allocation, bounded copies, C strings, byte order and random numbers for the engine.
// VME_malloc asks the fault hook first and counts each block it hands out, and VME_free takes that
// count back, so the two must be paired with each other and not with plain malloc and free. The
// copy wrappers hand the destination size to the bounded library calls and pass on their error
// number, with 0 for success.
void *VME_malloc(size_t size)
{
    // malloc(0) may return null or a pointer, so size 0 is settled as null here, without asking
    // the hook.
    if (size == 0 || VmeOsRefused(VME_OS_RES_MEMORY)) {
        return nullptr;
    }
    void *ptr = malloc(size);
    // Counted only after success, so a failed allocation does not show up as a live block.
    if (ptr != nullptr) {
        VmeOsCountUp(VME_OS_RES_MEMORY);
    }
    return ptr;
}

void VME_free(void *ptr)
{
    // A null pointer was not counted by VME_malloc and must not lower the count.
    if (ptr != nullptr) {
        VmeOsCountDown(VME_OS_RES_MEMORY);
        free(ptr);
    }
}

int32_t VME_memcpy(void *dest, size_t destMax, const void *src, size_t count)
{
    // A count of 0 succeeds without the pointers or destMax being looked at.
    return count == 0 ? 0 : memcpy_s(dest, destMax, src, count);
}

int32_t VME_mmset(void *dest, size_t destMax, int value, size_t count)
{
    if (count == 0) {
        return 0;
    }
    int32_t ret = memset_s(dest, destMax, value, count);
    if (ret != 0) {
        // The fill value is widened to pointer size before the cast because the format prints it
        // with %p.
        VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_ERROR,
                "!!--error -memset_s(errorNo = %d, dest = %p, destmax = %d, c = %p, count = %d)", ret, dest,
                static_cast<int>(destMax), reinterpret_cast<void *>(static_cast<intptr_t>(value)),
                static_cast<int>(count));
    }
    return ret;
}

int32_t VME_mmmove(void *dest, size_t destMax, const void *src, size_t count)
{
    if (count == 0) {
        return 0;
    }
    int32_t ret = memmove_s(dest, destMax, src, count);
    if (ret != 0) {
        VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_ERROR,
                "!!--error VME_memmove_s(errorNo = %d, dest = %p, destmax = %d, src = %p, count = %d)", ret, dest,
                static_cast<int>(destMax), src, static_cast<int>(count));
    }
    return ret;
}

int32_t VME_memcpy_plc(void *dest, size_t destMax, const void *src, size_t count)
{
    if (count == 0) {
        return 0;
    }
    // memcpy_s refuses overlapping ranges. Reading the whole source into temp before dest is
    // written gives two copies that do not overlap.
    void *temp = VME_malloc(count);
    if (temp == nullptr) {
        VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_ERROR, "!!--error VME_String-VME_malloc");
        return 0;
    }
    int32_t ret = memcpy_s(temp, count, src, count);
    if (ret != 0) {
        VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_ERROR, "!!--error VME_String-VME_memcpy_plc(errorNo = %d)", ret);
    } else {
        ret = memcpy_s(dest, destMax, temp, count);
        if (ret != 0) {
            VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_ERROR, "!!--error VME_String-VME_memcpy_plc(errorNo = %d)", ret);
        }
    }
    // Reached whether or not a copy failed, so temp is released on both paths.
    VME_free(temp);
    return ret;
}

int32_t VME_OS_StrCpy(char *dest, size_t destMax, const char *src)
{
    return strcpy_s(dest, destMax, src);
}

int32_t VME_OS_StrNCpy(char *dest, size_t destMax, const char *src, size_t count)
{
    // With a count of 0 dest is left untouched, so it does not become an empty string.
    return count == 0 ? 0 : strncpy_s(dest, destMax, src, count);
}

int32_t VME_OS_StrCat(char *dest, size_t destMax, const char *src)
{
    return strcat_s(dest, destMax, src);
}

// Neither pointer is checked: both must be non-null and terminated.
int32_t VME_OS_StrCmp(const char *a, const char *b)
{
    return strcmp(a, b);
}

int32_t VME_OS_StrNCmp(const char *a, const char *b, size_t count)
{
    return strncmp(a, b, count);
}

size_t VME_OS_StrLen(const char *text)
{
    return strlen(text);
}

char *VME_OS_Itoa(uint32_t value, char *buffer, int32_t radix)
{
    // The caller's buffer size is not passed in, so 20 bytes are assumed. The longest result,
    // 4294967295, takes 11 with its terminator.
    constexpr size_t kItoaBuffer = 20;
    // 255 gives "255" with radix 10 and "ff" with radix 16.
    const char *format = radix == 10 ? "%u" : (radix == 16 ? "%x" : nullptr);
    if (format == nullptr || buffer == nullptr) {
        return nullptr;
    }
    if (snprintf_s(buffer, kItoaBuffer, kItoaBuffer - 1, format, value) < 0) {
        return nullptr;
    }
    return buffer;
}

int32_t VME_OS_Random(void)
{
    uint32_t value = 0;
    (void)RtcGenRandNumber(reinterpret_cast<uint8_t *>(&value), sizeof(value));
    // Clearing the top bit keeps the result from being negative: 0xFFFFFFFF becomes 0x7FFFFFFF.
    return static_cast<int32_t>(value & 0x7FFFFFFFU);
}

uint16_t VME_OS_Htons(uint16_t value)
{
    return htons(value);
}

uint16_t VME_OS_Ntohs(uint16_t value)
{
    return ntohs(value);
}

uint32_t VME_OS_Htonl(uint32_t value)
{
    return htonl(value);
}

uint32_t VME_OS_Ntohl(uint32_t value)
{
    return ntohl(value);
}

void VME_ReverseBytes(uint8_t *buffer, uint32_t length)
{
    // The host is little-endian: network fields are reversed in place.
    if (buffer == nullptr || length < 2) {
        return;
    }
    // Swaps from both ends towards the middle: 1 2 3 4 5 becomes 5 4 3 2 1 with the 3 left in
    // place. The length check above also keeps length - 1 from wrapping at 0.
    for (uint32_t i = 0, j = length - 1; i < j; ++i, --j) {
        uint8_t keep = buffer[i];
        buffer[i] = buffer[j];
        buffer[j] = keep;
    }
}
