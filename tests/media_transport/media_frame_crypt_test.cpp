// Media-frame encryption: the audio and H.264 layouts, the NAL unit table,
// the key stream running on across slices, emulation prevention of the
// encrypted bytes and the IV, and frames that have no room.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>

#include "common/case_name.h"
#include "h264_fixture.h"
#include "media_transport/media_frame_crypt.h"
#include "media_transport/nal_escape.h"
#include "media_transport/nal_unit_parser.h"

namespace {

using dodada_test::Bytes;
using dodada_test::Concat;
using dodada_test::NalUnit;

// Used both as the key text given to SetEncryptSec and as the raw 16-byte AES key in the tests'
// own AesCtrEncrypt calls. The array holds 17 bytes with its terminator, so callers pass the
// length 16 and not sizeof.
constexpr char kKey[] = "0123456789abcdef";
constexpr uint32_t kIv = 16;

// Shared by FixedIv and VideoIv, so a test that changes it must do so before it encrypts or
// computes a key stream. SetUp puts it back to 0x11 for the next test.
uint8_t g_ivByte = 0x11;
// A fixed IV, so that tests can predict the key stream.
int FixedIv(unsigned char *buffer, int length)
{
    // Has the signature of OpenSSL's RAND_bytes and returns 1 for success as that does.
    std::memset(buffer, g_ivByte, static_cast<size_t>(length));
    return 1;
}

// The IV a video frame gets from FixedIv: the first and last byte carry the
// mark of a video IV.
Bytes VideoIv()
{
    // With the default byte 0x11 this gives 0x91, fourteen times 0x11, then 0x91. The IV thus
    // neither starts nor ends in a zero byte, even when g_ivByte is 0.
    Bytes iv(kIv, g_ivByte);
    iv.front() |= 0x80;
    iv.back() |= 0x80;
    return iv;
}

// A frame in a heap buffer of exactly capacity bytes (ASan sees any write
// past it).
struct Buffer {
    // The capacity must be at least bytes.size(), or the copy runs over the allocation. Bytes
    // behind the copied frame stay uninitialised.
    Buffer(const Bytes &bytes, uint32_t capacity) : data(new uint8_t[capacity]), capacity(capacity)
    {
        std::memcpy(data.get(), bytes.data(), bytes.size());
        length = static_cast<uint32_t>(bytes.size());
    }
    // Copies the first length bytes. The crypt calls change length through a pointer, so this
    // shows the frame as the last call left it.
    Bytes Now() const { return Bytes(data.get(), data.get() + length); }
    std::unique_ptr<uint8_t[]> data;
    uint32_t capacity;
    uint32_t length;
};

class FrameCrypt : public ::testing::Test {
protected:
    // Sets the video and the audio key separately, both to kKey, so that the expected values
    // computed with kKey hold for either kind of frame.
    void SetUp() override
    {
        ASSERT_EQ(SetEncryptSec(kKey, 16), 0);
        ASSERT_EQ(AudioSetEncryptSec(kKey, 16), 0U);
        g_ivByte = 0x11;
        MediaFrameSetIvSource(&FixedIv);
    }
    // The IV source is registered outside the fixture object and would outlast the test without
    // this call.
    void TearDown() override { MediaFrameSetIvSource(nullptr); }

    // CTR mode XORs the plain text with the key stream, so encrypting zeros yields the key stream
    // itself. It uses the video IV for the current g_ivByte; audio frames need the unmarked one.
    static Bytes KeyStream(uint32_t length)
    {
        Bytes zeros(length, 0);
        Bytes out(length);
        const Bytes iv = VideoIv();
        uint32_t outLength = 0;
        EXPECT_EQ(AesCtrEncrypt(zeros.data(), length, out.data(), &outLength,
                                reinterpret_cast<const uint8_t *>(kKey), iv.data(), kIv),
                  0);
        return out;
    }
    // The default spare of 64 bytes holds the 16 byte IV and up to 48 escape bytes. EXPECT is used
    // because gtest's ASSERT macros need a function returning void, so a failed call is reported
    // and the test goes on.
    static Bytes Encrypt(const Bytes &frame, uint32_t spare = 64)
    {
        Buffer b(frame, static_cast<uint32_t>(frame.size()) + spare);
        EXPECT_EQ(VideoFrameEncryptFrame(b.data.get(), &b.length, b.capacity), 0);
        return b.Now();
    }
    static Bytes Decrypt(const Bytes &frame)
    {
        // The capacity is exactly the received size: decryption has to manage in place, without
        // spare room.
        Buffer b(frame, static_cast<uint32_t>(frame.size()));
        EXPECT_EQ(VideoFrameDecryptFrame(b.data.get(), &b.length, b.capacity), 0);
        return b.Now();
    }
    // Returns 0 when parsing fails, so a comparison with 0 tests for a refused frame. The count is
    // read while the parser still exists.
    static uint32_t UnitCount(const Bytes &frame)
    {
        NalUnitParser parser;
        const NalUnitInfo *info = nullptr;
        return parser.GetInfo(frame.data(), static_cast<uint32_t>(frame.size()), &info) == 0 ? info->count : 0;
    }
};

TEST_F(FrameCrypt, KeyTextsOfOtherLengthsAreRefused)
{
    EXPECT_EQ(SetEncryptSec("0123456789abcde", 15), -1);
    EXPECT_EQ(SetEncryptSec("0123456789abcdefg", 17), -1);
    EXPECT_EQ(SetEncryptSec(nullptr, 16), -1);
    EXPECT_EQ(AudioSetEncryptSec("0123456789abcde", 15), 2U);
    EXPECT_EQ(AudioSetEncryptSec("0123456789abcdefg", 17), 2U);
}

// 3 clear bytes, 1 encrypted byte and the 16 byte IV make 20, which is also the exact capacity
// given.
TEST_F(FrameCrypt, AudioFrameOfFourBytesBecomesTwenty)
{
    const Bytes frame{1, 2, 3, 4};
    Buffer b(frame, 20);
    ASSERT_EQ(AudioFrameEncrypt(b.data.get(), &b.length, b.capacity), 0);
    ASSERT_EQ(b.length, 20U);
    const Bytes enc = b.Now();
    EXPECT_EQ(Bytes(enc.begin(), enc.begin() + 3), Bytes({1, 2, 3})) << "3 clear bytes";
    Bytes audioStream(1);
    const Bytes one(1, 0);
    const Bytes iv(kIv, g_ivByte);
    uint32_t outLength = 0;
    ASSERT_EQ(AesCtrEncrypt(one.data(), 1, audioStream.data(), &outLength, reinterpret_cast<const uint8_t *>(kKey),
                            iv.data(), kIv),
              0);
    EXPECT_EQ(enc[3], 4 ^ audioStream[0]) << "audio IVs are not marked";
    EXPECT_EQ(Bytes(enc.begin() + 4, enc.end()), Bytes(kIv, g_ivByte)) << "the IV at the end";
    ASSERT_EQ(AudioFrameDecrypt(b.data.get(), &b.length, b.capacity), 0);
    EXPECT_EQ(b.Now(), frame);
}

// A row whose lengthAfter equals length also demands unchanged content, whether the call refused
// the frame or passed it through.
struct AudioRow {
    const char *name;
    uint32_t length;
    uint32_t capacity;
    bool encrypt;
    int32_t result;
    uint32_t lengthAfter;
};

// gtest finds this by argument-dependent lookup; without it a failing row would be printed as raw
// bytes.
void PrintTo(const AudioRow &row, std::ostream *os)
{
    *os << row.name;
}


// 100 + 16 = 116, so a capacity of 115 is one byte short. Three bytes lie wholly in the clear part
// and get no IV, hence need no room. On receipt, 19 bytes would be 3 clear bytes and an IV with
// nothing encrypted between them.
const AudioRow kAudioRows[] = {
    {"three bytes pass unchanged", 3, 3, true, 0, 3},
    {"no room for the IV is refused", 100, 115, true, -1, 100},
    {"exact room is enough", 100, 116, true, 0, 116},
    {"received sixteen bytes stay", 16, 16, false, 0, 16},
    {"received nineteen bytes are refused", 19, 19, false, -1, 19},
};

// FrameCrypt already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class AudioFrames : public FrameCrypt, public ::testing::WithParamInterface<AudioRow> {};

TEST_P(AudioFrames, LengthsAndRoom)
{
    const AudioRow &row = GetParam();
    Bytes frame(row.length);
    for (uint32_t i = 0; i < row.length; ++i) {
        frame[i] = static_cast<uint8_t>(i + 5);
    }
    Buffer b(frame, row.capacity);
    const int32_t ret = row.encrypt ? AudioFrameEncrypt(b.data.get(), &b.length, b.capacity)
                                    : AudioFrameDecrypt(b.data.get(), &b.length, b.capacity);
    EXPECT_EQ(ret, row.result);
    EXPECT_EQ(b.length, row.lengthAfter);
    if (row.lengthAfter == row.length) {
        EXPECT_EQ(b.Now(), frame) << "left as it was";
    }
}

// Test names may not contain spaces, which the row names do, so they go through CaseName.
INSTANTIATE_TEST_SUITE_P(Rows, AudioFrames, ::testing::ValuesIn(kAudioRows),
                         [](const auto &info) { return dodada_test::CaseName(info.param.name); });

// The units take 16, 9 and 1004 bytes with their start codes, so 16 + 9 + 4 + 16 = 45 bytes stay
// clear and the last 984 are encrypted.
TEST_F(FrameCrypt, IdrAfterSpsAndPpsIsEncryptedFromItsSeventeenthByte)
{
    const Bytes sps = NalUnit(7, 12, 3);
    const Bytes pps = NalUnit(8, 5, 4);
    const Bytes idr = NalUnit(5, 1000, 5);
    const Bytes frame = Concat({sps, pps, idr});
    const Bytes enc = Encrypt(frame);
    // The byte-by-byte comparison below relies on this: an inserted escape byte would shift all
    // that follows. Another key, IV or seed may need such a byte.
    ASSERT_EQ(enc.size(), frame.size() + kIv) << "no run to escape with this key and IV";
    const size_t clear = sps.size() + pps.size() + 4 + 16;
    EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + static_cast<long>(clear), enc.begin()));
    // A single unit is encrypted exactly as one AES-CTR pass under the IV.
    const Bytes stream = KeyStream(1000 - 16);
    for (size_t i = clear; i < frame.size(); ++i) {
        ASSERT_EQ(enc[i], frame[i] ^ stream[i - clear]) << i;
    }
    EXPECT_EQ(Bytes(enc.end() - kIv, enc.end()), VideoIv());
    EXPECT_EQ(Decrypt(enc), frame);
}

// Parameter sets stay clear at either length, and a type 1 unit of 19 bytes is too short to be
// encrypted. No IV is appended then, and decryption must recognise such a frame and leave it
// alone.
TEST_F(FrameCrypt, FramesWithoutUnitsToEncryptStayAsTheyAre)
{
    for (const Bytes &frame : {Concat({NalUnit(7, 12), NalUnit(1, 19)}), Concat({NalUnit(7, 30), NalUnit(8, 30)})}) {
        EXPECT_EQ(Encrypt(frame), frame);
        EXPECT_EQ(Decrypt(frame), frame);
    }
}

TEST_F(FrameCrypt, TablesHoldAtMost128Units)
{
    Bytes frame;
    for (int i = 0; i < 128; ++i) {
        const Bytes unit = NalUnit(1, 4, static_cast<uint8_t>(i));
        frame.insert(frame.end(), unit.begin(), unit.end());
    }
    EXPECT_EQ(UnitCount(frame), 128U);
    const Bytes more = NalUnit(1, 4);
    frame.insert(frame.end(), more.begin(), more.end());
    // Zero is UnitCount's value for a failed parse: the table is not cut off at 128.
    EXPECT_EQ(UnitCount(frame), 0U) << "129 units fail";
    Buffer b(frame, static_cast<uint32_t>(frame.size()) + 64);
    EXPECT_EQ(VideoFrameEncryptFrame(b.data.get(), &b.length, b.capacity), -1) << "refused, so the caller drops it";
}

// A count of 0 marks a frame the parser must refuse. The prefix is everything in front of the
// unit's header byte, and the length starts at that header byte.
struct ParseRow {
    const char *name;
    Bytes frame;
    uint32_t count;
    uint32_t firstPrefix;
    uint32_t firstLength;
};

void PrintTo(const ParseRow &row, std::ostream *os)
{
    *os << row.name;
}


// In the second row the unit is 65 09, so its length is 2; the four zeros and the 01 behind it are
// the prefix of the next unit. In the row of type zero, 0x60 & 0x1F gives 0.
const ParseRow kParseRows[] = {
    {"three byte start codes", {0, 0, 1, 0x65, 9, 9, 0, 0, 1, 0x41, 7}, 2, 3, 3},
    {"trailing zeros go with the next start code", {0, 0, 0, 1, 0x65, 9, 0, 0, 0, 0, 1, 0x41}, 2, 4, 2},
    {"bytes before the first start code count as its prefix", {7, 7, 0, 0, 1, 0x65, 9, 9}, 1, 5, 3},
    {"no start code fails", {1, 2, 3, 4, 5, 6}, 0, 0, 0},
    {"unit of type zero fails", {0, 0, 1, 0x60, 9, 9}, 0, 0, 0},
    {"a start code in the last two bytes stays in the unit", {0, 0, 1, 0x65, 9, 9, 0, 0, 1}, 1, 3, 6},
    {"three bytes fail", {0, 0, 1}, 0, 0, 0},
};

class ParseTable : public ::testing::TestWithParam<ParseRow> {};

TEST_P(ParseTable, Units)
{
    const ParseRow &row = GetParam();
    NalUnitParser parser;
    const NalUnitInfo *info = nullptr;
    const int32_t ret = parser.GetInfo(row.frame.data(), static_cast<uint32_t>(row.frame.size()), &info);
    // Leaves before info is used, since it starts as null and a failed parse promises no table.
    if (row.count == 0) {
        EXPECT_EQ(ret, -1);
        return;
    }
    ASSERT_EQ(ret, 0);
    EXPECT_EQ(info->count, row.count);
    EXPECT_EQ(info->units[0].prefixLen, row.firstPrefix);
    EXPECT_EQ(info->units[0].length, row.firstLength);
}

INSTANTIATE_TEST_SUITE_P(Rows, ParseTable, ::testing::ValuesIn(kParseRows),
                         [](const auto &info) { return dodada_test::CaseName(info.param.name); });

TEST_F(FrameCrypt, IdenticalSlicesOfOneFrameEncryptDifferently)
{
    const Bytes slice = NalUnit(1, 200, 9);
    const Bytes frame = Concat({slice, slice});
    const Bytes enc = Encrypt(frame);
    ASSERT_GE(enc.size(), frame.size() + kIv);
    // Each slice takes 204 bytes with its start code, so the encrypted parts are 20 to 203 and 224
    // to 407. These offsets hold only while the first slice needs no escape byte.
    const Bytes first(enc.begin() + 4 + 16, enc.begin() + 200 + 4);
    const Bytes second(enc.begin() + 204 + 4 + 16, enc.begin() + 408);
    EXPECT_NE(first, second) << "the key stream runs on instead of starting again";
    // The second slice uses the key stream where the first one stopped.
    const Bytes stream = KeyStream(2 * (200 - 16));
    // The first slice uses up 200 - 16 = 184 key stream bytes, so the second starts at index 184.
    EXPECT_EQ(second[0], slice[4 + 16] ^ stream[200 - 16]);
    EXPECT_EQ(Decrypt(enc), frame);
}

TEST_F(FrameCrypt, EncodedFramesWithFourSlicesRoundTrip)
{
    const std::vector<Bytes> frames = dodada_test::EncodeH264Frames(6, 4);
    // EncodeH264Frames returns an empty list when ffmpeg fails; without this check the loop would
    // pass with nothing tested.
    ASSERT_GE(frames.size(), 6U) << "ffmpeg with libx264 makes the fixture";
    std::mt19937 rng(7);
    for (const Bytes &frame : frames) {
        const uint32_t units = UnitCount(frame);
        ASSERT_GE(units, 5U) << "delimiter and 4 slices";
        for (int round = 0; round < 20; ++round) {
            // Each round gets another IV and so another ciphertext, which moves the places that
            // need escaping. The fixed seed keeps the sequence repeatable.
            g_ivByte = static_cast<uint8_t>(rng());
            const Bytes enc = Encrypt(frame, 256);
            EXPECT_EQ(UnitCount(enc), units) << "the receiver splits the frame as the sender did";
            ASSERT_EQ(Decrypt(enc), frame);
        }
    }
}

// Plain bytes chosen so that the ciphertext holds the given run at the
// given offset of the encrypted part of a slice (300 bytes by default).
Bytes SliceWithCipherRun(const Bytes &stream, size_t at, const Bytes &run, uint32_t size = 300)
{
    Bytes slice = NalUnit(1, size, 2);
    for (size_t i = 0; i < run.size(); ++i) {
        // Encryption XORs with the same stream byte, and run ^ stream ^ stream is run. This works
        // only for the first encrypted slice of a frame, where the key stream starts at index 0,
        // and the run must fit in the size - 16 encrypted bytes.
        slice[4 + 16 + at + i] = run[i] ^ stream[at + i];
    }
    return slice;
}

struct RunRow {
    const char *name;
    size_t at;  // offset in the encrypted part; SIZE_MAX: at its end
    Bytes run;
};

void PrintTo(const RunRow &row, std::ostream *os)
{
    *os << row.name;
}


// The encrypted part has 300 - 16 = 284 bytes, so offsets 283 and 282 put the last two runs at its
// very end. A trailing zero left alone would be taken into the next unit's start code, as the
// parse table shows.
const RunRow kRunRows[] = {
    {"start code in the middle", 100, {0, 0, 1}},
    {"four byte start code", 50, {0, 0, 0, 1}},
    {"zeros then three", 10, {0, 0, 3}},
    {"start code right after the clear bytes", 0, {0, 0, 1}},
    {"slice ending in zero", 300 - 16 - 1, {0}},
    {"slice ending in zero and three", 300 - 16 - 2, {0, 3}},
};

class CipherRuns : public FrameCrypt, public ::testing::WithParamInterface<RunRow> {};

TEST_P(CipherRuns, AreEscapedAndRoundTrip)
{
    const RunRow &row = GetParam();
    const Bytes stream = KeyStream(2 * 300);
    // The run lies in the first of two slices, so the parser must not cut
    // inside it or move its last byte into the next start code.
    const Bytes frame = Concat({SliceWithCipherRun(stream, row.at, row.run), NalUnit(1, 300, 8)});
    const Bytes enc = Encrypt(frame);
    // Only a lower bound, as other places in the frame may need escape bytes too.
    EXPECT_GT(enc.size(), frame.size() + kIv) << "an escape byte was added";
    EXPECT_EQ(UnitCount(enc), 2U);
    EXPECT_EQ(Decrypt(enc), frame);
}

INSTANTIATE_TEST_SUITE_P(Rows, CipherRuns, ::testing::ValuesIn(kRunRows),
                         [](const auto &info) { return dodada_test::CaseName(info.param.name); });

TEST_F(FrameCrypt, RunsAcrossTheEncryptionPiecesOfALargeSliceAreEscaped)
{
    // Large slices are encrypted and counted in pieces of 8 KB: a run that
    // straddles two pieces must be seen all the same.
    const Bytes stream = KeyStream(40000);
    // Offsets count from the first encrypted byte, and the pieces meet at 8192 and 16384. At 8190
    // both zeros end the first piece and the 01 opens the second; at 8191 the zeros themselves are
    // split.
    for (size_t at : {8190U, 8191U, 16382U}) {
        const Bytes frame = Concat({SliceWithCipherRun(stream, at, {0, 0, 1}, 20000), NalUnit(1, 100, 4)});
        const Bytes enc = Encrypt(frame);
        // Exactly one added byte: with this key and IV the planted run is the only one to escape.
        EXPECT_EQ(enc.size(), frame.size() + kIv + 1) << at;
        EXPECT_EQ(UnitCount(enc), 2U) << at;
        EXPECT_EQ(Decrypt(enc), frame) << at;
    }
}

TEST_F(FrameCrypt, AnIvWithZeroRunsIsEscaped)
{
    // A clear last unit may itself end in 00 00 03 (cabac zero words) or in
    // zeros: the IV behind it must still be found.
    Bytes endsInEscape = NalUnit(7, 12);
    endsInEscape.insert(endsInEscape.end(), {0, 0, 3});
    Bytes endsInZeros = NalUnit(8, 8);
    endsInZeros.insert(endsInZeros.end(), {0, 0});
    const std::vector<Bytes> frames = {NalUnit(5, 500), Concat({NalUnit(5, 500), NalUnit(6, 10)}),
                                       Concat({NalUnit(1, 100), endsInEscape}),
                                       Concat({NalUnit(1, 100), endsInZeros})};
    // Byte 0 gives an IV full of zeros. Bytes 1 and 3 would complete a start code or look like an
    // escape behind a unit ending in 00 00, but the mark turns the first IV byte into 0x81 or
    // 0x83.
    for (uint8_t ivByte : {uint8_t{0}, uint8_t{1}, uint8_t{3}}) {
        g_ivByte = ivByte;
        for (const Bytes &frame : frames) {
            const Bytes enc = Encrypt(frame);
            EXPECT_EQ(UnitCount(enc), UnitCount(frame));
            EXPECT_EQ(Decrypt(enc), frame) << int(ivByte);
        }
    }
}

TEST_F(FrameCrypt, AFrameEndingInAStartCodeIsRefused)
{
    // The trailing 00 00 01 belongs to the clear last unit; behind it the
    // IV would be parsed as a unit of its own.
    Bytes frame = Concat({NalUnit(1, 100), NalUnit(7, 12)});
    frame.insert(frame.end(), {0, 0, 0, 1});
    // No header byte follows the final start code, so the parser keeps it in the second unit and
    // accepts the frame. The refusal below therefore has to come from the encryption.
    EXPECT_EQ(UnitCount(frame), 2U);
    Buffer b(frame, static_cast<uint32_t>(frame.size()) + 64);
    EXPECT_EQ(VideoFrameEncryptFrame(b.data.get(), &b.length, b.capacity), -1) << "dropped, not sent in clear";
}

TEST_F(FrameCrypt, NothingIsWrittenPastTheBuffer)
{
    const Bytes frame = Concat({NalUnit(7, 12), NalUnit(5, 1000)});
    // Covers each shortage from 16 missing bytes down to one; the heap buffer ends exactly at the
    // capacity, so ASan reports a write made before the refusal.
    for (uint32_t spare = 0; spare < kIv; ++spare) {
        Buffer b(frame, static_cast<uint32_t>(frame.size()) + spare);
        EXPECT_EQ(VideoFrameEncryptFrame(b.data.get(), &b.length, b.capacity), -1) << spare;
    }
    // With a zero IV (apart from its marked ends) the escaped IV needs more
    // than 16 bytes.
    g_ivByte = 0;
    // The IV is 80, fourteen zeros, 80. Emulation prevention puts a 03 between the pairs of zeros,
    // 6 in all, so it takes 22 bytes where only 16 are free.
    Buffer exact(frame, static_cast<uint32_t>(frame.size()) + kIv);
    EXPECT_EQ(VideoFrameEncryptFrame(exact.data.get(), &exact.length, exact.capacity), -1);
}

// Emulation prevention on its own: escaping never leaves a start code or a
// trailing zero, and removing it gives the bytes back, whatever they are.
TEST(NalEscape, RandomBytesRichInZerosRoundTrip)
{
    std::mt19937 rng(3);
    for (int round = 0; round < 20000; ++round) {
        const uint32_t length = rng() % 24;
        Bytes raw(length);
        for (auto &b : raw) {
            // Four draws in five give 0 to 3, the values that matter to escaping, so runs are
            // frequent even in at most 23 bytes.
            b = static_cast<uint8_t>(rng() % 5 == 0 ? rng() % 256 : rng() % 4);
        }
        // The number of zero bytes taken to stand directly before the data. They count towards a
        // run: with two of them, a leading 01 already needs an escape.
        const uint32_t zeros = rng() % 3;
        Bytes escaped(length * 2 + 2);
        const uint32_t n = NalEscapeWrite(raw.data(), length, zeros, escaped.data());
        ASSERT_EQ(n, length + NalEscapeExtra(raw.data(), length, zeros));
        escaped.resize(n);
        Bytes context(zeros, 0);
        context.insert(context.end(), escaped.begin(), escaped.end());
        for (size_t i = 2; i < context.size(); ++i) {
            // Two zeros may be followed by 03, the escape byte itself, but not by 00, 01 or 02.
            // The context includes the assumed zeros, so a run that begins before the data is
            // caught too.
            ASSERT_FALSE(context[i - 2] == 0 && context[i - 1] == 0 && context[i] <= 2) << round;
        }
        ASSERT_TRUE(n == 0 || escaped.back() != 0) << round;
        // The end is trimmed first, and unescaping gets the trimmed length. It also needs the same
        // zeros value as the writing, or an escape at the very start would not be recognised.
        const uint32_t trimmed = NalEscapeTrimEnd(escaped.data(), n);
        ASSERT_EQ(NalUnescapeInPlace(escaped.data(), trimmed, zeros), length);
        escaped.resize(length);
        ASSERT_EQ(escaped, raw) << round;
    }
}

}  // namespace

namespace {

// The block-wise search for two zero bytes agrees with a byte-by-byte one,
// at every length and across block boundaries.
TEST(NalEscape, ZeroPairSearchAgreesWithAPlainScan)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 20000; ++round) {
        const uint32_t length = rng() % 100;
        Bytes data(length);
        for (auto &b : data) {
            // About one byte in seven is zero, so some pairs come early, some late, and some
            // inputs have none.
            b = static_cast<uint8_t>(rng() % 7 == 0 ? 0 : rng() % 255 + 1);
        }
        // The length itself is the answer for no pair, also for empty data. The loop tests i + 1 <
        // length because length - 1 would wrap around at zero.
        uint32_t expected = length;
        for (uint32_t i = 0; i + 1 < length; ++i) {
            if (data[i] == 0 && data[i + 1] == 0) {
                expected = i;
                break;
            }
        }
        ASSERT_EQ(NalFindZeroPair(data.data(), length), expected) << round;
    }
}

}  // namespace
