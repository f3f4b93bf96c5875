// The PulseAudio connection of the process (see vme_pulse_client.h): a
// threaded main loop whose callbacks only record what the server says, and
// an event thread that connects (again), and hands the recorded changes to
// the listener outside every lock.
#include "audio_engine/device/vme_pulse_client.h"

#include <pulse/pulseaudio.h>
#include <sched.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "audio_engine/device/vme_auddev.h"
#include "audio_engine/log/vme_log.h"
#include "audio_engine/os/vme_os.h"

#define PULSE_LOG(level, ...) VME_LOG(VME_LOG_SLOT_AUDEV, level, __VA_ARGS__)

namespace {

// How often the event thread tries again while the server is away, and how
// long one connection (with its first listing) may take.
constexpr int32_t kReconnectMs = 200;
constexpr int32_t kConnectTimeoutMs = 2000;
constexpr char kClientName[] = "dodadadirev";
// The main loop moves every buffer between the streams and the server: it
// runs round-robin at the engine's device priority where the system allows
// it, as the streams' own threads do.
constexpr int32_t kLoopPriority = 47;

using Clock = std::chrono::steady_clock;

struct ClientState {
    // Start and stop.
    std::mutex lifeLock;
    int users = 0;
    pa_threaded_mainloop *loop = nullptr;

    // Under the main loop's lock.
    pa_context *context = nullptr;
    // Main-loop thread only: the listing in progress.
    VmePulseSnapshot pending;
    int pendingParts = 0;
    bool pendingFailed = false;  // a part could not be read: the listing is dropped
    bool refreshing = false;
    bool refreshAgain = false;

    std::atomic<bool> connected{false};
    std::atomic<uint64_t> generation{0};

    // The outcome of a connection attempt and the first listing after it,
    // written by the main loop's callbacks.
    std::mutex waitLock;
    std::condition_variable waitCv;
    enum Attempt { kPending, kReady, kFailed } attempt = kPending;
    bool listed = false;

    // Events for the listener, and the event thread.
    std::mutex queueLock;
    std::condition_variable queueCv;
    std::deque<VmePulseEvent> queue;
    bool stop = false;
    bool lost = false;  // the connection broke: reconnect due
    std::thread eventThread;

    std::mutex snapshotLock;
    VmePulseSnapshot snapshot;
};

// Lives for the process: the listener outlives client restarts (the
// engine's device restarts stop and start the client).
ClientState &State()
{
    static auto *state = new ClientState;
    return *state;
}

std::atomic<VmePulseListener> g_listener{nullptr};

// On the main loop's thread, once.
void RaiseLoopThread(pa_threaded_mainloop *, void *)
{
    const VME_OS_THREAD self = VME_OS_GetCurrentThreadId();
    if (VME_OS_SetThreadPolicy(self, SCHED_RR) == 1) {
        (void)VME_OS_SetThreadPriority(self, kLoopPriority);
    }
}

void Queue(const VmePulseEvent &event)
{
    ClientState &s = State();
    {
        std::lock_guard<std::mutex> guard(s.queueLock);
        s.queue.push_back(event);
    }
    s.queueCv.notify_all();
}

void Queue(VmePulseEvent::Kind kind, int32_t direction, const std::string &id)
{
    VmePulseEvent event;
    event.kind = kind;
    event.direction = direction;
    event.id = id;
    Queue(event);
}

const char *Property(pa_proplist *list, const char *key)
{
    const char *value = list != nullptr ? pa_proplist_gets(list, key) : nullptr;
    return value != nullptr ? value : "";
}

bool Contains(const std::vector<VmePulseDevice> &devices, const std::string &id)
{
    for (const VmePulseDevice &d : devices) {
        if (d.id == id) {
            return true;
        }
    }
    return false;
}

// The changes from the snapshot in place to the new one, in this order:
// devices gone, devices new, new defaults.
void QueueDifferences(const VmePulseSnapshot &before, const VmePulseSnapshot &after)
{
    const struct {
        const std::vector<VmePulseDevice> &was;
        const std::vector<VmePulseDevice> &now;
        int32_t direction;
    } lists[] = {{before.sinks, after.sinks, VME_AUDDEV_DIR_RENDER},
                 {before.sources, after.sources, VME_AUDDEV_DIR_CAPTURE}};
    for (const auto &l : lists) {
        for (const VmePulseDevice &d : l.was) {
            if (!Contains(l.now, d.id)) {
                Queue(VmePulseEvent::kRemoved, l.direction, d.id);
            }
        }
    }
    for (const auto &l : lists) {
        for (const VmePulseDevice &d : l.now) {
            if (!Contains(l.was, d.id)) {
                Queue(VmePulseEvent::kAdded, l.direction, d.id);
            }
        }
    }
    if (after.defaultSink != before.defaultSink && !after.defaultSink.empty()) {
        Queue(VmePulseEvent::kDefault, VME_AUDDEV_DIR_RENDER, after.defaultSink);
    }
    if (after.defaultSource != before.defaultSource && !after.defaultSource.empty()) {
        Queue(VmePulseEvent::kDefault, VME_AUDDEV_DIR_CAPTURE, after.defaultSource);
    }
}

void Refresh(pa_context *context);

// One part of a listing is in; the last one makes it the snapshot.
void PartDone(pa_context *context)
{
    ClientState &s = State();
    if (--s.pendingParts > 0) {
        return;
    }
    s.refreshing = false;
    if (s.pendingFailed) {
        // A listing cut short by a failing connection would report every
        // device it missed as gone: the snapshot stays as it was.
        PULSE_LOG(VME_LOG_INFO, "pulse: device listing failed, the last one kept");
    } else {
        VmePulseSnapshot listed = s.pending;
        listed.valid = true;
        {
            std::lock_guard<std::mutex> guard(s.snapshotLock);
            // A client's first listing has nothing to compare with; one after
            // a reconnection tells what changed meanwhile.
            if (s.snapshot.valid) {
                QueueDifferences(s.snapshot, listed);
            }
            s.snapshot = listed;
        }
        Queue(VmePulseEvent::kListed, 0, std::string());
        {
            std::lock_guard<std::mutex> guard(s.waitLock);
            s.listed = true;
        }
        s.waitCv.notify_all();
    }
    if (s.refreshAgain) {
        s.refreshAgain = false;
        Refresh(context);
    }
}

void ServerInfoCallback(pa_context *context, const pa_server_info *info, void *)
{
    ClientState &s = State();
    if (info != nullptr) {
        s.pending.defaultSink = info->default_sink_name != nullptr ? info->default_sink_name : "";
        s.pending.defaultSource = info->default_source_name != nullptr ? info->default_source_name : "";
    } else {
        s.pendingFailed = true;
    }
    PartDone(context);
}

// A list's callback: eol is 1 after the last entry, negative on failure.
// The end of a list (eol 1) or its failure (negative) completes its part;
// true when info is an entry to take.
bool ListEntry(pa_context *context, const void *info, int eol)
{
    if (eol != 0 || info == nullptr) {
        State().pendingFailed = State().pendingFailed || eol < 0;
        PartDone(context);
        return false;
    }
    return true;
}

// What a sink and a source entry share: id, name (the id without a
// description) and index.
template <typename Info>
VmePulseDevice DeviceOf(const Info &info)
{
    VmePulseDevice device;
    device.id = info.name != nullptr ? info.name : "";
    device.name = info.description != nullptr ? info.description : device.id;
    device.index = info.index;
    return device;
}

void SinkCallback(pa_context *context, const pa_sink_info *info, int eol, void *)
{
    if (!ListEntry(context, info, eol)) {
        return;
    }
    VmePulseDevice device = DeviceOf(*info);
    VmePulseRouteInput route;
    if (info->active_port != nullptr) {
        route.portType = static_cast<int32_t>(info->active_port->type);
        route.portName = info->active_port->name != nullptr ? info->active_port->name : "";
    }
    route.formFactor = Property(info->proplist, PA_PROP_DEVICE_FORM_FACTOR);
    route.bus = Property(info->proplist, PA_PROP_DEVICE_BUS);
    device.route = VmePulseRouteOf(route);
    State().pending.sinks.push_back(device);
}

void SourceCallback(pa_context *context, const pa_source_info *info, int eol, void *)
{
    if (!ListEntry(context, info, eol)) {
        return;
    }
    VmePulseDevice device = DeviceOf(*info);
    device.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
    State().pending.sources.push_back(device);
}

// Lists the server's devices and defaults again (main-loop thread); a
// request while one runs is done once it ends.
void Refresh(pa_context *context)
{
    ClientState &s = State();
    if (s.refreshing) {
        s.refreshAgain = true;
        return;
    }
    s.refreshing = true;
    s.pending = VmePulseSnapshot();
    s.pendingParts = 3;
    s.pendingFailed = false;
    pa_operation *ops[3] = {pa_context_get_server_info(context, ServerInfoCallback, nullptr),
                            pa_context_get_sink_info_list(context, SinkCallback, nullptr),
                            pa_context_get_source_info_list(context, SourceCallback, nullptr)};
    int failed = 0;
    for (pa_operation *op : ops) {
        if (op != nullptr) {
            pa_operation_unref(op);
        } else {
            ++failed;
        }
    }
    // A request that could not be sent is a part that will not come.
    if (failed > 0) {
        s.pendingFailed = true;
    }
    for (int i = 0; i < failed && s.refreshing; ++i) {
        PartDone(context);
    }
}

void SubscribeCallback(pa_context *context, pa_subscription_event_type_t, uint32_t, void *)
{
    if (context == State().context) {
        Refresh(context);
    }
}

void ContextStateCallback(pa_context *context, void *)
{
    ClientState &s = State();
    if (context != s.context) {
        return;  // a context already given up
    }
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) {
        s.refreshing = false;
        s.refreshAgain = false;
        pa_context_set_subscribe_callback(context, SubscribeCallback, nullptr);
        const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK |
                                                               PA_SUBSCRIPTION_MASK_SOURCE |
                                                               PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_CARD);
        pa_operation *op = pa_context_subscribe(context, mask, nullptr, nullptr);
        if (op != nullptr) {
            pa_operation_unref(op);
        }
        s.generation.fetch_add(1);
        s.connected.store(true);
        Refresh(context);
        {
            std::lock_guard<std::mutex> guard(s.waitLock);
            s.attempt = ClientState::kReady;
        }
        s.waitCv.notify_all();
    } else if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
        const bool wasConnected = s.connected.exchange(false);
        {
            std::lock_guard<std::mutex> guard(s.waitLock);
            s.attempt = ClientState::kFailed;
        }
        s.waitCv.notify_all();
        if (wasConnected) {
            {
                std::lock_guard<std::mutex> guard(s.queueLock);
                s.lost = true;
            }
            Queue(VmePulseEvent::kServerLost, 0, std::string());
        }
    }
}

// Drops the context (under the main loop's lock).
void DropContextLocked()
{
    ClientState &s = State();
    if (s.context == nullptr) {
        return;
    }
    pa_context *context = s.context;
    s.context = nullptr;
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_set_subscribe_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    s.connected.store(false);
}

// One connection attempt and its first listing, at most timeoutMs.
bool Connect(int32_t timeoutMs)
{
    ClientState &s = State();
    {
        std::lock_guard<std::mutex> guard(s.waitLock);
        s.attempt = ClientState::kPending;
        s.listed = false;
    }
    pa_threaded_mainloop_lock(s.loop);
    DropContextLocked();
    const std::string name = VmePulseApplicationName();
    pa_proplist *props = pa_proplist_new();
    (void)pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, name.c_str());
    s.context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(s.loop), name.c_str(), props);
    pa_proplist_free(props);
    bool started = false;
    if (s.context != nullptr) {
        pa_context_set_state_callback(s.context, ContextStateCallback, nullptr);
        started = pa_context_connect(s.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    }
    pa_threaded_mainloop_unlock(s.loop);
    bool ready = false;
    if (started) {
        std::unique_lock<std::mutex> lock(s.waitLock);
        ready = s.waitCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            return s.attempt == ClientState::kFailed || (s.attempt == ClientState::kReady && s.listed);
        });
        ready = ready && s.attempt == ClientState::kReady;
    }
    if (!ready) {
        pa_threaded_mainloop_lock(s.loop);
        DropContextLocked();
        pa_threaded_mainloop_unlock(s.loop);
    }
    return ready;
}

void DispatchAll(std::deque<VmePulseEvent> &events)
{
    const VmePulseListener listener = g_listener.load();
    for (const VmePulseEvent &event : events) {
        if (listener != nullptr) {
            listener(event);
        }
    }
    events.clear();
}

void EventThread()
{
    ClientState &s = State();
    Clock::time_point lastTry = Clock::now();
    std::deque<VmePulseEvent> events;
    for (;;) {
        bool retry = false;
        {
            std::unique_lock<std::mutex> lock(s.queueLock);
            const auto wait = std::chrono::milliseconds(s.lost ? kReconnectMs : 1000);
            s.queueCv.wait_for(lock, wait, [&] { return s.stop || !s.queue.empty(); });
            if (s.stop) {
                break;
            }
            events.swap(s.queue);
            retry = s.lost && Clock::now() - lastTry >= std::chrono::milliseconds(kReconnectMs);
        }
        DispatchAll(events);
        if (!retry) {
            continue;
        }
        lastTry = Clock::now();
        if (Connect(kConnectTimeoutMs)) {
            {
                std::lock_guard<std::mutex> guard(s.queueLock);
                s.lost = false;
            }
            PULSE_LOG(VME_LOG_KEY_INFO, "pulse: connected to the server again");
            Queue(VmePulseEvent::kServerBack, 0, std::string());
        }
    }
}

}  // namespace

int32_t VmePulseRouteOf(const VmePulseRouteInput &input)
{
    if (input.bus == "bluetooth") {
        return VME_AUDDEV_ROUTE_BLUETOOTH;
    }
    switch (input.portType) {
        case PA_DEVICE_PORT_TYPE_SPEAKER: return VME_AUDDEV_ROUTE_SPEAKER;
        case PA_DEVICE_PORT_TYPE_HEADPHONES:
        case PA_DEVICE_PORT_TYPE_HEADSET: return VME_AUDDEV_ROUTE_HEADSET;
        case PA_DEVICE_PORT_TYPE_HANDSET:
        case PA_DEVICE_PORT_TYPE_EARPIECE: return VME_AUDDEV_ROUTE_RECEIVER;
        case PA_DEVICE_PORT_TYPE_BLUETOOTH:
        case PA_DEVICE_PORT_TYPE_HANDSFREE: return VME_AUDDEV_ROUTE_BLUETOOTH;
        case PA_DEVICE_PORT_TYPE_LINE:
        case PA_DEVICE_PORT_TYPE_SPDIF:
        case PA_DEVICE_PORT_TYPE_HDMI:
        case PA_DEVICE_PORT_TYPE_TV: return VME_AUDDEV_ROUTE_LINE;
        default: break;
    }
    // Ports of older servers carry no type: their names tell.
    const struct {
        const char *word;
        int32_t route;
    } names[] = {{"headphone", VME_AUDDEV_ROUTE_HEADSET},
                 {"headset", VME_AUDDEV_ROUTE_HEADSET},
                 {"speaker", VME_AUDDEV_ROUTE_SPEAKER},
                 {"hdmi", VME_AUDDEV_ROUTE_LINE},
                 {"lineout", VME_AUDDEV_ROUTE_LINE},
                 {"iec958", VME_AUDDEV_ROUTE_LINE}};
    for (const auto &n : names) {
        if (input.portName.find(n.word) != std::string::npos) {
            return n.route;
        }
    }
    const struct {
        const char *factor;
        int32_t route;
    } factors[] = {{"headphone", VME_AUDDEV_ROUTE_HEADSET}, {"headset", VME_AUDDEV_ROUTE_HEADSET},
                   {"handset", VME_AUDDEV_ROUTE_RECEIVER},  {"hands-free", VME_AUDDEV_ROUTE_BLUETOOTH},
                   {"speaker", VME_AUDDEV_ROUTE_SPEAKER},   {"internal", VME_AUDDEV_ROUTE_SPEAKER}};
    for (const auto &f : factors) {
        if (input.formFactor == f.factor) {
            return f.route;
        }
    }
    return VME_AUDDEV_ROUTE_SPEAKER;
}

bool VmePulseClientAcquire(int32_t timeoutMs)
{
    ClientState &s = State();
    std::lock_guard<std::mutex> life(s.lifeLock);
    if (s.users++ > 0) {
        return s.connected.load();
    }
    s.loop = pa_threaded_mainloop_new();
    if (s.loop != nullptr) {
        // Before the start: the loop's thread takes the name when it
        // begins (afterwards the call would name the caller's thread).
        pa_threaded_mainloop_set_name(s.loop, "VME_Pulse_Loop");
    }
    if (s.loop == nullptr || pa_threaded_mainloop_start(s.loop) < 0) {
        PULSE_LOG(VME_LOG_KEY_ERROR, "pulse: cannot start the client's main loop");
        if (s.loop != nullptr) {
            pa_threaded_mainloop_free(s.loop);
            s.loop = nullptr;
        }
        s.users = 0;
        return false;
    }
    // The once-call adds a deferred event to the running loop and then sets
    // its destroy hook: under the loop's lock, or the loop's thread may run
    // and free the event between the two (libpulse then aborts on the dead
    // event).
    pa_threaded_mainloop_lock(s.loop);
    pa_threaded_mainloop_once_unlocked(s.loop, RaiseLoopThread, nullptr);
    pa_threaded_mainloop_unlock(s.loop);
    const bool ready = Connect(timeoutMs > 0 ? timeoutMs : kConnectTimeoutMs);
    {
        std::lock_guard<std::mutex> guard(s.queueLock);
        s.stop = false;
        s.lost = !ready;
    }
    PULSE_LOG(VME_LOG_KEY_INFO, ready ? "pulse: connected to the server" : "pulse: no server answers yet");
    s.eventThread = std::thread([] {
        (void)pthread_setname_np(pthread_self(), "VME_Pulse_Event");
        EventThread();
    });
    return ready;
}

void VmePulseClientRelease(void)
{
    ClientState &s = State();
    std::lock_guard<std::mutex> life(s.lifeLock);
    if (s.users == 0 || --s.users > 0) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(s.queueLock);
        s.stop = true;
    }
    s.queueCv.notify_all();
    if (s.eventThread.joinable()) {
        s.eventThread.join();
    }
    pa_threaded_mainloop_lock(s.loop);
    DropContextLocked();
    pa_threaded_mainloop_unlock(s.loop);
    pa_threaded_mainloop_stop(s.loop);
    pa_threaded_mainloop_free(s.loop);
    s.loop = nullptr;
    {
        std::lock_guard<std::mutex> guard(s.queueLock);
        s.queue.clear();
        s.lost = false;
    }
    // The next client starts from what it finds: a server met later is no
    // change of this one.
    std::lock_guard<std::mutex> guard(s.snapshotLock);
    s.snapshot = VmePulseSnapshot();
}

std::string VmePulseApplicationName(void)
{
    const char *setting = std::getenv(VME_PULSE_APPLICATION_NAME_ENV);
    if (setting != nullptr && setting[0] != '\0') {
        return setting;
    }
    if (program_invocation_short_name != nullptr && program_invocation_short_name[0] != '\0') {
        return program_invocation_short_name;
    }
    return kClientName;
}

bool VmePulseServerAnswers(int32_t timeoutMs)
{
    pa_mainloop *loop = pa_mainloop_new();
    if (loop == nullptr) {
        return false;
    }
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), kClientName);
    bool ready = false;
    if (context != nullptr && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < until) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                ready = true;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(state)) {
                break;
            }
            // Waits at most 10 ms for the server (the time-out in µs).
            if (pa_mainloop_prepare(loop, 10000) < 0 || pa_mainloop_poll(loop) < 0 ||
                pa_mainloop_dispatch(loop) < 0) {
                break;
            }
        }
        pa_context_disconnect(context);
    }
    if (context != nullptr) {
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    return ready;
}

void VmePulseClientSetListener(VmePulseListener listener)
{
    g_listener.store(listener);
}

bool VmePulseClientConnected(void)
{
    return State().connected.load();
}

VmePulseSnapshot VmePulseClientSnapshot(void)
{
    ClientState &s = State();
    std::lock_guard<std::mutex> guard(s.snapshotLock);
    VmePulseSnapshot copy = s.snapshot;
    copy.valid = copy.valid && s.connected.load();
    return copy;
}

void VmePulseClientLock(void)
{
    if (State().loop != nullptr) {
        pa_threaded_mainloop_lock(State().loop);
    }
}

void VmePulseClientUnlock(void)
{
    if (State().loop != nullptr) {
        pa_threaded_mainloop_unlock(State().loop);
    }
}

pa_context *VmePulseClientContextLocked(void)
{
    ClientState &s = State();
    return s.loop != nullptr && s.connected.load() ? s.context : nullptr;
}

uint64_t VmePulseClientGeneration(void)
{
    return State().generation.load();
}
