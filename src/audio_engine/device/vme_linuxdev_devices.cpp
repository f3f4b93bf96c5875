// The Linux device's device lists and choices, and the PulseAudio client's
// news turned into the engine's notifies and session events (see
// vme_linuxdev_devices.h).
#include "audio_engine/device/vme_linuxdev_devices.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "audio_engine/device/vme_dev_events.h"
#include "audio_engine/device/vme_linuxdev_internal.h"
#include "audio_engine/device/vme_pulse_client.h"
#include "audio_engine/notify/vme_notify.h"

namespace {

// How long the factory's start waits for the server and its device list.
constexpr int32_t kPulseStartMs = 2000;

// Guards g_selected only, and is held just for one copy or one assignment, so no client or backend
// call runs under it.
std::mutex g_selectLock;
// Indexed by the direction value itself, which is why it has RENDER + 1 slots: with capture 1 and
// render 2, slot 0 stays unused. A choice is kept when the client stops, as LinuxDevPulseStop does
// not touch it.
std::string g_selected[VME_AUDDEV_DIR_RENDER + 1];  // by direction; empty: the default
std::atomic<bool> g_pulse{false};                   // the factory runs on PulseAudio
// Route checks come from the client's thread and from choices: one at a time.
std::mutex g_routeLock;

// Lets through a single direction only, which keeps the index into g_selected in range.
// VME_LinuxDev_PulseDeviceFor, GetDevices and SelectDevice test this before anything else.
bool ValidDirection(int32_t direction)
{
    return direction == VME_AUDDEV_DIR_CAPTURE || direction == VME_AUDDEV_DIR_RENDER;
}

// Copies text into a field of size bytes, cut to fit.
void CopyText(char *field, size_t size, const std::string &text)
{
    // size must be at least 1, or size - 1 wraps around. For a 257-byte field and a text of 300
    // bytes, 256 are copied and the terminator lands at index 256.
    const size_t n = std::min(text.size(), size - 1);
    (void)VME_memcpy(field, size, text.data(), n);
    field[n] = '\0';
}

// Returns a reference into the snapshot, which must outlive its use. A direction other than
// capture counts as render, here and in DefaultOf.
const std::vector<VmePulseDevice> &ListOf(const VmePulseSnapshot &snapshot, int32_t direction)
{
    return direction == VME_AUDDEV_DIR_CAPTURE ? snapshot.sources : snapshot.sinks;
}

const std::string &DefaultOf(const VmePulseSnapshot &snapshot, int32_t direction)
{
    return direction == VME_AUDDEV_DIR_CAPTURE ? snapshot.defaultSource : snapshot.defaultSink;
}

// The result points into the caller's vector and is good only while that vector lives unchanged;
// nullptr means the id is not listed.
const VmePulseDevice *Find(const std::vector<VmePulseDevice> &devices, const std::string &id)
{
    for (const VmePulseDevice &d : devices) {
        if (d.id == id) {
            return &d;
        }
    }
    return nullptr;
}

// Returns a copy, so callers compare and search it without holding g_selectLock.
std::string Selected(int32_t direction)
{
    std::lock_guard<std::mutex> guard(g_selectLock);
    return g_selected[direction];
}

// The route the played audio takes: the chosen sink's while the server
// lists it, else the default sink's (speaker when there is none).
int32_t RouteInUse(const VmePulseSnapshot &snapshot)
{
    // A choice that is unplugged stays in g_selected but is not found here, so the route follows
    // the default sink until the device is listed again.
    const VmePulseDevice *sink = Find(snapshot.sinks, Selected(VME_AUDDEV_DIR_RENDER));
    if (sink == nullptr) {
        sink = Find(snapshot.sinks, snapshot.defaultSink);
    }
    return sink != nullptr ? sink->route : VME_AUDDEV_ROUTE_SPEAKER;
}

// The routes that stand for something plugged in; PlugEvents in the session code tests for the
// same two.
bool PlugRoute(int32_t route)
{
    return route == VME_AUDDEV_ROUTE_HEADSET || route == VME_AUDDEV_ROUTE_BLUETOOTH;
}

// A new route goes to the session's route listener: a headset or Bluetooth
// device taking over is a new device, leaving one the old device gone.
void CheckRoute()
{
    // Held from the comparison to the end of the report. Otherwise the client's thread and a
    // choice could both see the old route and report one change twice.
    std::lock_guard<std::mutex> guard(g_routeLock);
    const VmePulseSnapshot snapshot = VmePulseClientSnapshot();
    // While the server is away the last route is kept, so a short loss is not reported as a change
    // to the speaker.
    if (!snapshot.valid) {
        return;
    }
    const int32_t route = RouteInUse(snapshot);
    const int32_t previous = g_linuxSession.route.load();
    if (route == previous) {
        return;
    }
    // The new route is tested first: speaker to headset and headset to Bluetooth both give
    // NEW_DEVICE, headset to speaker gives OLD_DEVICE_GONE, and speaker to line gives 0.
    const int32_t reason = PlugRoute(route)      ? VME_DEV_ROUTE_REASON_NEW_DEVICE
                           : PlugRoute(previous) ? VME_DEV_ROUTE_REASON_OLD_DEVICE_GONE
                                                 : 0;
    LINUXDEV_LOG(VME_LOG_KEY_INFO, "pulse: route of the played audio %d -> %d", previous, route);
    // The new route is not stored here: this call swaps it into g_linuxSession.route and needs the
    // old value still there to pass on.
    VME_DevEvent_RouteChange(route, reason);
}

void SendDeviceEvent(int32_t notify, int32_t direction, int32_t state, const std::string &id)
{
    VME_AUDIO_DEVICE_EVENT_STRU event{};
    event.iDirection = direction;
    event.iState = state;
    CopyText(event.acId, sizeof(event.acId), id);
    LINUXDEV_LOG(VME_LOG_KEY_INFO, "pulse: %s device \"%s\" %s", direction == VME_AUDDEV_DIR_CAPTURE ? "capture" : "render",
                 event.acId,
                 notify == VME_AUDIO_DEFAULT_DEVICE_NOTIFY ? "is the default"
                 : state == VME_AUDIO_DEVICE_ADDED         ? "added"
                                                           : "removed");
    VME_Notify_SendEvent(notify, &event);
}

// The client's news, on its event thread, in order.
void OnPulseEvent(const VmePulseEvent &event)
{
    // For one listing the client queues removals, then additions, then new defaults, and kListed
    // last, so the route is checked after the device notifies have gone out.
    switch (event.kind) {
        case VmePulseEvent::kAdded:
            SendDeviceEvent(VME_AUDIO_DEVICE_STATE_NOTIFY, event.direction, VME_AUDIO_DEVICE_ADDED, event.id);
            break;
        case VmePulseEvent::kRemoved:
            SendDeviceEvent(VME_AUDIO_DEVICE_STATE_NOTIFY, event.direction, VME_AUDIO_DEVICE_REMOVED, event.id);
            break;
        case VmePulseEvent::kDefault:
            SendDeviceEvent(VME_AUDIO_DEFAULT_DEVICE_NOTIFY, event.direction, 0, event.id);
            break;
        case VmePulseEvent::kListed:
            CheckRoute();
            break;
        case VmePulseEvent::kServerLost:
            // Only logged: no restart can work yet, so the vanished flag is raised with
            // kServerBack.
            LINUXDEV_LOG(VME_LOG_KEY_ERROR, "pulse: the server went away");
            break;
        case VmePulseEvent::kServerBack:
            // The media-services reset: the engine's device watchdog
            // restarts the device (VME_LinuxDev_CheckOtherAudioAndReActive),
            // never this thread, which a restart stops.
            LINUXDEV_LOG(VME_LOG_KEY_INFO, "pulse: the server is back, media services reset pending");
            g_linuxSession.vanished.store(1);
            break;
    }
}

}  // namespace

bool LinuxDevPulseStart(void)
{
    // Set before the client is acquired, so the events of the first listing already find a
    // listener.
    VmePulseClientSetListener(OnPulseEvent);
    const bool ready = VmePulseClientAcquire(kPulseStartMs);
    // Set even when no server answered in time: the client goes on trying to connect, and the
    // calls below must report a missing server, not the one-device lists.
    g_pulse.store(true);
    const VmePulseSnapshot snapshot = VmePulseClientSnapshot();
    if (snapshot.valid) {
        // The route in use before any change is no route change.
        g_linuxSession.route.store(RouteInUse(snapshot));
    }
    return ready;
}

bool LinuxDevWaitsForServer(void)
{
    // False for the WAV and ALSA backends, whose resets have no server to wait for.
    return g_pulse.load() && !VmePulseClientConnected();
}

void LinuxDevPulseStop(void)
{
    // The exchange lets a repeated stop release the client once only, which keeps its user count
    // right.
    if (g_pulse.exchange(false)) {
        VmePulseClientRelease();
    }
}

std::string VME_LinuxDev_PulseDeviceFor(int32_t direction)
{
    if (!ValidDirection(direction)) {
        return std::string();
    }
    const std::string chosen = Selected(direction);
    // The temporary snapshot lives to the end of this condition, long enough for the reference
    // from ListOf. A chosen device that is gone gives an empty string but is not forgotten, so a
    // later open finds it once it is back.
    if (chosen.empty() || Find(ListOf(VmePulseClientSnapshot(), direction), chosen) == nullptr) {
        return std::string();
    }
    return chosen;
}

uint32_t VME_LinuxDev_GetDevices(int32_t direction, VME_AUDIO_DEVICE_INFO_STRU *devices, uint32_t *count)
{
    if (!ValidDirection(direction) || devices == nullptr || count == nullptr) {
        return VME_AUDDEV_ERR_PARAM;
    }
    if (!g_linuxDev.alive.load()) {
        *count = 0;
        return VME_AUDDEV_ERR_NO_FACTORY;
    }
    // Read before *count is cleared, since the same variable carries the capacity in and the
    // number of devices out.
    const uint32_t capacity = *count;
    *count = 0;
    if (!g_pulse.load()) {
        // A capacity of 0 is no error: the call returns 0 with *count at 0.
        if (capacity > 0) {
            devices[0] = VME_AUDIO_DEVICE_INFO_STRU{};
            const char *id = direction == VME_AUDDEV_DIR_CAPTURE ? "microphone" : "speaker";
            CopyText(devices[0].acId, sizeof(devices[0].acId), id);
            CopyText(devices[0].acName, sizeof(devices[0].acName), id);
            devices[0].iDefault = 1;
            *count = 1;
        }
        return 0;
    }
    const VmePulseSnapshot snapshot = VmePulseClientSnapshot();
    if (!snapshot.valid) {
        return VME_AUDDEV_ERR_NO_STREAM;
    }
    const std::vector<VmePulseDevice> &list = ListOf(snapshot, direction);
    const std::string &preferred = DefaultOf(snapshot, direction);
    // The default first, then the others in the server's order.
    std::vector<const VmePulseDevice *> ordered;
    // With A, B, C listed and B the default, the order is B, A, C, and a capacity of 2 yields B
    // and A, so the default survives a short array. If the default is not listed, no entry gets
    // iDefault 1. The pointers refer to the local snapshot, which must stay in place until the
    // copying is done.
    if (const VmePulseDevice *first = Find(list, preferred)) {
        ordered.push_back(first);
    }
    for (const VmePulseDevice &d : list) {
        if (d.id != preferred) {
            ordered.push_back(&d);
        }
    }
    for (const VmePulseDevice *d : ordered) {
        // A full array ends the list without an error; the return value is still 0.
        if (*count >= capacity) {
            break;
        }
        VME_AUDIO_DEVICE_INFO_STRU &out = devices[*count];
        out = VME_AUDIO_DEVICE_INFO_STRU{};
        CopyText(out.acId, sizeof(out.acId), d->id);
        CopyText(out.acName, sizeof(out.acName), d->name);
        out.iDefault = d->id == preferred ? 1 : 0;
        ++*count;
    }
    return 0;
}

uint32_t VME_LinuxDev_SelectDevice(int32_t direction, const char *id)
{
    if (!ValidDirection(direction) || id == nullptr) {
        return VME_AUDDEV_ERR_PARAM;
    }
    // The bounded length keeps the read inside VME_AUDIO_DEVICE_TEXT_LEN bytes even if the id has
    // no terminator.
    const std::string wanted(id, strnlen(id, VME_AUDIO_DEVICE_TEXT_LEN));
    // Read once, so the check of the id and the later move of the stream follow the same backend
    // kind.
    const bool pulse = g_pulse.load();
    VmePulseSnapshot snapshot;
    if (pulse) {
        snapshot = VmePulseClientSnapshot();
        if (!snapshot.valid) {
            return VME_AUDDEV_ERR_NO_STREAM;
        }
        // An unknown id is refused before anything is stored, so the earlier choice stays in
        // force. An empty id skips the test, as it means the default.
        if (!wanted.empty() && Find(ListOf(snapshot, direction), wanted) == nullptr) {
            LINUXDEV_LOG(VME_LOG_KEY_ERROR, "pulse: no %s device \"%s\"",
                         direction == VME_AUDDEV_DIR_CAPTURE ? "capture" : "render", wanted.c_str());
            return VME_AUDDEV_ERR_PARAM;
        }
    }
    {
        // Stored before the running stream is moved, so a stream opened from now on already asks
        // for the new device.
        std::lock_guard<std::mutex> guard(g_selectLock);
        g_selected[direction] = wanted;
    }
    LINUXDEV_LOG(VME_LOG_KEY_INFO, "%s device chosen: \"%s\"", direction == VME_AUDDEV_DIR_CAPTURE ? "capture" : "render",
                 wanted.empty() ? "(default)" : wanted.c_str());
    if (!pulse) {
        return 0;
    }
    // The backend is given a real id, so an empty choice is resolved to the default's name. If the
    // server names no default, the target is empty and the backend is not called.
    const std::string target = wanted.empty() ? DefaultOf(snapshot, direction) : wanted;
    LinuxDevState &dev = g_linuxDev;
    if (dev.alive.load() && dev.lock != nullptr) {
        // The backend pointer is tested and used under the device lock. Without a backend the
        // stored choice is all that is needed. The guard ends before CheckRoute, so the route
        // listener does not run under this lock.
        VmeLockGuard guard(dev.lock);
        if (dev.backend != nullptr && !target.empty()) {
            (void)dev.backend->SelectDevice(direction, target.c_str());
        }
    }
    // A choice alone brings no new listing from the server, so no kListed event would trigger this
    // check. A capture choice cannot change the played route.
    if (direction == VME_AUDDEV_DIR_RENDER) {
        CheckRoute();
    }
    return 0;
}
