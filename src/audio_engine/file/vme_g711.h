/* G.711 A-law and mu-law sample conversion (16-bit linear <-> 8-bit). */
#ifndef DODADA_AUDIO_ENGINE_FILE_VME_G711_H
#define DODADA_AUDIO_ENGINE_FILE_VME_G711_H

#include <stdint.h>

uint8_t VME_G711_AlawEncode(int16_t sample);
int16_t VME_G711_AlawDecode(uint8_t code);
uint8_t VME_G711_UlawEncode(int16_t sample);
int16_t VME_G711_UlawDecode(uint8_t code);

#endif
