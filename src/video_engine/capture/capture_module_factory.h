// How the engine's capturers turn a device name into a capture module: the
// factory a platform's capture code (or a test) installs, process-wide.
// Without one no device module exists on this build and a capturer made by
// name fails.
#ifndef DODADA_VIDEO_ENGINE_CAPTURE_CAPTURE_MODULE_FACTORY_H
#define DODADA_VIDEO_ENGINE_CAPTURE_CAPTURE_MODULE_FACTORY_H

#include <stdint.h>

#include "video_engine/capture/video_capture.h"

namespace vme_engine {

class CapFailNotify;

// Makes the capture module for a device name ("screen_capture" for the
// screen); null when none can be made. error may be set (-2 for one kind of
// failure).
using CaptureModuleFactory = VideoCaptureModule *(*)(int32_t id, const char *name, int32_t *error, int32_t cameraMode,
                                                     CapFailNotify *notify);
// The factory the capturers use (null: no device module on this build).
// Process-wide.
void SetCaptureModuleFactory(CaptureModuleFactory factory);
// The factory installed now (null: none).
CaptureModuleFactory InstalledCaptureModuleFactory();

}  // namespace vme_engine

#endif
