// Media control: the table of five control blocks and its lookups.
#include "control_base/media_ctrl_cb.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>

#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Hands out control blocks from one table and finds them again by room, by session or by a state
// such as capturing or mixing. MediaCtrlCbInit allocates the table and publishes its pointer; a
// create call then takes the lowest free block, and MediaCtrlCbDestroy gives it back. Lookups go
// through FindFirst, which skips blocks not in use and returns the lowest match. Other threads
// find a block through its in-use and session words, which are accessed atomically, while the
// negotiated record has a mutex of its own.
std::atomic<MediaCtrlCbBlock *> g_MediaCtrlCbList{nullptr};
// Orders the main thread's writes of a negotiated record against the
// receive threads' reads of it.
std::mutex g_negotiatedLock;

// Pairs with the release in StoreWord: a thread that reads the in-use word as set also sees the
// fields written before it was set.
uint32_t LoadWord(const uint32_t *word)
{
    return __atomic_load_n(word, __ATOMIC_ACQUIRE);
}

void StoreWord(uint32_t *word, uint32_t value)
{
    __atomic_store_n(word, value, __ATOMIC_RELEASE);
}

// Zeroes every field but the two words the other threads read; those are
// written atomically by the caller.
void ZeroBody(MediaCtrlCbBlock *block)
{
    // Depends on the order of the fields: it clears from roomId up to the session word and from
    // behind that word to the end. A field placed before roomId would keep its old content. The
    // codec-change list pointers are wiped as well, so the nodes must be freed beforehand.
    auto *bytes = reinterpret_cast<unsigned char *>(block);
    const size_t roomStart = offsetof(MediaCtrlCbBlock, roomId);
    const size_t sessionStart = offsetof(MediaCtrlCbBlock, mediaSessionId);
    const size_t afterSession = sessionStart + sizeof(block->mediaSessionId);
    (void)memset_s(bytes + roomStart, sessionStart - roomStart, 0, sessionStart - roomStart);
    (void)memset_s(bytes + afterSession, sizeof(*block) - afterSession, 0, sizeof(*block) - afterSession);
}

// A preview block is in use with an empty room id until MediaCtrlCbBindRoomId names it.
bool IsRoomBlock(const MediaCtrlCbBlock &block)
{
    return block.roomId[0] != '\0';
}

// Lowest-index in-use block that satisfies the test.
template <typename Test>
MediaCtrlCbId FindFirst(Test test)
{
    MediaCtrlCbBlock *list = g_MediaCtrlCbList.load(std::memory_order_acquire);
    if (list == nullptr) {
        return MEDIA_CTRL_CB_ID_NONE;
    }
    for (MediaCtrlCbId i = 0; i < MEDIA_CTRL_CB_COUNT; ++i) {
        // The in-use word is tested first, so the test never looks at a block that is free or
        // being reset.
        if (LoadWord(&list[i].inUse) != 0 && test(list[i])) {
            return i;
        }
    }
    return MEDIA_CTRL_CB_ID_NONE;
}

MediaCtrlCbId FindRoom(const char *roomId)
{
    return FindFirst([roomId](const MediaCtrlCbBlock &b) {
        // Bounded by the size of the field, so a longer room id is compared over that many
        // characters at most.
        return strncmp(b.roomId, roomId, sizeof(b.roomId)) == 0;
    });
}

// Takes the lowest free block, resets it and marks it in use.
uint32_t TakeFreeBlock(MediaCtrlCbId *id, MediaCtrlCbBlock **taken)
{
    // Finding a free block and marking it are separate steps without a lock, so blocks must be
    // created from one thread at a time. The two outputs are written on success only.
    MediaCtrlCbBlock *list = g_MediaCtrlCbList.load(std::memory_order_acquire);
    if (list == nullptr) {
        RTC_LOG_ERR("g_MediaCtrlCbList is null");
        return MEDIA_CTRL_ERR_GENERAL;
    }
    for (MediaCtrlCbId i = 0; i < MEDIA_CTRL_CB_COUNT; ++i) {
        if (LoadWord(&list[i].inUse) == 0) {
            MediaCtrlCbReset(&list[i]);
            *id = i;
            *taken = &list[i];
            return MEDIA_CTRL_OK;
        }
    }
    RTC_LOG_ERR("MediaCtrlCbCreate cb all used");
    return MEDIA_CTRL_ERR_GENERAL;
}

}  // namespace

extern "C" {

// Must run before the other calls, which find nothing without a table. A second call fails and
// leaves the existing table alone.
uint32_t MediaCtrlCbInit(void)
{
    if (g_MediaCtrlCbList.load() != nullptr) {
        RTC_LOG_ERR("g_MediaCtrlCbList is already initiated");
        return MEDIA_CTRL_ERR_GENERAL;
    }
    // Zeroed memory makes the blocks start out free and with empty codec-change lists.
    auto *list = static_cast<MediaCtrlCbBlock *>(KAVO_MALLOC_ZERO(sizeof(MediaCtrlCbBlock) * MEDIA_CTRL_CB_COUNT));
    if (list == nullptr) {
        RTC_LOG_ERR("KAVO_MemMalloc fail !");
        return MEDIA_CTRL_ERR_MEMORY;
    }
    g_MediaCtrlCbList.store(list, std::memory_order_release);
    return MEDIA_CTRL_OK;
}

// The pointer is taken out before the memory goes, so later lookups find no table and a second
// call has nothing to free. Block pointers handed out earlier become invalid, so their users must
// be done by then.
uint32_t MediaCtrlCbUnInit(void)
{
    MediaCtrlCbBlock *list = g_MediaCtrlCbList.exchange(nullptr);
    if (list != nullptr) {
        // The table goes with every block still in it: their codec-change
        // nodes go too.
        for (MediaCtrlCbId i = 0; i < MEDIA_CTRL_CB_COUNT; ++i) {
            MediaCtrlCodecChgListFree(&list[i].codecChgList);
        }
        KAVO_FREE(list);
    }
    return MEDIA_CTRL_OK;
}

// Leaves the block in use with its default values. The in-use word is cleared first and set last,
// which hides the block from lookups while it is half built.
void MediaCtrlCbReset(MediaCtrlCbBlock *block)
{
    if (block == nullptr) {
        return;
    }
    StoreWord(&block->inUse, 0);
    {
        // A thread that found the block earlier may still be reading its negotiated record.
        const std::lock_guard<std::mutex> hold(g_negotiatedLock);
        ZeroBody(block);
    }
    // Defaults that differ from zero have to follow ZeroBody, or it would wipe them. The session
    // word is left out there and is therefore set by its own atomic store.
    StoreWord(&block->mediaSessionId, MEDIA_CTRL_NO_SESSION);
    block->remoteDisplayParam.displayMode = MEDIA_CTRL_DISPLAY_MODE_UNSET;
    block->isVideoSending = 1;
    block->topNVoice = MEDIA_CTRL_DEFAULT_TOP_N_VOICE;
    // Nodes are not freed here. TakeFreeBlock passes blocks whose list is already empty; another
    // caller has to free the list first.
    block->codecChgList.head = nullptr;
    block->codecChgList.tail = nullptr;
    StoreWord(&block->inUse, 1);
}

// Null for an id out of range or a free block. The pointer refers to the slot and not to one use
// of it: after MediaCtrlCbDestroy the same address can serve another room.
MediaCtrlCbBlock *MediaCtrlCbGetBlock(MediaCtrlCbId id)
{
    MediaCtrlCbBlock *list = g_MediaCtrlCbList.load(std::memory_order_acquire);
    if (list == nullptr || id >= MEDIA_CTRL_CB_COUNT || LoadWord(&list[id].inUse) == 0) {
        return nullptr;
    }
    return &list[id];
}

// Does not look whether the room already has a block; MediaCtrlCbGetAndCreat does that before it
// calls this.
uint32_t MediaCtrlCbCreate(const char *roomId, MediaCtrlCbId *id)
{
    if (roomId == nullptr || id == nullptr) {
        RTC_LOG_ERR("MediaCtrlCbCreate input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t ret = TakeFreeBlock(id, &block);
    if (ret != MEDIA_CTRL_OK) {
        return ret;
    }
    const int copy = strcpy_s(block->roomId, sizeof(block->roomId), roomId);
    if (copy != 0) {
        RTC_LOG_ERR("secure func strcpy_s failed, %d", copy);
    }
    return MEDIA_CTRL_OK;
}

// The room id stays empty, which is how MediaCtrlCbGetNonRoomBlock recognises the block.
uint32_t MediaCtrlCbCreateForPreview(MediaCtrlCbId *id)
{
    if (id == nullptr) {
        RTC_LOG_ERR("MediaCtrlCbCreateForPreview input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbBlock *block = nullptr;
    return TakeFreeBlock(id, &block);
}

uint32_t MediaCtrlCbBindRoomId(const char *roomId, MediaCtrlCbId id)
{
    MediaCtrlCbBlock *list = g_MediaCtrlCbList.load(std::memory_order_acquire);
    if (roomId == nullptr || id >= MEDIA_CTRL_CB_COUNT || list == nullptr) {
        RTC_LOG_ERR("invalid input param, roomId:%p, mediaCtrlCbId:%u", static_cast<const void *>(roomId), id);
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbBlock *block = &list[id];
    if (LoadWord(&block->inUse) == 0) {
        RTC_LOG_ERR("mediaCtrlCb is not in use, mediaCtrlCbId:%u", id);
        return MEDIA_CTRL_ERR_PARAM;
    }
    // A block can be bound only after MediaCtrlCbSetSessionId gave it a session.
    if (LoadWord(&block->mediaSessionId) == MEDIA_CTRL_NO_SESSION) {
        RTC_LOG_ERR("mediaCtrlCb has no media session attached, mediaCtrlCbId:%u", id);
        return MEDIA_CTRL_ERR_PARAM;
    }
    (void)memset_s(block->roomId, sizeof(block->roomId), 0, sizeof(block->roomId));
    if (strcpy_s(block->roomId, sizeof(block->roomId), roomId) != 0) {
        RTC_LOG_ERR("secure func strcpy_s failed");
        return MEDIA_CTRL_ERR_GENERAL;
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlCbGetId(const char *roomId, MediaCtrlCbId *id)
{
    if (roomId == nullptr || id == nullptr) {
        RTC_LOG_ERR("MediaCtrlCbGetId input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    const MediaCtrlCbId found = FindRoom(roomId);
    if (found == MEDIA_CTRL_CB_ID_NONE) {
        // Also asked before the join made the room's block: the callers
        // decide whether that is a failure.
        RTC_LOG_WARN("MediaCtrlCbGetId  room is not exist, room[%s]", roomId);
        return MEDIA_CTRL_ERR_GENERAL;
    }
    *id = found;
    return MEDIA_CTRL_OK;
}

// A missing room has its own error, MEDIA_CTRL_ERR_NO_ROOM, and then the output is not written.
uint32_t MediaCtrlCbBlockFromRoomId(const char *roomId, MediaCtrlCbBlock **block)
{
    if (roomId == nullptr || block == nullptr) {
        RTC_LOG_ERR("MediaCtrlCbBlockFromRoomId input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    if (MediaCtrlCbGetId(roomId, &id) != MEDIA_CTRL_OK) {
        return MEDIA_CTRL_ERR_NO_ROOM;
    }
    *block = MediaCtrlCbGetBlock(id);
    // The second lookup returns null if the block was released after its id was found.
    return *block == nullptr ? MEDIA_CTRL_ERR_PARAM : MEDIA_CTRL_OK;
}

uint32_t MediaCtrlCbGetAndCreat(const char *roomId, MediaCtrlCbId *id)
{
    if (roomId == nullptr || id == nullptr) {
        RTC_LOG_ERR("MediaCtrlCbGetAndCreat input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    // Searches directly and not through MediaCtrlCbGetId, which would log a warning for the
    // ordinary case of a new room.
    const MediaCtrlCbId found = FindRoom(roomId);
    if (found != MEDIA_CTRL_CB_ID_NONE) {
        *id = found;
        return MEDIA_CTRL_OK;
    }
    return MediaCtrlCbCreate(roomId, id);
}

uint32_t MediaCtrlCbGetNonRoomBlock(MediaCtrlCbId *id)
{
    if (id == nullptr) {
        RTC_LOG_ERR("mediaCtrlCbId is null!");
        return MEDIA_CTRL_ERR_PARAM;
    }
    const MediaCtrlCbId found = FindFirst([](const MediaCtrlCbBlock &b) { return !IsRoomBlock(b); });
    if (found == MEDIA_CTRL_CB_ID_NONE) {
        RTC_LOG_INF("non-room block not found!");
        return MEDIA_CTRL_ERR_NO_BLOCK;
    }
    RTC_LOG_INF("find non-room block:%u", found);
    *id = found;
    return MEDIA_CTRL_OK;
}

// The test accepts any block, so this gives the lowest one in use.
MediaCtrlCbId MediaCtrlCbGetValidCbId(void)
{
    return FindFirst([](const MediaCtrlCbBlock &) { return true; });
}

uint32_t MediaCtrlCbDestroy(MediaCtrlCbId id)
{
    // A free block is refused, so destroying the same id twice gives an error and does not touch
    // the block again.
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlCbDestroy input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    RTC_LOG_INF("release media ctrl block:%u", id);
    // Hides the block from lookups before its content is taken apart.
    StoreWord(&block->inUse, 0);
    StoreWord(&block->mediaSessionId, 0);
    // Must come before ZeroBody, which would wipe the head pointer and leak the nodes.
    MediaCtrlCodecChgListFree(&block->codecChgList);
    ZeroBody(block);
    return MEDIA_CTRL_OK;
}

MediaCtrlCbId MediaCtrlCbFromSessionId(uint32_t sessionId)
{
    // MEDIA_CTRL_NO_SESSION is compared like any other number, so asking for it finds a block that
    // has no session yet.
    const MediaCtrlCbId found = FindFirst([sessionId](const MediaCtrlCbBlock &b) {
        return LoadWord(&b.mediaSessionId) == sessionId;
    });
    if (found == MEDIA_CTRL_CB_ID_NONE) {
        RTC_LOG_DBG("MediaCtrlCbGetId  session[%u] is not exist", sessionId);
    }
    return found;
}

// Writes the output only when a block is found, so the caller has to set its pointer to null
// beforehand, as MediaCtrlCbReadNegotiated does.
void MediaCtrlCbBlockFromSessionId(uint32_t sessionId, MediaCtrlCbBlock **block)
{
    if (block == nullptr) {
        return;
    }
    const MediaCtrlCbId found = FindFirst([sessionId](const MediaCtrlCbBlock &b) {
        return LoadWord(&b.mediaSessionId) == sessionId;
    });
    // Read anew because the table may have been taken away since the search.
    MediaCtrlCbBlock *list = g_MediaCtrlCbList.load(std::memory_order_acquire);
    if (found == MEDIA_CTRL_CB_ID_NONE || list == nullptr) {
        RTC_LOG_DBG("fail to find media ctrl blk id! sessionId:%u", sessionId);
        return;
    }
    *block = &list[found];
}

void MediaCtrlCbSetNegotiated(MediaCtrlCbBlock *block, const MediaCtrlSdpInfo *negotiated)
{
    if (block == nullptr || negotiated == nullptr) {
        return;
    }
    const std::lock_guard<std::mutex> hold(g_negotiatedLock);
    // The record is replaced as a whole under the lock, so a reader sees the old one or the new
    // one and no mixture.
    block->negotiated = *negotiated;
}

// Calls the reader with the lock held. The reader must copy what it needs, since the record may
// change after it returns, and must not call this function, MediaCtrlCbSetNegotiated or
// MediaCtrlCbReset, which take the same lock. The lock is shared by all blocks, so the reader
// should be short. On false it was not called.
bool MediaCtrlCbReadNegotiated(uint32_t sessionId, MediaCtrlNegotiatedReader read, void *user)
{
    MediaCtrlCbBlock *block = nullptr;
    MediaCtrlCbBlockFromSessionId(sessionId, &block);
    if (block == nullptr || read == nullptr) {
        return false;
    }
    const std::lock_guard<std::mutex> hold(g_negotiatedLock);
    read(&block->negotiated, user);
    return true;
}

uint32_t MediaCtrlCbGetRoomHandle(const char *roomId)
{
    if (roomId == nullptr) {
        return MEDIA_CTRL_ROOM_HANDLE_NONE;
    }
    // For an unknown room this relies on the range test in MediaCtrlCbGetBlock to turn
    // MEDIA_CTRL_CB_ID_NONE into null.
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(FindRoom(roomId));
    return block == nullptr ? MEDIA_CTRL_ROOM_HANDLE_NONE : block->roomHandle;
}

MediaCtrlCbId MediaCtrlCbGetCaptureOnCbId(void)
{
    // Exactly 1 counts as capturing; another non-zero value does not.
    const MediaCtrlCbId found = FindFirst([](const MediaCtrlCbBlock &b) { return b.captureOn == 1; });
    if (found != MEDIA_CTRL_CB_ID_NONE) {
        RTC_LOG_DBG("find capture on block:%u", found);
    }
    return found;
}

MediaCtrlCbId MediaCtrlCbGetMixingCbId(void)
{
    // Either kind of mixing is enough.
    return FindFirst([](const MediaCtrlCbBlock &b) { return b.audioMixing != 0 || b.effectsMixing != 0; });
}

MediaCtrlCbId MediaCtrlCbGetRawOutCbId(void)
{
    // Looks at the entry with index 1 alone; the other entries do not make a block match.
    return FindFirst([](const MediaCtrlCbBlock &b) { return b.rawDataCfg.rawOut[1] != 0; });
}

MediaCtrlCbId MediaCtrlCbGetMediaProcessCbId(void)
{
    return FindFirst([](const MediaCtrlCbBlock &b) { return b.rawDataCfg.mediaProcess[1] != 0; });
}

// Does nothing, and says nothing, when the id has no block in use or the pointer is null.
void MediaCtrlSaveLocalCap(MediaCtrlCbId id, const MediaCtrlLocalSdp *localCap)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block != nullptr && localCap != nullptr) {
        block->localCap = *localCap;
    }
}

void MediaCtrlCbSetSessionId(MediaCtrlCbBlock *block, uint32_t sessionId)
{
    if (block != nullptr) {
        // From this store on, other threads can find the block by its session, so what they read
        // from it should be written before.
        StoreWord(&block->mediaSessionId, sessionId);
    }
}

// Appends, so the nodes stay in order of registration. A type is not checked for duplicates:
// registering it twice gives two nodes. The list owns the node returned, and
// MediaCtrlCodecChgListFree releases it.
MediaCtrlCodecChgNode *CodecChgFuncRegister(MediaCtrlCodecChgList *list, uint32_t type,
                                            MediaCtrlCodecChgFunc callback)
{
    if (list == nullptr) {
        return nullptr;
    }
    auto *node = static_cast<MediaCtrlCodecChgNode *>(KAVO_MALLOC_ZERO(sizeof(MediaCtrlCodecChgNode)));
    if (node == nullptr) {
        RTC_LOG_ERR("malloc failed!");
        return nullptr;
    }
    node->type = type;
    node->callback = callback;
    node->prev = list->tail;
    // In an empty list the tail is null and the new node becomes the head as well.
    if (list->tail != nullptr) {
        list->tail->next = node;
    } else {
        list->head = node;
    }
    list->tail = node;
    return node;
}

void MediaCtrlCodecChgListFree(MediaCtrlCodecChgList *list)
{
    if (list == nullptr) {
        return;
    }
    MediaCtrlCodecChgNode *node = list->head;
    while (node != nullptr) {
        // Fetched before the node is freed, as its memory must not be read afterwards.
        MediaCtrlCodecChgNode *next = node->next;
        KAVO_FREE(node);
        node = next;
    }
    // Leaves a valid empty list, so a second call frees nothing and new nodes can be registered.
    // The list structure itself belongs to the caller.
    list->head = nullptr;
    list->tail = nullptr;
}

}  // extern "C"
