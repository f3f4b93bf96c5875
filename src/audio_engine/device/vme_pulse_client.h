/* The process-wide connection to a PulseAudio server (PipeWire serves the
 * same protocol): one threaded main loop, one context, the server's sinks
 * and sources as a snapshot, and the changes the server reports (devices
 * plugged and unplugged, a new default device, ports and properties, the
 * server going away and coming back) handed in order to one listener on the
 * client's own event thread.
 *
 * The client never starts a server (no autospawn): it connects to the one
 * the environment names (PULSE_SERVER, or the user's runtime folder). While
 * the server is away the event thread tries again every kReconnectMs.
 *
 * Locking: the main loop's lock guards the context and every stream made on
 * it (Lock/Unlock); the snapshot has a lock of its own, so readers never
 * wait for the server. The listener runs with neither held. */
#ifndef DODADA_AUDIO_ENGINE_DEVICE_VME_PULSE_CLIENT_H
#define DODADA_AUDIO_ENGINE_DEVICE_VME_PULSE_CLIENT_H

#include <stdint.h>

#include <string>
#include <vector>

struct pa_context;

/* One sink (render) or source (capture) of the server. */
struct VmePulseDevice {
    std::string id;    /* the server's name of the device: what selects it */
    std::string name;  /* its description, for people */
    uint32_t index = 0;
    bool monitor = false;  /* a source that records what a sink plays */
    int32_t route = 1;     /* route code (vme_auddev.h) of a sink */
};

struct VmePulseSnapshot {
    bool valid = false;  /* listed since the last connection */
    std::vector<VmePulseDevice> sinks;
    std::vector<VmePulseDevice> sources;
    std::string defaultSink;
    std::string defaultSource;
};

/* What the listener is told, in the order it happened. */
struct VmePulseEvent {
    enum Kind {
        kAdded,       /* a device appeared */
        kRemoved,     /* a device went away */
        kDefault,     /* the server's default device of the direction changed to id */
        kListed,      /* a new snapshot is in (after the events it brought) */
        kServerLost,  /* the connection broke */
        kServerBack,  /* connected again after a loss */
    };
    Kind kind = kListed;
    int32_t direction = 0; /* 1 capture, 2 render (device events) */
    std::string id;
};

typedef void (*VmePulseListener)(const VmePulseEvent &event);

/* Starts the client on first use (or counts one more user) and waits up to
 * timeoutMs for the first connection and snapshot. Whether the server
 * answered; the client stays (and keeps trying) either way until the last
 * VmePulseClientRelease. */
bool VmePulseClientAcquire(int32_t timeoutMs);
/* One user less; the last one stops the client's threads and drops the
 * connection. Never call it from the listener. */
void VmePulseClientRelease(void);
/* Whether a server answers right now, without starting the client: a
 * connection made and dropped within timeoutMs. */
bool VmePulseServerAnswers(int32_t timeoutMs);

/* The name the server shows and remembers volumes and devices by
 * (application.name of the connection): the environment's
 * DODADA_AUDIO_APPLICATION_NAME when set and not empty, else the process's
 * short name (program_invocation_short_name), else "dodadadirev". Read at
 * each connection. */
std::string VmePulseApplicationName(void);
/* The role of the call's capture and playout streams (media.role). */
#define VME_PULSE_MEDIA_ROLE "phone"
/* The environment variable that names the application to the server. */
#define VME_PULSE_APPLICATION_NAME_ENV "DODADA_AUDIO_APPLICATION_NAME"

/* The listener (null: none); kept over client restarts. */
void VmePulseClientSetListener(VmePulseListener listener);
bool VmePulseClientConnected(void);
VmePulseSnapshot VmePulseClientSnapshot(void);

/* The main loop's lock and, under it, the current context (null while
 * disconnected). Never held while waiting for the server. */
void VmePulseClientLock(void);
void VmePulseClientUnlock(void);
pa_context *VmePulseClientContextLocked(void);
/* Connections made since the client started; a stream made on an earlier
 * one is dead. */
uint64_t VmePulseClientGeneration(void);

/* The route code of a sink from what the server tells of it: the active
 * port's type and name, the device's form factor and bus. Pure; for the
 * snapshot and for tests. */
struct VmePulseRouteInput {
    int32_t portType = -1;     /* pa_device_port_type_t; -1 without an active port */
    std::string portName;      /* the active port's name, empty without one */
    std::string formFactor;    /* property "device.form_factor" */
    std::string bus;           /* property "device.bus" */
};
int32_t VmePulseRouteOf(const VmePulseRouteInput &input);

#endif
