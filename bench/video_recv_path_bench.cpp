// Packets per second of the video receive path over the real video engine
// in net-adapt mode 1: 1200-byte H.264 RTP packets of a watched stream
// handed to MEDIA_RecvPacket (session lookup, SSRC match, the stream's
// decoder, the engine's external input and its receive thread, the RTP
// stack's connection up to its jitter buffer), in batches of 256 that are
// waited for at the receive connection's packet count; protected (SRTP) and
// in clear, each against the floor of the same work in one thread measured
// in the same run: a copy, srtp_unprotect of the same kind of packets (when
// protected), and a second copy (into a pool slot). Also the heap
// allocations per packet on the calling thread
// and on the engine's receive thread ("RecvingThread"; this thread also
// runs the jitter buffer's insert, whose list nodes are allocated there).
#include <srtp2/srtp.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "common/service_bus.h"
#include "common/temp_dir.h"
#include "media_layer/common/media_api.h"
#include "media_layer/common/media_log.h"
#include "media_layer/session/media_manager.h"
#include "media_layer/common/media_msg.h"
#include "media_layer/session/media_session.h"
#include "media_layer/media_srtp_peer.h"
#include "media_layer/video/media_video.h"
#include "media_layer/engine/media_video_engine.h"
#include "video_engine/api/vme_v_net_api.h"
#include "video_engine/channel/vie_connection.h"

// Debian's x265 keeps about 1 KiB per opened encoder that its close does
// not free (the engine's hardware probe opens one while it lists its
// codecs); allocations of x265's allocator are not counted as leaks.
extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions()
{
    return "leak:x265_malloc\n";
}

namespace {

// Heap allocations counted per thread: each thread takes a slot on its
// first allocation; the report reads the slots of the threads it names.
struct ThreadAllocations {
    std::atomic<uint64_t> count{0};
    std::atomic<pid_t> tid{0};
};
constexpr int kThreadSlots = 512;
ThreadAllocations g_allocations[kThreadSlots];
std::atomic<int> g_allocationSlots{0};
thread_local ThreadAllocations *t_allocations = nullptr;

void CountAllocation()
{
    if (t_allocations == nullptr) {
        const int slot = g_allocationSlots.fetch_add(1, std::memory_order_relaxed);
        if (slot >= kThreadSlots) {
            return;
        }
        t_allocations = &g_allocations[slot];
        t_allocations->tid.store(static_cast<pid_t>(syscall(SYS_gettid)));
    }
    t_allocations->count.fetch_add(1, std::memory_order_relaxed);
}

// The allocations so far of the live threads named name (their names read
// from /proc, where a thread that ended is gone).
uint64_t AllocationsOf(const char *name)
{
    uint64_t total = 0;
    const int used = std::min(g_allocationSlots.load(), kThreadSlots);
    for (int slot = 0; slot < used; ++slot) {
        char path[64];
        std::snprintf(path, sizeof(path), "/proc/self/task/%d/comm", static_cast<int>(g_allocations[slot].tid.load()));
        FILE *file = std::fopen(path, "r");
        if (file == nullptr) {
            continue;
        }
        char threadName[32] = {};
        const bool read = std::fgets(threadName, sizeof(threadName), file) != nullptr;
        std::fclose(file);
        threadName[std::strcspn(threadName, "\n")] = '\0';
        if (read && std::strcmp(threadName, name) == 0) {
            total += g_allocations[slot].count.load();
        }
    }
    return total;
}

uint64_t OwnAllocations()
{
    return t_allocations != nullptr ? t_allocations->count.load() : 0;
}

}  // namespace

// The replaced allocation functions are malloc and free underneath; GCC
// sees free where they are inlined into a caller of new and warns.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void *operator new(size_t size)
{
    CountAllocation();
    void *p = malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

void *operator new(size_t size, const std::nothrow_t &) noexcept
{
    CountAllocation();
    return malloc(size == 0 ? 1 : size);
}

void operator delete(void *p) noexcept
{
    free(p);
}

void operator delete(void *p, size_t) noexcept
{
    free(p);
}

void operator delete(void *p, const std::nothrow_t &) noexcept
{
    free(p);
}

namespace {

constexpr uint32_t kPacket = 1200;
constexpr uint32_t kSsrc = 3000;
constexpr uint32_t kPacketsPerFrame = 8;
constexpr uint32_t kBatch = 256;
constexpr uint32_t kBatches = 80;
constexpr uint32_t kPackets = kBatch * kBatches;

int32_t SendSink(MediaSessionId, MediaPacketType, const uint8_t *, uint32_t length)
{
    return static_cast<int32_t>(length);
}

MediaSrtpKeyParam Key(uint8_t seed)
{
    return media_test::MakeSrtpKey(MEDIA_SRTP_SUITE_AES_CM_128_HMAC_SHA1_80, MEDIA_SRTP_SECURITY_ENCRYPT_AUTH, seed);
}

// Packet number of a stream of FU-A fragmented non-IDR slices, eight
// packets a frame, the last with the marker.
std::vector<uint8_t> RtpPacket(uint32_t ssrc, uint32_t number)
{
    std::vector<uint8_t> p(kPacket);
    const uint16_t sn = static_cast<uint16_t>(number + 1);
    const uint32_t frame = number / kPacketsPerFrame;
    const uint32_t part = number % kPacketsPerFrame;
    const uint32_t ts = 90000 + frame * 6000;
    p[0] = 0x80;
    p[1] = static_cast<uint8_t>(106 | (part == kPacketsPerFrame - 1 ? 0x80 : 0));
    p[2] = static_cast<uint8_t>(sn >> 8);
    p[3] = static_cast<uint8_t>(sn);
    for (int i = 0; i < 4; ++i) {
        p[4 + i] = static_cast<uint8_t>(ts >> (24 - 8 * i));
        p[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
    }
    p[12] = 0x7C;  // FU-A, NRI 3
    p[13] = static_cast<uint8_t>((part == 0 ? 0x80 : 0) | (part == kPacketsPerFrame - 1 ? 0x40 : 0) | 1);
    for (size_t i = 14; i < p.size(); ++i) {
        p[i] = static_cast<uint8_t>((i * 13) ^ number);
    }
    return p;
}

// The packets of a run, protected with key when protect.
std::vector<std::vector<uint8_t>> Packets(const MediaSrtpKeyParam &key, uint32_t ssrc, bool protect)
{
    media_test::SrtpPeer sender(key, false);
    std::vector<std::vector<uint8_t>> packets;
    packets.reserve(kPackets);
    for (uint32_t n = 0; n < kPackets; ++n) {
        packets.push_back(protect ? sender.Protect(RtpPacket(ssrc, n)) : RtpPacket(ssrc, n));
        if (packets.back().empty()) {
            std::fprintf(stderr, "protect failed\n");
            std::exit(1);
        }
    }
    return packets;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The floor: copy, unprotect (when protect), copy into a pool slot.
double ReferencePacketsPerSecond(const std::vector<std::vector<uint8_t>> &packets, const MediaSrtpKeyParam &key,
                                 bool protect)
{
    uint8_t keyCopy[MEDIA_SRTP_MASTER_KEY_SALT_LEN];
    std::memcpy(keyCopy, key.aucKey, sizeof(keyCopy));
    srtp_policy_t policy;
    std::memset(&policy, 0, sizeof(policy));
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
    policy.ssrc.type = ssrc_any_inbound;
    policy.key = keyCopy;
    policy.window_size = 1024;
    srtp_t session = nullptr;
    if (srtp_create(&session, &policy) != srtp_err_status_ok) {
        std::fprintf(stderr, "reference session not made\n");
        std::exit(1);
    }
    std::vector<uint8_t> work(2000);
    std::vector<uint8_t> pool(2000 * kBatch);
    uint32_t passed = 0;
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t n = 0; n < kPackets; ++n) {
        const std::vector<uint8_t> &in = packets[n];
        std::memcpy(work.data(), in.data(), in.size());
        int len = static_cast<int>(in.size());
        if (!protect || srtp_unprotect(session, work.data(), &len) == srtp_err_status_ok) {
            std::memcpy(pool.data() + (n % kBatch) * 2000, work.data(), static_cast<size_t>(len));
            ++passed;
        }
    }
    const double seconds = Seconds(start);
    srtp_dealloc(session);
    if (passed != kPackets) {
        std::fprintf(stderr, "reference unprotected %u of %u packets\n", passed, kPackets);
        std::exit(1);
    }
    return kPackets / seconds;
}

uint32_t ReceivedAtConnection(uint32_t connectionId)
{
    std::shared_ptr<vme_engine::ViEConnection> connection =
        vme_engine::ViEConnection::GetConnection(VME_V_CONNECTION_RECV, connectionId);
    VrtpConnectionRecvStatistic statistics{};
    if (connection == nullptr || connection->GetRecvStatistics(&statistics) != 0) {
        return 0;
    }
    return statistics.totalPacketNum;
}

CRTCVideo *VideoOf(MediaSessionId id)
{
    MediaRef media(MediaManager().GetMedia(id));
    return media ? dynamic_cast<CRTCVideo *>(media->Video()) : nullptr;
}

struct PathFigures {
    double ours = 0;
    double reference = 0;
    double callerAllocations = 0;
    double threadAllocations = 0;
};

// One session watching kSsrc, its packets protected or in clear; false
// when the stream did not open or the packets did not all arrive.
bool MeasurePath(bool protect, PathFigures *figures)
{
    MediaSessionId id = 0;
    if (MEDIA_CreateSession(&id) != 0) {
        return false;
    }
    const MediaSrtpKeyParam key = Key(5);
    MediaChanParam chan{};
    chan.enMediaType = MEDIA_STREAM_VIDEO;
    chan.uiBandwidth = 800;
    chan.pfnSendPktCb = &SendSink;
    chan.bEncrypted = protect ? 1 : 0;
    chan.stSrtpParam.stSendKey = Key(77);
    chan.stSrtpParam.stRecvKey = key;
    MediaVideoChanParam &v = chan.chan.stVideoChanParam;
    v.astEncParamsArry[0] = MediaVideoCodecParam{0, 106, 0, 0, 0};
    v.usEncPtNum = 1;
    v.astDecParamsArry[0] = MediaVideoCodecParam{0, 106, 0, 0, 0};
    v.usDecPtNum = 1;
    v.stSvcSendSsrcRange = MediaSsrcRange{4000, 4009};
    auto down = std::make_unique<MediaVideoDownStreamParam>();
    down->uiStreamNum = 1;
    down->stDownStream[0].ulLable = kSsrc;
    down->stDownStream[0].ulWidth = 320;
    down->stDownStream[0].ulHeight = 180;
    bool ok = MEDIA_OpenStream(id, &chan) == 0 && MediaMsgDrain(MEDIA_MSG_THREAD_VIDEO, 30000) == 0 &&
              VideoOf(id) != nullptr && VideoOf(id)->UpdateDownStreams(down.get()) == 0 &&
              MediaMsgDrain(MEDIA_MSG_THREAD_VIDEO, 30000) == 0;
    uint32_t connectionId = 0;
    {
        MediaRef media(MediaManager().GetMedia(id));
        connectionId = media ? media->RecvConnectionId() : 0;
    }
    if (ok) {
        const std::vector<std::vector<uint8_t>> packets = Packets(key, kSsrc, protect);
        figures->reference = ReferencePacketsPerSecond(Packets(key, kSsrc + 1, protect), key, protect);
        const uint32_t before = ReceivedAtConnection(connectionId);
        const uint64_t ownBefore = OwnAllocations();
        const uint64_t threadBefore = AllocationsOf("RecvingThread");
        const auto start = std::chrono::steady_clock::now();
        for (uint32_t batch = 0; batch < kBatches && ok; ++batch) {
            for (uint32_t n = batch * kBatch; n < (batch + 1) * kBatch; ++n) {
                (void)MEDIA_RecvPacket(id, MEDIA_PACKET_VIDEO_RTP, packets[n].data(),
                                       static_cast<uint32_t>(packets[n].size()));
            }
            const uint32_t target = before + (batch + 1) * kBatch;
            const auto waitStart = std::chrono::steady_clock::now();
            while (ok && ReceivedAtConnection(connectionId) < target) {
                ok = Seconds(waitStart) < 10.0;
                std::this_thread::yield();
            }
        }
        const double seconds = Seconds(start);
        figures->callerAllocations = static_cast<double>(OwnAllocations() - ownBefore) / kPackets;
        figures->threadAllocations = static_cast<double>(AllocationsOf("RecvingThread") - threadBefore) / kPackets;
        figures->ours = kPackets / seconds;
        const uint32_t arrived = ReceivedAtConnection(connectionId) - before;
        if (arrived < kPackets) {
            std::fprintf(stderr, "only %u of %u packets reached the receive connection\n", arrived, kPackets);
            ok = false;
        }
    }
    (void)MEDIA_CloseStream(id, MEDIA_STREAM_VIDEO);
    (void)MediaMsgDrain(MEDIA_MSG_THREAD_VIDEO, 30000);
    (void)MEDIA_DeleteSession(id);
    return ok;
}

}  // namespace

int main()
{
    dodada_test::TempDir dir{"video_recv_path_bench"};
    dodada_test::ServiceBus bus;
    if (!bus.Started() || MediaLogInit(MEDIA_LOG_WARN, 16384, dir.Join("rtc_media.log").c_str()) != 0) {
        std::fprintf(stderr, "bus or log not started\n");
        return 1;
    }
    MediaVideoSetEngineLoading(1);
    const MediaInitParam init{0, 1, "", 1};
    if (MEDIA_Init(&init) != 0) {
        std::fprintf(stderr, "media layer not started\n");
        return 1;
    }
    PathFigures protectedPath;
    PathFigures clearPath;
    const bool ok = MeasurePath(true, &protectedPath) && MeasurePath(false, &clearPath);
    (void)MEDIA_Uninit();
    MediaVideoSetEngineLoading(0);
    (void)MediaLogExit();
    if (!ok) {
        std::fprintf(stderr, "a receive path did not run\n");
        return 1;
    }
    double load[3] = {0.0, 0.0, 0.0};
    (void)getloadavg(load, 3);
    std::printf("video receive path, %u %u-byte RTP packets a case in batches of %u; load average %.2f\n", kPackets,
                kPacket, kBatch, load[0]);
    std::printf("%-10s %16s %16s %7s %18s %18s\n", "packets", "ours (pkt/s)", "reference", "ratio",
                "allocs/pkt caller", "allocs/pkt thread");
    const PathFigures *cases[] = {&protectedPath, &clearPath};
    const char *names[] = {"SRTP", "clear"};
    for (int i = 0; i < 2; ++i) {
        const PathFigures &f = *cases[i];
        std::printf("%-10s %16.0f %16.0f %7.2f %18.3f %18.3f\n", names[i], f.ours, f.reference, f.ours / f.reference,
                    f.callerAllocations, f.threadAllocations);
    }
    return 0;
}
