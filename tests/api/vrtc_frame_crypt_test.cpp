// Frame encryption of a connection: what setEncryption switches on and
// installs, and the built-in frame callbacks' handling of frames and their
// buffer room.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/vrtc_connection_impl.h"
#include "api/vrtc_frame_crypt.h"
#include "api_fixture.h"
#include "control_base/rtc_room_handle.h"

namespace {

using namespace api_test;

// Checks frame encryption at two levels. The callback tests hand frames straight to
// EncryptFrameCallback and DecryptFrameCallback, mostly with a simple test cipher, and look at the
// length and bytes left in the buffer. The SetEncryption tests go through a connection and look at
// the record that reaches the service and at the room's own encryption flag. Cipher table and
// application callbacks are global state, so the tests that replace them put them back.
[[maybe_unused]] const bool g_stopTimers = (dodada_test::StopTimerTaskAtExit(), true);

constexpr uint8_t kMask = 0x5A;
constexpr uint8_t kIvByte = 0xA5;
constexpr uint32_t kIv = 16;
// Audio bytes left unscrambled at the start of a frame. A frame of 3 bytes or fewer therefore has
// nothing to scramble.
constexpr uint32_t kAudioClear = 3;

// A stand-in cipher with the frame layout of the built-in encryption: the
// payload is scrambled in place (audio after its first 3 bytes) and a 16-byte
// IV is appended, so a callback that lets it run without room writes past
// the buffer.
int32_t Transform(uint8_t *data, uint32_t *length, uint32_t from, bool encrypt)
{
    if (!encrypt) {
        // The shortest frame that can be decrypted is 16 bytes for video and 19 for audio.
        // Checking first also keeps the unsigned subtraction below from wrapping round.
        if (*length < kIv + from) {
            return -1;
        }
        *length -= kIv;
    }
    for (uint32_t i = from; i < *length; ++i) {
        data[i] ^= kMask;
    }
    if (encrypt) {
        std::memset(data + *length, kIvByte, kIv);
        *length += kIv;
    }
    return 0;
}

// Fails with -1 where AudioKey fails with 2, so a test can tell from the returned code which
// setter refused the key.
int32_t VideoKey(const char *, uint32_t length)
{
    return length == 16 ? 0 : -1;
}
uint32_t AudioKey(const char *, uint32_t length)
{
    return length == 16 ? 0 : 2;
}

// Filled by position: the key setters, video encrypt and decrypt, then audio encrypt and decrypt.
// The four transforms share one signature, so the compiler would not notice a swapped pair.
const VRTCFrameCipherOps kTestCipher = {
    &VideoKey,
    &AudioKey,
    [](uint8_t *d, uint32_t *l, uint32_t) { return Transform(d, l, 0, true); },
    [](uint8_t *d, uint32_t *l, uint32_t) { return Transform(d, l, 0, false); },
    [](uint8_t *d, uint32_t *l, uint32_t) { return Transform(d, l, kAudioClear, true); },
    [](uint8_t *d, uint32_t *l, uint32_t) { return Transform(d, l, kAudioClear, false); },
};

// Installs a cipher table for one scope. The reset matters because later tests use the built-in
// ciphers without installing anything.
class ScopedCipher {
public:
    explicit ScopedCipher(const VRTCFrameCipherOps *ops) { VRTCSetFrameCipherOps(ops); }
    ~ScopedCipher() { VRTCSetFrameCipherOps(nullptr); }
};

// A frame in a heap buffer of exactly capacity bytes.
struct Frame {
    Frame(uint32_t length, uint32_t capacity) : bytes(new uint8_t[capacity])
    {
        for (uint32_t i = 0; i < capacity; ++i) {
            // Neighbouring bytes differ by 7 modulo 256 (1, 8, 15 and so on), so two zero bytes
            // never follow each other and no start code can appear.
            bytes[i] = static_cast<uint8_t>(i * 7 + 1);
        }
        params = {bytes.get(), length, capacity};
        // One row claims 64 bytes in a buffer of 32; without the minimum this copy would read past
        // the end.
        original.assign(bytes.get(), bytes.get() + std::min(length, capacity));
    }
    // Reads params.length bytes, so it must not be called while length exceeds capacity. The row
    // test returns before that for dropped frames.
    std::vector<uint8_t> Now() const { return std::vector<uint8_t>(bytes.get(), bytes.get() + params.length); }

    std::unique_ptr<uint8_t[]> bytes;
    RtcFrameCryptParams params;
    std::vector<uint8_t> original;
};

// mediaKind is 0 for audio, 1 for video and 2 for auxiliary video. With changes and dropped both
// false the frame must come out untouched.
struct FrameRow {
    const char *name;
    uint32_t mediaKind;
    uint32_t length;
    uint32_t capacity;
    bool changes;      // encryption changes the frame
    bool dropped;      // encryption drops it (length 0)
};

// The limit is length plus 16: audio of 100 bytes fits in 116 and is dropped at 115. Three byte
// audio needs no IV, so it passes even with no spare room.
const FrameRow kFrameRows[] = {
    {"three byte audio passes unchanged", 0, 3, 3, false, false},
    {"audio with room for the IV round trips", 0, 100, 116, true, false},
    {"audio one byte short of the IV is dropped", 0, 100, 115, false, true},
    {"video with room for the IV round trips", 1, 1000, 1016, true, false},
    {"auxiliary video without room is dropped", 2, 1000, 1000, false, true},
    {"capacity below the length is dropped", 1, 64, 32, false, true},
    {"other media kinds pass unchanged", 7, 50, 50, false, false},
};

class FrameCallbacks : public ::testing::TestWithParam<FrameRow> {};

// Encrypts in place, then decrypts in the same buffer. Dropped and untouched frames return early,
// because there is nothing to decrypt.
TEST_P(FrameCallbacks, EncryptWithinTheBufferAndRoundTrip)
{
    const FrameRow &row = GetParam();
    const ScopedCipher cipher(&kTestCipher);
    Frame frame(row.length, row.capacity);
    EncryptFrameCallback(0, row.mediaKind, &frame.params);
    if (row.dropped) {
        EXPECT_EQ(frame.params.length, 0U) << "never sent in clear";
        return;
    }
    if (!row.changes) {
        EXPECT_EQ(frame.Now(), frame.original);
        return;
    }
    ASSERT_EQ(frame.params.length, row.length + kIv);
    EXPECT_NE(frame.Now(), frame.original);
    DecryptFrameCallback(0, row.mediaKind, &frame.params);
    EXPECT_EQ(frame.Now(), frame.original);
}

INSTANTIATE_TEST_SUITE_P(Rows, FrameCallbacks, ::testing::ValuesIn(kFrameRows), RowNamer());

TEST(FrameCallbacksWithTheBuiltInCipher, FramesRoundTripAndUnsplittableVideoIsDropped)
{
    // Both keys have to be set before any frame is passed in, as no connection does it here.
    ASSERT_EQ(VRTCGetFrameCipherOps().videoSetKey("0123456789abcdef", 16), 0);
    ASSERT_EQ(VRTCGetFrameCipherOps().audioSetKey("0123456789abcdef", 16), 0U);
    Frame audio(100, 200);
    EncryptFrameCallback(0, 0, &audio.params);
    ASSERT_EQ(audio.params.length, 116U);
    DecryptFrameCallback(0, 0, &audio.params);
    EXPECT_EQ(audio.Now(), audio.original);

    // The frame's bytes hold no start code: it cannot be split into units
    // and is dropped rather than sent in clear.
    Frame video(100, 200);
    EncryptFrameCallback(0, 1, &video.params);
    EXPECT_EQ(video.params.length, 0U);

    // Missing data and a missing record must both be tolerated. The length stays 10, so this is
    // not treated as a drop, which would set it to 0.
    RtcFrameCryptParams noSamples{nullptr, 10, 100};
    EncryptFrameCallback(0, 0, &noSamples);
    EncryptFrameCallback(0, 0, nullptr);
    EXPECT_EQ(noSamples.length, 10U) << "nothing to transform";
}

// The record the service received for its media encryption.
std::mutex g_mutex;
std::vector<RtcExtEncryptionConfig> g_configs;

// Stores the record before it adds extConfig to the log, so whoever waits for that entry finds the
// record there.
uint32_t RecordExtConfig(const void *config)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_configs.push_back(*static_cast<const RtcExtEncryptionConfig *>(config));
    Glue().Add(Call("extConfig"));
    return 0;
}

void AppEncrypt(uint64_t, uint32_t, RtcFrameCryptParams *) {}
void AppDecrypt(uint64_t, uint32_t, RtcFrameCryptParams *) {}

class SetEncryption : public EngineTest {
protected:
    void SetUp() override
    {
        RtcServiceOps ops = EngineTable();
        ops.RtcServiceSetExtEncryptionConfig = &RecordExtConfig;
        RtcServiceSetOps(&ops);
        std::lock_guard<std::mutex> lock(g_mutex);
        g_configs.clear();
    }
    void TearDown() override
    {
        // The application callbacks outlive a test. Left in place, they would break the
        // expectation that application mode is refused while there are none.
        setEncDecryptFrameCallbacks(nullptr, nullptr);
        EngineTest::TearDown();
    }

    IVRTCConnection *Connection()
    {
        IVRTCConnection *c = Engine()->createConnection("room-e", nullptr);
        EXPECT_NE(c, nullptr);
        return c;
    }
    static bool SrtpOn(IVRTCConnection *c)
    {
        return RtcRoomHandleGetLiveCtx(static_cast<IVRTCConnectionImpl *>(c)->getHandle())->roomCfg.encryption == 1;
    }
    // Waits before taking the lock; RecordExtConfig needs the same mutex to announce the record,
    // so waiting with it held would block both. Returns the latest record, or an empty one if none
    // came.
    static RtcExtEncryptionConfig Installed()
    {
        EXPECT_TRUE(Glue().Wait("extConfig"));
        std::lock_guard<std::mutex> lock(g_mutex);
        return g_configs.empty() ? RtcExtEncryptionConfig{} : g_configs.back();
    }
};

// Media encryption is switched on before the key is set and is not rolled back when the key fails.
// The key has 15 characters, so VideoKey returns -1, which reads as 0xFFFFFFFF in the unsigned
// result.
TEST_F(SetEncryption, ShortKeyFailsAfterMediaEncryptionIsOn)
{
    const ScopedCipher cipher(&kTestCipher);
    IVRTCConnection *c = Connection();
    const VRTCEncryptionConfig config{1, "0123456789abcde"};
    EXPECT_EQ(c->setEncryption(&config), 0xFFFFFFFFU) << "the video key setter's -1";
    EXPECT_TRUE(SrtpOn(c)) << "stays on";
    const VRTCEncryptionConfig noKey{1, nullptr};
    EXPECT_EQ(c->setEncryption(&noKey), 0xFFFFFFFFU) << "a missing key has length 0";
    c->destroyConnection();
}

TEST_F(SetEncryption, BuiltInModeInstallsTheFrameCallbacks)
{
    const ScopedCipher cipher(&kTestCipher);
    IVRTCConnection *c = Connection();
    const VRTCEncryptionConfig config{1, "0123456789abcdef"};
    ASSERT_EQ(c->setEncryption(&config), 0U);
    const RtcExtEncryptionConfig installed = Installed();
    EXPECT_EQ(installed.enableExtEncrypt, 1U);
    EXPECT_EQ(installed.encryptCallback, reinterpret_cast<void *>(&EncryptFrameCallback));
    EXPECT_EQ(installed.decryptCallback, reinterpret_cast<void *>(&DecryptFrameCallback));
    c->destroyConnection();
}

// Uses the real ciphers instead of the test table, and they too accept 16 characters and refuse
// 17.
TEST_F(SetEncryption, BuiltInModeWorksWithTheMediaTransportCiphers)
{
    IVRTCConnection *c = Connection();
    const VRTCEncryptionConfig config{1, "0123456789abcdef"};
    EXPECT_EQ(c->setEncryption(&config), 0U);
    EXPECT_EQ(Installed().encryptCallback, reinterpret_cast<void *>(&EncryptFrameCallback));
    const VRTCEncryptionConfig longKey{1, "0123456789abcdefg"};
    EXPECT_EQ(c->setEncryption(&longKey), 0xFFFFFFFFU) << "17 characters";
    c->destroyConnection();
}

// Mode 2 needs no key, but both callbacks must be registered before setEncryption is called. The
// installed record then carries the application's functions in place of the built-in ones.
TEST_F(SetEncryption, ApplicationModeNeedsBothCallbacks)
{
    IVRTCConnection *c = Connection();
    const VRTCEncryptionConfig config{2, nullptr};
    EXPECT_EQ(c->setEncryption(&config), 90000005U) << "no frame observer yet";
    EXPECT_EQ(c->setEncryption(nullptr), 90000005U);

    setEncDecryptFrameCallbacks(&AppEncrypt, &AppDecrypt);
    ASSERT_EQ(c->setEncryption(&config), 0U);
    const RtcExtEncryptionConfig installed = Installed();
    EXPECT_EQ(installed.enableExtEncrypt, 2U);
    EXPECT_EQ(installed.encryptCallback, reinterpret_cast<void *>(&AppEncrypt));
    EXPECT_EQ(installed.decryptCallback, reinterpret_cast<void *>(&AppDecrypt));
    c->destroyConnection();
}

}  // namespace
