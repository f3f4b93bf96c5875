#include "video_loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "udp_forwarder.h"
#include "video_compare.h"
#include "video_engine/api/vme_v_api.h"
#include "video_engine/api/vme_v_capture_api.h"
#include "video_engine/api/vme_v_dec_api.h"
#include "video_engine/api/vme_v_enc_api.h"
#include "video_engine/api/vme_v_hook_api.h"
#include "video_engine/api/vme_v_net_api.h"
#include "video_engine/api/vme_v_render_api.h"
#include "video_engine/api/vme_v_srtp.h"
#include "video_engine/capture/camera_capture_module.h"
#include "video_engine/common/frame_number_code.h"

namespace video_loopback {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kPayloadType = 96;
// Handed to the encoder as its packet length limit; the receive buffer in PacketWire::Run must
// stay larger than this plus what SRTP appends.
constexpr uint32_t kMaxPacket = 1200;
constexpr uint32_t kPacketStoreMs = 500;   // how long the sender keeps packets for NACK
// Kept below kPacketStoreMs: with 200 ms against 500 ms, a packet asked for during the receiver's
// wait is normally still in the sender's store.
constexpr uint32_t kArqLatencyMs = 200;    // how long the receiver waits for a retransmission
// For AES-128 that is 16 bytes of master key followed by 14 bytes of salt.
constexpr uint32_t kSrtpKeyLength = 30;    // master key and salt
// A periodic key frame every 5 s; 0 would make every picture a key frame.
constexpr uint32_t kKeyIntervalSeconds = 5;
constexpr int kPortAttempts = 50;
// The user id given to the packet recording. It shows up in decimal in the recording's file name,
// so 0x5EED becomes DecRecv_24301.pcap.
constexpr uint64_t kHookUser = 0x5EED;
// Set in mode 1 only. The two values must differ, since RTP and RTCP tell senders apart by their
// SSRC.
constexpr uint32_t kMediaSsrc = 0x11223344;
constexpr uint32_t kFeedbackSsrc = 0x55667788;

// The one time source of all FrameClocks, so times noted at different points of the pipeline can
// be subtracted. The starting point is arbitrary: a single value means nothing by itself.
double MonotonicMs()
{
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

using impairment::Loopback;

// A UDP socket bound on 127.0.0.1 (port 0: the system chooses); -1 on
// failure.
int BindUdp(uint16_t port, uint16_t *bound)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address = Loopback(port);
    socklen_t length = sizeof(address);
    // getsockname overwrites address with the one really bound, which is how a caller that asked
    // for port 0 learns the port it got. If either call fails, the descriptor is closed here, so a
    // failure leaves nothing to clean up.
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    if (bound != nullptr) {
        *bound = ntohs(address.sin_port);
    }
    return fd;
}

// A port p with p and p + 1 free on 127.0.0.1 when asked (the system
// chooses p), with both held until Release: while it is held, no socket
// bound to port 0 (the forwarders' own, or another program's) can be given
// either of them before the engine binds them. port is 0 when none was
// found.
class PortPair {
public:
    PortPair()
    {
        // Stops at the first pair found. After kPortAttempts failures port stays 0, which callers
        // must test before using it.
        for (int attempt = 0; attempt < kPortAttempts && port == 0; ++attempt) {
            uint16_t first = 0;
            const int fd = BindUdp(0, &first);
            if (fd < 0) {
                continue;
            }
            // The upper bound keeps first + 1 within 16 bits: 65533 is the highest first port
            // taken, with 65534 as its partner. An unsuitable first port is treated like a busy
            // neighbour, and another is tried.
            const int next = first >= 1000 && first < 65534 ? BindUdp(static_cast<uint16_t>(first + 1), nullptr) : -1;
            if (next < 0) {
                // The neighbour is not available, so the first port is given back before the next
                // attempt. Otherwise each failed attempt would leak a descriptor and occupy a
                // port.
                close(fd);
                continue;
            }
            fds_[0] = fd;
            fds_[1] = next;
            port = first;
        }
    }
    ~PortPair() { Release(); }
    PortPair(const PortPair &) = delete;
    PortPair &operator=(const PortPair &) = delete;
    // Frees both ports, just before the engine binds them.
    void Release()
    {
        // Marking each descriptor as -1 makes a second call harmless; the destructor calls this
        // again after an explicit release.
        for (int &fd : fds_) {
            if (fd >= 0) {
                close(fd);
                fd = -1;
            }
        }
    }

    // Keeps its value after Release, so the number can still be handed to the engine once the
    // sockets are closed.
    uint16_t port = 0;

private:
    int fds_[2] = {-1, -1};
};

// A port p with p and p + 1 free on 127.0.0.1 when asked; 0 when none was
// found. A forwarder binds them at once, retrying another pair if one was
// taken meanwhile.
uint16_t FreePortPair()
{
    // The temporary lives until its port has been read and then closes both sockets, so the caller
    // gets a number that is no longer reserved.
    return PortPair().port;
}

// Builds the settings shared by all SRTP and SRTCP sessions of one key. Both ends of a direction
// must get the same cipher, lengths and key, or the receiver cannot authenticate the packets.
// Sending an index twice is off here; MakeChannels turns it on in the one copy that needs it.
VME_V_SRTP_PARAMS SrtpParams(const uint8_t (&key)[kSrtpKeyLength])
{
    VME_V_SRTP_PARAMS params;
    memset(&params, 0, sizeof(params));
    params.eCipherType = VME_V_CIPHER_AES128;
    params.uiCipherKeyLen = kSrtpKeyLength;
    params.eAuthType = VME_V_AUTH_HMACSHA1;
    // HMAC-SHA1 takes a 20-byte key here, and its tag is cut to 10 bytes (80 bits) per packet.
    params.uiAuthKeyLen = 20;
    params.uiAuthTagLen = 10;
    memcpy(params.aucSrtpKey, key, kSrtpKeyLength);
    params.bAllowRepeatTx = 0;
    params.uiWindowSize = 128;
    return params;
}

bool FreshKey(uint8_t (&key)[kSrtpKeyLength])
{
    size_t filled = 0;
    // getrandom may return fewer bytes than asked for, so the loop continues behind what is
    // filled. On false the key is incomplete and must not be used.
    while (filled < kSrtpKeyLength) {
        const ssize_t n = getrandom(key + filled, kSrtpKeyLength - filled, 0);
        if (n <= 0) {
            return false;
        }
        filled += static_cast<size_t>(n);
    }
    return true;
}

// RTCP packet types 192..223 (RFC 5761 demultiplexing by the second byte).
bool IsRtcp(const uint8_t *data, size_t length)
{
    // The media's payload type 96 gives a second byte of 96, or 224 with the marker bit set, and
    // both lie outside the range. A sender report (200) or receiver report (201) lies inside it. A
    // datagram shorter than two bytes counts as not RTCP.
    return length >= 2 && data[1] >= 192 && data[1] <= 223;
}

std::string Hex(uint32_t code)
{
    char text[16];
    snprintf(text, sizeof(text), "0x%08X", code);
    return text;
}

// Takes a copy because it sorts. The index is share times count, rounded down and capped at the
// last element: of 4 values, share 0.5 picks index 2, the upper of the two middle ones; of 10
// values, share 0.95 picks index 9, the largest. No interpolation is done, and an empty list gives
// 0.
double Percentile(std::vector<double> values, double share)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())));
    return values[index];
}

// Monotonic times of the frame numbers seen at one point of the pipeline.
class FrameClock {
public:
    // Notes the frame's number (first sighting only); false when its code
    // cannot be read.
    bool Note(const VME_V_HOOK_DATA &data)
    {
        // Taken before the number is decoded and before the lock, so neither adds to the measured
        // delay.
        const double now = MonotonicMs();
        const size_t luma = static_cast<size_t>(data.uiWidth) * data.uiHeight;
        uint32_t number = 0;
        // Only the luma plane is read, with the width as its stride, so a buffer shorter than
        // width times height is refused before it is touched. Such pictures count as unreadable
        // and leave the order and restart state alone.
        if (data.pcData == nullptr || data.uiLength < luma ||
            vme_engine::ReadFrameNumber(data.pcData, data.uiWidth, data.uiWidth, data.uiHeight, &number) != 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            ++unreadable_;
            return false;
        }
        // Waiters are woken only by what they wait for (a number first seen
        // or a restart), not by every picture.
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++calls_;
            // A number below the previous one is taken as a restart: after 249 of a 250-picture
            // clip, 0 means that the camera began its file again. An equal number is a repeat, not
            // a restart.
            if (calls_ > 1 && number < last_) {
                ++restarts_;  // a source that started its pictures over
                wake = true;
            }
            if (restarts_ > 0) {
                ++afterRestart_;
            }
            // emplace refuses a number already present, so the second round of a looping camera
            // cannot overwrite the first round's times. order_ grows only here and so holds
            // exactly the keys of times_, in order of first sighting.
            if (times_.emplace(number, now).second) {
                order_.push_back(number);
                wake = wake || awaited_.count(number) != 0;
            }
            last_ = number;
        }
        if (wake) {
            // Called after the lock is released, so a woken waiter does not block on the mutex at
            // once.
            changed_.notify_all();
        }
        return true;
    }
    // Waits until the number was seen (or, with orRestart, the source
    // started over) or the deadline passed.
    bool WaitFor(uint32_t number, Clock::time_point deadline, bool orRestart = false)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The number is registered under the same lock that wait_until later gives up, so Note
        // cannot record it unnoticed in between. A number already seen satisfies the predicate at
        // once, and the call returns without waiting.
        const auto entry = awaited_.insert(number);
        const bool seen = changed_.wait_until(
            lock, deadline, [&] { return times_.count(number) != 0 || (orRestart && restarts_ > 0); });
        // Erases this waiter's own entry by iterator; erasing by value would also drop other
        // waiters for the same number.
        awaited_.erase(entry);
        return seen;
    }
    // Pictures seen since the source first started over.
    uint32_t AfterRestart()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return afterRestart_;
    }
    std::map<uint32_t, double> Times()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return times_;
    }
    std::vector<uint32_t> Order()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return order_;
    }
    uint32_t Calls()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    // Pictures handed to the hook, readable or not.
    uint32_t Pictures()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The two counts do not overlap: Note raises exactly one of them per picture.
        return calls_ + unreadable_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<uint32_t, double> times_;
    // A multiset, so that two waiters for one number each have their own entry.
    std::multiset<uint32_t> awaited_;  // the numbers waiters wait for
    std::vector<uint32_t> order_;
    uint32_t calls_ = 0;
    uint32_t unreadable_ = 0;
    uint32_t last_ = 0;
    uint32_t restarts_ = 0;
    uint32_t afterRestart_ = 0;
};

// The mode-1 wire: each side's channels send through the packet callback
// onto their side's socket, towards the forwarder; a reader thread hands
// what reaches each side's socket to that side's decoder channel.
class PacketWire {
public:
    ~PacketWire() { Stop(); }

    // When only the first socket could be bound this returns false and leaves it open; Stop, at
    // the latest from the destructor, closes it.
    bool Open()
    {
        sendSide_ = BindUdp(0, &sendPort_);
        recvSide_ = BindUdp(0, &recvPort_);
        return sendSide_ >= 0 && recvSide_ >= 0;
    }
    uint16_t SendSidePort() const { return sendPort_; }
    uint16_t RecvSidePort() const { return recvPort_; }
    // To be called once the forwarder is started, because its ports are not known earlier, and
    // before an encoder channel sends its first packet.
    void Aim(uint16_t fromSendSide, uint16_t fromRecvSide)
    {
        toForwarderFromSend_ = Loopback(fromSendSide);
        toForwarderFromRecv_ = Loopback(fromRecvSide);
    }
    void Start(VME_V_DEC_HANDLE decoder, VME_V_DEC_HANDLE feedbackDecoder)
    {
        // Both handles are stored before the thread exists, because Run reads them without a lock.
        // They must stay valid until Stop has joined the thread.
        decoder_ = decoder;
        feedbackDecoder_ = feedbackDecoder;
        running_ = true;
        thread_ = std::thread([this] { Run(); });
    }
    void Stop()
    {
        // The thread is joined before the sockets are closed, so Run never polls a closed
        // descriptor or one whose number has been reused. With the descriptors set to -1 and the
        // thread no longer joinable, further calls do nothing.
        running_ = false;
        if (thread_.joinable()) {
            thread_.join();
        }
        for (int *fd : {&sendSide_, &recvSide_}) {
            if (*fd >= 0) {
                close(*fd);
                *fd = -1;
            }
        }
    }
    // Packet callbacks of the two sending channels (user id: the wire).
    static int32_t FromEncoder(uint64_t user, int32_t, const void *data, int32_t length, int32_t)
    {
        // The user id is the wire's own address, so the wire has to outlive the channels that hold
        // it. TearDown therefore destroys it only after the engine's exit.
        auto *wire = reinterpret_cast<PacketWire *>(static_cast<uintptr_t>(user));
        return wire->Send(wire->sendSide_, wire->toForwarderFromSend_, data, length);
    }
    static int32_t FromFeedbackEncoder(uint64_t user, int32_t, const void *data, int32_t length, int32_t)
    {
        // Feedback leaves from the receive side's socket, so the forwarder sees the same two
        // endpoints for both directions.
        auto *wire = reinterpret_cast<PacketWire *>(static_cast<uintptr_t>(user));
        return wire->Send(wire->recvSide_, wire->toForwarderFromRecv_, data, length);
    }
    uint32_t Refused() const { return refused_.load(); }

private:
    static int32_t Send(int fd, const sockaddr_in &to, const void *data, int32_t length)
    {
        if (fd < 0 || data == nullptr || length <= 0) {
            return -1;
        }
        // MSG_DONTWAIT keeps the calling engine thread from blocking on a full socket buffer; the
        // packet is then reported as not sent with -1.
        const ssize_t sent = sendto(fd, data, static_cast<size_t>(length), MSG_DONTWAIT,
                                    reinterpret_cast<const sockaddr *>(&to), sizeof(to));
        return sent == length ? length : -1;
    }
    void Run()
    {
        // Leaves room above kMaxPacket (1200) for the 10-byte SRTP tag. recv would silently cut
        // off a longer datagram.
        uint8_t buffer[2048];
        while (running_.load()) {
            // The order matters: index 0 is the receive side and index 1 the send side, and the
            // choice of target below relies on it.
            pollfd fds[2] = {{recvSide_, POLLIN, 0}, {sendSide_, POLLIN, 0}};
            // The 20 ms limit bounds how long an idle thread takes to notice that running_ was
            // cleared.
            if (poll(fds, 2, 20) <= 0) {
                continue;
            }
            for (int side = 0; side < 2; ++side) {
                if ((fds[side].revents & POLLIN) == 0) {
                    continue;
                }
                // Drains up to 64 datagrams per wakeup, then moves on, so that a busy socket
                // cannot starve the other one or delay the check of running_.
                for (int i = 0; i < 64; ++i) {
                    const ssize_t n = recv(fds[side].fd, buffer, sizeof(buffer), MSG_DONTWAIT);
                    if (n <= 0) {
                        break;
                    }
                    const bool rtcp = IsRtcp(buffer, static_cast<size_t>(n));
                    // The receive side gets the media and the sender's
                    // reports; the send side only the feedback.
                    VME_V_DEC_HANDLE target = side == 0 ? decoder_ : (rtcp ? feedbackDecoder_ : nullptr);
                    // RTP arriving at the send side has no target and counts as refused, as does a
                    // packet that the engine turns down. The last argument tells the engine
                    // whether the bytes are RTCP.
                    if (target == nullptr ||
                        VME_V_Decoder_InputPacket(target, buffer, static_cast<int32_t>(n), rtcp ? 1U : 0U) != 0) {
                        ++refused_;
                    }
                }
            }
        }
    }

    int sendSide_ = -1;
    int recvSide_ = -1;
    uint16_t sendPort_ = 0;
    uint16_t recvPort_ = 0;
    sockaddr_in toForwarderFromSend_{};
    sockaddr_in toForwarderFromRecv_{};
    VME_V_DEC_HANDLE decoder_ = nullptr;
    VME_V_DEC_HANDLE feedbackDecoder_ = nullptr;
    // Written by the thread that calls Start and Stop and read by the reader thread, hence atomic.
    std::atomic<bool> running_{false};
    std::atomic<uint32_t> refused_{0};
    std::thread thread_;
};

// One run over one clip. The setup steps call each other in a fixed order from Run, write results
// into the caller's Report and return false on the first failure. The engine holds this object's
// address in its hooks, so the object must stay where it is until the engine is shut down; the
// options and the report must outlive it too.
class Loop {
public:
    Loop(const Options &options, Report &report) : o_(options), r_(report) {}
    // Runs before any member is destroyed, so hooks can still reach the FrameClocks while the
    // engine shuts down.
    ~Loop() { TearDown(); }

    bool Run();

private:
    bool Fail(const std::string &what, uint32_t code)
    {
        // Only the first failure is kept, because later ones, for instance during Stop, are often
        // its consequences. The result is false so that callers can fail and return in one
        // statement.
        if (r_.error.empty()) {
            r_.error = what + " failed (" + Hex(code) + ")";
        }
        return false;
    }
    bool Fail(const std::string &what)
    {
        if (r_.error.empty()) {
            r_.error = what;
        }
        return false;
    }
    bool ReadClip();
    bool MakeDirs();
    bool InitEngine();
    bool MakeChannels();
    bool SetUpMode0();
    bool SetUpMode1();
    bool SetUpCaptureAndRender();
    bool Start();
    bool Feed();
    void ReadStatistics();
    bool Stop();
    void TearDown();
    bool Collect();

    // The engine's hooks are plain functions, so the Loop's address travels as the 64-bit user id
    // and is cast back here. The three hooks differ only in the clock they feed.
    static void OnCaptured(uint64_t user, uint32_t, VME_V_HOOK_DATA *data)
    {
        if (data != nullptr) {
            reinterpret_cast<Loop *>(static_cast<uintptr_t>(user))->captureClock_.Note(*data);
        }
    }
    static void OnRendered(uint64_t user, uint32_t, VME_V_HOOK_DATA *data)
    {
        if (data != nullptr) {
            reinterpret_cast<Loop *>(static_cast<uintptr_t>(user))->renderClock_.Note(*data);
        }
    }
    static void OnDecoded(uint64_t user, uint32_t, VME_V_HOOK_DATA *data)
    {
        if (data != nullptr) {
            reinterpret_cast<Loop *>(static_cast<uintptr_t>(user))->decodeClock_.Note(*data);
        }
    }

    const Options &o_;
    Report &r_;
    uint32_t rateNum_ = 0;
    uint32_t rateDen_ = 1;
    // Holds the whole clip in memory for the run. Feed pushes from it in push mode, and in camera
    // mode the reading serves to check the clip and to get its size, rate and length.
    std::vector<std::vector<uint8_t>> pictures_;
    std::string workDir_;
    std::string renderDir_;
    std::string logDir_;
    // True between a successful engine init and its exit; TearDown uses it to decide whether an
    // exit is still owed.
    bool engineUp_ = false;
    VME_V_ENC_HANDLE encoder_ = nullptr;          // the media encoder channel
    VME_V_DEC_HANDLE feedbackDecoder_ = nullptr;  // RTCP-only, joined to the encoder
    VME_V_ENC_HANDLE feedbackEncoder_ = nullptr;  // RTCP-only, joined to the decoder
    VME_V_DEC_HANDLE decoder_ = nullptr;          // the media decoder channel
    VME_V_CAP_HANDLE capture_ = nullptr;
    VME_V_RENDER_HANDLE render_ = nullptr;
    uint32_t sendConnection_ = 0;
    uint32_t recvConnection_ = 0;
    // Separate flags record whether a connection exists, since its id alone does not show it.
    bool sendConnectionMade_ = false;
    bool recvConnectionMade_ = false;
    int view_ = 0;  // the render object's view: any distinct address
    // Owns the forwarders. The raw pointers below point at the same objects, which stay in place
    // when the vector grows because it holds unique_ptrs.
    std::vector<std::unique_ptr<impairment::UdpForwarder>> forwarders_;
    impairment::UdpForwarder *mediaForwarder_ = nullptr;
    std::vector<impairment::UdpForwarder *> feedbackForwarders_;
    // Null in mode 0; Start, Stop and TearDown test the pointer rather than the mode.
    std::unique_ptr<PacketWire> wire_;
    FrameClock captureClock_;
    FrameClock renderClock_;
    FrameClock decodeClock_;
    double firstCaptureMs_ = 0;
    double lastCaptureMs_ = 0;
    // The encoder statistics' picture count before this loop's first
    // picture: the engine counts the pictures of every H.264 encoder the
    // process ran, so a second loop in one process starts from the first's.
    uint64_t encodedBefore_ = 0;
};

bool Loop::ReadClip()
{
    std::string error;
    if (!dodada_video_compare::ReadY4m(o_.in, r_.width, r_.height, rateNum_, rateDen_, pictures_, error)) {
        return Fail(error);
    }
    if (pictures_.empty() || rateNum_ == 0 || rateDen_ == 0) {
        return Fail(o_.in + ": no pictures or no frame rate");
    }
    // A height of 0 means that the pictures are too small for the code. Without readable numbers
    // neither the waits nor the comparison could work, so the run ends before the engine is
    // touched.
    if (vme_engine::FrameNumberCodeHeight(r_.width, r_.height) == 0) {
        return Fail(o_.in + ": the pictures cannot hold the frame-number code");
    }
    // Rounds to the nearest whole rate: 30000/1001 gives (30000 + 500) / 1001 = 30. Rates below
    // one half would give 0 and are raised to 1. The encoder's own frame rate uses the exact
    // fraction instead.
    r_.fps = std::max(1U, (rateNum_ + rateDen_ / 2) / rateDen_);
    // Frame numbers repeat beyond the code's range, so later pictures could not be told apart and
    // are not waited for or pushed.
    r_.clipFrames = static_cast<uint32_t>(std::min<size_t>(pictures_.size(), vme_engine::kFrameNumberModulo));
    return true;
}

bool Loop::MakeDirs()
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/video_loopback_XXXXXX";
    const char *made = mkdtemp(pattern);
    if (made == nullptr) {
        return Fail("cannot make a scratch directory");
    }
    workDir_ = made;
    renderDir_ = workDir_ + "/render";
    // A directory named by the user lies outside workDir_ unless it was chosen there, so the logs
    // and the recording in it survive TearDown. Without one, the logs go with the scratch
    // directory.
    logDir_ = o_.pcapDir.empty() ? workDir_ + "/log" : o_.pcapDir;
    std::error_code ignored;
    std::filesystem::create_directories(renderDir_, ignored);
    std::filesystem::create_directories(logDir_, ignored);
    // The check is on the result, not on the error codes, so directories that already exist are
    // fine.
    if (!std::filesystem::is_directory(renderDir_) || !std::filesystem::is_directory(logDir_)) {
        return Fail("cannot make " + renderDir_ + " or " + logDir_);
    }
    return true;
}

bool Loop::InitEngine()
{
    // The render file sink and, for the camera, the Y4M camera source: the
    // engine chooses both from the environment. The camera backend is made
    // once per process, on the first use of the camera.
    setenv("DODADA_VIDEO_RENDER", "y4m", 1);
    // The directory is new for this Loop, which lets Collect take the .y4m file in it as this
    // run's output.
    setenv("DODADA_VIDEO_RENDER_DIR", renderDir_.c_str(), 1);
    if (!o_.push) {
        setenv("DODADA_VIDEO_CAMERA", "y4m", 1);
        setenv("DODADA_VIDEO_CAMERA_FILE", o_.in.c_str(), 1);
        // The engine enumerates and opens cameras through the capture
        // factories; this build installs none by default (its device list is
        // empty), so the program installs the camera capture module over the
        // environment's backend, as a platform layer would.
        vme_engine::videocapturemodule::InstallCameraCapture();
    }
    // The mode is chosen before the engine is initialised and has to match the channels made
    // later: with mode 1, MakeChannels asks for external transport.
    uint32_t code = VME_V_Engine_SetNetAdaptMode(o_.mode);
    if (code != 0) {
        return Fail("VME_V_Engine_SetNetAdaptMode", code);
    }
    VME_V_ENGINE_INIT_PARAMS init;
    memset(&init, 0, sizeof(init));
    init.eLogLevel = VME_V_LOG_LEVEL_1;
    snprintf(init.szLogPath, sizeof(init.szLogPath), "%s", logDir_.c_str());
    // snprintf has already cut a path that is too long. This stops the run before the engine would
    // log into a different, shortened directory.
    if (logDir_.size() >= sizeof(init.szLogPath)) {
        return Fail("the log directory's path is too long");
    }
    code = VME_V_Engine_Init(&init);
    if (code != 0) {
        return Fail("VME_V_Engine_Init", code);
    }
    engineUp_ = true;
    return true;
}

// Makes two channels per side: the sender has the media encoder and an RTCP-only decoder for
// incoming feedback, the receiver the media decoder and an RTCP-only encoder for outgoing
// feedback. Parameters and keys are set first, then the channels of each side are joined, and last
// the transport of the mode is set up. On failure nothing is deleted here; TearDown leaves that to
// the engine's exit.
bool Loop::MakeChannels()
{
    // With 1 the channels exchange packets through callbacks and InputPacket instead of sockets of
    // their own.
    const uint32_t external = o_.mode == 1 ? 1U : 0U;
    uint32_t code = VME_V_Encoder_Create(&encoder_, external, VME_V_DATATYPE_RTP_RTCP);
    if (code != 0) {
        return Fail("VME_V_Encoder_Create", code);
    }
    if ((code = VME_V_Decoder_Create(&feedbackDecoder_, external, VME_V_DATATYPE_ONLY_RTCP)) != 0) {
        return Fail("VME_V_Decoder_Create (RTCP only)", code);
    }
    if ((code = VME_V_Encoder_Create(&feedbackEncoder_, external, VME_V_DATATYPE_ONLY_RTCP)) != 0) {
        return Fail("VME_V_Encoder_Create (RTCP only)", code);
    }
    if ((code = VME_V_Decoder_Create(&decoder_, external, VME_V_DATATYPE_RTP_RTCP)) != 0) {
        return Fail("VME_V_Decoder_Create", code);
    }

    VME_V_ENC_PARAMS enc;
    // Zeroing the structure gives a defined value to each field not set below; the same is done
    // for the other parameter structures.
    memset(&enc, 0, sizeof(enc));
    enc.eCodecType = VME_V_ENCODER_H264_SW;
    enc.uiPayloadType = kPayloadType;
    enc.uiWidth = r_.width;
    enc.uiHeight = r_.height;
    enc.fFrameRate = static_cast<float>(rateNum_) / static_cast<float>(rateDen_);
    enc.uiBitRate = o_.bitrateKbps;
    // Half as much again as the target: 400 kbit/s allows peaks of 600.
    enc.uiMaxBitRate = o_.bitrateKbps * 3 / 2;
    enc.uiSendBitRate = o_.bitrateKbps;
    enc.uiMaxPktLen = kMaxPacket;
    enc.uiKeyInterval = kKeyIntervalSeconds;
    enc.eAntiPktLoss = 20;  // retransmission on NACK
    enc.uiResolutionLevel = 1;
    enc.stResolutionArch[0] = {r_.width, r_.height, 1, std::max(r_.fps, 1U)};
    if ((code = VME_V_Encoder_SetParams(encoder_, &enc)) != 0) {
        return Fail("VME_V_Encoder_SetParams", code);
    }
    VME_V_RTCP_PARAMS rtcp;
    memset(&rtcp, 0, sizeof(rtcp));
    snprintf(rtcp.szRtcpCName, sizeof(rtcp.szRtcpCName), "%s", "video_loopback");
    // Both encoder channels send RTCP, the media one its reports and the other one the feedback,
    // so both need the name.
    for (VME_V_ENC_HANDLE handle : {encoder_, feedbackEncoder_}) {
        if ((code = VME_V_Encoder_SetRtcpParams(handle, &rtcp)) != 0) {
            return Fail("VME_V_Encoder_SetRtcpParams", code);
        }
    }
    if ((code = VME_V_Encoder_SetArqParams(encoder_, kPacketStoreMs)) != 0) {
        return Fail("VME_V_Encoder_SetArqParams", code);
    }

    VME_V_DEC_PARAMS dec;
    memset(&dec, 0, sizeof(dec));
    dec.eCodecType = VME_V_DECODER_H264_SW;
    dec.uiPayloadType = kPayloadType;
    // Never below 352x288: a 176x144 clip still announces 352x288 as the decoder's maximum, while
    // a larger clip raises it to its own size.
    dec.uiMaxWidth = std::max(r_.width, 352U);
    dec.uiMaxHeight = std::max(r_.height, 288U);
    dec.uiTMMBRBitRate = o_.bitrateKbps;
    // min keeps the lower bound from exceeding the rate itself: 400 gives 100, but the smallest
    // accepted rate of 30 gives 30.
    dec.uiTMMBRMinBitRate = std::min(100U, o_.bitrateKbps);
    dec.uiTMMBRMaxBitRate = o_.bitrateKbps * 3 / 2;
    dec.eAntiPktLoss = 20;
    if ((code = VME_V_Decoder_SetParams(decoder_, &dec)) != 0) {
        return Fail("VME_V_Decoder_SetParams", code);
    }
    if ((code = VME_V_Decoder_SetArqParams(decoder_, kArqLatencyMs)) != 0) {
        return Fail("VME_V_Decoder_SetArqParams", code);
    }
    if ((code = VME_V_Decoder_EnablePLI(decoder_, 1)) != 0) {
        return Fail("VME_V_Decoder_EnablePLI", code);
    }

    // Each direction has its own random key: the media key covers RTP and the sender's reports,
    // the feedback key the RTCP coming back. Both ends live in this process, so no key exchange is
    // needed.
    if (o_.srtp) {
        uint8_t mediaKey[kSrtpKeyLength];
        uint8_t feedbackKey[kSrtpKeyLength];
        if (!FreshKey(mediaKey) || !FreshKey(feedbackKey)) {
            return Fail("no random bytes for the SRTP keys");
        }
        VME_V_SRTP_PARAMS media = SrtpParams(mediaKey);
        VME_V_SRTP_PARAMS feedback = SrtpParams(feedbackKey);
        // A retransmission answers a NACK with the stored packet under its
        // own sequence number: the sending session must protect that index
        // again (the same bytes, so the same keystream over the same
        // plaintext). Receivers keep their replay check.
        VME_V_SRTP_PARAMS mediaSend = media;
        mediaSend.bAllowRepeatTx = 1;
        // Only the encoder's RTP session gets the variant that may send an index again. Its RTCP
        // session uses the plain settings, since retransmission concerns media packets.
        if ((code = VME_V_Encoder_SetSrtpParams(encoder_, 1, &mediaSend)) != 0 ||
            (code = VME_V_Encoder_SetSrtcpParams(encoder_, 1, &media)) != 0) {
            return Fail("SRTP on the encoder channel", code);
        }
        if ((code = VME_V_Decoder_SetSrtpParams(decoder_, 1, &media)) != 0 ||
            (code = VME_V_Decoder_SetSrtcpParams(decoder_, 1, &media)) != 0) {
            return Fail("SRTP on the decoder channel", code);
        }
        // The RTCP-only channels carry no media, so they get just SRTCP settings, the same ones at
        // both ends.
        if ((code = VME_V_Encoder_SetSrtcpParams(feedbackEncoder_, 1, &feedback)) != 0) {
            return Fail("SRTCP on the RTCP-only encoder channel", code);
        }
        if ((code = VME_V_Decoder_SetSrtcpParams(feedbackDecoder_, 1, &feedback)) != 0) {
            return Fail("SRTCP on the RTCP-only decoder channel", code);
        }
        // The keys live in the engine's records only.
        memset(mediaKey, 0, sizeof(mediaKey));
        memset(feedbackKey, 0, sizeof(feedbackKey));
        memset(&media, 0, sizeof(media));
        memset(&mediaSend, 0, sizeof(mediaSend));
        memset(&feedback, 0, sizeof(feedback));
    }
    // Feedback reaches the encoder through its RTCP-only decoder channel;
    // the decoder's reports and NACK/PLI leave through its RTCP-only encoder
    // channel.
    if ((code = VME_V_Encoder_Connect(encoder_, feedbackDecoder_)) != 0) {
        return Fail("VME_V_Encoder_Connect (encoder)", code);
    }
    if ((code = VME_V_Encoder_Connect(feedbackEncoder_, decoder_)) != 0) {
        return Fail("VME_V_Encoder_Connect (decoder)", code);
    }
    if (!o_.pcapDir.empty()) {
        if ((code = VME_V_DFX_SetPreRecorde(decoder_, kHookUser)) != 0) {
            return Fail("VME_V_DFX_SetPreRecorde", code);
        }
        // The path is composed here from the log directory and the user id, so it must follow the
        // engine's naming of the recording.
        r_.pcapPath = logDir_ + "/DecRecv_" + std::to_string(kHookUser) + ".pcap";
    }
    return o_.mode == 1 ? SetUpMode1() : SetUpMode0();
}

impairment::Settings Impaired(const Options &o)
{
    impairment::Settings settings;
    // The option is in percent and the forwarder wants a fraction: --loss 3 becomes 0.03.
    settings.lossRate = o.lossPercent / 100.0;
    settings.jitterMs = o.jitterMs;
    return settings;
}

// Lays out the UDP paths of mode 0. RTP goes from the encoder's port through the media forwarder
// to the decoder's port, and the sender's reports take the next port up at each of those points
// through a second forwarder. Feedback goes from the RTCP-only encoder's port + 1 through a third
// forwarder to the RTCP-only decoder's port + 1. The engine is told the forwarders' ports as its
// remote ports, so no packet bypasses the impairment.
bool Loop::SetUpMode0()
{
    const impairment::Settings impaired = Impaired(o_);
    // Ports: the decoder's receive pair, the RTCP-only decoder's receive
    // pair, the encoder's and the RTCP-only encoder's source pairs, all
    // distinct and chosen by the system, each held until the engine binds
    // it (the forwarders below bind ports of the system's choosing too).
    PortPair decoderPair;
    PortPair feedbackDecoderPair;
    PortPair encoderPair;
    PortPair feedbackEncoderPair;
    const uint16_t decoderPort = decoderPair.port;
    const uint16_t feedbackDecoderPort = feedbackDecoderPair.port;
    const uint16_t encoderPort = encoderPair.port;
    const uint16_t feedbackEncoderPort = feedbackEncoderPair.port;
    // Held at once, the four pairs are distinct by construction.
    if (decoderPort == 0 || feedbackDecoderPort == 0 || encoderPort == 0 || feedbackEncoderPort == 0) {
        return Fail("no distinct free port pairs on 127.0.0.1");
    }
    // The encoder sends RTP to a port and RTCP to the next one: the media
    // and the report forwarders take such a pair. The RTCP-only encoder
    // sends only RTCP, to the port after its destination.
    uint16_t forwardPort = 0;
    // FreePortPair no longer holds the pair it returns, so another socket may take a port before
    // Start binds it; the loop then tries a new pair.
    for (int attempt = 0; attempt < kPortAttempts && forwardPort == 0; ++attempt) {
        const uint16_t pair = FreePortPair();
        if (pair == 0) {
            continue;
        }
        // The seeds are offset by 0, 10 and 20, so the three forwarders do not make identical
        // random choices, while the same --seed gives each the same seed again.
        auto media = std::make_unique<impairment::UdpForwarder>(impaired, impaired, o_.seed);
        auto reports = std::make_unique<impairment::UdpForwarder>(impaired, impaired, o_.seed + 10);
        // Both forwarders must start. If the second fails, the first is destroyed with it at the
        // end of this pass, and nothing has been stored yet.
        if (media->Start(Loopback(encoderPort), Loopback(decoderPort), pair) &&
            reports->Start(Loopback(static_cast<uint16_t>(encoderPort + 1)),
                           Loopback(static_cast<uint16_t>(decoderPort + 1)), static_cast<uint16_t>(pair + 1))) {
            forwardPort = pair;
            // The raw pointers are taken before the moves below leave media and reports empty.
            mediaForwarder_ = media.get();
            feedbackForwarders_.push_back(reports.get());
            forwarders_.push_back(std::move(media));
            forwarders_.push_back(std::move(reports));
        }
    }
    if (forwardPort == 0) {
        return Fail("the media forwarders could not bind a port pair");
    }
    auto back = std::make_unique<impairment::UdpForwarder>(impaired, impaired, o_.seed + 20);
    // Only RTCP flows here, so one port is enough and none is asked for. The addresses are the + 1
    // ports, where the RTCP-only channels send and receive.
    if (!back->Start(Loopback(static_cast<uint16_t>(feedbackEncoderPort + 1)),
                     Loopback(static_cast<uint16_t>(feedbackDecoderPort + 1))) ||
        back->PortForA() <= 1000) {
        return Fail("the feedback forwarder could not start");
    }
    // The RTCP-only encoder adds 1 to its destination, so it is given the port below the
    // forwarder's: a forwarder on 40001 is reached by setting 40000.
    const uint16_t backPort = static_cast<uint16_t>(back->PortForA() - 1);
    feedbackForwarders_.push_back(back.get());
    forwarders_.push_back(std::move(back));

    VME_V_RECV_PARAMS recv;
    memset(&recv, 0, sizeof(recv));
    snprintf(recv.szLocalIP, sizeof(recv.szLocalIP), "%s", "127.0.0.1");
    recv.uiLocalPort = decoderPort;
    // The pair is released directly before the call that hands the port to the engine, which keeps
    // the time in which another socket could grab it short. The other three pairs follow the same
    // pattern.
    decoderPair.Release();
    uint32_t code = VME_V_Decoder_SetRecvParam(decoder_, &recv);
    if (code != 0) {
        return Fail("VME_V_Decoder_SetRecvParam", code);
    }
    // The same structure is used again; only the port differs between the two receivers.
    recv.uiLocalPort = feedbackDecoderPort;
    feedbackDecoderPair.Release();
    if ((code = VME_V_Decoder_SetRecvParam(feedbackDecoder_, &recv)) != 0) {
        return Fail("VME_V_Decoder_SetRecvParam (RTCP only)", code);
    }
    VME_V_SEND_PARAMS send;
    memset(&send, 0, sizeof(send));
    snprintf(send.szLocalIP, sizeof(send.szLocalIP), "%s", "127.0.0.1");
    snprintf(send.szRemoteIP, sizeof(send.szRemoteIP), "%s", "127.0.0.1");
    send.uiLocalPort = encoderPort;
    send.uiRemotePort = forwardPort;
    send.iTos = 0;
    encoderPair.Release();
    if ((code = VME_V_Encoder_SetSendParams(encoder_, &send)) != 0) {
        return Fail("VME_V_Encoder_SetSendParams", code);
    }
    send.uiLocalPort = feedbackEncoderPort;
    send.uiRemotePort = backPort;
    feedbackEncoderPair.Release();
    if ((code = VME_V_Encoder_SetSendParams(feedbackEncoder_, &send)) != 0) {
        return Fail("VME_V_Encoder_SetSendParams (RTCP only)", code);
    }
    return true;
}

// Sets up external transport: one connection per side, bandwidth limits, SSRCs, then the sockets
// and a single forwarder for both directions. The wire has to be open before the forwarder starts,
// because the forwarder needs its ports, and the forwarder has to run before Aim, which needs the
// forwarder's ports.
bool Loop::SetUpMode1()
{
    uint32_t code = VME_V_Connection_Create(&sendConnection_, VME_V_CONNECTION_SEND);
    if (code != 0) {
        return Fail("VME_V_Connection_Create (send)", code);
    }
    // Set as soon as the connection exists, so that Stop knows to delete it.
    sendConnectionMade_ = true;
    if ((code = VME_V_Connection_Create(&recvConnection_, VME_V_CONNECTION_RECV)) != 0) {
        return Fail("VME_V_Connection_Create (receive)", code);
    }
    recvConnectionMade_ = true;
    // The connections pace and estimate from this rate on.
    VME_V_BWE_PARAMS bwe;
    memset(&bwe, 0, sizeof(bwe));
    // At 400 kbit/s the estimate starts from 800, with bounds of 100 and 1600. Starting above the
    // encoder's rate leaves room for RTCP and retransmissions.
    bwe.uiBWEBitRate = o_.bitrateKbps * 2;
    bwe.uiBWEMinBitRate = std::min(100U, o_.bitrateKbps);
    bwe.uiBWEMaxBitRate = o_.bitrateKbps * 4;
    bwe.connectionId = sendConnection_;
    bwe.enConnectionType = VME_V_CONNECTION_SEND;
    if ((code = VME_V_Engine_SetBWEParam(&bwe)) != 0) {
        return Fail("VME_V_Engine_SetBWEParam (send)", code);
    }
    bwe.connectionId = recvConnection_;
    bwe.enConnectionType = VME_V_CONNECTION_RECV;
    if ((code = VME_V_Engine_SetBWEParam(&bwe)) != 0) {
        return Fail("VME_V_Engine_SetBWEParam (receive)", code);
    }
    VME_V_LOCAL_SSRC_PARAMS ssrc;
    memset(&ssrc, 0, sizeof(ssrc));
    ssrc.uiRtpLocalSSRC = kMediaSsrc;
    ssrc.uiRtcpLocalSSRC = kMediaSsrc;
    if ((code = VME_V_Encoder_SetLocalSSRC(encoder_, &ssrc)) != 0) {
        return Fail("VME_V_Encoder_SetLocalSSRC", code);
    }
    ssrc.uiRtpLocalSSRC = kFeedbackSsrc;
    ssrc.uiRtcpLocalSSRC = kFeedbackSsrc;
    if ((code = VME_V_Encoder_SetLocalSSRC(feedbackEncoder_, &ssrc)) != 0) {
        return Fail("VME_V_Encoder_SetLocalSSRC (RTCP only)", code);
    }
    // Each connection joins the two channels of one side: the encoder with the decoder that hears
    // its feedback, and below, the feedback encoder with the media decoder. Stop has to remove the
    // streams with the same arguments.
    if ((code = VME_V_Connection_AddStream(sendConnection_, VME_V_CONNECTION_SEND, encoder_, feedbackDecoder_)) != 0) {
        return Fail("VME_V_Connection_AddStream (send)", code);
    }
    if ((code = VME_V_Connection_AddStream(recvConnection_, VME_V_CONNECTION_RECV, feedbackEncoder_, decoder_)) != 0) {
        return Fail("VME_V_Connection_AddStream (receive)", code);
    }
    wire_ = std::make_unique<PacketWire>();
    if (!wire_->Open()) {
        return Fail("the packet sockets could not be bound");
    }
    const impairment::Settings impaired = Impaired(o_);
    auto forwarder = std::make_unique<impairment::UdpForwarder>(impaired, impaired, o_.seed);
    if (!forwarder->Start(Loopback(wire_->SendSidePort()), Loopback(wire_->RecvSidePort()))) {
        return Fail("the forwarder could not start");
    }
    wire_->Aim(forwarder->PortForA(), forwarder->PortForB());
    mediaForwarder_ = forwarder.get();
    forwarders_.push_back(std::move(forwarder));
    // One id serves both callbacks; which callback is called decides the socket and the
    // destination.
    const uint64_t user = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(wire_.get()));
    if ((code = VME_V_Encoder_SetPktCallBack(encoder_, user, &PacketWire::FromEncoder)) != 0) {
        return Fail("VME_V_Encoder_SetPktCallBack", code);
    }
    if ((code = VME_V_Encoder_SetPktCallBack(feedbackEncoder_, user, &PacketWire::FromFeedbackEncoder)) != 0) {
        return Fail("VME_V_Encoder_SetPktCallBack (RTCP only)", code);
    }
    return true;
}

// Attaches the source to the encoder and the render to the decoder, and puts the three hooks in
// place. Nothing runs yet, so the hooks are there before the first picture passes.
bool Loop::SetUpCaptureAndRender()
{
    uint32_t code = 0;
    if (o_.push) {
        // A capture without a camera takes its pictures from VME_V_Capture_InputData, which Feed
        // calls.
        code = VME_V_Capture_Create(&capture_, nullptr, 0);
    } else {
        uint32_t cameras = 0;
        VME_V_CAMERA_INFO camera;
        memset(&camera, 0, sizeof(camera));
        if ((code = VME_V_Engine_GetCameraCount(&cameras)) != 0 || cameras == 0) {
            // Reached as well when the call succeeded but found no camera; the message then shows
            // the code 0x00000000.
            return Fail("no camera (the Y4M camera reads " + o_.in + ")", code);
        }
        if ((code = VME_V_Engine_EnumCamera(0, &camera)) != 0) {
            return Fail("VME_V_Engine_EnumCamera", code);
        }
        code = VME_V_Capture_Create(&capture_, &camera, 0);
    }
    if (code != 0) {
        return Fail("VME_V_Capture_Create", code);
    }
    VME_V_CAPTURE_PARAMS params;
    memset(&params, 0, sizeof(params));
    params.uiWidth = r_.width;
    params.uiHeight = r_.height;
    // The rounded whole rate is used here, whereas the encoder was given the exact fraction.
    params.uiFrameRate = r_.fps;
    if ((code = VME_V_Capture_SetParams(capture_, &params)) != 0) {
        return Fail("VME_V_Capture_SetParams", code);
    }
    // The same user id goes to all three hooks, each of which casts it back to this Loop.
    const uint64_t user = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this));
    if ((code = VME_V_DFX_SetHookCallback(capture_, user, VME_V_HOOK_CAPTURE_OUTPUT, &Loop::OnCaptured)) != 0) {
        return Fail("the capture hook", code);
    }
    if ((code = VME_V_Capture_Connect(capture_, encoder_)) != 0) {
        return Fail("VME_V_Capture_Connect", code);
    }
    if ((code = VME_V_Render_Create(&render_, &view_, 0)) != 0) {
        return Fail("VME_V_Render_Create", code);
    }
    if ((code = VME_V_Render_AddStream(render_, decoder_)) != 0) {
        return Fail("VME_V_Render_AddStream", code);
    }
    if ((code = VME_V_DFX_SetHookCallback(render_, user, VME_V_HOOK_RENDER_INPUT, &Loop::OnRendered)) != 0) {
        return Fail("the render hook", code);
    }
    // The decoder's output, before the renderer's frame decimator: what the
    // decoder handed on and the render input did not see was dropped on the
    // way to the render.
    if ((code = VME_V_DFX_SetHookCallback(decoder_, user, VME_V_HOOK_DECODER_OUTPUT, &Loop::OnDecoded)) != 0) {
        return Fail("the decoder output hook", code);
    }
    return true;
}

// Starts from the receiving end towards the source: wire, decoders, feedback encoder, render,
// media encoder and last the capture. In this order each stage is already running when the stage
// before it delivers its first output, so the opening key frame is not lost to a late start.
bool Loop::Start()
{
    uint32_t code = 0;
    if (wire_ != nullptr) {
        wire_->Start(decoder_, feedbackDecoder_);
    }
    if ((code = VME_V_Decoder_Start(feedbackDecoder_)) != 0) {
        return Fail("VME_V_Decoder_Start (RTCP only)", code);
    }
    if ((code = VME_V_Decoder_Start(decoder_)) != 0) {
        return Fail("VME_V_Decoder_Start", code);
    }
    if ((code = VME_V_Encoder_Start(feedbackEncoder_)) != 0) {
        return Fail("VME_V_Encoder_Start (RTCP only)", code);
    }
    if ((code = VME_V_Render_Start(render_)) != 0) {
        return Fail("VME_V_Render_Start", code);
    }
    if ((code = VME_V_Encoder_Start(encoder_)) != 0) {
        return Fail("VME_V_Encoder_Start", code);
    }
    // The started encoder's count before the capture gives it a picture.
    VME_V_ENC_CHR_STATISTICS before;
    memset(&before, 0, sizeof(before));
    // If the query fails, encodedBefore_ stays 0 and the report shows the engine's full count.
    if (VME_V_Encoder_GetChrStatistics(encoder_, &before) == 0) {
        encodedBefore_ = before.uiEncFrameCounts;
    }
    if ((code = VME_V_Capture_Start(capture_)) != 0) {
        return Fail("VME_V_Capture_Start", code);
    }
    return true;
}

// Carries the clip once: pushed at the clip's rate, or captured by the
// camera until the last picture went out.
bool Loop::Feed()
{
    // One deadline covers the pushing and the wait for the last captured picture; it is counted
    // from here.
    const auto deadline = Clock::now() + std::chrono::milliseconds(o_.timeoutMs);
    // Cannot wrap below zero, because ReadClip refuses an empty clip.
    const uint32_t last = r_.clipFrames - 1;
    if (o_.push) {
        // The exact duration of one picture: at 30000/1001 it is 1001/30000 s, about 33.37 ms.
        const auto interval = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(static_cast<double>(rateDen_) / static_cast<double>(rateNum_)));
        auto due = Clock::now();
        for (uint32_t n = 0; n < r_.clipFrames; ++n) {
            std::this_thread::sleep_until(due);
            // The next time is counted from the previous due time, not from now, so a late wakeup
            // does not shift all later pictures.
            due += interval;
            VME_V_FRAME frame;
            memset(&frame, 0, sizeof(frame));
            frame.eFormat = VME_V_IMAGE_I420;
            frame.uiWidth = r_.width;
            frame.uiHeight = r_.height;
            frame.pcData = pictures_[n].data();
            frame.uiDataLen = static_cast<uint32_t>(pictures_[n].size());
            const uint32_t code = VME_V_Capture_InputData(capture_, &frame);
            if (code != 0) {
                return Fail("VME_V_Capture_InputData", code);
            }
        }
        // The capture may hand pictures on after InputData returned, so the last one is awaited at
        // the capture hook before the capture is stopped.
        if (!captureClock_.WaitFor(last, deadline)) {
            return Fail("the last pushed picture never left the capture");
        }
    } else if (!captureClock_.WaitFor(last, deadline, true)) {
        return Fail("the camera did not deliver the clip's last picture in time");
    }
    // The camera plays its file in a loop: stop it once the last picture is
    // out, or once it started over when the last picture was lost on the
    // way (pictures of the next round that slipped through are counted and
    // show up in the comparison).
    const uint32_t code = VME_V_Capture_Stop(capture_);
    if (code != 0) {
        return Fail("VME_V_Capture_Stop", code);
    }
    // Wait for the last picture on the render side, then the tail.
    (void)renderClock_.WaitFor(last, std::min(deadline, Clock::now() + std::chrono::milliseconds(o_.tailMs * 4)));
    // The wait before this lasts at most four tails and its result is ignored, since the last
    // picture may be lost for good. The extra tail gives late packets and retransmissions time to
    // arrive before the counters are read.
    std::this_thread::sleep_for(std::chrono::milliseconds(o_.tailMs));
    return true;
}

// Must run before Stop, which deletes the channels being asked. A query that fails is skipped and
// leaves its report fields as they were; it does not fail the run.
void Loop::ReadStatistics()
{
    VME_V_ENC_CHR_STATISTICS enc;
    memset(&enc, 0, sizeof(enc));
    if (VME_V_Encoder_GetChrStatistics(encoder_, &enc) == 0) {
        // Counts are unsigned, so a count below the starting one is reported as 0 instead of
        // wrapping to a huge number.
        r_.encoded = enc.uiEncFrameCounts >= encodedBefore_ ? enc.uiEncFrameCounts - encodedBefore_ : 0;
        r_.packetsSent = enc.uiPacketsSent;
        r_.bytesSent = enc.uiBytesSent;
        r_.resentPackets = enc.sendArqPktCnt;
    }
    VME_V_DEC_CHR_STATISTICS dec;
    memset(&dec, 0, sizeof(dec));
    if (VME_V_Decoder_GetChrStatistics(decoder_, &dec) == 0) {
        r_.packetsReceived = dec.uiRcvPkts;
        // The decoder keeps two loss counts; the larger one is reported.
        r_.packetsLost = std::max<uint64_t>(dec.uiRealLostPktCounts, dec.uiNetLostPktCounts);
        r_.decodedFrames = dec.uiDecFrameCounts;
        r_.receivedFrames = dec.uiRcvFrameCounts;
        r_.nackRequests = dec.nackRequestCnt;
        r_.keyRequests = dec.sendKeyRequestCnt;
        r_.srtpFailures = dec.uiParseSrtpFail;
    }
    // The hooks' counts at the same moment as the decoder's.
    r_.decoderOutput = decodeClock_.Pictures();
    r_.renderInput = renderClock_.Pictures();
    // The two hooks are read one after the other while the engine still runs, so the render count
    // may come out ahead; the difference is then 0.
    r_.droppedBeforeRender = r_.decoderOutput >= r_.renderInput ? r_.decoderOutput - r_.renderInput : 0;
    VME_V_DEC_RECV_STATISTICS recv;
    memset(&recv, 0, sizeof(recv));
    if (VME_V_Decoder_GetRecvStatistics(decoder_, 0, &recv) == 0) {
        r_.lossPercentSeen = recv.fPktLoss;
        r_.jitterMsSeen = recv.uiJitter;
        r_.rttMs = recv.uiRtt;
    }
    if (mediaForwarder_ != nullptr) {
        const impairment::Counters media = mediaForwarder_->CountToB();
        r_.forwarderOffered = media.offered;
        r_.forwarderDelivered = media.delivered;
        // Adds up the forwarder's three reasons for not delivering a datagram.
        r_.forwarderDropped = media.lost + media.burstLost + media.queueDropped;
        // In mode 1 the one forwarder also carries the way back.
        r_.feedbackOffered = mediaForwarder_->CountToA().offered;
    }
    // Adds the datagrams of the mode-0 report and feedback forwarders; in mode 1 the list is
    // empty.
    for (impairment::UdpForwarder *forwarder : feedbackForwarders_) {
        r_.feedbackOffered += forwarder->CountToB().offered;
    }
}

// Takes the pipeline down in an order where no object is deleted while another still uses it: stop
// the channels, detach, delete, and leave the engine last. Each step is carried out even if an
// earlier one failed, so that as much as possible is released.
bool Loop::Stop()
{
    bool clean = true;
    auto step = [&](const char *what, uint32_t code) {
        if (code != 0) {
            // Fail stands first so that it is called even when clean is already false; it records
            // the first failure only.
            clean = Fail(what, code) && clean;
        }
    };
    step("VME_V_Encoder_Stop", VME_V_Encoder_Stop(encoder_));
    step("VME_V_Render_Stop", VME_V_Render_Stop(render_));
    step("VME_V_Decoder_Stop", VME_V_Decoder_Stop(decoder_));
    step("VME_V_Encoder_Stop (RTCP only)", VME_V_Encoder_Stop(feedbackEncoder_));
    step("VME_V_Decoder_Stop (RTCP only)", VME_V_Decoder_Stop(feedbackDecoder_));
    if (wire_ != nullptr) {
        // The reader thread passes packets to the decoder handles, so it has to be gone before the
        // decoders are deleted below.
        wire_->Stop();
    }
    step("VME_V_Render_RemoveStream", VME_V_Render_RemoveStream(render_));
    step("VME_V_Render_Delete", VME_V_Render_Delete(render_));
    // The handles are cleared whatever the step returned, so no deleted object can be reached
    // through them later.
    render_ = nullptr;
    step("VME_V_Capture_Disconnect", VME_V_Capture_Disconnect(capture_, encoder_));
    step("VME_V_Capture_Delete", VME_V_Capture_Delete(capture_));
    capture_ = nullptr;
    // Streams leave their connection while the channels still exist, and the connections
    // themselves are deleted after the channels.
    if (o_.mode == 1) {
        step("VME_V_Connection_RemoveStream (send)",
             VME_V_Connection_RemoveStream(sendConnection_, VME_V_CONNECTION_SEND, encoder_, feedbackDecoder_));
        step("VME_V_Connection_RemoveStream (receive)",
             VME_V_Connection_RemoveStream(recvConnection_, VME_V_CONNECTION_RECV, feedbackEncoder_, decoder_));
    }
    step("VME_V_Encoder_Disconnect", VME_V_Encoder_Disconnect(encoder_));
    step("VME_V_Encoder_Disconnect (RTCP only)", VME_V_Encoder_Disconnect(feedbackEncoder_));
    step("VME_V_Encoder_Delete", VME_V_Encoder_Delete(encoder_));
    encoder_ = nullptr;
    step("VME_V_Decoder_Delete", VME_V_Decoder_Delete(decoder_));
    decoder_ = nullptr;
    step("VME_V_Encoder_Delete (RTCP only)", VME_V_Encoder_Delete(feedbackEncoder_));
    feedbackEncoder_ = nullptr;
    step("VME_V_Decoder_Delete (RTCP only)", VME_V_Decoder_Delete(feedbackDecoder_));
    feedbackDecoder_ = nullptr;
    if (sendConnectionMade_) {
        step("VME_V_Connection_Delete (send)", VME_V_Connection_Delete(sendConnection_, VME_V_CONNECTION_SEND));
        sendConnectionMade_ = false;
    }
    if (recvConnectionMade_) {
        step("VME_V_Connection_Delete (receive)", VME_V_Connection_Delete(recvConnection_, VME_V_CONNECTION_RECV));
        recvConnectionMade_ = false;
    }
    step("VME_V_Engine_Exit", VME_V_Engine_Exit());
    // Cleared even if the exit reported an error, so TearDown does not call it a second time.
    engineUp_ = false;
    return clean;
}

// After a failure: whatever was made goes, without judging the steps.
void Loop::TearDown()
{
    // Also runs after a successful Stop, when the engine part is skipped and what remains is to
    // free the wire, stop the forwarders again and remove the scratch directory.
    if (wire_ != nullptr) {
        wire_->Stop();
    }
    if (engineUp_) {
        // The engine's exit deletes every object still made.
        (void)VME_V_Engine_Exit();
        engineUp_ = false;
    }
    for (auto &forwarder : forwarders_) {
        forwarder->Stop();
    }
    // Only now, after the engine's exit, because the packet callbacks hold the wire's raw address.
    wire_.reset();
    if (!workDir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(workDir_, ignored);
        // An empty path marks the directory as removed, so a repeated call does not try again.
        workDir_.clear();
    }
}

// Runs after Stop, once the render has been deleted. It copies the rendered file out, compares it
// with the clip and derives the delays and the bit rate from the clocks.
bool Loop::Collect()
{
    // The render sink names its file after the stream; one stream, one size:
    // one file.
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // If the directory cannot be read, the loop sees no entries, and the run ends with the message
    // that nothing was rendered.
    for (const auto &entry : std::filesystem::directory_iterator(renderDir_, error)) {
        if (entry.path().extension() == ".y4m") {
            files.push_back(entry.path());
        }
    }
    if (files.empty()) {
        return Fail("nothing was rendered");
    }
    if (files.size() != 1) {
        return Fail("the render sink wrote " + std::to_string(files.size()) + " files (the picture size changed)");
    }
    // A copy is needed because TearDown removes the render directory. An existing output file is
    // replaced.
    std::filesystem::copy_file(files[0], o_.out, std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        return Fail("cannot write " + o_.out + ": " + error.message());
    }
    std::string compareError;
    if (!dodada_video_compare::CompareY4mFiles(o_.in, o_.out, r_.compare, compareError)) {
        return Fail(compareError);
    }
    r_.rendered = r_.compare.receivedFrames;

    const std::map<uint32_t, double> captured = captureClock_.Times();
    // Counts distinct frame numbers, not deliveries, and ignores misread numbers beyond the end of
    // the clip.
    r_.captured = static_cast<uint32_t>(
        std::count_if(captured.begin(), captured.end(), [&](const auto &entry) { return entry.first < r_.clipFrames; }));
    // The map is sorted by frame number, not by time, so the earliest and latest times are
    // searched for.
    if (!captured.empty()) {
        firstCaptureMs_ = captured.begin()->second;
        lastCaptureMs_ = firstCaptureMs_;
        for (const auto &entry : captured) {
            firstCaptureMs_ = std::min(firstCaptureMs_, entry.second);
            lastCaptureMs_ = std::max(lastCaptureMs_, entry.second);
        }
    }
    const std::map<uint32_t, double> rendered = renderClock_.Times();
    for (uint32_t number : renderClock_.Order()) {
        const auto capture = captured.find(number);
        if (capture != captured.end()) {
            // at cannot throw, since FrameClock puts a number into the order only together with
            // its time. A rendered number that was never captured has no delay and is skipped,
            // which is why the report also prints how many delays there are.
            r_.delaysMs.push_back(rendered.at(number) - capture->second);
        }
    }
    r_.capturedAfterRestart = captureClock_.AfterRestart();
    r_.captureDeliveries = captureClock_.Calls();
    r_.delayMedianMs = Percentile(r_.delaysMs, 0.5);
    r_.delayP95Ms = Percentile(r_.delaysMs, 0.95);
    // The span from first to last picture lacks the last picture's own duration, so one is added:
    // 250 pictures at 25 fps span 9.96 s and last 10 s. With 500000 bytes sent that makes 400
    // kbit/s.
    const double seconds = (lastCaptureMs_ - firstCaptureMs_) / 1000.0 +
                           static_cast<double>(rateDen_) / static_cast<double>(rateNum_);
    r_.sendKbps = seconds > 0 ? static_cast<double>(r_.bytesSent) * 8.0 / seconds / 1000.0 : 0;
    return true;
}

// User plus system time of the whole process, including threads that have already ended, which a
// snapshot by thread cannot see.
double ProcessCpuSeconds()
{
    rusage usage{};
    (void)getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Holds the order of a run. Reading the clip comes before the CPU measurement starts, so its cost
// is not charged to the loopback; the comparison comes after the measurement ends for the same
// reason.
bool Loop::Run()
{
    if (!ReadClip() || !MakeDirs()) {
        return false;
    }
    const double cpuStart = ProcessCpuSeconds();
    const ThreadSnapshot threadsBefore = ReadThreadTimes();
    if (!InitEngine() || !MakeChannels() || !SetUpCaptureAndRender() || !Start()) {
        return false;
    }
    const bool fed = Feed();
    // Statistics and Stop follow even when feeding failed, so the report still holds the counters
    // and the engine is shut down step by step.
    ReadStatistics();
    // Taken before Stop, because a thread that has ended no longer appears under /proc and its
    // time would be missing from the split.
    r_.threadCpu = ThreadCpuBetween(threadsBefore, ReadThreadTimes());
    const bool stopped = Stop();
    // The forwarders stop after the engine, so they still carry what the channels send while
    // stopping.
    for (auto &forwarder : forwarders_) {
        forwarder->Stop();
    }
    r_.runCpuSeconds = ProcessCpuSeconds() - cpuStart;
    if (!fed || !stopped) {
        return false;
    }
    return Collect();
}

bool ParseNumber(const char *text, double &value)
{
    char *end = nullptr;
    value = strtod(text, &end);
    // Accepts a number only if it fills the whole text: "3" and "2.5" pass, while "3ms" and the
    // empty string do not.
    return end != text && *end == '\0';
}

}  // namespace

bool ParseArgs(int argc, char **argv, Options &options, std::string &error)
{
    // Works through the arguments from left to right, so the last of several equal flags wins.
    // Options are written as they are read; on false some of them may already be changed.
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--push") {
            options.push = true;
            continue;
        }
        if (flag == "--no-srtp") {
            options.srtp = false;
            continue;
        }
        if (i + 1 >= argc) {
            error = flag + " needs a value";
            return false;
        }
        const char *value = argv[++i];
        double number = 0;
        // Tried for each value, even a path. The result matters only to the numeric options, where
        // a value that is no number or is out of range falls through to the error branch.
        const bool numeric = ParseNumber(value, number);
        if (flag == "--in") {
            options.in = value;
        } else if (flag == "--out") {
            options.out = value;
        } else if (flag == "--pcap") {
            options.pcapDir = value;
        } else if (flag == "--mode" && numeric && (number == 0 || number == 1)) {
            options.mode = static_cast<int>(number);
        } else if (flag == "--bitrate" && numeric && number >= 30 && number <= 20000) {
            // The range is checked before the cast, so the value fits; a fraction is dropped, and
            // 400.7 becomes 400.
            options.bitrateKbps = static_cast<uint32_t>(number);
        } else if (flag == "--loss" && numeric && number >= 0 && number <= 100) {
            options.lossPercent = number;
        } else if (flag == "--jitter" && numeric && number >= 0 && number <= 10000) {
            options.jitterMs = static_cast<uint32_t>(number);
        } else if (flag == "--seed" && numeric && number >= 0) {
            options.seed = static_cast<uint64_t>(number);
        } else if (flag == "--tail" && numeric && number >= 0 && number <= 60000) {
            options.tailMs = static_cast<uint32_t>(number);
        } else {
            error = "bad option or value: " + flag + " " + value;
            return false;
        }
    }
    if (options.in.empty() || options.out.empty()) {
        error = "--in and --out are needed";
        return false;
    }
    return true;
}

Report Run(const Options &options)
{
    Report report;
    {
        // The inner scope destroys the Loop, and with it whatever is left of the engine and the
        // scratch files, before the report is returned.
        Loop loop(options, report);
        report.ok = loop.Run();
    }
    if (!report.ok && report.error.empty()) {
        report.error = "the loop failed";
    }
    return report;
}

std::string FormatReport(const Report &r)
{
    std::ostringstream out;
    // Each part is formatted here and then appended. snprintf cuts a part that would not fit
    // instead of writing past the end.
    char line[512];
    snprintf(line, sizeof(line), "clip %ux%u at %u fps, %u frames\n", r.width, r.height, r.fps, r.clipFrames);
    out << line;
    snprintf(line, sizeof(line),
             "frames captured %u (%u after the source started over, %u deliveries), encoded %llu, received %llu, "
             "decoded %llu, rendered %u\n",
             r.captured, r.capturedAfterRestart, r.captureDeliveries, static_cast<unsigned long long>(r.encoded),
             static_cast<unsigned long long>(r.receivedFrames),
             static_cast<unsigned long long>(r.decodedFrames), r.rendered);
    out << line;
    snprintf(line, sizeof(line),
             "decoder output %u, render input %u, dropped before the render %u\n",
             r.decoderOutput, r.renderInput, r.droppedBeforeRender);
    out << line;
    snprintf(line, sizeof(line),
             "packets sent %llu, received %llu, lost %llu; forwarder offered %llu, delivered %llu, dropped %llu; "
             "feedback datagrams %llu\n",
             static_cast<unsigned long long>(r.packetsSent), static_cast<unsigned long long>(r.packetsReceived),
             static_cast<unsigned long long>(r.packetsLost), static_cast<unsigned long long>(r.forwarderOffered),
             static_cast<unsigned long long>(r.forwarderDelivered),
             static_cast<unsigned long long>(r.forwarderDropped), static_cast<unsigned long long>(r.feedbackOffered));
    out << line;
    snprintf(line, sizeof(line),
             "decoder: loss %.1f %%, jitter %u ms, rtt %u ms, NACK requests %u, key-frame requests %u, SRTP "
             "failures %u; packets resent on NACK %llu\n",
             static_cast<double>(r.lossPercentSeen), r.jitterMsSeen, r.rttMs, r.nackRequests, r.keyRequests,
             r.srtpFailures, static_cast<unsigned long long>(r.resentPackets));
    out << line;
    snprintf(line, sizeof(line), "bit rate %.1f kbit/s; capture-to-render delay median %.1f ms, 95th %.1f ms (%zu)\n",
             r.sendKbps, r.delayMedianMs, r.delayP95Ms, r.delaysMs.size());
    out << line;
    if (!r.threadCpu.empty()) {
        snprintf(line, sizeof(line), "CPU %.3f s; by thread until the stop:", r.runCpuSeconds);
        out << line;
        const char *separator = " ";
        double listed = 0;
        for (const ThreadCpu &thread : r.threadCpu) {
            listed += thread.seconds;
            // Threads sharing a name are shown as one entry with their number, so two of them add
            // " x2"; a single thread adds nothing.
            const std::string count = thread.threads > 1 ? " x" + std::to_string(thread.threads) : "";
            snprintf(line, sizeof(line), "%s%s%s %.3f s", separator, thread.name.c_str(), count.c_str(),
                     thread.seconds);
            out << line;
            separator = ", ";
        }
        // Threads that ended before the stop (the camera's) and the stop.
        snprintf(line, sizeof(line), "%sthe rest %.3f s\n", separator, r.runCpuSeconds - listed);
        out << line;
    }
    // The comparison's own summary closes the report, followed by the recording's path when one
    // was asked for.
    out << dodada_video_compare::FormatSummary(r.compare);
    if (!r.pcapPath.empty()) {
        out << "received packets: " << r.pcapPath << "\n";
    }
    return out.str();
}

}  // namespace video_loopback
