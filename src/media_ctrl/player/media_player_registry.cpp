// The process-wide registry of audio file players, the entry points by id
// and the mixing passes of the audio hooks.
#include <chrono>
#include <map>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "media_ctrl/session/media_ctrl_service.h"
#include "media_ctrl/player/media_player_impl.h"
#include "support/rtc_log.h"

namespace {

constexpr uint64_t kSlowPassMs = 50;

// Each entry owns one reference on its player, and the mutex guards the map. A player found under
// the lock therefore stays alive at least until the lock is released.
struct Registry {
    std::mutex mutex;
    std::map<int32_t, VlRtcMediaPlayer *> players;
};

Registry &MediaPlayerMap()
{
    static Registry *registry = new Registry();  // outlives every static destructor that may still mix
    return *registry;
}

// The events raised during a mixing pass on this thread, each holding a
// reference on its player until delivered.
struct PendingEvent {
    VlRtcMediaPlayer *player;
    MediaPlayerEvent event;
};
// Non-null only while this thread walks the players in MixingPass. It points to a vector on that
// function's stack, so it has to be cleared before the function returns.
thread_local std::vector<PendingEvent> *t_passEvents = nullptr;

}  // namespace

VlRtcMediaPlayer *MediaPlayerFind(int32_t id)
{
    Registry &registry = MediaPlayerMap();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.players.find(id);
    if (it == registry.players.end()) {
        return nullptr;
    }
    // The reference is taken under the lock. Otherwise MediaPlayerClose on another thread could
    // drop the last one between the lookup and AddRef.
    it->second->AddRef();
    return it->second;
}

namespace {

// Runs call on the player of id with a reference held; -1 (logged under
// the entry point's name) without a player.
template <typename Call>
auto WithPlayer(const char *entry, int32_t id, Call call) -> decltype(call(static_cast<VlRtcMediaPlayer *>(nullptr)))
{
    // Only the lookup holds the registry lock; the call itself runs without it, so a slow
    // operation such as opening a file does not hold up the mixing passes.
    VlRtcMediaPlayer *player = MediaPlayerFind(id);
    if (player == nullptr) {
        RTC_LOG_AS(entry, RTC_LOG_ERROR, "Failed to find media player %d", id);
        return -1;
    }
    // The result is kept by value before Release, since the player may be gone afterwards if it
    // was closed during the call.
    auto ret = call(player);
    player->Release();
    return ret;
}

// One of the player's volumes, or -1 without a player.
int32_t ReadVolume(const char *entry, int32_t id, int32_t (VlRtcMediaPlayer::*getter)(int32_t *) const)
{
    return WithPlayer(entry, id, [getter](VlRtcMediaPlayer *p) {
        int32_t volume = 0;
        (void)(p->*getter)(&volume);
        return volume;
    });
}

void Deliver(VlRtcMediaPlayer *player, const MediaPlayerEvent &event)
{
    // Read once into a local, so a handler being changed by another thread can't turn null between
    // the test and the call.
    MediaPlayerEventHandler handler = player->EventHandler();
    if (handler != nullptr) {
        handler(&event);
    }
}

// One pass over every player in id order under the registry lock; the
// events raised meanwhile are delivered after the lock is released.
template <typename Step>
void MixingPass(const char *slowText, Step step)
{
    // The clock starts before the lock is taken and is read after delivery, so the reported time
    // also covers waiting for the registry and the handlers' own work.
    auto begin = std::chrono::steady_clock::now();
    std::vector<PendingEvent> events;
    t_passEvents = &events;
    {
        Registry &registry = MediaPlayerMap();
        std::lock_guard<std::mutex> lock(registry.mutex);
        for (auto &entry : registry.players) {
            // No extra reference is needed here: closing a player has to erase it under this same
            // lock before dropping the registry's reference.
            step(entry.second);
        }
    }
    // Cleared before delivery, so an event raised from inside a handler is delivered at once.
    // Appending it to the vector being walked could invalidate the loop's iterators.
    t_passEvents = nullptr;
    for (auto &pending : events) {
        // The registry is unlocked by now, so a handler may call the entry points by id; under the
        // lock, their attempt to lock the same mutex would deadlock.
        Deliver(pending.player, pending.event);
        pending.player->Release();
    }
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    if (static_cast<uint64_t>(elapsed.count()) >= kSlowPassMs) {
        RTC_LOG_WARN(slowText, static_cast<unsigned long long>(elapsed.count()));
    }
}

}  // namespace

void MediaPlayerDeliverEvent(VlRtcMediaPlayer *player, const MediaPlayerEvent &event)
{
    if (t_passEvents != nullptr) {
        // The reference keeps the player alive until MixingPass delivers the event, even if it is
        // closed in between. The event is stored by value because the caller's object may not last
        // that long.
        player->AddRef();
        t_passEvents->push_back(PendingEvent {player, event});
        return;
    }
    Deliver(player, event);
}

extern "C" {

// Opening an id that already exists succeeds and keeps the present player with its state. The lock
// is held from the check to the insertion, so two threads can't create the same id twice, and
// other threads find the player only after Init has succeeded.
int32_t MediaPlayerOpen(int32_t id)
{
    Registry &registry = MediaPlayerMap();
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (registry.players.count(id) != 0) {
        return 0;
    }
    auto *player = new (std::nothrow) VlRtcMediaPlayer(id);
    if (player == nullptr) {
        RTC_LOG_ERR("Failed to alloc VlRtcMediaPlayer %d", id);
        return -1;
    }
    if (player->Init() != 0) {
        RTC_LOG_ERR("Failed to init VlRtcMediaPlayer %d", id);
        // Drops the reference the player was constructed with; it was not yet in the registry, so
        // no lookup can have handed it out.
        player->Release();
        return -1;
    }
    // The construction reference passes to the registry here, so no AddRef is needed;
    // MediaPlayerClose or MediaPlayerCloseAll gives it back.
    registry.players[id] = player;
    return 0;
}

uint32_t MediaPlayerOpenDefault(void)
{
    // Maps the result to 0 for success and 1 for failure, unlike the -1 of MediaPlayerOpen.
    return MediaPlayerOpen(MEDIA_PLAYER_ID_AUDIO_MIXING) == 0 ? 0U : 1U;
}

int32_t MediaPlayerOpenAudioFile(int32_t id, const char *path)
{
    return WithPlayer(__func__, id, [&](VlRtcMediaPlayer *p) { return p->Open(path); });
}

int32_t MediaPlayerStartAudioPlaying(int32_t id, const char *path, int32_t publish, int32_t replace,
                                     int32_t cycles, int32_t startPos)
{
    return WithPlayer(__func__, id,
                      [&](VlRtcMediaPlayer *p) { return p->Open(path, publish, replace, cycles, startPos); });
}

int32_t MediaPlayerStopAudioPlaying(int32_t id)
{
    return WithPlayer(__func__, id, [](VlRtcMediaPlayer *p) { return p->Stop(); });
}

int32_t MediaPlayerPauseAudioPlaying(int32_t id)
{
    return WithPlayer(__func__, id, [](VlRtcMediaPlayer *p) { return p->Pause(); });
}

int32_t MediaPlayerResumeAudioPlaying(int32_t id)
{
    return WithPlayer(__func__, id, [](VlRtcMediaPlayer *p) { return p->Resume(); });
}

int32_t MediaPlayerPlayMixingMyself(int32_t id, int32_t value)
{
    RTC_LOG_INF("MediaPlayerPlayMixingMyself myself %d", value);
    return WithPlayer(__func__, id, [&](VlRtcMediaPlayer *p) { return p->PlayMixingMyself(value); });
}

int32_t MediaPlayerMixingWithMicrophone(int32_t id, int32_t value)
{
    RTC_LOG_INF("MediaPlayerMixingWithMicrophone withMic %d", value);
    return WithPlayer(__func__, id, [&](VlRtcMediaPlayer *p) { return p->MixingWithMicrophone(value); });
}

int32_t MediaPlayerAdjustAudioVolume(int32_t id, int32_t volume)
{
    return WithPlayer(__func__, id, [&](VlRtcMediaPlayer *p) { return p->AdjustAudioVolume(volume); });
}

int32_t MediaPlayerAdjustAudioPlayoutVolume(int32_t id, int32_t volume)
{
    return WithPlayer(__func__, id, [&](VlRtcMediaPlayer *p) { return p->AdjustAudioPlayoutVolume(volume); });
}

int32_t MediaPlayerAdjustAudioPublishVolume(int32_t id, int32_t volume)
{
    return WithPlayer(__func__, id, [&](VlRtcMediaPlayer *p) { return p->AdjustAudioPublishVolume(volume); });
}

int32_t MediaPlayerGetVolume(int32_t id)
{
    return ReadVolume(__func__, id, &VlRtcMediaPlayer::GetAudioVolume);
}

int32_t MediaPlayerGetPlayoutVolume(int32_t id)
{
    return ReadVolume(__func__, id, &VlRtcMediaPlayer::GetAudioPlayoutVolume);
}

int32_t MediaPlayerGetPublishVolume(int32_t id)
{
    return ReadVolume(__func__, id, &VlRtcMediaPlayer::GetAudioPublishVolume);
}

int64_t MediaPlayerGetAudioDuration(int32_t id)
{
    // The return type is spelled out because WithPlayer takes its own from the lambda, and an
    // int32_t would cut off long durations. The player's error code is passed on unchanged,
    // whereas the position getter below turns any failure into -1.
    return WithPlayer(__func__, id, [](VlRtcMediaPlayer *p) -> int64_t {
        uint64_t duration = 0;
        int32_t ret = p->GetAudioDuration(&duration);
        return ret != 0 ? ret : static_cast<int64_t>(duration);
    });
}

int64_t MediaPlayerGetAudioCurrentPosition(int32_t id)
{
    return WithPlayer(__func__, id, [](VlRtcMediaPlayer *p) -> int64_t {
        uint64_t position = 0;
        return p->GetAudioCurrentPosition(&position) != 0 ? -1 : static_cast<int64_t>(position);
    });
}

int32_t MediaPlayerSetAudioPosition(int32_t id, int64_t position)
{
    return WithPlayer(__func__, id,
                      [&](VlRtcMediaPlayer *p) { return p->SetAudioPosition(static_cast<uint64_t>(position), 0); });
}

int32_t MediaPlayerRegisterEventHandler(int32_t id, MediaPlayerEventHandler handler)
{
    return WithPlayer(__func__, id, [&](VlRtcMediaPlayer *p) {
        // A null handler switches the events off, as Deliver skips it.
        p->SetEventHandler(handler);
        return 0;
    });
}

int32_t MediaPlayerStartAudioMixing(int32_t id)
{
    return WithPlayer(__func__, id, [](VlRtcMediaPlayer *p) { return p->StartAudioMixing(); });
}

int32_t GetPlayerCurrentState(int32_t id)
{
    // The state shares the return value with the -1 for an unknown id.
    return WithPlayer(__func__, id, [](VlRtcMediaPlayer *p) { return p->GetCurrentState(); });
}

int32_t MediaPlayerAudioMixing(int32_t direction, MediaAudioFrame *frame)
{
    if (frame == nullptr) {
        return 0;
    }
    // All players work on the same frame in id order, so each one builds on what those before it
    // left there. A player that fails is only logged; the pass goes on and the caller still gets
    // 0.
    MixingPass("audio mixing elapsed %llu ms", [&](VlRtcMediaPlayer *player) {
        if (player->DoAudioMixing(direction, frame) != 0) {
            RTC_LOG_DBG("Failed to mixing audio, player %d", player->Id());
        }
    });
    return 0;
}

int32_t FillMuteData(int32_t direction, MediaAudioFrame *frame)
{
    if (frame == nullptr) {
        return 0;
    }
    MixingPass("audio  fill mute data elapsed %llu ms",
               [&](VlRtcMediaPlayer *player) { (void)player->FillMuteData(direction, frame); });
    return 0;
}

int32_t MediaPlayerClose(int32_t id)
{
    VlRtcMediaPlayer *player = nullptr;
    {
        Registry &registry = MediaPlayerMap();
        std::lock_guard<std::mutex> lock(registry.mutex);
        auto it = registry.players.find(id);
        if (it == registry.players.end()) {
            RTC_LOG_ERR("Failed to find media player %d", id);
            return -1;
        }
        player = it->second;
        // Erased before the release, so no new lookup can find the player. A call already running
        // in WithPlayer holds its own reference and finishes normally.
        registry.players.erase(it);
    }
    // Done outside the lock, so ending the decode thread does not block the mixing passes or calls
    // for other players.
    player->Release();  // the registry's reference; the last one ends the decode thread
    return 0;
}

void MediaPlayerCloseAll(void)
{
    std::map<int32_t, VlRtcMediaPlayer *> players;
    {
        Registry &registry = MediaPlayerMap();
        std::lock_guard<std::mutex> lock(registry.mutex);
        // Swapping empties the registry in one step under the lock, and the releases follow
        // without it. A player opened meanwhile goes into the emptied registry and is not closed
        // by this call.
        players.swap(registry.players);
    }
    for (auto &entry : players) {
        entry.second->Release();
    }
}

uint32_t MediaPlayerCount(void)
{
    Registry &registry = MediaPlayerMap();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // A snapshot: the number may change as soon as the lock is released.
    return static_cast<uint32_t>(registry.players.size());
}

}  // extern "C"
