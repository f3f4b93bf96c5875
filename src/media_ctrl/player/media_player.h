/* The audio file players of media control, by id: -1 plays audio mixing
 * (opened at service start), -2 measures effect durations, any other id
 * plays a sound effect. Each player decodes its file on its own thread and,
 * once mixing has started, mixes the decoded audio into the captured
 * (direction 0) and played-out (direction 1) audio when the audio hooks
 * call MediaPlayerAudioMixing.
 *
 * Results: 0 success, -1 failure (also for an id without a player) unless
 * stated. Player events reach the player's handler on the thread that made
 * the change; the events of a mixing pass (6 stopped, 4 finished, 8
 * position) are delivered after the pass, with no player lock held, so a
 * handler may call any of these functions. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_PLAYER_H
#define DODADA_MEDIA_CTRL_MEDIA_PLAYER_H

#include <stdint.h>

#include "dodada/export.h"
#include "media_layer/common/media_api.h"

DODADA_EXTERN_C_BEGIN

/* Player ids of the service. */
#define MEDIA_PLAYER_ID_AUDIO_MIXING (-1)
#define MEDIA_PLAYER_ID_DURATION_PROBE (-2)

/* Player states. */
#define MEDIA_PLAYER_STOP 0
#define MEDIA_PLAYER_PLAY 1
#define MEDIA_PLAYER_PAUSE 2

/* Event states: 0 opened (value: duration ms), 1 opening, 3 playing,
 * 4 finished, 5 paused, 6 stopped, 7 open failed (reason: the decoder's
 * reason), 8 position (value: position ms, once per whole second). */
enum MediaPlayerEventState {
    MEDIA_PLAYER_EVENT_OPENED = 0,
    MEDIA_PLAYER_EVENT_OPENING = 1,
    MEDIA_PLAYER_EVENT_PLAYING = 3,
    MEDIA_PLAYER_EVENT_FINISHED = 4,
    MEDIA_PLAYER_EVENT_PAUSED = 5,
    MEDIA_PLAYER_EVENT_STOPPED = 6,
    MEDIA_PLAYER_EVENT_OPEN_FAILED = 7,
    MEDIA_PLAYER_EVENT_POSITION = 8,
};

typedef struct MediaPlayerEvent {
    int32_t playerId;
    int32_t state;
    int32_t reason;
    uint64_t value;
} MediaPlayerEvent;

typedef void (*MediaPlayerEventHandler)(const MediaPlayerEvent *event);

/* Creates and initialises the player of id unless it exists. */
int32_t MediaPlayerOpen(int32_t id);
/* Opens path on the player to read its duration only: the player then
 * drops every decoded frame for good. */
int32_t MediaPlayerOpenAudioFile(int32_t id, const char *path);
/* Plays path: publish 0 keeps it out of the sent audio, replace 1 puts it
 * in place of the microphone; cycles 0 or less repeats without end;
 * startPos in ms. */
int32_t MediaPlayerStartAudioPlaying(int32_t id, const char *path, int32_t publish, int32_t replace,
                                     int32_t cycles, int32_t startPos);
int32_t MediaPlayerStopAudioPlaying(int32_t id);
int32_t MediaPlayerPauseAudioPlaying(int32_t id);
int32_t MediaPlayerResumeAudioPlaying(int32_t id);
int32_t MediaPlayerPlayMixingMyself(int32_t id, int32_t value);
int32_t MediaPlayerMixingWithMicrophone(int32_t id, int32_t value);
/* Volumes in percent (100 unchanged). */
int32_t MediaPlayerAdjustAudioVolume(int32_t id, int32_t volume);
int32_t MediaPlayerAdjustAudioPlayoutVolume(int32_t id, int32_t volume);
int32_t MediaPlayerAdjustAudioPublishVolume(int32_t id, int32_t volume);
/* The volume, or -1 without a player. */
int32_t MediaPlayerGetVolume(int32_t id);
int32_t MediaPlayerGetPlayoutVolume(int32_t id);
int32_t MediaPlayerGetPublishVolume(int32_t id);
/* Duration or position in ms, or a negative result. */
int64_t MediaPlayerGetAudioDuration(int32_t id);
int64_t MediaPlayerGetAudioCurrentPosition(int32_t id);
int32_t MediaPlayerSetAudioPosition(int32_t id, int64_t position);
/* Replaces the player's event handler (null: none). */
int32_t MediaPlayerRegisterEventHandler(int32_t id, MediaPlayerEventHandler handler);
/* Makes the player's mixer on the first call, resets it on later ones. */
int32_t MediaPlayerStartAudioMixing(int32_t id);
/* 0 stopped, 1 playing, 2 paused; -1 without a player. */
int32_t GetPlayerCurrentState(int32_t id);

/* The audio hooks: mixes every playing player into frame (direction 0
 * captured, 1 played out); 0. */
int32_t MediaPlayerAudioMixing(int32_t direction, MediaAudioFrame *frame);
/* Silence for the captured frame of a paused player that replaces the
 * microphone; 0. */
int32_t FillMuteData(int32_t direction, MediaAudioFrame *frame);

/* Closes the player of id: it leaves the registry and its decode thread
 * ends (once no call is using it any more). 0, or -1 without a player. */
int32_t MediaPlayerClose(int32_t id);
/* Closes every player (service shutdown). */
void MediaPlayerCloseAll(void);
/* Number of players in the registry. */
uint32_t MediaPlayerCount(void);

DODADA_EXTERN_C_END

#endif
