/* The engine's run complexity: 1 (normal) or 2 (high; every channel's
 * encoder runs at complexity 2, else 0). Created with the engine. */
#ifndef DODADA_AUDIO_ENGINE_RUN_VME_COMPLEXITY_H
#define DODADA_AUDIO_ENGINE_RUN_VME_COMPLEXITY_H

#include <stdint.h>

/* 0 or 0x1002 when memory is short. */
uint32_t VME_ComplexityControl_Create(void);
void VME_ComplexityControl_Destroy(void);
/* 0; 0x1009 without state; 0x100A for a null pointer. */
uint32_t VME_ComplexityControl_Get(int32_t *complexity);
/* 0; 0x1009 without state; 0x100A for a value other than 1 or 2. */
uint32_t VME_ComplexityControl_Set(int32_t complexity);

#endif
