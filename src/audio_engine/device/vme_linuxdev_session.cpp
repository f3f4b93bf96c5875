// Session listeners of the Linux device and the event injector that
// drives them: interruptions, route changes and plug events, becoming
// active, media-services resets, output volume, call end, app state.
#include "audio_engine/device/vme_dev_events.h"
#include "audio_engine/device/vme_linuxdev_internal.h"
#include "audio_engine/notify/vme_notify.h"
#include "audio_engine/vqm/vme_vqm.h"

namespace {

// Turns interruptions, route changes, volume and app-state events into flags in g_linuxSession,
// notifies to the engine, and stops or restarts of the stream. A beginning interruption stops the
// stream and marks both directions pending; its end, a call's end, the app becoming active or the
// periodic check starts it again. A route change passes through PropListener and PlugEvents and
// counts as settled after enough render callbacks. Interruption and activation handling needs the
// dealInterrupt flag set beforehand, and starts and stops the stream under g_linuxDev.lock.
constexpr int32_t kSettleCallbacks = 10;
constexpr uint32_t kOtherAudioCheckMs = 500;
constexpr uint32_t kInterruptedDeviceError = 0x2020;
constexpr int32_t kPlayAndRecord = 0;

// For notifies whose data is one int32_t; the volume notify carries a float and is sent directly.
void Notify(int32_t id, int32_t value)
{
    VME_Notify_SendEvent(id, &value);
}

void InterruptionListener(int32_t type)
{
    LinuxDevState &dev = g_linuxDev;
    LinuxDevSession &s = g_linuxSession;
    if (!dev.alive.load()) {
        return;
    }
    // With the flag off, neither the beginning nor the end of an interruption touches the stream.
    if (s.dealInterrupt.load() == 0) {
        LINUXDEV_LOG(VME_LOG_KEY_INFO, "interruptionType=%d but ignored", type);
        return;
    }
    // Taken before interrupted and running are looked at, so a begin and an end from different
    // threads are handled one after the other.
    VmeLockGuard guard(g_linuxDev.lock);
    // An end without a recorded begin does nothing, which lets the periodic check and the call end
    // send it freely.
    if (type == VME_DEV_INTERRUPTION_ENDED && s.interrupted.load() != 0) {
        // On failure interrupted stays set, so the next end event tries again; the periodic check
        // supplies one while no other audio plays.
        if (LinuxDevStreamStart(VME_AUDDEV_DIR_BOTH) != 0) {
            LINUXDEV_LOG(VME_LOG_KEY_ERROR, "failed to restart the audio unit.interruptionType=0 failed!");
            return;
        }
        LINUXDEV_LOG(VME_LOG_KEY_INFO, "core audio unit resumed.interruptionType=0 success!");
        s.interrupted.store(0);
        (void)VME_VQM_ReportEvent(0, VME_VQM_EV_RESUMED, 0);
        Notify(VME_IOS_INTERRUPTION_NOTIFY, 0);
    } else if (type == VME_DEV_INTERRUPTION_BEGAN && dev.running.load() != 0) {
        (void)VME_VQM_ReportEvent(0, VME_VQM_EV_INTERRUPTED, 0);
        (void)LinuxDevStreamStop(VME_AUDDEV_DIR_BOTH);
        // These flags are set only if the device was running, so an interruption of an idle device
        // leads to no restart later. Both directions are marked because both were stopped.
        s.interrupted.store(1);
        s.capturePending.store(1);
        s.renderPending.store(1);
        LINUXDEV_LOG(VME_LOG_KEY_INFO, "interruptionType=1");
        VME_Notify_SetDeviceErrCode(VME_DEVICE_CAPTURE, kInterruptedDeviceError);
        Notify(VME_IOS_INTERRUPTION_NOTIFY, 1);
    }
}

// Plug events: 0 Bluetooth gone, 1 Bluetooth arrived, 2 headset gone,
// 3 headset arrived (arrival first when both happen).
void PlugEvents(int32_t route, int32_t reason, int32_t previous)
{
    LinuxDevSession &s = g_linuxSession;
    // lastPlugRoute starts at -1; taking the route before the first change lets that change
    // already report a headset that left.
    if (s.lastPlugRoute < 0) {
        s.lastPlugRoute = previous;
    }
    if (reason == VME_DEV_ROUTE_REASON_NEW_DEVICE &&
        (route == VME_AUDDEV_ROUTE_HEADSET || route == VME_AUDDEV_ROUTE_BLUETOOTH)) {
        Notify(VME_AUDIO_DEV_PLUGIN_NOTIFY, route == VME_AUDDEV_ROUTE_HEADSET ? 3 : 1);
    }
    // Headset to Bluetooth with NEW_DEVICE sends 1 above and then 2 here; headset to speaker with
    // OLD_DEVICE_GONE sends only 2. Other reasons send no plug event.
    if ((reason == VME_DEV_ROUTE_REASON_NEW_DEVICE || reason == VME_DEV_ROUTE_REASON_OLD_DEVICE_GONE) &&
        (s.lastPlugRoute == VME_AUDDEV_ROUTE_HEADSET || s.lastPlugRoute == VME_AUDDEV_ROUTE_BLUETOOTH) &&
        s.lastPlugRoute != route) {
        Notify(VME_AUDIO_DEV_PLUGIN_NOTIFY, s.lastPlugRoute == VME_AUDDEV_ROUTE_HEADSET ? 2 : 0);
    }
    // Updated for every reason, so a later change is compared with the route really in use last.
    s.lastPlugRoute = route;
    Notify(VME_AUDIO_ROUTE_CHANGE_NOTIFY, route);
    LINUXDEV_LOG(VME_LOG_KEY_INFO, "Process Device Route Event:%u normal event event:%u value %d", 0U,
                 static_cast<unsigned>(reason), route);
}

void PropListener(int32_t reason, int32_t previous)
{
    LinuxDevSession &s = g_linuxSession;
    if (reason == VME_DEV_ROUTE_REASON_CATEGORY) {
        LINUXDEV_LOG(VME_LOG_KEY_INFO, "propListener category change to %d", kPlayAndRecord);
    }
    // VME_DevEvent_RouteChange has already stored the new route; the old one arrives in previous.
    int32_t route = s.route.load();
    // Repeated reports of one route end here, whatever their reason. lastRoute starts at -1, so
    // the first report always passes.
    if (route == s.lastRoute) {
        return;
    }
    (void)VME_VQM_ReportEvent(0, VME_VQM_EV_ROUTE, 0);
    LINUXDEV_LOG(VME_LOG_KEY_INFO, "propListener Core Audio detect audio route_ change and new route_ is %d", route);
    s.lastRoute = route;
    PlugEvents(route, reason, previous);
    // After a reset the first change reads 0 and leaves repeatedChange alone; the second reads 1
    // and sets it.
    int32_t times = s.routeChangeTimes.load();
    if (times != 0) {
        s.repeatedChange.store(1);
        LINUXDEV_LOG(VME_LOG_KEY_INFO, "Route Changed,g_RouteChangeTimes =%d", times);
    } else {
        LINUXDEV_LOG(VME_LOG_KEY_INFO, "Route Changed First,g_RouteChangeTimes =%d", times);
    }
    s.routeChangeTimes.fetch_add(1);
    // Makes LinuxDevRenderTick start counting towards a settled route.
    s.changePending.store(1);
}

void BecomeActiveListener()
{
    LinuxDevSession &s = g_linuxSession;
    if (s.dealInterrupt.load() == 0) {
        LINUXDEV_LOG(VME_LOG_KEY_INFO, "receive notify but ignored");
        return;
    }
    LINUXDEV_LOG(VME_LOG_KEY_INFO, "receive notify!");
    if (!g_linuxDev.alive.load()) {
        return;
    }
    VmeLockGuard guard(g_linuxDev.lock);
    int32_t cap = s.capturePending.load();
    int32_t rdr = s.renderPending.load();
    // Nothing was left pending, so becoming active must not start a stream.
    if (cap == 0 && rdr == 0) {
        return;
    }
    // Restarts only what is pending: cap 1 with rdr 0 gives capture alone, both set give
    // VME_AUDDEV_DIR_BOTH.
    int32_t dir = cap != 0 && rdr != 0 ? VME_AUDDEV_DIR_BOTH : (cap != 0 ? VME_AUDDEV_DIR_CAPTURE : VME_AUDDEV_DIR_RENDER);
    if (LinuxDevStreamStart(dir) == 0) {
        // Clearing the flag here means that a later end event finds no interruption and does not
        // start the stream a second time.
        if (s.interrupted.exchange(0) != 0) {
            LINUXDEV_LOG(VME_LOG_KEY_INFO, "interruptionType=0 success!");
        }
        LINUXDEV_LOG(VME_LOG_KEY_INFO, "restart capture and playback stream success! dir(%d)", dir);
    } else {
        LINUXDEV_LOG(VME_LOG_KEY_ERROR, "restart capture and playback stream failed! dir(%d)", dir);
    }
}

}  // namespace

// Clears the counting of changes but not route, lastRoute or lastPlugRoute, so an unchanged route
// is still not reported again after a reset.
void LinuxDevResetRouteState(void)
{
    LinuxDevSession &s = g_linuxSession;
    s.routeChangeTimes.store(0);
    s.repeatedChange.store(0);
    s.changePending.store(0);
    s.renderCallbacks.store(0);
    s.settled.store(0);
}

void LinuxDevRenderTick(void)
{
    LinuxDevSession &s = g_linuxSession;
    // With no change pending, a render callback costs one atomic load.
    if (s.changePending.load() == 0) {
        return;
    }
    // fetch_add returns the count before the addition: the tenth callback gets 9, and 9 + 1
    // reaches kSettleCallbacks. routeChangeTimes is kept, so the next change still counts as a
    // repeated one.
    if (s.renderCallbacks.fetch_add(1) + 1 >= kSettleCallbacks) {
        s.repeatedChange.store(0);
        s.changePending.store(0);
        s.renderCallbacks.store(0);
        s.settled.store(1);
    }
}

void VME_DevEvent_Interruption(int32_t type)
{
    LINUXDEV_LOG(VME_LOG_KEY_INFO, "session interrupted ---%s---",
                 type == VME_DEV_INTERRUPTION_BEGAN ? "Begin Interruption" : "End Interruption");
    InterruptionListener(type);
}

void VME_DevEvent_RouteChange(int32_t route, int32_t reason)
{
    // The exchange stores the new route and fetches the old in one step. It comes before the alive
    // test, so the route is recorded even when there is no device to tell.
    int32_t previous = g_linuxSession.route.exchange(route);
    if (!g_linuxDev.alive.load()) {
        return;
    }
    PropListener(reason, previous);
}

void VME_DevEvent_MediaServicesReset(void)
{
    LINUXDEV_LOG(VME_LOG_KEY_INFO, "mediaServicesResetListener begin.");
    (void)VME_AudDev_RestartDevice(VME_AUDDEV_DIR_BOTH);
}

void VME_DevEvent_OutputVolume(float volume)
{
    // Stored before the notify, so the session already holds the new volume when the event goes
    // out.
    g_linuxSession.volume.store(volume);
    LINUXDEV_LOG(VME_LOG_KEY_INFO, "output volume changed, new volume = %f", static_cast<double>(volume));
    VME_Notify_SendEvent(VME_OUTPUT_VOLUME_NOTIFY, &volume);
}

void VME_DevEvent_CallEnd(void)
{
    LINUXDEV_LOG(VME_LOG_KEY_INFO, "ignore:%d", g_linuxSession.setCategory.load());
    // A call's end counts as an interruption's end and restarts only a stream that was
    // interrupted. The setCategory flag is logged but does not decide anything here.
    InterruptionListener(VME_DEV_INTERRUPTION_ENDED);
}

void VME_DevEvent_BecomeActive(void)
{
    // Recorded first, because the listener may return early and the app state must be right all
    // the same.
    g_linuxSession.appState.store(VME_DEV_APP_ACTIVE);
    BecomeActiveListener();
}

void VME_DevEvent_AppState(int32_t state)
{
    if (state == VME_DEV_APP_ACTIVE) {
        VME_DevEvent_BecomeActive();
        return;
    }
    // Leaving the foreground is only recorded and does not stop the stream; unknown states change
    // nothing.
    if (state == VME_DEV_APP_RESIGNING || state == VME_DEV_APP_BACKGROUND) {
        g_linuxSession.appState.store(state);
    }
}

void VME_DevEvent_OtherAudio(int32_t playing)
{
    // Stored as 0 or 1, so two different non-zero values do not look like a change.
    // VME_LinuxDev_CheckOtherAudioAndReActive acts on it later.
    g_linuxSession.otherAudio.store(playing != 0 ? 1 : 0);
}

uint32_t VME_DevEvent_SelectDevice(const char *name, int32_t route)
{
    VME_LINUXDEV_CONFIG_STRU config {};
    // Starts from the current configuration, so that only the ALSA device name changes when it is
    // written back.
    VME_LinuxDev_GetConfig(&config);
    // The steps run in order and stop at the first failure: a null, empty or too long name never
    // reaches SetConfig, and no restart or route event follows.
    if (name == nullptr || name[0] == '\0' ||
        VME_OS_StrCpy(config.szAlsaDevice, sizeof(config.szAlsaDevice), name) != 0 ||
        VME_LinuxDev_SetConfig(&config) != 0) {
        return 1;
    }
    LINUXDEV_LOG(VME_LOG_KEY_INFO, "audio device switched to \"%s\"", name);
    // A live device is restarted to open the new name. The route event below goes out whatever the
    // restart returns, and that result is handed to the caller.
    uint32_t ret = g_linuxDev.alive.load() ? VME_AudDev_RestartDevice(VME_AUDDEV_DIR_BOTH) : 0U;
    VME_DevEvent_RouteChange(route, VME_DEV_ROUTE_REASON_NEW_DEVICE);
    return ret;
}

int32_t VME_LinuxDev_GetInterruptFlag(void)
{
    // Reports 1 for an interruption as well as for a sound server that came back and whose reset
    // is still due.
    return g_linuxSession.interrupted.load() != 0 || g_linuxSession.vanished.load() != 0 ? 1 : 0;
}

void VME_LinuxDev_CheckOtherAudioAndReActive(void)
{
    LinuxDevSession &s = g_linuxSession;
    uint32_t now = VME_OS_GetTickCount();
    // The unsigned difference survives the tick counter's wrap: from 0xFFFFFF00 to 0x00000100 it
    // is 512 ms, so the check runs. checkedOnce lets the first call through, when lastOtherCheck
    // holds no real time yet. Both are plain fields, so calls must not overlap.
    if (s.checkedOnce && now - s.lastOtherCheck < kOtherAudioCheckMs) {
        return;
    }
    s.checkedOnce = true;
    s.lastOtherCheck = now;
    // A sound server that is away cannot be restarted on: the reset waits
    // until it is back (its client notes that with the vanished flag too).
    if (s.vanished.load() != 0 && LinuxDevWaitsForServer()) {
        return;
    }
    // The flag is taken before the restart, so a server that returns again during it raises a new
    // reset. This comes before the dealInterrupt test: a reset is due even when interruptions are
    // ignored.
    if (s.vanished.exchange(0) != 0) {
        VME_DevEvent_MediaServicesReset();
        return;
    }
    if (s.dealInterrupt.load() == 0) {
        return;
    }
    int32_t other = s.otherAudio.load();
    if (other != s.lastOtherAudio) {
        LINUXDEV_LOG(VME_LOG_KEY_INFO, "otherAudioIsPlaying=%d", other);
        s.lastOtherAudio = other;
    }
    // Sent at every check, not only when the state changes, so a restart that failed is tried
    // again.
    if (other == 0) {
        InterruptionListener(VME_DEV_INTERRUPTION_ENDED);
    }
}

// Null skips a value the caller does not want. Each value is read on its own, so a change in
// between can show in some of them only.
void VME_LinuxDev_GetRouteChangeState(int32_t *repeated, int32_t *pending, int32_t *settled, int32_t *times)
{
    LinuxDevSession &s = g_linuxSession;
    if (repeated != nullptr) {
        *repeated = s.repeatedChange.load();
    }
    if (pending != nullptr) {
        *pending = s.changePending.load();
    }
    if (settled != nullptr) {
        *settled = s.settled.load();
    }
    if (times != nullptr) {
        *times = s.routeChangeTimes.load();
    }
}

int32_t VME_LinuxDev_GetAppState(void)
{
    return g_linuxSession.appState.load();
}

void VME_LinuxDev_SetDealInterrupt(int32_t flag)
{
    g_linuxSession.dealInterrupt.store(flag != 0 ? 1 : 0);
}

void VME_LinuxDev_SetCategoryFlag(int32_t flag)
{
    g_linuxSession.setCategory.store(flag);
}
