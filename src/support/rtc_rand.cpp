#include "support/rtc_rand.h"

#include <climits>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// OpenSSL frees its state in an exit handler of its own, while the service's
// threads may still draw random ids (the notify thread does for every traced
// notify) when an application exits without stopping the service. Asked
// before anything else in the library uses OpenSSL, it leaves its state
// alone until the process ends.
__attribute__((constructor)) void KeepOpenSslUntilTheProcessEnds()
{
    (void)OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

}  // namespace

extern "C" {

int RtcGenRandNumber(uint8_t *buf, uint32_t len)
{
    if (len > static_cast<uint32_t>(INT_MAX) || (buf == nullptr && len != 0)) {
        return 1;
    }
    return RAND_bytes(buf, static_cast<int>(len)) == 1 ? 0 : 1;
}

int RtcGenUUID(char *buf, int size)
{
    uint8_t b[16] = {0};
    if (RAND_bytes(b, static_cast<int>(sizeof(b))) != 1) {
        RTC_LOG_ERR("RtcGenUUID RAND_bytes error");
    }
    /* A negative or zero size turns into a capacity the formatter refuses. */
    return snprintf_s(buf, static_cast<size_t>(size), static_cast<size_t>(size) - 1,
                      "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0],
                      b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12],
                      b[13], b[14], b[15]);
}

}  // extern "C"
