// Dual-tone multi-frequency tones from two fixed-point recursive
// oscillators (Q12). Digits are telephone-event codes: 0..9, 10 '*',
// 11 '#', 12..15 'A'..'D'.
#ifndef DODADA_AUDIO_ENGINE_DTMF_H
#define DODADA_AUDIO_ENGINE_DTMF_H

#include <cstdint>

enum : uint32_t {
    VME_DTMF_OK = 0,
    VME_DTMF_ERR_ALLOC = 1,       // Create: no memory; GenerateTone: any failure
    VME_DTMF_ERR_NULL = 2,
    VME_DTMF_ERR_INVALID = 3,     // settings, repeat count or digit
    VME_DTMF_ERR_BUSY = 4,        // Start while a digit plays
    VME_DTMF_ERR_NOT_PLAYING = 5,
    VME_DTMF_ERR_STEP = 7,
};

struct VME_DTMF_SETTINGS_STRU {
    uint16_t toneMs;   // 40..200, multiple of 10
    uint16_t pauseMs;  // 40..200, multiple of 10
    uint16_t level;    // attenuation in dB, 4..23
};

struct VME_DTMF_BUFFER_STRU {
    int16_t *samples;
    uint32_t count;  // in: room; out: samples generated
};

struct VME_DTMF_FRAME_STRU {
    int16_t *data;
    int32_t byteLength;  // in: room; out: 2 x samples generated
    int32_t sampleRate;
};

constexpr uint16_t kVmeDtmfContinuous = 0xFFFF;

// The oscillators and the tone/pause schedule of one digit.
struct VME_DTMF_OSC_STRU {
    uint16_t stepLeftMs;   // time still to fill in the current 10 ms step
    bool toneStarted;
    bool inPause;
    uint16_t toneMs;       // kVmeDtmfContinuous = continuous tone
    uint16_t pauseMs;
    int16_t lowLevel;      // negative attenuation in dB
    int16_t highLevel;
    uint16_t stepMs;
    int16_t lowPrev;
    int16_t lowPrev2;
    int16_t highPrev;
    int16_t highPrev2;
    uint16_t toneLeftMs;
    uint16_t pauseLeftMs;
    uint8_t repeatsLeft;
    uint8_t repeats;
    const uint8_t *digit;
    uint16_t sampleRate;
};

struct VME_DTMF_STRU {
    int32_t state;  // 0 idle, 1 playing
    uint16_t samplesPerDigit;
    uint16_t samplesLeft;
    uint8_t digit;
    int32_t armed;
    bool allocated;
    VME_DTMF_OSC_STRU osc;
};

// Uses record when given, else allocates one (1 when that fails); clears it.
uint32_t VME_Dtmf_Create(VME_DTMF_STRU **object, VME_DTMF_STRU *record);
uint32_t VME_Dtmf_CheckSettings(const VME_DTMF_SETTINGS_STRU *settings);
uint32_t VME_Dtmf_CheckDigit(uint32_t digit);
uint32_t VME_Dtmf_Init(VME_DTMF_STRU *object, const VME_DTMF_SETTINGS_STRU *settings, uint32_t repeatCount,
                       uint32_t sampleRate);
uint32_t VME_Dtmf_Start(VME_DTMF_STRU *object, uint32_t digit);
uint32_t VME_Dtmf_Generate(VME_DTMF_STRU *object, VME_DTMF_BUFFER_STRU *buffer);
int32_t VME_Dtmf_GetState(const VME_DTMF_STRU *object);
uint32_t VME_Dtmf_Destroy(VME_DTMF_STRU *object);
// One tone into frame with a generator on the caller's stack; rates 8000,
// 16000, 24000 and 48000 only.
uint32_t VME_Dtmf_GenerateTone(const VME_DTMF_SETTINGS_STRU *settings, uint32_t digit, VME_DTMF_FRAME_STRU *frame);

// Table values, exposed for the tests: oscillator coefficient (Q12) of a
// frequency index 0..7 at a rate, and the level gain (Q12) of 0..23 dB.
int16_t VME_Dtmf_Coefficient(int32_t frequencyIndex, uint32_t sampleRate);
int16_t VME_Dtmf_LevelGain(int32_t attenuationDb);

#endif
