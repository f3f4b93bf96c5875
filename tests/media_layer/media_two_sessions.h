// Test helper: two media sessions of one process joined by a wire. Each
// session's send function (Forward) keeps what the session sent and hands
// it at once, on the sending thread, to the peer session's
// MEDIA_RecvPacket, unless the wire is cut. Also the count of the
// process's threads of a name, to see that a call left none behind.
#ifndef DODADA_TESTS_MEDIA_LAYER_MEDIA_TWO_SESSIONS_H
#define DODADA_TESTS_MEDIA_LAYER_MEDIA_TWO_SESSIONS_H

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "media_layer/media_api.h"
#include "video_engine/api/vme_v_capture_api.h"

namespace media_test {

struct SessionWire {
    using Packet = std::pair<MediaPacketType, std::vector<uint8_t>>;

    std::mutex mutex;
    std::map<MediaSessionId, MediaSessionId> peer;
    std::map<MediaSessionId, std::vector<Packet>> sent;
    bool cut = false;

    void Join(MediaSessionId a, MediaSessionId b)
    {
        std::lock_guard<std::mutex> lock(mutex);
        peer[a] = b;
        peer[b] = a;
    }
    // Forgets the sessions and what they sent; the wire is joined again.
    void Reset()
    {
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
    }
    (void)MEDIA_RecvPacket(to, type, data, length);
    return static_cast<int32_t>(length);
}

// Threads of this process with the given name.
inline size_t ThreadsNamed(const std::string &name)
{
    size_t n = 0;
    std::error_code error;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) {
            ++n;
        }
    }
    return n;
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
