#include "support/kavo_errno.h"

#include <cerrno>
#include <cstring>

#include "support/securec.h"

extern "C" {

int32_t KAVO_GetErrno(void)
{
    return errno;
}

void KAVO_SetErrno(int32_t value)
{
    errno = value;
}

int32_t KAVO_GetSockErrno(void)
{
    return errno;
}

int32_t KAVO_StrError(char *buffer, size_t size, int32_t errnum)
{
    if (buffer == nullptr || size == 0) {
        return EINVAL;
    }
    char text[256] = {0};
    // The GNU form returns either its own static text or the local buffer.
    const char *message = strerror_r(errnum, text, sizeof(text));
    if (message == nullptr) {
        buffer[0] = '\0';
        return EINVAL;
    }
    size_t length = strlen(message);
    if (length < size) {
        return strcpy_s(buffer, size, message) == 0 ? 0 : EINVAL;
    }
    // Cut to fit, as the platform's own call does.
    (void)memcpy_s(buffer, size, message, size - 1);
    buffer[size - 1] = '\0';
    return ERANGE;
}

}  // extern "C"
