/* Media control: the control blocks. One MediaCtrlCbBlock per room with
 * media and one for a local preview started without a room, in a fixed
 * table of five blocks that exists from MediaCtrlInit to MediaCtrlUnInit.
 * A block is addressed by its index (MediaCtrlCbId, 0 to 4) and found by
 * room id or by media session id; lookups scan the blocks in index order
 * and take the first match.
 *
 * Blocks are created, bound, changed and destroyed on the service main
 * thread only. The session-id lookups are also called from media-layer,
 * socket and send threads: the two words they read (inUse, mediaSessionId)
 * are read and written atomically, and streams and their threads are
 * closed before a block goes.
 *
 * The table and its look-ups call only the support runtime; the release of
 * a block at the end of leaving a room, which releases the local view too,
 * is media control's (media_ctrl/session/media_ctrl_cb_release.h). */
#ifndef DODADA_CONTROL_BASE_MEDIA_CTRL_CB_H
#define DODADA_CONTROL_BASE_MEDIA_CTRL_CB_H

#include <stdint.h>

#include "control_base/media_ctrl_result.h"
#include "control_base/media_ctrl_sdp.h"
#include "control_base/media_ctrl_stream_state.h"
#include "control_base/media_ctrl_stream_tables.h"
#include "dodada/export.h"
#include "media_layer/common/media_chan_records.h"
#include "support/kavo_timer.h"

#define MEDIA_CTRL_CB_COUNT 5U
#define MEDIA_CTRL_CB_ID_NONE 0xFFFFFFFFU
#define MEDIA_CTRL_NO_SESSION 0xFFFFFFFFU
#define MEDIA_CTRL_ROOM_HANDLE_NONE 0xFFFFFFFFU
#define MEDIA_CTRL_DISPLAY_MODE_UNSET 0xFFFFFFFFU
#define MEDIA_CTRL_DEFAULT_TOP_N_VOICE 17U
#define MEDIA_CTRL_AUX_CAPTURE_THREADS 20U
#define MEDIA_CTRL_AUDIO_SLOTS 20U
#define MEDIA_CTRL_COUNTERS_PER_SLOT 6U
#define MEDIA_CTRL_SEND_VIDEO_TRACK 40U
#define MEDIA_CTRL_RECV_AUDIO_TRACK 20U
#define MEDIA_CTRL_RECV_VIDEO_TRACK 50U
/* Capacity of the user id texts (64 characters). */
#define MEDIA_CTRL_USER_ID_LEN MEDIA_CTRL_ID_LEN

typedef uint32_t MediaCtrlCbId;

DODADA_EXTERN_C_BEGIN

/* Codec-change callback: SSRC, media kind, on/off. */
typedef void (*MediaCtrlCodecChgFunc)(uint32_t ssrc, uint32_t mediaKind, uint32_t on);

/* Kinds of a codec-change callback. */
enum { MEDIA_CTRL_CODEC_CHG_STATS = 0, MEDIA_CTRL_CODEC_CHG_ENTRUCK = 1 };

/* A codec-change callback node; the block's list owns its nodes. */
typedef struct MediaCtrlCodecChgNode {
    uint32_t type;
    MediaCtrlCodecChgFunc callback;
    struct MediaCtrlCodecChgNode *prev;
    struct MediaCtrlCodecChgNode *next;
} MediaCtrlCodecChgNode;

typedef struct MediaCtrlCodecChgList {
    MediaCtrlCodecChgNode *head;
    MediaCtrlCodecChgNode *tail;
} MediaCtrlCodecChgList;

/* One entry of the codec-change tracking: in use, SSRC, and seen in the
 * latest update. */
typedef struct MediaCtrlCodecChgEntry {
    uint32_t inUse;
    uint32_t ssrc;
    uint32_t seen;
} MediaCtrlCodecChgEntry;

typedef struct MediaCtrlCodecChgTracking {
    uint32_t localAudioSending;
    MediaCtrlCodecChgEntry sendVideo[MEDIA_CTRL_SEND_VIDEO_TRACK];
    uint32_t recvAudio[MEDIA_CTRL_RECV_AUDIO_TRACK];
    MediaCtrlCodecChgEntry recvVideo[MEDIA_CTRL_RECV_VIDEO_TRACK];
} MediaCtrlCodecChgTracking;

/* Camera capture values last applied. */
typedef struct MediaCtrlCaptureParam {
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
    uint32_t frameSize;
} MediaCtrlCaptureParam;

/* Raw-data switches: three raw-data output words and two media-process
 * words; the finders test the second word of each group. */
typedef struct MediaCtrlRawDataCfg {
    uint32_t rawOut[3];
    uint32_t mediaProcess[2];
} MediaCtrlRawDataCfg;

/* Slot of a screen-share data-capture thread: its handle (0 for none),
 * the exit request the thread reads, and its status (0 idle, 3 finished;
 * written by the thread, atomic). */
typedef struct MediaCtrlAuxCaptureThread {
    uint64_t thread;
    uint32_t exitRequest;
    uint32_t status;
} MediaCtrlAuxCaptureThread;

/* Remote display settings given by the application: a leading word, the
 * display mode (MEDIA_CTRL_DISPLAY_MODE_UNSET: the per-view values apply),
 * rotation, mirror, orientation. */
typedef struct MediaCtrlRemoteDisplayParam {
    uint32_t wndType;
    uint32_t displayMode;
    uint32_t rotation;
    uint32_t mirror;
    uint32_t orientation;
} MediaCtrlRemoteDisplayParam;

typedef struct MediaCtrlCbBlock {
    uint32_t inUse; /* atomic: read by the session-id lookups */
    char roomId[MEDIA_CTRL_ID_LEN];
    uint32_t mediaSessionId; /* atomic: read by the session-id lookups */
    uint64_t localUserUid;
    uint64_t localAudioStreamUid;
    uint32_t videoOpen;
    uint32_t auxCapable;
    uint32_t auxOpen;
    char localUserId[MEDIA_CTRL_USER_ID_LEN];
    MediaCtrlLocalSdp localCap;
    MediaCtrlSdpInfo negotiated;
    MediaCtrlUpStream upStreams[MEDIA_CTRL_UP_STREAMS];
    MediaCtrlDownStream downStreams[MEDIA_CTRL_DOWN_STREAMS];
    MediaCtrlViewInfo views[MEDIA_CTRL_VIEWS];
    MediaCtrlDefaultDownStream defaultDownStream;
    uint32_t defaultStreamSet;
    KAVO_RelTimer defaultStreamTimer;
    uint32_t captureOn;
    MediaCtrlAuxUpStream auxUpStream;
    MediaCtrlDownStream auxDownStream;
    uint64_t auxView;
    uint32_t auxRender[4]; /* display mode, rotation, mirror, orientation */
    MediaCtrlAudioDownStream audioDownStreams[MEDIA_CTRL_AUDIO_DOWN_STREAMS];
    MediaCtrlAuxCaptureThread auxCaptureThreads[MEDIA_CTRL_AUX_CAPTURE_THREADS];
    uint32_t auxFrameRate;
    KAVO_RelTimer captureDetectTimer;
    MediaCtrlRemoteDisplayParam remoteDisplayParam;
    uint32_t previewOn;
    uint32_t audioUpOn;
    uint32_t audioDownOn;
    uint32_t audioListenerPresent;
    uint32_t audioOthersPresent;
    MediaCtrlUpStreamCaps upStreamCaps;
    MediaCtrlUpStreamCaps upStreamCapsReported;
    uint32_t isVideoSending;
    MediaCtrlCaptureParam captureParam;
    char streamDigest[MEDIA_CTRL_ID_LEN];
    uint64_t voiceActivatedStreamId;
    char localMediaIp[MEDIA_CTRL_ID_LEN];
    MediaCtrlRawDataCfg rawDataCfg;
    uint32_t audioMixing;
    uint32_t effectsMixing;
    uint32_t remoteAudioMode;
    uint32_t topNVoice;
    uint32_t roomHandle;
    uint64_t localAudioStartTime;
    uint64_t localVideoStartTime;
    uint32_t firstAudioSentReported;
    uint32_t firstDecodeReported;
    uint32_t prevCounters[MEDIA_CTRL_AUDIO_SLOTS][MEDIA_CTRL_COUNTERS_PER_SLOT];
    MediaCtrlCodecChgTracking codecChgTracking;
    MediaHeartBeatParam joinMediaParam; /* the room's heartbeat settings, given with every opened stream */
    MediaCtrlCodecChgList codecChgList;
    KAVO_RelTimer refFrameTimer;
    uint32_t refFrameSupported;
    void *entruckMgr;
    uint32_t networkTest;
    uint32_t heartbeatState;
    MediaCtrlStreamState stream;
} MediaCtrlCbBlock;

/* The table: null before MediaCtrlCbInit and after MediaCtrlCbUnInit. */
uint32_t MediaCtrlCbInit(void);
uint32_t MediaCtrlCbUnInit(void);
/* Zeroes the block and sets the defaults; empties the codec-change list
 * head (the caller frees its nodes first). */
void MediaCtrlCbReset(MediaCtrlCbBlock *block);

/* The block of an id: null when the table is absent, the id above 4 or the
 * block not in use. */
MediaCtrlCbBlock *MediaCtrlCbGetBlock(MediaCtrlCbId id);

uint32_t MediaCtrlCbCreate(const char *roomId, MediaCtrlCbId *id);
uint32_t MediaCtrlCbCreateForPreview(MediaCtrlCbId *id);
uint32_t MediaCtrlCbBindRoomId(const char *roomId, MediaCtrlCbId id);
uint32_t MediaCtrlCbGetId(const char *roomId, MediaCtrlCbId *id);
uint32_t MediaCtrlCbBlockFromRoomId(const char *roomId, MediaCtrlCbBlock **block);
uint32_t MediaCtrlCbGetAndCreat(const char *roomId, MediaCtrlCbId *id);
uint32_t MediaCtrlCbGetNonRoomBlock(MediaCtrlCbId *id);
MediaCtrlCbId MediaCtrlCbGetValidCbId(void);
uint32_t MediaCtrlCbDestroy(MediaCtrlCbId id);
/* Thread-safe lookups by media session id. */
MediaCtrlCbId MediaCtrlCbFromSessionId(uint32_t sessionId);
/* Leaves *block untouched when no block has that session. */
void MediaCtrlCbBlockFromSessionId(uint32_t sessionId, MediaCtrlCbBlock **block);
/* The negotiated record is also read by the media receive threads (its
 * SSRC ranges classify every packet): the main thread stores it with
 * MediaCtrlCbSetNegotiated, and those threads read it through
 * MediaCtrlCbReadNegotiated, which calls read with the record of the
 * in-use block holding the session; both (and a block's reset) hold one
 * lock, so a reader never sees parts of two negotiations. False when no
 * block holds the session. */
void MediaCtrlCbSetNegotiated(MediaCtrlCbBlock *block, const MediaCtrlSdpInfo *negotiated);
typedef void (*MediaCtrlNegotiatedReader)(const MediaCtrlSdpInfo *negotiated, void *user);
bool MediaCtrlCbReadNegotiated(uint32_t sessionId, MediaCtrlNegotiatedReader read, void *user);
uint32_t MediaCtrlCbGetRoomHandle(const char *roomId);
MediaCtrlCbId MediaCtrlCbGetCaptureOnCbId(void);
MediaCtrlCbId MediaCtrlCbGetMixingCbId(void);
MediaCtrlCbId MediaCtrlCbGetRawOutCbId(void);
MediaCtrlCbId MediaCtrlCbGetMediaProcessCbId(void);
void MediaCtrlSaveLocalCap(MediaCtrlCbId id, const MediaCtrlLocalSdp *localCap);

/* Sets the block's media session (atomically, for the session lookups). */
void MediaCtrlCbSetSessionId(MediaCtrlCbBlock *block, uint32_t sessionId);

/* Appends a node to the tail of the list and returns it; null (logged)
 * when the node cannot be allocated. */
MediaCtrlCodecChgNode *CodecChgFuncRegister(MediaCtrlCodecChgList *list, uint32_t type,
                                            MediaCtrlCodecChgFunc callback);
/* Frees every node of the list and empties it. */
void MediaCtrlCodecChgListFree(MediaCtrlCodecChgList *list);

DODADA_EXTERN_C_END

#endif
