/* Memory functions of the OS adaptation layer. Every allocation and release
 * takes the caller's source line and file; the KAVO_MALLOC family of macros
 * fills them in. */
#ifndef DODADA_SUPPORT_KAVO_MEM_H
#define DODADA_SUPPORT_KAVO_MEM_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* New block of size bytes, contents undefined; null when size is 0 or
 * memory is exhausted. */
void *KAVO_MemMalloc(uint32_t size, uint32_t line, const char *file);
/* As KAVO_MemMalloc, then every byte set to fill. */
void *KAVO_MemMallocSetNull(uint32_t size, uint8_t fill, uint32_t line, const char *file);
/* Releases a block; a null block is accepted. */
void KAVO_MemFree(void *block, uint32_t line, const char *file);
/* Releases *block and sets it to null; block itself must not be null. */
void KAVO_MemFreeSetNull(void **block, uint32_t line, const char *file);
int KAVO_MemCmp(const void *a, const void *b, uint32_t length);

/* Gives the free memory the process's allocator holds, in every arena,
 * back to the system (glibc's malloc_trim): for the moments the library has
 * just freed much at once, such as the end of UnInit, after its threads,
 * each with an arena of its own, are gone. Allocated blocks are untouched.
 * 1 when memory was given back, 0 when none was (or the allocator offers
 * no such call). */
uint32_t KAVO_MemGiveBackFree(void);

/* Test hook of the allocation functions: consulted before every allocation
 * with its size and the caller's line and file; a nonzero answer makes that
 * allocation fail (null), as when memory is exhausted. Tests install one to
 * drive out-of-memory paths; null (the default) removes it. */
typedef int (*KAVO_MemFailHook)(uint32_t size, uint32_t line, const char *file);
void KAVO_MemSetFailHook(KAVO_MemFailHook hook);

DODADA_EXTERN_C_END

#define KAVO_MALLOC(size) KAVO_MemMalloc((uint32_t)(size), __LINE__, __FILE__)
#define KAVO_MALLOC_ZERO(size) KAVO_MemMallocSetNull((uint32_t)(size), 0, __LINE__, __FILE__)
#define KAVO_FREE(block) KAVO_MemFree((block), __LINE__, __FILE__)
#define KAVO_FREE_SET_NULL(pptr) KAVO_MemFreeSetNull((void **)(pptr), __LINE__, __FILE__)

#endif
