/* The calling thread's error number, through the OS adaptation layer. */
#ifndef DODADA_SUPPORT_KAVO_ERRNO_H
#define DODADA_SUPPORT_KAVO_ERRNO_H

#include <stddef.h>
#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

int32_t KAVO_GetErrno(void);
void KAVO_SetErrno(int32_t value);
/* The error number left by the last socket call of this thread. */
int32_t KAVO_GetSockErrno(void);
/* Writes the platform's text for errnum into buffer (cut to fit);
 * 0, ERANGE when it had to be cut, EINVAL for a null or zero-size buffer. */
int32_t KAVO_StrError(char *buffer, size_t size, int32_t errnum);

DODADA_EXTERN_C_END

#endif
