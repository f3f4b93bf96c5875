/* The engine event bridge: the one process-wide handler that the engine
 * facade hands to the engine, turning each engine event into the message
 * of the shared engine's delegate. */
#ifndef DODADA_SRC_OBJC_VL_ENGINE_EVENT_HANDLER_H
#define DODADA_SRC_OBJC_VL_ENGINE_EVENT_HANDLER_H

#import <Foundation/Foundation.h>

#include "dodada/export.h"
#include "dodada/rtc/ivrtc_engine.h"
#include "dodada/rtc/ivrtc_engine_event_handler.h"

/* The bridge object: statically allocated, it lives as long as the
 * process. */
DODADA_API velora::rtc::IVRTCEngineEventHandler *VLEngineEventHandlerInstance(void);

/* The shared engine's delegate with one reference for the caller (release
 * it), or nil when there is no shared engine or no delegate. */
id VLEngineRetainedDelegate(void);

/* Where sharedEngine takes its engine object from: createVRtcEngine unless
 * a test installs its own (null restores createVRtcEngine). */
typedef velora::rtc::IVRTCEngine *(*VLEngineFactory)(void);
DODADA_API void VLEngineSetFactory(VLEngineFactory factory);

#endif
