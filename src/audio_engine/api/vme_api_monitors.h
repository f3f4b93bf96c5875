/* What the channel interface tells the engine's monitors (voice-quality
 * monitor, network statistics) as channels come and go and start and stop
 * their activities. */
#ifndef DODADA_AUDIO_ENGINE_API_VME_API_MONITORS_H
#define DODADA_AUDIO_ENGINE_API_VME_API_MONITORS_H

#include <stdint.h>

enum VmeMonitorEvent {
    kVmeMonitorCreated,
    kVmeMonitorDeleting,
    kVmeMonitorSendStart,
    kVmeMonitorSendStop,
    kVmeMonitorListenStart,
    kVmeMonitorListenStop,
    kVmeMonitorPlayStart,
    kVmeMonitorPlayStop,
};

void VmeApiMonitor(int32_t channel, VmeMonitorEvent event);

#endif
