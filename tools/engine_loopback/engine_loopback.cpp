// The loopback run: engine start, the two channels, the impairment between
// them, the wait for the input's end and the engine's end.
#include "engine_loopback.h"

#include <srtp2/crypto_types.h>
#include <srtp2/srtp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio_engine/api/vme_api.h"
#include "audio_engine/api/vme_api_channel.h"
#include "audio_engine/device/vme_linuxdev.h"
#include "audio_engine/netstat/vme_delay_monitor.h"
#include "audio_engine/netstat/vme_netstat.h"
#include "audio_engine/os/vme_os.h"
#include "audio_engine/srtp/vme_srtp_api.h"
#include "audio_engine/srtp/vme_srtp_profile.h"
#include "audio_engine/run/vme_engine_run.h"
#include "audio_engine/stream/vme_stream.h"
#include "audio_engine/stream/vme_stream_recv.h"
#include "impairment.h"

namespace engine_loopback {

namespace {

// Used by both codec descriptions and by Link::Send, which counts an RTP packet with another
// payload type as redundant. The three uses must agree, or redPackets counts plain speech.
constexpr int32_t kPayloadType = 96;
constexpr int32_t kCodecRate = 16000;
constexpr int32_t kPacketSamples = 320;  // 20 ms
// Samples in one device buffer. It is handed to the device through the environment and turns the
// captured buffer count back into samples in Run, so both uses must keep the same value.
constexpr int kDeviceBuffer = 1024;
constexpr int32_t kAdaptationMode = 3;

struct WavFacts {
    int rate = 0;
    uint64_t samples = 0;
};

// Reads a little-endian value byte by byte, whatever the host's byte order: 80 BB 00 00 gives
// 0xBB80, which is 48000. The casts come before the shifts because a byte of 0x80 or more shifted
// by 24 doesn't fit a signed int.
uint32_t Le32(const unsigned char *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Rate and sample count of a 16-bit mono PCM WAV.
bool ReadWavFacts(const std::string &path, WavFacts *facts, std::string *error)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        *error = "cannot open " + path;
        return false;
    }
    unsigned char head[12];
    bool ok = std::fread(head, 1, sizeof(head), f) == sizeof(head) && std::memcmp(head, "RIFF", 4) == 0 &&
              std::memcmp(head + 8, "WAVE", 4) == 0;
    bool format = false;
    // Walks the chunks until "data" is found. Unknown chunks are skipped, so extra metadata before
    // the samples does no harm. A file that ends before "data" fails, and so does one whose "data"
    // comes before "fmt ", because format is still false then.
    while (ok) {
        unsigned char chunk[8];
        if (std::fread(chunk, 1, sizeof(chunk), f) != sizeof(chunk)) {
            ok = false;
            break;
        }
        const uint32_t size = Le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            unsigned char fmt[16];
            // Checks for PCM, one channel and 16 bits, then skips the rest of the chunk. Chunks
            // are padded to an even length: size 18 skips 2 more bytes, and size 17 skips 1 plus 1
            // of padding.
            ok = std::fread(fmt, 1, sizeof(fmt), f) == sizeof(fmt) && fmt[0] == 1 && fmt[2] == 1 && fmt[14] == 16 &&
                 std::fseek(f, static_cast<long>(size - 16 + (size & 1U)), SEEK_CUR) == 0;
            facts->rate = static_cast<int>(Le32(fmt + 4));
            format = ok;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // Two bytes a sample, taken from the chunk header without reading the samples: 960000
            // bytes are 480000 samples, 10 seconds at 48000 Hz.
            facts->samples = size / 2;
            break;
        } else {
            ok = std::fseek(f, static_cast<long>(size + (size & 1U)), SEEK_CUR) == 0;
        }
    }
    std::fclose(f);
    if (!ok || !format || (facts->rate != 44100 && facts->rate != 48000)) {
        *error = path + " is not a 16-bit mono PCM WAV at 44100 or 48000 Hz";
        return false;
    }
    return true;
}

// Time on a clock that doesn't jump when the system time is set. Release times are queued and
// compared on this one clock; mixing in another would hold packets back or let them go early.
uint64_t MonotonicUs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// A packet waiting for its release. type is 0 for RTP and anything else for RTCP. target is the
// channel it will be handed to, which lets one queue carry both directions.
struct Packet {
    std::vector<uint8_t> bytes;
    int32_t type = 0;
    int32_t target = 0;
};

// Packets from A's transport through the stage to B.
class Link {
public:
    Link(const Options &options, int32_t sender, int32_t receiver)
        : stage_(Stage(options), options.seed), sender_(sender), receiver_(receiver)
    {
    }

    // Turns the percentages into fractions, so 5 becomes 0.05. The burst length and the jitter
    // pass unchanged.
    static impairment::Settings Stage(const Options &options)
    {
        impairment::Settings settings;
        settings.lossRate = options.lossPercent / 100.0;
        settings.burstStartRate = options.burstStartPercent / 100.0;
        settings.burstMeanLength = options.burstMeanLength;
        settings.jitterMs = options.jitterMs;
        return settings;
    }

    // A's send transport (the engine's send thread).
    static int32_t Send(void *user, int32_t, const uint8_t *data, uint32_t length, int32_t type)
    {
        auto *link = static_cast<Link *>(user);
        std::lock_guard<std::mutex> guard(link->lock_);
        // The bytes are copied because delivery happens later and on another thread, when the
        // engine's buffer may hold something else.
        Packet packet {std::vector<uint8_t>(data, data + length), type, link->receiver_};
        if (type != 0) {
            // RTCP crosses without impairment.
            link->queue_.Push(link->NowLocked(), std::move(packet));
        } else {
            ++link->rtpSent_;
            // The second byte of an RTP header has the marker in its top bit and the payload type
            // in the lower seven. Without the mask a marked packet, 0xE0 instead of 0x60, wouldn't
            // compare equal to 96.
            if (length >= 2 && (data[1] & 0x7F) != kPayloadType) {
                ++link->redPackets_;
            }
            // A packet the stage doesn't deliver has already been counted as sent and is simply
            // not queued. The engine still gets 0 as the result, so to A the loss looks like one
            // in the network.
            const impairment::Decision decision = link->stage_.Offer(length, link->NowLocked());
            if (decision.fate == impairment::Fate::kDeliver) {
                link->queue_.Push(decision.releaseUs, std::move(packet));
            }
        }
        link->wake_.notify_one();
        return 0;
    }

    // B's RTCP goes nowhere: A takes no packets.
    static int32_t Drop(void *, int32_t, const uint8_t *, uint32_t, int32_t) { return 0; }

    // B's RTCP back to A (with the adaptation: it carries the loss reports).
    static int32_t Back(void *user, int32_t, const uint8_t *data, uint32_t length, int32_t type)
    {
        auto *link = static_cast<Link *>(user);
        std::lock_guard<std::mutex> guard(link->lock_);
        // Media from B is ignored, and its RTCP is queued for the sender without impairment. It
        // isn't counted in the RTP figures.
        if (type != 0) {
            link->queue_.Push(link->NowLocked(), Packet {std::vector<uint8_t>(data, data + length), type, link->sender_});
            link->wake_.notify_one();
        }
        return 0;
    }

    // running_ is set before the thread exists; otherwise Deliver could find it false and end at
    // once.
    void Start()
    {
        running_ = true;
        thread_ = std::thread([this] { Deliver(); });
    }
    // Ends delivery and waits for the thread. Packets still queued are not handed over, so they
    // show up as lost in the report. It must run before the link is destroyed, because destroying
    // a joinable std::thread terminates the program.
    void Stop()
    {
        {
            // Changing running_ under the lock keeps the delivery thread from testing it and then
            // falling asleep just after the notification went out.
            std::lock_guard<std::mutex> guard(lock_);
            running_ = false;
        }
        wake_.notify_one();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    uint64_t RtpSent()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return rtpSent_;
    }
    // May trail the real count for a moment: Deliver adds a batch after handing over the whole of
    // it.
    uint64_t RtpDelivered()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return rtpDelivered_;
    }
    uint64_t RedPackets()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return redPackets_;
    }

private:
    // Takes no lock itself; its callers in this class hold lock_ when they call it.
    static uint64_t NowLocked() { return MonotonicUs(); }

    // Body of the delivery thread. It holds lock_ except while sleeping and while handing packets
    // to the engine.
    void Deliver()
    {
        std::unique_lock<std::mutex> guard(lock_);
        while (running_) {
            std::vector<Packet> due = queue_.PopDue(NowLocked());
            if (!due.empty()) {
                // The engine is called without the lock, so a transport callback arriving
                // meanwhile, on this thread or another, can take it. Holding the lock here would
                // stall A's sending and could deadlock. The batch is local, so nobody else touches
                // it.
                guard.unlock();
                uint64_t rtp = 0;
                for (const Packet &packet : due) {
                    // The receive call has to stand first in the condition: RTCP must be handed
                    // over too, and testing the type first would skip the call for it. The count
                    // covers RTP packets the engine accepted.
                    if (VME_PacketRecvEX(packet.target, packet.bytes.data(), static_cast<uint32_t>(packet.bytes.size()),
                                         static_cast<uint32_t>(packet.type)) == 0 &&
                        packet.type == 0) {
                        ++rtp;
                    }
                }
                guard.lock();
                rtpDelivered_ += rtp;
                // Packets may have been queued or Stop called while the lock was free, so the loop
                // looks again before sleeping.
                continue;
            }
            // Wake at the next release, or when A sends again.
            const std::optional<uint64_t> next = queue_.NextReleaseUs();
            if (next.has_value()) {
                const uint64_t now = MonotonicUs();
                // With a release at 1015000 and the time at 1000000 this sleeps 15000
                // microseconds. A release that has just passed gives 0, because the unsigned
                // subtraction would wrap to a huge wait. Waking early is harmless, since the loop
                // asks the queue again.
                wake_.wait_for(guard, std::chrono::microseconds(*next > now ? *next - now : 0));
            } else {
                wake_.wait_for(guard, std::chrono::milliseconds(50));
            }
        }
    }

    // Guards the stage, the queue, running_ and the counters. The two channel numbers are set in
    // the constructor and don't change.
    std::mutex lock_;
    std::condition_variable wake_;
    impairment::Stage stage_;
    impairment::DelayQueue<Packet> queue_;
    int32_t sender_;
    int32_t receiver_;
    bool running_ = false;
    uint64_t rtpSent_ = 0;
    uint64_t rtpDelivered_ = 0;
    uint64_t redPackets_ = 0;
    std::thread thread_;
};

// The engine's default Opus description at 16 kHz with 20 ms packets.
VME_CODEC_PARAMS_STRU OpusCodec()
{
    VME_CODEC_PARAMS_STRU codec {};
    (void)VME_GetCodecInfor(0, &codec, nullptr);
    codec.iPayloadType = kPayloadType;
    codec.iSampleFreq = kCodecRate;
    codec.iChannels = 1;
    codec.iPacketSize = kPacketSamples;
    return codec;
}

// Derives the SRTP key from the run's seed, so a seed gives the same key again. The XOR keeps this
// generator from starting at the seed the impairment stage was given.
VME_SRTP_SETTING_STRU SrtpSetting(uint64_t seed)
{
    impairment::Random random(seed ^ 0x5EC0DE);
    uint8_t key[30];
    for (uint8_t &byte : key) {
        byte = static_cast<uint8_t>(random.Next());
    }
    return VME_srtp_ProfileSetting(key);
}

std::string EngineError(const char *step)
{
    uint32_t code = 0;
    (void)VME_GetLastError(&code);
    char text[96];
    (void)std::snprintf(text, sizeof(text), "%s failed (0x%x)", step, code);
    return text;
}

// The channels and their activities; an error text on failure.
std::string SetUp(const Options &options, Link *link, int32_t sender, int32_t receiver)
{
    VME_CODEC_PARAMS_STRU send = OpusCodec();
    VME_CODEC_PARAMS_STRU recv = OpusCodec();
    // One setting goes to A's sending and B's receiving side. With different keys B couldn't
    // authenticate or decrypt what A sends.
    const VME_SRTP_SETTING_STRU srtp = SrtpSetting(options.seed);
    struct Step {
        const char *name;
        int32_t result;
    };
    // The calls run while the array is being filled, from top to bottom, so the order of the
    // entries is the order of the set-up. Codec, SRTP and transport come before the start calls,
    // and A starts sending last, when B is already listening and playing. The steps for the
    // adaptation yield 0 without a call when it is off.
    const Step steps[] = {
        {"data type of A", VME_SetChannelDataType(sender, 0)},
        {"data type of B", VME_SetChannelDataType(receiver, 1)},
        {"send codec", VME_SetSendCodec(sender, &send, nullptr)},
        {"receive payload type", VME_SetRecvPayloadType(receiver, &recv)},
        {"SRTP send", VME_EnableSRTPSend(sender, &srtp)},
        {"SRTP receive", VME_EnableSRTPReceive(receiver, &srtp)},
        {"send transport", VME_SetSendTransport(sender, &Link::Send, link)},
        {"receiver's transport", options.adaptation ? VME_SetSendTransport(receiver, &Link::Back, link)
                                                     : VME_SetSendTransport(receiver, &Link::Drop, nullptr)},
        {"adaptation of A", options.adaptation ? VME_EnableNetATE(sender, kAdaptationMode) : 0},
        // B's reports need the adaptation on, which reads a send codec.
        {"B's codec for its adaptation", options.adaptation ? VME_SetSendCodec(receiver, &send, nullptr) : 0},
        {"adaptation of B", options.adaptation ? VME_EnableNetATE(receiver, kAdaptationMode) : 0},
        {"A listens for B's reports", options.adaptation ? VME_StartListen(sender) : 0},
        {"listen", VME_StartListen(receiver)},
        {"playout", VME_StartPlayout(receiver)},
        {"send", VME_StartSend(sender)},
    };
    for (const Step &step : steps) {
        if (step.result != 0) {
            return EngineError(step.name);
        }
    }
    return "";
}

// B counts a received packet on the engine's scheduling thread, some time
// after the link handed it over; on a loaded machine that thread may trail
// by a second of packets. Waits (at most 3 s) until B has counted what the
// link had delivered, so the statistics read next see the same call.
void WaitForReceiveCounting(int32_t receiver, uint64_t delivered)
{
    // Gives up quietly at the deadline, or at once if the statistics can't be read; the caller
    // goes on with what B has counted by then.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < deadline) {
        VME_NETSTAT_RECV_STRU counted {};
        // A is still sending during this wait, so B's count can pass the target between two polls.
        // That is why the test is "at least" and not "equal".
        if (VME_NetStat_GetStatistics(receiver, &counted, 0) != 0 || counted.uiReceived >= delivered) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// What B's jitter buffer lost and concealed over the call.
void ReadJitterBuffer(int32_t receiver, Report *report)
{
    VME_CHANNEL_STRU *channel = nullptr;
    // Without the channel or its stream the two report fields keep the values they had.
    if (VME_EngineRun_GetChannel(&channel, receiver) != 0 || channel == nullptr) {
        return;
    }
    auto *stream = static_cast<VME_STREAM_STRU *>(channel->hStream);
    VME_JB_STAT_INFO_STRU info {};
    if (stream != nullptr && VME_StreamRecv_GetJBStatInfo(stream->pstRecv, &info) == 0) {
        report->jbLost = info.ulTotalLost;
        report->plcFrames = info.ulPlcCount;
    }
}

// The channel statistics of both channels as the statistics query reads
// them.
void ReadChannelStats(int32_t sender, int32_t receiver, Report *report)
{
    VME_CHANNEL_STRU *a = nullptr;
    VME_CHANNEL_STRU *b = nullptr;
    if (VME_EngineRun_GetChannel(&a, sender) != 0 || a == nullptr || VME_EngineRun_GetChannel(&b, receiver) != 0 ||
        b == nullptr) {
        return;
    }
    VME_CHANNEL_STATS_STRU sent {};
    VME_CHANNEL_STATS_STRU received {};
    // One tick value for both queries, so the two sets of statistics refer to the same moment.
    const uint32_t now = VME_OS_GetTickCount();
    if (VME_Ops()->pfnStreamGetChannelStats(a->hStream, now, &sent) != 0 ||
        VME_Ops()->pfnStreamGetChannelStats(b->hStream, now, &received) != 0) {
        return;
    }
    // Set once both queries have succeeded. It tells a real zero in the fields below from
    // statistics that weren't read.
    report->statsRead = true;
    report->recvPackets = received.PktRecv;
    report->recvLost = received.NetPktLos;
    report->recvLossPercent = received.NetLosMea;
    report->recvJitterMs = received.Jitr;
    report->sentPackets = sent.PktSnt;
    report->sentRateKbps = sent.EncRate;
    report->sentPacketMs = sent.uiPacketMs;
    report->captureToEncoderMaxMs = sent.uiPreSendMaxDelay;
    report->encoderToNetworkMaxMs = sent.uiUpEncSendMaxDelay;
    report->upFrames = sent.uiUpCaptureCnt;
    report->upPreSendTotalMs = sent.uiPreSendTotalDelay;
    report->upProcessTotalMs = sent.uiUpVqeTotalDelay;
    report->captureFaults = sent.CapErrCnt;
    report->encSendPackets = sent.uiUpEncSendPktCnt;
    report->encSendTotalMs = sent.uiUpEncSendTotalDelay;
    report->sourceChanges = received.SsrcChgCnt;
    report->adjustResult =
        VME_GetJBAdjustFig(receiver, &report->adjustNetMs, &report->adjustTotalMs, &report->adjustCount);
}

// The call summary a deleted channel left.
std::vector<uint8_t> Summary(int32_t channel)
{
    const uint8_t *record = nullptr;
    int32_t length = 0;
    if (VME_VoiceEngine_GetSessionInfo(channel, &record, &length) != 0 || record == nullptr || length <= 0) {
        return {};
    }
    // Copies the record, so the report keeps the bytes after the engine has been terminated.
    return std::vector<uint8_t>(record, record + length);
}

// Describes the file device to the engine through the environment of the whole process, replacing
// values already set. Run calls it before VME_Init, and it should stay there: setenv isn't safe
// while other threads read the environment.
void SetDeviceEnvironment(const Options &options, int rate)
{
    (void)setenv("DODADA_AUDIO_DEVICE", "wav", 1);
    (void)setenv("DODADA_AUDIO_IN", options.in.c_str(), 1);
    (void)setenv("DODADA_AUDIO_OUT", options.out.c_str(), 1);
    (void)setenv("DODADA_AUDIO_PACE", "realtime", 1);
    (void)setenv("DODADA_AUDIO_RATE", std::to_string(rate).c_str(), 1);
    (void)setenv("DODADA_AUDIO_BUFFER", std::to_string(kDeviceBuffer).c_str(), 1);
}

}  // namespace

// Fills the options as it goes, so after a false return they may be partly changed and only the
// error text is of use. If an option is repeated, the later value replaces the earlier one.
bool ParseArgs(int argc, char **argv, Options *options, std::string *error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--fast") {
            // The receiver's jitter buffer measures arrivals on the wall
            // clock: a device running ahead of it only conceals.
            *error = "--fast is not offered: the call runs in real time";
            return false;
        }
        if (arg == "--delay-monitor") {
            options->delayMonitor = true;
            continue;
        }
        if (arg == "--adapt") {
            options->adaptation = true;
            continue;
        }
        // The options without a value have been dealt with above, so what follows needs one. The
        // next argument is taken as it stands, even if it begins with dashes.
        if (i + 1 >= argc) {
            *error = "missing value after " + arg;
            return false;
        }
        const std::string value = argv[++i];
        char *end = nullptr;
        if (arg == "--in") {
            options->in = value;
        } else if (arg == "--out") {
            options->out = value;
        } else if (arg == "--loss") {
            options->lossPercent = std::strtod(value.c_str(), &end);
            // end points at the first character that wasn't part of the number, so "5%" is
            // refused.
            if (*end != '\0' || options->lossPercent < 0 || options->lossPercent > 100) {
                *error = "--loss takes a percentage 0..100";
                return false;
            }
        } else if (arg == "--jitter") {
            const unsigned long ms = std::strtoul(value.c_str(), &end, 10);
            // The upper limit also catches negative input: strtoul turns "-5" into a huge value.
            if (*end != '\0' || ms > 1000) {
                *error = "--jitter takes milliseconds 0..1000";
                return false;
            }
            options->jitterMs = static_cast<uint32_t>(ms);
        } else if (arg == "--burst") {
            // start%:mean, e.g. 3.7:3
            const std::string::size_type colon = value.find(':');
            // For "3.7:3" the colon is at 3, so the start percentage is read from "3.7" and the
            // mean from "3". Without a colon the whole text is read as the percentage, and the
            // check below refuses it.
            options->burstStartPercent = std::strtod(value.substr(0, colon).c_str(), &end);
            options->burstMeanLength = colon == std::string::npos ? 0 : std::strtod(value.c_str() + colon + 1, &end);
            if (colon == std::string::npos || options->burstStartPercent < 0 || options->burstStartPercent > 100 ||
                options->burstMeanLength < 1) {
                *error = "--burst takes start-percent:mean-length";
                return false;
            }
        } else if (arg == "--seed") {
            options->seed = std::strtoull(value.c_str(), &end, 10);
            if (*end != '\0') {
                *error = "--seed takes a number";
                return false;
            }
        } else {
            *error = "unknown option " + arg;
            return false;
        }
    }
    if (options->in.empty() || options->out.empty()) {
        *error = "--in and --out are required";
        return false;
    }
    // The device's file layer takes relative paths from its own folder.
    options->in = std::filesystem::absolute(options->in).string();
    options->out = std::filesystem::absolute(options->out).string();
    return true;
}

// Plays the input file through channel A, the link and channel B in real time and collects the
// figures. Once the link is running, failures no longer return early: they are noted in
// report.error, and the code goes on through the one teardown below.
Report Run(const Options &options)
{
    Report report;
    WavFacts facts;
    if (!ReadWavFacts(options.in, &facts, &report.error)) {
        return report;
    }
    SetDeviceEnvironment(options, facts.rate);
    VME_INIT_PARAMS_STRU params {};
    params.iParaNum = 6;
    void *codecField = nullptr;
    params.pfnRegCodec = &codecField;
    if (VME_Init(&params) != 0) {
        report.error = EngineError("engine start");
        return report;
    }
    int32_t sender = -1;
    int32_t receiver = -1;
    if (VME_CreateChannel(&sender) != 0 || VME_CreateChannel(&receiver) != 0) {
        report.error = EngineError("channel creation");
        (void)VME_Terminate();
        return report;
    }
    // The engine gets this object's address as the transport's user pointer, so it has to outlive
    // the channels; it is destroyed when Run returns, after VME_Terminate. Delivery starts before
    // the set-up because A may send as soon as SetUp's last step has run.
    Link link(options, sender, receiver);
    link.Start();
    report.error = SetUp(options, &link, sender, receiver);
    // After the set-up: the audio hub initialises the monitor (off) when
    // it is made.
    VME_DelayMonitor_SetStatus(options.delayMonitor ? 1U : 0U);
    if (report.error.empty()) {
        // Until the device has captured the input and the tail after it,
        // bounded by three times that in wall time.
        const auto wanted = static_cast<uint64_t>(static_cast<double>(facts.samples) +
                                                  options.tailSeconds * facts.rate);
        const double seconds = static_cast<double>(wanted) / facts.rate;
        // The limit has 10 seconds on top of the threefold time. With 10 s of input at 48000 Hz
        // and a 2 s tail, wanted is 576000 samples, seconds is 12 and the limit is 46 s.
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(static_cast<int64_t>(seconds * 3000.0) + 10000);
        uint64_t captured = 0;
        uint64_t rendered = 0;
        while (true) {
            VME_LinuxDev_BufferCounts(&captured, &rendered);
            // The device counts buffers, so they are turned into samples first. For 576000
            // samples, 562 buffers give 575488 and aren't enough; 563 give 576512 and end the
            // wait.
            if (captured * kDeviceBuffer >= wanted) {
                break;
            }
            VME_NETATE_PARAMS_STRU adaptation {};
            // Polled during the call because the level may go down again before the end; the
            // report keeps the highest value seen.
            if (VME_GetNetATEParams(sender, &adaptation) == 0) {
                report.maxRedLevel = std::max(report.maxRedLevel, adaptation.aiParam[6]);
            }
            if (std::chrono::steady_clock::now() > deadline) {
                // The loop ends but the statistics are still read, so a run that timed out has
                // figures to look at.
                report.error = "the device did not capture the input in time";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The statistics are read while the channels still run, and after B has caught up with the
        // link; otherwise packets in B's backlog would be missing from its counts.
        WaitForReceiveCounting(receiver, link.RtpDelivered());
        ReadJitterBuffer(receiver, &report);
        ReadChannelStats(sender, receiver, &report);
        (void)VME_StopSend(sender);
        (void)VME_StopPlayout(receiver);
        (void)VME_StopListen(receiver);
    }
    // The delivery thread hands packets to the channels by number, so it has to end before they
    // are deleted.
    link.Stop();
    // The monitor's results are fetched before it is switched off.
    VME_DelayMonitor_GetMatches(report.delayMatches);
    VME_DELAY_MONITOR_STRU monitor {};
    VME_DelayMonitor_Get(&monitor);
    std::copy(std::begin(monitor.auiStage), std::end(monitor.auiStage), std::begin(report.stageDelays));
    VME_DelayMonitor_SetStatus(0);
    (void)VME_DeleteChannel(sender);
    (void)VME_DeleteChannel(receiver);
    // The summaries exist once the channels are deleted and have to be fetched before the engine
    // is terminated.
    report.senderSummary = Summary(sender);
    report.receiverSummary = Summary(receiver);
    (void)VME_Terminate();
    // The counters are read last, with the delivery thread ended and the engine down, so they no
    // longer move.
    report.rtpSent = link.RtpSent();
    report.rtpDelivered = link.RtpDelivered();
    report.redPackets = link.RedPackets();
    // Counts what the stage dropped, what was still queued at the stop and what the engine
    // refused. With 500 sent and 480 delivered it is 20; the min keeps the unsigned result from
    // wrapping below 0.
    report.rtpLost = report.rtpSent - std::min(report.rtpSent, report.rtpDelivered);
    report.ok = report.error.empty();
    return report;
}

}  // namespace engine_loopback
