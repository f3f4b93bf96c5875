// The measurement managers of the rooms. A room's manager is held by its
// media control block; the threads that reach it by media session id (the
// socket receive thread, the media send path) take a shared reference
// under the registry lock, so a manager destroyed at leave stays alive
// until the last of them is done with it.
#include "media_ctrl/entruck/rtc_entruck.h"

#include <memory>
#include <mutex>
#include <set>

#include "control_base/media_ctrl_cb.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_stats_sink.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/stream/media_ctrl_open_stream.h"
#include "media_ctrl/entruck/rtc_entruck_mgr.h"
#include "media_transport/rtc_media_socket.h"
#include "support/rtc_log.h"

namespace {

void Track(uint32_t sessionId, uint32_t mediaType, uint32_t ssrc, const uint8_t *report, uint32_t length)
{
    (void)RTC_STATS_SINK(RtcServiceTrackEntruck)(sessionId, mediaType, ssrc, report, length);
}

const RtcEntruckHooks kHooks = {&MediaCtrlSendEntruckPkt, &Track};

// The live managers (function-local, so usable during static
// initialisation of other files).
struct Registry {
    std::mutex mutex;
    std::set<std::shared_ptr<RtcEntruckMgr>> managers;
};

Registry &Managers()
{
    static Registry registry;
    return registry;
}

std::shared_ptr<RtcEntruckMgr> Acquire(void *handle)
{
    if (handle == nullptr) {
        return nullptr;
    }
    Registry &r = Managers();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (const auto &m : r.managers) {
        if (m.get() == handle) {
            return m;
        }
    }
    return nullptr;
}

void *BlockManager(const MediaCtrlCbBlock *block)
{
    return __atomic_load_n(&block->entruckMgr, __ATOMIC_ACQUIRE);
}

std::shared_ptr<RtcEntruckMgr> FromSession(uint32_t sessionId)
{
    MediaCtrlCbBlock *block = nullptr;
    MediaCtrlCbBlockFromSessionId(sessionId, &block);
    return block == nullptr ? nullptr : Acquire(BlockManager(block));
}

// The media control block of the current room, or null.
MediaCtrlCbBlock *CurrentRoomBlock()
{
    const RtcRoomCtrlCB *room = RtcServiceGetRoomCtrlCB();
    MediaCtrlCbBlock *block = nullptr;
    if (room == nullptr || MediaCtrlCbBlockFromRoomId(room->joinInfo.roomId, &block) != 0) {
        return nullptr;
    }
    return block;
}

void CodecChange(uint32_t ssrc, uint32_t direction, uint32_t on)
{
    (void)RtcEntruckVideoCodecChgProc(ssrc, direction, on);
}

// The mixed sockets' receive threads offer every datagram from the media
// server to the measurement first; installed when the library is loaded,
// before any receive thread starts. Without this file no manager exists,
// and a datagram that finds no manager is a media packet from its first
// byte, as one with no hook installed.
__attribute__((constructor)) void HandTheReceiveEntryToTheMediaSockets()
{
    RtcMediaSetServerDatagramHook(&RtcEntruckRecvPkt);
}

}  // namespace

extern "C" {

int32_t RtcEntruckProtInit(void)
{
    return RtcEntruckProtInitBlock(CurrentRoomBlock(), nullptr);
}

int32_t RtcEntruckProtDestroy(void *manager)
{
    std::shared_ptr<RtcEntruckMgr> mgr = Acquire(manager);
    if (mgr == nullptr) {
        return 0;
    }
    for (MediaCtrlCbId id = 0; id < MEDIA_CTRL_CB_COUNT; ++id) {
        MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
        if (block != nullptr && BlockManager(block) == manager) {
            __atomic_store_n(&block->entruckMgr, static_cast<void *>(nullptr), __ATOMIC_RELEASE);
        }
    }
    {
        std::lock_guard<std::mutex> lock(Managers().mutex);
        Managers().managers.erase(mgr);
    }
    mgr->StopSendQueue();
    return 0;
}

int32_t RtcEntruckVideoCodecChgProc(uint32_t ssrc, uint32_t direction, uint32_t create)
{
    RTC_LOG_INF("ssrc :%u, type :%d, isCreate :%d", ssrc, direction, create);
    MediaCtrlCbBlock *block = CurrentRoomBlock();
    std::shared_ptr<RtcEntruckMgr> mgr = block == nullptr ? nullptr : Acquire(BlockManager(block));
    if (mgr == nullptr) {
        return -1;
    }
    const RtcRoomCtrlCB *room = RtcServiceGetRoomCtrlCB();
    mgr->UpdateStream(1, direction == 0, ssrc, create != 0, room != nullptr ? room->joinInfo.userInfo.userId : nullptr);
    return 0;
}

uint32_t RtcEntruckIsEnabled(void *manager)
{
    std::shared_ptr<RtcEntruckMgr> mgr = Acquire(manager);
    return mgr != nullptr && mgr->IsEnabled() ? 1U : 0U;
}

int32_t RtcEntruckSendPkt(uint32_t sessionId, const uint8_t *rtp, uint32_t length, uint8_t *header,
                          uint32_t capacity, uint32_t *headerLength)
{
    std::shared_ptr<RtcEntruckMgr> mgr = FromSession(sessionId);
    return mgr == nullptr ? -1 : mgr->SendPkt(sessionId, rtp, length, header, capacity, headerLength);
}

uint32_t RtcEntruckRecvPkt(uint32_t sessionId, uint8_t *buffer, uint32_t length, uint32_t *skipLength)
{
    uint32_t skip = 0;
    std::shared_ptr<RtcEntruckMgr> mgr = FromSession(sessionId);
    const int32_t ret = mgr == nullptr || buffer == nullptr ? 0 : mgr->RecvPkt(sessionId, buffer, length, &skip);
    if (skipLength != nullptr) {
        *skipLength = skip;
    }
    return static_cast<uint32_t>(ret);
}

}  // extern "C"

int32_t RtcEntruckProtInitBlock(MediaCtrlCbBlock *block, const RtcEntruckHooks *hooks)
{
    if (block == nullptr) {
        return -1;
    }
    if (BlockManager(block) != nullptr) {
        RTC_LOG_INF("entruck measurement has opened");
        return 0;
    }
    auto mgr = std::make_shared<RtcEntruckMgr>(hooks != nullptr ? hooks : &kHooks);
    {
        std::lock_guard<std::mutex> lock(Managers().mutex);
        Managers().managers.insert(mgr);
    }
    __atomic_store_n(&block->entruckMgr, static_cast<void *>(mgr.get()), __ATOMIC_RELEASE);
    uint32_t enable = 0;
    (void)MediaCtrlGetConfig(MEDIA_CFG_ENTRUCK_ENABLE, &enable);
    if (enable == 0) {
        RTC_LOG_INF("entruck measurement is not open");
        return 0;
    }
    uint32_t period = 0;
    (void)MediaCtrlGetConfig(MEDIA_CFG_ENTRUCK_PERIOD, &period);
    (void)mgr->EnableEntruck(period);
    RTC_LOG_INF("entruck enable :%u, period :%u", enable, period);
    (void)CodecChgFuncRegister(&block->codecChgList, MEDIA_CTRL_CODEC_CHG_ENTRUCK, &CodecChange);
    return 0;
}

std::shared_ptr<RtcEntruckMgr> RtcEntruckOfBlock(const MediaCtrlCbBlock *block)
{
    return block == nullptr ? nullptr : Acquire(BlockManager(block));
}
