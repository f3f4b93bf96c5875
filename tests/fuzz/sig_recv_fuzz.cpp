// libFuzzer target for the signalling receive road, from the frames of a
// WebSocket message to the records handed to the room service: a link's
// message assembly (the message cut into frames of a size the input
// chooses, each delivered in chunks of at most the client's receive buffer,
// first and last as the library marks them), the transport's hand-over of a
// whole text, the adapter's post to the main thread (made at once here, from
// a copy of the post's payload as the message bus makes one), the main
// thread's entry, the parse and the records of every kind.
//
// Input: one control byte, then the message. The low four bits choose the
// frame size; bits 4 to 6 queue a pending request of one of seven answer
// kinds named by the message's request id (0: none), so that the answer
// paths run; bit 7 sends a message over the length limit first (the
// message repeated past it, in the same frames), which must be refused
// without disturbing the message after it.
//
// Seeds are written at start into DODADA_FUZZ_SEED_DIR: the real message
// shapes of the loopback signalling server, the hostile feed's mutations of
// them (strings of 70 kB, long keys, huge arrays, ...) that fit the input
// limit, and the fixture texts of the signalling tests in the folder
// DODADA_FUZZ_SIG_FIXTURES names, each with a few control bytes.
#include <dirent.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hostile_messages.h"
#include "sig_fuzz_common.h"
#include "signalling/rtc_trans.h"
#include "signalling/wsclient_internal.h"
#include "support/kavo_mem.h"

namespace {

constexpr uint32_t kTransLinkId = (WSCLIENT_LINK_ID_BASE << 16) | 7U;
constexpr size_t kMaxSeed = 131072;
// Frame sizes of the low four bits (0: the whole message in one frame).
constexpr size_t kFrameSizes[16] = {0, 1, 2, 3, 7, 64, 125, 126, 127, 1000, 4095, 4096, 4097, 8192, 65535, 65536};
// Answer kinds of bits 4 to 6 (0 queues nothing).
constexpr uint32_t kPendingKinds[8] = {RTC_SIGNAL_MSG_TYPE_BUTT,
                                       RTC_SIGNAL_JOIN_ROOM,
                                       RTC_SIGNAL_SWITCH_ROLE,
                                       RTC_SIGNAL_GET_ROOM_USERINFO,
                                       RTC_SIGNAL_SUBS_STREAM,
                                       RTC_SIGNAL_START_PUBLISH,
                                       RTC_SIGNAL_UPDATE_PUBLISH,
                                       RTC_SIGNAL_STOP_PUBLISH};

struct State {
    uint32_t signalLinkId = 0;
    WsClientLinkInfo link{};
    uint32_t delivered = 0;
};

State *g_state = nullptr;

// The message bus's part: the post's payload is copied into the message and
// the main thread's handler runs on the copy.
uint32_t PostToMainThread(uint32_t msgType, uint32_t transLinkId, uint32_t eventKind, const void *data,
                          uint32_t length)
{
    std::vector<uint8_t> copy(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + length);
    g_state->delivered++;
    RtcAdapterDealNetWorkToMainThreadMsg(msgType, transLinkId, eventKind, copy.data(), length);
    return 0;
}

State *SetUp()
{
    auto *state = new State();
    state->signalLinkId = sig_fuzz::SetUpConnection();
    RtcConnectFindBySignalLinkId(state->signalLinkId)->transLinkId = kTransLinkId;
    // Registers the adapter's callback with the transport as well.
    RtcAdapterRegisterNetWorkMsgNotify(PostToMainThread);
    state->link.inUse = 1;
    state->link.linkId = kTransLinkId;
    state->link.recvBuff = static_cast<char *>(KAVO_MALLOC_ZERO(WSCLIENT_RECV_BUF_INIT));
    state->link.capacity = WSCLIENT_RECV_BUF_INIT;
    state->link.pFnRecvProcCB = RTC_TRANS_RecvDataCallBack;
    if (state->link.recvBuff == nullptr) {
        std::abort();
    }
    return state;
}

// Delivers a message as the library would: frames of frameSize bytes (0:
// one frame), each in chunks of at most the receive buffer. Returns how the
// message ended.
WsClientAssembly Deliver(WsClientLinkInfo *link, const uint8_t *message, size_t size, size_t frameSize)
{
    const size_t frame = frameSize == 0 ? (size == 0 ? 1 : size) : frameSize;
    WsClientAssembly outcome = WSCLIENT_ASSEMBLY_MORE;
    size_t offset = 0;
    do {
        const size_t frameEnd = offset + frame < size ? offset + frame : size;
        do {
            const size_t chunk =
                frameEnd - offset < WSCLIENT_RECV_BUF_INIT ? frameEnd - offset : WSCLIENT_RECV_BUF_INIT;
            const bool final = offset + chunk == size;
            char *text = nullptr;
            const char *why = nullptr;
            outcome = WsClientAssemble(link, message + offset, chunk, offset == 0 ? 1U : 0U, final ? 1U : 0U, &text,
                                       &why);
            offset += chunk;
            if (outcome == WSCLIENT_ASSEMBLY_DONE) {
                link->pFnRecvProcCB(link->linkId, text);
                KAVO_FREE(text);
            }
            if (outcome != WSCLIENT_ASSEMBLY_MORE) {
                return outcome;
            }
        } while (offset < frameEnd);
    } while (offset < size);
    return outcome;
}

void WriteSeed(const std::string &dir, const std::string &name, uint8_t control, const std::string &text)
{
    if (text.size() + 1 > kMaxSeed) {
        return;
    }
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out.put(static_cast<char>(control));
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Each text with a control byte of one frame, one of small frames, and one
// that queues an answer of kind join (the answers) or subscribe.
void WriteSeeds(const std::string &dir, const std::string &name, const std::string &text)
{
    const bool answer = text.find("\"RESPONSE\"") != std::string::npos;
    WriteSeed(dir, name + "_whole", answer ? 0x10 : 0x00, text);
    WriteSeed(dir, name + "_frames", answer ? 0x49 : 0x09, text);
    WriteSeed(dir, name + "_over", answer ? 0x95 : 0x85, text);
}

void WriteAllSeeds(const std::string &dir)
{
    for (const auto &shape : signal_server::HostileFeed::Shapes()) {
        WriteSeeds(dir, "shape_" + shape.first, shape.second);
    }
    signal_server::HostileFeed::Limits limits;
    limits.maxBytes = kMaxSeed - 1;
    limits.overLimitEvery = 0;
    signal_server::HostileFeed feed(1, limits);
    for (int i = 0; i < 64; ++i) {
        WriteSeeds(dir, "hostile_" + std::to_string(i), feed.Next().text);
    }
    const char *fixtures = std::getenv("DODADA_FUZZ_SIG_FIXTURES");
    DIR *folder = fixtures != nullptr ? opendir(fixtures) : nullptr;
    if (folder == nullptr) {
        return;
    }
    for (struct dirent *entry = readdir(folder); entry != nullptr; entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.size() < 6 || name.compare(name.size() - 5, 5, ".json") != 0) {
            continue;
        }
        std::ifstream in(std::string(fixtures) + "/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        WriteSeeds(dir, "fixture_" + name.substr(0, name.size() - 5), text.str());
    }
    closedir(folder);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_state = SetUp();
    if (const char *dir = std::getenv("DODADA_FUZZ_SEED_DIR")) {
        WriteAllSeeds(dir);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    State &state = *g_state;
    const uint8_t control = data[0];
    const uint8_t *message = data + 1;
    const size_t length = size - 1;
    const size_t frameSize = kFrameSizes[control & 0x0F];
    if ((control & 0x80) != 0) {
        // A message over the limit first: the input repeated past it.
        static std::vector<uint8_t> over;
        over.assign(message, message + length);
        if (over.empty()) {
            over.push_back('x');
        }
        while (over.size() <= RTC_TRANS_MAX_RECV_LEN) {
            const size_t half = over.size();
            over.resize(2 * half);
            std::memcpy(over.data() + half, over.data(), half);
        }
        const uint32_t before = state.delivered;
        if (Deliver(&state.link, over.data(), over.size(), frameSize) != WSCLIENT_ASSEMBLY_REFUSED ||
            state.delivered != before || state.link.length != 0) {
            std::abort();  // an over-long message must be refused whole
        }
    }
    if ((control & 0x70) != 0) {
        sig_fuzz::QueueNamedRequest(state.signalLinkId, reinterpret_cast<const char *>(message), length,
                                    kPendingKinds[(control >> 4) & 0x07]);
    }
    (void)Deliver(&state.link, message, length, frameSize);
    if (state.link.length != 0) {
        std::abort();  // every message ends with its last frame
    }
    sig_fuzz::DropPending(state.signalLinkId);
    return 0;
}
