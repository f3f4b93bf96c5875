// Giving the allocator's free memory back to the system.
#include "support/kavo_mem.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

extern "C" {

uint32_t KAVO_MemGiveBackFree(void)
{
#if defined(__GLIBC__)
    return malloc_trim(0) != 0 ? 1U : 0U;
#else
    return 0;
#endif
}

}  // extern "C"
