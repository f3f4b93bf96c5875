// Engine-wide values kept by the settings calls.
#ifndef DODADA_VIDEO_ENGINE_API_VME_V_SETTINGS_H
#define DODADA_VIDEO_ENGINE_API_VME_V_SETTINGS_H

#include <stdint.h>

// The camera mode stored by VME_V_Engine_SetCameraMode (read by nothing else).
int32_t VmeVCameraMode();
// The optimal-flow switch of the GPU device stand-in (survives the engine).
uint32_t VmeVOptimalFlowEnabled();

#endif
