// Test helper: two media sessions of one process joined by a wire. Each
// session's send function (Forward) keeps what the session sent and hands
// it to the peer session's MEDIA_RecvPacket, unless the wire is cut: at
// once on the sending thread, or, with the wire's courier started, in order
// on a thread of the wire's own. Also the count of the process's threads of
// a name, to see that a call left none behind.
#ifndef DODADA_TESTS_MEDIA_LAYER_MEDIA_TWO_SESSIONS_H
#define DODADA_TESTS_MEDIA_LAYER_MEDIA_TWO_SESSIONS_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/process_threads.h"
#include "media_layer/common/media_api.h"
#include "video_engine/api/vme_v_capture_api.h"

namespace media_test {

struct SessionWire {
    using Packet = std::pair<MediaPacketType, std::vector<uint8_t>>;

    struct Delivery {
        MediaSessionId to;
        Packet packet;
    };

    std::mutex mutex;
    std::map<MediaSessionId, MediaSessionId> peer;
    std::map<MediaSessionId, std::vector<Packet>> sent;
    bool cut = false;
    // The courier's state, under mutex.
    std::condition_variable courierWake;
    std::condition_variable courierIdle;
    std::deque<Delivery> pending;
    bool courierOn = false;
    bool courierStop = false;
    bool delivering = false;
    std::thread courier;

    // From here on Forward leaves delivery to the courier thread. A sender
    // that holds a lock of its own while it sends (the video engine's
    // sender does, for its RTCP) then never holds it while the peer's
    // receive path takes the peer's locks, which a real network between two
    // processes never lets happen either.
    void StartCourier()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (courierOn) {
            return;
        }
        courierOn = true;
        courierStop = false;
        courier = std::thread([this] { RunCourier(); });
    }
    // Ends the courier thread; what it has not delivered yet is dropped.
    void StopCourier()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!courierOn) {
                return;
            }
            courierStop = true;
        }
        courierWake.notify_all();
        courier.join();
        std::lock_guard<std::mutex> lock(mutex);
        pending.clear();
        courierOn = false;
        courierStop = false;
    }
    // Waits (at most limit) until the courier has delivered all it was
    // handed; false when the limit passed first.
    bool Settle(std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return courierIdle.wait_for(lock, limit, [this] { return pending.empty() && !delivering; });
    }
    void RunCourier()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            courierWake.wait(lock, [this] { return courierStop || !pending.empty(); });
            if (courierStop) {
                return;
            }
            Delivery next = std::move(pending.front());
            pending.pop_front();
            delivering = true;
            lock.unlock();
            (void)MEDIA_RecvPacket(next.to, next.packet.first, next.packet.second.data(),
                                   static_cast<uint32_t>(next.packet.second.size()));
            lock.lock();
            delivering = false;
            courierIdle.notify_all();
        }
    }

    void Join(MediaSessionId a, MediaSessionId b)
    {
        std::lock_guard<std::mutex> lock(mutex);
        peer[a] = b;
        peer[b] = a;
    }
    // Forgets the sessions and what they sent and stops the courier; the
    // wire is joined again.
    void Reset()
    {
        StopCourier();
        std::lock_guard<std::mutex> lock(mutex);
        peer.clear();
        sent.clear();
        cut = false;
    }
    // A heartbeat: RTP of payload type 96 (the marker bit clear).
    static bool IsHeartbeat(const Packet &p)
    {
        const bool rtp = p.first == MEDIA_PACKET_AUDIO_RTP || p.first == MEDIA_PACKET_VIDEO_RTP ||
                         p.first == MEDIA_PACKET_DATA_RTP;
        return rtp && p.second.size() >= 2 && p.second[1] == 96;
    }
    // What the session sent of a packet type, heartbeats left out.
    std::vector<std::vector<uint8_t>> SentOf(MediaSessionId id, MediaPacketType type)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::vector<uint8_t>> out;
        for (const Packet &p : sent[id]) {
            if (p.first == type && !IsHeartbeat(p)) {
                out.push_back(p.second);
            }
        }
        return out;
    }
};

inline SessionWire g_wire;

inline int32_t Forward(MediaSessionId session, MediaPacketType type, const uint8_t *data, uint32_t length)
{
    MediaSessionId to = 0;
    {
        std::lock_guard<std::mutex> lock(g_wire.mutex);
        g_wire.sent[session].push_back({type, std::vector<uint8_t>(data, data + length)});
        if (g_wire.cut) {
            return static_cast<int32_t>(length);
        }
        to = g_wire.peer[session];
        if (g_wire.courierOn) {
            g_wire.pending.push_back({to, {type, std::vector<uint8_t>(data, data + length)}});
            g_wire.courierWake.notify_one();
            return static_cast<int32_t>(length);
        }
    }
    (void)MEDIA_RecvPacket(to, type, data, length);
    return static_cast<int32_t>(length);
}

// Hands one I420 picture of the given size to a session's external capture
// as media type mediaType (1 camera, 2 screen share).
inline uint32_t CaptureI420(MediaSessionId id, uint32_t mediaType, uint8_t *data, uint32_t width, uint32_t height)
{
    const uint32_t bytes = width * height * 3 / 2;
    MediaRawFrame frame{};
    frame.enMediaType = mediaType;
    frame.param.stVideoFrame.eFormat = VME_V_IMAGE_I420;
    frame.param.stVideoFrame.uiWidth = width;
    frame.param.stVideoFrame.uiHeight = height;
    frame.param.stVideoFrame.pcData = data;
    frame.param.stVideoFrame.uiDataLen = bytes;
    frame.param.stVideoFrame.uiBufferLen = bytes;
    return MEDIA_CaptureInput(id, &frame);
}

}  // namespace media_test

#endif
