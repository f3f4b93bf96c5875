// The audio-file layer over real files and memory: WAV headers read
// (stereo mixed to mono, rates, chunks before the data, figures that
// disagree refused), written (sizes right after every block), raw PCM
// blocks and their end, loops, callbacks, pause and gain, resampling to the
// caller's rate, and G.711 checked against sox.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio_engine/file/vme_file.h"
#include "audio_engine/file/vme_g711.h"
#include "common/speech_fixture.h"
#include "common/temp_dir.h"
#include "vme_test_env.h"

namespace {

// The tests feed the file layer with WAV or raw bytes built in memory, with files made by sox or
// with a callback, and check the samples, block counts and result codes that come back. Reading
// goes through the AudioFile fixture: a file is opened into file_, ReadFrame asks for 10 ms at a
// time, and a result other than VME_FILE_OK ends the reading. Writing is checked from outside, by
// parsing the header bytes on disk or by letting sox decode the file. The parameterised suites
// derive from the same fixture and add a table row as their parameter.
struct WavFormat {
    uint16_t tag = 1;
    uint16_t channels = 1;
    uint32_t rate = 16000;
    uint16_t bits = 16;
    int32_t byteRateDelta = 0;  // disagreeing figures
    int32_t alignDelta = 0;
    bool listChunk = false;
};

void Put(std::vector<uint8_t> &b, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        // Low byte first, as WAV wants it: the value 0x1234 in 2 bytes becomes 0x34, 0x12. Bits
        // above the asked width are dropped.
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

// WAV bytes in the given format around the given sample bytes.
std::vector<uint8_t> MakeWav(const WavFormat &s, const std::vector<uint8_t> &data)
{
    std::vector<uint8_t> b;
    // Bytes per sample frame: 16-bit stereo gives 2 * 16 / 8 = 4. A non-zero delta makes the
    // header contradict itself.
    uint16_t align = static_cast<uint16_t>(s.channels * s.bits / 8 + s.alignDelta);
    // 16000 Hz mono at 16 bits gives 32000. A negative delta works too, since unsigned addition
    // wraps round to the difference.
    uint32_t byteRate = s.rate * static_cast<uint32_t>(s.channels * s.bits / 8) + static_cast<uint32_t>(s.byteRateDelta);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the
    // data chunk's header make 36. The LIST chunk adds 8 of header and 6 of padded body, so 14.
    Put(b, static_cast<uint32_t>(36 + data.size() + (s.listChunk ? 14 : 0)), 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put(b, 16, 4);
    Put(b, s.tag, 2);
    Put(b, s.channels, 2);
    Put(b, s.rate, 4);
    Put(b, byteRate, 4);
    Put(b, align, 2);
    Put(b, s.bits, 2);
    if (s.listChunk) {
        b.insert(b.end(), {'L', 'I', 'S', 'T'});
        Put(b, 5, 4);  // odd size: padded to 6
        // The stated size covers the first five bytes; the closing 0 is the pad byte, which a
        // reader has to skip as well.
        b.insert(b.end(), {'I', 'N', 'F', 'O', 'x', 0});
    }
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    Put(b, static_cast<uint32_t>(data.size()), 4);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

std::vector<uint8_t> Pcm16(const std::vector<int16_t> &samples)
{
    std::vector<uint8_t> b;
    for (int16_t s : samples) {
        Put(b, static_cast<uint16_t>(s), 2);
    }
    return b;
}

class AudioFile : public ::testing::Test {
protected:
    // Tests that close file_ themselves and do not open it again set it to null, so that this does
    // not close the same file twice.
    void TearDown() override { VME_File_Close(file_); }

    // Rate, channels and bits per sample stay 0. WAV data brings its own in the header, and raw
    // data is then expected to be read as 16 kHz, 16-bit mono.
    uint32_t OpenMemory(std::vector<uint8_t> &bytes, uint32_t format, int32_t loop = 0)
    {
        VME_FILE_OPEN_STRU req {};
        req.stSource = {VME_FILE_TYPE_MEMORY, bytes.data(), static_cast<uint32_t>(bytes.size())};
        req.uiFormat = format;
        // The record starts zeroed, and a gain of 0 would not leave the samples unchanged.
        req.fGain = 1.0F;
        req.iLoop = loop;
        return VME_File_Open(&file_, &req, VME_FILE_MODE_READ);
    }
    // Returns the layer's result untouched, so callers can tell the end of the data from success.
    uint32_t ReadFrame(std::vector<int16_t> &out, int32_t rate)
    {
        // 10 ms of mono samples, 160 at 16000 Hz. Assigning zeros also clears the samples of the
        // frame before.
        out.assign(static_cast<size_t>(rate / 100), 0);
        // The length is in bytes, two per sample: 16000 / 50 = 320 for 160 samples.
        VME_AUDIO_FRAME_STRU frame {out.data(), rate / 50, rate, 16, 1, 0, 0, 0, 0};
        return VME_File_Read_PreProcess(file_, &frame);
    }
    // Frames read until the end (at most limit).
    int CountFrames(int32_t rate, int limit)
    {
        std::vector<int16_t> out;
        // Stops at any result but success, errors included. A return equal to limit means that the
        // end was not reached, which is how endless loops are recognised.
        for (int n = 0; n < limit; ++n) {
            if (ReadFrame(out, rate) != VME_FILE_OK) {
                return n;
            }
        }
        return limit;
    }

    vme_test::LogFolder log_;
    dodada_test::TempDir dir_ {"audio_file"};
    VME_FILE_STRU *file_ = nullptr;
};

TEST_F(AudioFile, StereoAt44100IsReadAsTheMonoAverage)
{
    std::vector<int16_t> interleaved;
    for (int i = 0; i < 441; ++i) {
        // Left and right differ in sign and size, so taking one channel alone or adding without
        // halving would show. For i = 440 they are 4400 and -1760, and the mean is 1320.
        interleaved.push_back(static_cast<int16_t>(i * 10));
        interleaved.push_back(static_cast<int16_t>(-i * 4));
    }
    WavFormat format;
    format.channels = 2;
    format.rate = 44100;
    std::vector<uint8_t> bytes = MakeWav(format, Pcm16(interleaved));
    ASSERT_EQ(OpenMemory(bytes, VME_FILE_FORMAT_WAV), VME_FILE_OK);
    std::vector<int16_t> out;
    ASSERT_EQ(ReadFrame(out, 44100), VME_FILE_OK);
    for (int i = 0; i < 441; ++i) {
        // The sum is 6 * i, always even, so the shift is exact and rounding plays no part.
        ASSERT_EQ(out[i], (i * 10 - i * 4) >> 1) << i;
    }
    // 441 sample pairs are exactly 10 ms at 44100 Hz, so the first read used up the data.
    EXPECT_EQ(ReadFrame(out, 44100), VME_FILE_END);
}

TEST_F(AudioFile, Rate22050IsReadInWholeSampleBlocksAt22000)
{
    std::vector<int16_t> ramp(1000);
    for (int i = 0; i < 1000; ++i) {
        ramp[i] = static_cast<int16_t>(i);
    }
    WavFormat format;
    format.rate = 22050;
    std::vector<uint8_t> bytes = MakeWav(format, Pcm16(ramp));
    ASSERT_EQ(OpenMemory(bytes, VME_FILE_FORMAT_WAV), VME_FILE_OK);
    std::vector<int16_t> out;
    for (int block = 0; block < 4; ++block) {
        ASSERT_EQ(ReadFrame(out, 22000), VME_FILE_OK);
        // 10 ms at 22050 Hz would be 220.5 samples. The layer takes 220, so the blocks start at 0,
        // 220, 440 and 660 of the ramp.
        EXPECT_EQ(out[0], block * 220) << "no half sample between blocks";
        EXPECT_EQ(out[219], block * 220 + 219);
    }
    // Four blocks use 880 of the 1000 samples. The 120 left do not fill a block and are not
    // delivered.
    EXPECT_EQ(ReadFrame(out, 22000), VME_FILE_END);
}

TEST_F(AudioFile, ChunkBeforeTheDataIsSkipped)
{
    WavFormat format;
    format.listChunk = true;
    std::vector<int16_t> ramp(160);
    for (int i = 0; i < 160; ++i) {
        // Starts at 1, so header or chunk bytes taken for samples, or a start that is a few bytes
        // off, show in the comparison. With the LIST chunk the samples begin at byte 58 instead of
        // 44.
        ramp[i] = static_cast<int16_t>(i + 1);
    }
    std::vector<uint8_t> bytes = MakeWav(format, Pcm16(ramp));
    ASSERT_EQ(OpenMemory(bytes, VME_FILE_FORMAT_WAV), VME_FILE_OK);
    std::vector<int16_t> out;
    ASSERT_EQ(ReadFrame(out, 16000), VME_FILE_OK);
    EXPECT_EQ(out, ramp);
}

struct HeaderCase {
    std::string name;
    WavFormat format;
    uint32_t result;
};

class WavHeaders : public AudioFile, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(WavHeaders, AcceptedOrRefused)
{
    // Ample silent data, so the result depends on the header alone.
    std::vector<uint8_t> data(4000, 0);
    std::vector<uint8_t> bytes = MakeWav(GetParam().format, data);
    EXPECT_EQ(OpenMemory(bytes, VME_FILE_FORMAT_WAV), GetParam().result);
}

// Lets a table row give a format on one line; the two deltas stay 0 unless the row is about
// contradicting figures.
WavFormat Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, int32_t byteRateDelta = 0,
             int32_t alignDelta = 0)
{
    WavFormat s;
    s.tag = tag;
    s.channels = channels;
    s.rate = rate;
    s.bits = bits;
    s.byteRateDelta = byteRateDelta;
    s.alignDelta = alignDelta;
    return s;
}

// The rows sit on both sides of the limits: 8000 Hz is taken and 7999 is not. ByteRateDisagrees
// writes 32000 + 64000 = 96000, and BlockAlignDisagrees writes 2 + 200 = 202. A-law is taken at
// 8000 Hz and refused at 16000. Tag 131 gets a result of its own, ERR_MEMORY, where a bad format
// gives ERR_CONTENT.
INSTANTIATE_TEST_SUITE_P(
    AudioFile, WavHeaders,
    ::testing::Values(HeaderCase {"Pcm22050Taken", Format(1, 1, 22050, 16), VME_FILE_OK},
                      HeaderCase {"Pcm8BitStereoTaken", Format(1, 2, 8000, 8), VME_FILE_OK},
                      HeaderCase {"Pcm7999Refused", Format(1, 1, 7999, 16), VME_FILE_ERR_CONTENT},
                      HeaderCase {"Pcm96000Refused", Format(1, 1, 96000, 16), VME_FILE_ERR_CONTENT},
                      HeaderCase {"NoChannelsRefused", Format(1, 0, 16000, 16), VME_FILE_ERR_CONTENT},
                      HeaderCase {"ThreeChannelsRefused", Format(1, 3, 16000, 16), VME_FILE_ERR_CONTENT},
                      HeaderCase {"ByteRateDisagrees", Format(1, 1, 16000, 16, 64000), VME_FILE_ERR_CONTENT},
                      HeaderCase {"BlockAlignDisagrees", Format(1, 1, 16000, 16, 0, 200), VME_FILE_ERR_CONTENT},
                      HeaderCase {"Bits24Refused", Format(1, 1, 16000, 24), VME_FILE_ERR_CONTENT},
                      HeaderCase {"AlawTaken", Format(6, 2, 8000, 8), VME_FILE_OK},
                      HeaderCase {"AlawAt16000Refused", Format(6, 1, 16000, 8), VME_FILE_ERR_CONTENT},
                      HeaderCase {"UlawTaken", Format(7, 1, 8000, 8), VME_FILE_OK},
                      HeaderCase {"G729NoCodec", Format(131, 1, 8000, 8), VME_FILE_ERR_MEMORY},
                      HeaderCase {"FloatRefused", Format(3, 1, 16000, 32), VME_FILE_ERR_CONTENT}),
    [](const auto &info) { return info.param.name; });

TEST_F(AudioFile, NotAWaveFile)
{
    // Longer than a 44-byte header, so it is the missing RIFF mark and not a lack of bytes that
    // has to be noticed.
    std::vector<uint8_t> bytes(100, 'x');
    EXPECT_EQ(OpenMemory(bytes, VME_FILE_FORMAT_WAV), VME_FILE_ERR_CONTENT);
}

struct OpenCase {
    std::string name;
    uint32_t type;
    bool nullData;
    uint32_t format;
    int32_t loop;
    uint32_t mode;
    uint32_t result;
};

class OpenRequests : public AudioFile, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenRequests, Refusals)
{
    const OpenCase &c = GetParam();
    // The folder is not created, so the file can be neither read nor written.
    std::string missing = dir_.Join("missing/none.wav");
    std::vector<uint8_t> bytes(320, 0);
    VME_FILE_OPEN_STRU req {};
    void *data = c.type == VME_FILE_TYPE_PATH ? static_cast<void *>(missing.data()) : bytes.data();
    req.stSource = {c.type, c.nullData ? nullptr : data, static_cast<uint32_t>(bytes.size())};
    req.uiFormat = c.format;
    req.iLoop = c.loop;
    // A complete, valid PCM format, so the row's own fields are the sole reason for a refusal.
    req.uiFormatTag = 1;
    req.uiSampleRate = 16000;
    req.uiChannels = 1;
    req.uiBitsPerSample = 16;
    EXPECT_EQ(VME_File_Open(&file_, &req, c.mode), c.result);
    // The handle is set on success and stays null on refusal, so callers may test either one.
    EXPECT_EQ(file_ == nullptr, c.result != VME_FILE_OK);
}

// Bad arguments give ERR_REFUSED, while a well-formed request for a path that cannot be opened
// gives ERR_CONTENT. The first row is the accepted base, and the other memory rows each change one
// field of it.
INSTANTIATE_TEST_SUITE_P(
    AudioFile, OpenRequests,
    ::testing::Values(OpenCase {"RawMemory", 1, false, 0, 0, 0, VME_FILE_OK},
                      OpenCase {"ModeAboveOne", 1, false, 0, 0, 2, VME_FILE_ERR_REFUSED},
                      OpenCase {"FormatTwo", 1, false, 2, 0, 0, VME_FILE_ERR_REFUSED},
                      OpenCase {"FormatFour", 1, false, 4, 0, 0, VME_FILE_ERR_REFUSED},
                      OpenCase {"LoopBelowMinusOne", 1, false, 0, -2, 0, VME_FILE_ERR_REFUSED},
                      OpenCase {"NullBuffer", 1, true, 0, 0, 0, VME_FILE_ERR_REFUSED},
                      OpenCase {"UnknownSourceType", 5, false, 0, 0, 0, VME_FILE_ERR_REFUSED},
                      OpenCase {"PathInMissingFolder", 2, false, 1, 0, 1, VME_FILE_ERR_CONTENT},
                      OpenCase {"CallbackWithoutRecord", 3, true, 0, 0, 0, VME_FILE_ERR_REFUSED}),
    [](const auto &info) { return info.param.name; });

TEST_F(AudioFile, Raw1000BytesGiveThreeBlocksThenTheEndAndLoopAgain)
{
    std::vector<uint8_t> bytes(1000, 1);
    ASSERT_EQ(OpenMemory(bytes, VME_FILE_FORMAT_RAW, 0), VME_FILE_OK);
    // A 10 ms block is 320 bytes, so 1000 bytes hold three blocks and a rest of 40 that is not
    // played.
    EXPECT_EQ(CountFrames(16000, 10), 3);
    VME_File_Close(file_);
    ASSERT_EQ(OpenMemory(bytes, VME_FILE_FORMAT_RAW, 1), VME_FILE_OK);
    // Loop 1 means one more time after the first, so 2 * 3 blocks.
    EXPECT_EQ(CountFrames(16000, 10), 6);
}

struct LoopCase {
    std::string name;
    // Repeats after the first pass: 0 plays once, 2 plays three times (9 frames of a 3-frame
    // buffer), and -1 does not end.
    int32_t loop;
    int frames;  // 10 ms frames before the end (limit 100)
};

class Loops : public AudioFile, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(Loops, PlaysTheDataThatManyTimes)
{
    std::vector<uint8_t> bytes(3 * 320, 2);
    ASSERT_EQ(OpenMemory(bytes, VME_FILE_FORMAT_RAW, GetParam().loop), VME_FILE_OK);
    // The limit of 100 is what stops the endless row, whose expected count equals it.
    EXPECT_EQ(CountFrames(16000, 100), GetParam().frames);
}

INSTANTIATE_TEST_SUITE_P(AudioFile, Loops,
                         ::testing::Values(LoopCase {"Once", 0, 3}, LoopCase {"TwoMoreTimes", 2, 9},
                                           LoopCase {"ForEver", -1, 100}),
                         [](const auto &info) { return info.param.name; });

TEST_F(AudioFile, EmptyDataEndsEvenWhenLoopingForEver)
{
    std::vector<uint8_t> bytes(100, 0);  // less than one block
    ASSERT_EQ(OpenMemory(bytes, VME_FILE_FORMAT_RAW, -1), VME_FILE_OK);
    // No block can ever be filled, so a reader that kept going back to the start would not return
    // from the first read.
    EXPECT_EQ(CountFrames(16000, 5), 0);
}

// A global, because the source is a plain function and its record is given no user pointer here.
int32_t g_callbackCalls = 0;
// Reports success but no bytes, which the layer has to take as the end of the data.
int32_t EmptySource(void *, uint32_t *bytes, void *)
{
    g_callbackCalls++;
    *bytes = 0;
    return 0;
}

TEST_F(AudioFile, CallbackReturningNoBytesEndsAtOnceEvenWhenLooping)
{
    VME_AUDIO_FILE_CALLBACK_STRU cb {reinterpret_cast<void *>(EmptySource), nullptr};
    VME_FILE_OPEN_STRU req {};
    req.stSource = {VME_FILE_TYPE_CALLBACK, &cb, 0};
    req.iLoop = -1;
    req.fGain = 1.0F;
    ASSERT_EQ(VME_File_Open(&file_, &req, VME_FILE_MODE_READ), VME_FILE_OK);
    // Reset after the open, so the count covers the read alone.
    g_callbackCalls = 0;
    std::vector<int16_t> out;
    EXPECT_EQ(ReadFrame(out, 8000), VME_FILE_END);
    // One call shows that the endless loop setting does not make the layer ask an empty source
    // again.
    EXPECT_EQ(g_callbackCalls, 1);
}

TEST_F(AudioFile, PauseGivesSilenceAndGainScales)
{
    std::vector<int16_t> tone = dodada_test::MakeSine(500.0, 8000.0, 16000, 1600);
    std::vector<uint8_t> bytes = Pcm16(tone);
    ASSERT_EQ(OpenMemory(bytes, VME_FILE_FORMAT_RAW, -1), VME_FILE_OK);
    std::vector<int16_t> out;
    VME_File_SetPause(file_, 1);
    ASSERT_EQ(ReadFrame(out, 16000), VME_FILE_OK);
    for (int16_t s : out) {
        ASSERT_EQ(s, 0);
    }
    VME_File_SetPause(file_, 0);
    // The new gain is reached gradually over the next frame, so that frame is read but not
    // compared.
    VME_File_SetGain(file_, 0.5F);
    ASSERT_EQ(ReadFrame(out, 16000), VME_FILE_OK);  // ramp frame
    ASSERT_EQ(ReadFrame(out, 16000), VME_FILE_OK);
    for (int i = 0; i < 160; ++i) {
        // 500 Hz has 32 samples per cycle at 16000 Hz, so every 160-sample block holds five whole
        // cycles and looks the same; the comparison does not depend on which block is read. The
        // tolerance of 1 allows for rounding.
        ASSERT_NEAR(out[i], tone[160 + i] / 2, 1) << i;
    }
}

TEST_F(AudioFile, RawAt16kReadIntoA48kFrameKeepsTheTone)
{
    std::vector<int16_t> tone = dodada_test::MakeSine(1000.0, 8000.0, 16000, 16000);
    std::vector<uint8_t> bytes = Pcm16(tone);
    ASSERT_EQ(OpenMemory(bytes, VME_FILE_FORMAT_RAW, 0), VME_FILE_OK);
    std::vector<int16_t> all;
    std::vector<int16_t> out;
    while (ReadFrame(out, 48000) == VME_FILE_OK) {
        all.insert(all.end(), out.begin(), out.end());
    }
    // One second in, one second out: 100 blocks of 160 samples become 100 frames of 480, with no
    // block lost or added by the conversion.
    ASSERT_EQ(all.size(), 48000U);
    // Measured above 40 dB; 30 dB leaves a margin.
    EXPECT_GT(dodada_test::SineFitSnrDb(all, 1000.0, 48000, 4800), 30.0);
}

uint32_t Le32(const std::vector<uint8_t> &b, size_t at)
{
    // The inverse of Put with 4 bytes. The top byte is widened before its shift, because a byte of
    // 0x80 or more would otherwise be shifted into the sign bit of an int. The caller makes sure
    // that at + 3 is inside the vector.
    return static_cast<uint32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24));
}

struct WriteCase {
    std::string name;
    uint32_t tag;
    uint32_t rate;
    uint32_t channels;
    uint32_t bits;
    uint32_t result;
};

class WavWrites : public AudioFile, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WavWrites, HeaderSizesMatchTheDataAfterEveryBlock)
{
    const WriteCase &c = GetParam();
    std::string path = dir_.Join("out.wav");
    VME_FILE_OPEN_STRU req {};
    req.stSource = {VME_FILE_TYPE_PATH, path.data(), 0};
    req.uiFormat = VME_FILE_FORMAT_WAV;
    req.uiFormatTag = c.tag;
    req.uiSampleRate = c.rate;
    req.uiChannels = c.channels;
    req.uiBitsPerSample = c.bits;
    ASSERT_EQ(VME_File_Open(&file_, &req, VME_FILE_MODE_WRITE), c.result);
    // A refused row ends here, as there is no file to write to.
    if (c.result != VME_FILE_OK) {
        return;
    }
    std::vector<int16_t> tone = dodada_test::MakeSine(440.0, 6000.0, 16000, 160);
    // 10 ms at 16000 Hz whatever the file's rate, so most rows also need a conversion on the way
    // to the file.
    VME_AUDIO_FRAME_STRU frame {tone.data(), 320, 16000, 16, 1, 0, 0, 0, 0};
    for (int block = 1; block <= 3; ++block) {
        // A stereo file takes a second frame for its second channel; the same tone does, since
        // just sizes are checked.
        ASSERT_EQ(VME_File_Write_PreProcess(file_, &frame, c.channels == 2 ? &frame : nullptr), VME_FILE_OK);
        // Read while the file is still open for writing, so the header and the data must reach the
        // disk with each block and not at the close.
        std::vector<uint8_t> bytes = dodada_test::ReadFileBytes(path);
        ASSERT_GE(bytes.size(), 44U);
        // The RIFF size at byte 4 leaves out the first 8 bytes, and the data size at byte 40
        // leaves out the whole 44-byte header.
        EXPECT_EQ(Le32(bytes, 4), bytes.size() - 8) << "RIFF size after block " << block;
        EXPECT_EQ(Le32(bytes, 40), bytes.size() - 44) << "data size after block " << block;
        // Bytes per 10 ms: 48000 Hz, 8-bit stereo gives 48000 * 2 / 100 = 960. The G.711 rows give
        // rate 0 and are written at 8000 Hz with one byte per sample, so A-law stereo gives 160.
        uint32_t blockBytes = (c.tag == 1 ? c.rate * c.bits / 8 : 8000U) * c.channels / 100;
        EXPECT_EQ(bytes.size() - 44, blockBytes * static_cast<uint32_t>(block));
    }
}

// Writing is stricter than reading: 44100 Hz is refused here, though a WAV file at that rate can
// be read. Tag 131 again gives ERR_MEMORY, unlike the unknown tag 85.
INSTANTIATE_TEST_SUITE_P(
    AudioFile, WavWrites,
    ::testing::Values(WriteCase {"Pcm16kMono", 1, 16000, 1, 16, VME_FILE_OK},
                      WriteCase {"Pcm8BitStereo48k", 1, 48000, 2, 8, VME_FILE_OK},
                      WriteCase {"AlawStereo", 6, 0, 2, 8, VME_FILE_OK},
                      WriteCase {"Ulaw", 7, 0, 1, 8, VME_FILE_OK},
                      WriteCase {"Pcm44100Refused", 1, 44100, 1, 16, VME_FILE_ERR_REFUSED},
                      WriteCase {"ThreeChannelsRefused", 1, 16000, 3, 16, VME_FILE_ERR_REFUSED},
                      WriteCase {"G729NoCodec", 131, 0, 1, 8, VME_FILE_ERR_MEMORY},
                      WriteCase {"UnknownTagRefused", 85, 0, 1, 8, VME_FILE_ERR_REFUSED}),
    [](const auto &info) { return info.param.name; });

// sox is installed by scripts/install-deps.
bool Sox(const std::string &args)
{
    // The line goes through the shell, which splits it at spaces, so a path in args must not
    // contain one.
    std::string command = "sox " + args + " 2>/dev/null";
    // True when sox ran and reported success; a missing sox gives false and fails the assertion of
    // the caller.
    return std::system(command.c_str()) == 0;
}

struct G711Case {
    std::string name;
    // The name sox gives the coding, paired with the format tag the file layer uses for the same
    // one.
    const char *encoding;
    uint32_t tag;
};

class G711WithSox : public AudioFile, public ::testing::WithParamInterface<G711Case> {};

TEST_P(G711WithSox, SoxFileReadsBackAndOurFileSoxReads)
{
    std::string soxFile = dir_.Join("sox.wav");
    ASSERT_TRUE(Sox(std::string("-n -r 8000 -c 1 -e ") + GetParam().encoding + " " + soxFile +
                    " synth 0.5 sine 440 vol 0.5"));
    VME_FILE_OPEN_STRU req {};
    req.stSource = {VME_FILE_TYPE_PATH, soxFile.data(), 0};
    req.uiFormat = VME_FILE_FORMAT_WAV;
    req.fGain = 1.0F;
    ASSERT_EQ(VME_File_Open(&file_, &req, VME_FILE_MODE_READ), VME_FILE_OK);
    std::vector<int16_t> all;
    std::vector<int16_t> out;
    while (ReadFrame(out, 8000) == VME_FILE_OK) {
        all.insert(all.end(), out.begin(), out.end());
    }
    // Half a second at 8000 Hz, read as 50 blocks of 80 samples.
    ASSERT_EQ(all.size(), 4000U);
    // G.711 on a half-scale tone measures about 37 dB; 30 dB leaves a margin.
    EXPECT_GT(dodada_test::SineFitSnrDb(all, 440.0, 8000, 80), 30.0);
    VME_File_Close(file_);
    file_ = nullptr;

    // Two channels written by the file layer, decoded by sox to 16-bit.
    std::string ours = dir_.Join("ours.wav");
    std::string raw = dir_.Join("ours.raw");
    // Starts from zeros again so nothing of the read request is left over. Rate and bits stay 0,
    // which G.711 writing accepts.
    req = {};
    req.stSource = {VME_FILE_TYPE_PATH, ours.data(), 0};
    req.uiFormat = VME_FILE_FORMAT_WAV;
    req.uiFormatTag = GetParam().tag;
    req.uiChannels = 2;
    ASSERT_EQ(VME_File_Open(&file_, &req, VME_FILE_MODE_WRITE), VME_FILE_OK);
    std::vector<int16_t> tone = dodada_test::MakeSine(440.0, 16000.0, 8000, 4000);
    // A quarter of the other channel's level, so that swapped or mixed channels fail the
    // comparison below.
    std::vector<int16_t> quiet = dodada_test::MakeSine(440.0, 4000.0, 8000, 4000);
    // 80 samples are 10 ms at 8000 Hz, or 160 bytes, so the 4000 samples go out in 50 whole
    // blocks.
    for (size_t i = 0; i < 4000; i += 80) {
        VME_AUDIO_FRAME_STRU a {tone.data() + i, 160, 8000, 16, 1, 0, 0, 0, 0};
        VME_AUDIO_FRAME_STRU b {quiet.data() + i, 160, 8000, 16, 1, 0, 0, 0, 0};
        ASSERT_EQ(VME_File_Write_PreProcess(file_, &a, &b), VME_FILE_OK);
    }
    // Closed before sox opens the file, and nulled because TearDown closes file_ again.
    VME_File_Close(file_);
    file_ = nullptr;
    ASSERT_TRUE(Sox(ours + " -t raw -e signed -b 16 " + raw));
    std::vector<uint8_t> bytes = dodada_test::ReadFileBytes(raw);
    // 4000 sample pairs, two channels of two bytes each: 16000 bytes.
    ASSERT_EQ(bytes.size(), 4000U * 2 * 2);
    std::vector<int16_t> left;
    std::vector<int16_t> right;
    // Each 4 bytes are one pair, the first frame's channel and then the second's, low byte first.
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
        left.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
        right.push_back(static_cast<int16_t>(bytes[i + 2] | (bytes[i + 3] << 8)));
    }
    EXPECT_GT(dodada_test::SnrDb(tone, left), 30.0);
    EXPECT_GT(dodada_test::SnrDb(quiet, right), 30.0);
}

INSTANTIATE_TEST_SUITE_P(AudioFile, G711WithSox,
                         ::testing::Values(G711Case {"Alaw", "a-law", 6}, G711Case {"Ulaw", "u-law", 7}),
                         [](const auto &info) { return info.param.name; });

struct DecodedCase {
    std::string name;
    // sox chooses the file format from the extension.
    const char *file;
    const char *soxFormat;  // rate and channels of the file sox writes
};

class DecodedFiles : public AudioFile, public ::testing::WithParamInterface<DecodedCase> {};

TEST_P(DecodedFiles, SoxFileDecodesTo16kMonoThenEnds)
{
    std::string path = dir_.Join(GetParam().file);
    ASSERT_TRUE(Sox(std::string("-n ") + GetParam().soxFormat + " " + path + " synth 0.5 sine 1000 vol 0.5"));
    VME_FILE_OPEN_STRU req {};
    req.stSource = {VME_FILE_TYPE_PATH, path.data(), 0};
    req.uiFormat = VME_FILE_FORMAT_DECODED;
    req.fGain = 1.0F;
    req.iLoop = 1;
    ASSERT_EQ(VME_File_Open(&file_, &req, VME_FILE_MODE_READ), VME_FILE_OK);
    std::vector<int16_t> all;
    std::vector<int16_t> out;
    // The size check ends the loop if the layer should repeat the file without end; two passes
    // stay far below it.
    while (ReadFrame(out, 16000) == VME_FILE_OK && all.size() < 40000) {
        all.insert(all.end(), out.begin(), out.end());
    }
    // Played twice (one loop), each 0.5 s (the last block completed with
    // silence); decoding and conversion measure above 40 dB, 30 dB kept.
    EXPECT_NEAR(static_cast<double>(all.size()), 16000.0, 320.0);
    // 7600 of the 8000 samples of the first pass, which keeps the slice clear of the join between
    // the passes.
    std::vector<int16_t> first(all.begin(), all.begin() + 7600);
    EXPECT_GT(dodada_test::SineFitSnrDb(first, 1000.0, 16000, 800), 30.0);
    // Begins where the second pass starts, at 0.5 s * 16000 = 8000, and again stops 400 samples
    // short of its end.
    std::vector<int16_t> second(all.begin() + 8000, all.begin() + 15600);
    EXPECT_GT(dodada_test::SineFitSnrDb(second, 1000.0, 16000, 800), 30.0);
}

INSTANTIATE_TEST_SUITE_P(AudioFile, DecodedFiles,
                         ::testing::Values(DecodedCase {"Flac44kStereo", "tone.flac", "-r 44100 -c 2"},
                                           DecodedCase {"Ogg48kMono", "tone.ogg", "-r 48000 -c 1"},
                                           DecodedCase {"Wav8k", "tone.wav", "-r 8000 -c 1"}),
                         [](const auto &info) { return info.param.name; });

TEST_F(AudioFile, DecodedFilesAreLocalReadOnlyAndOneAtATime)
{
    std::string path = dir_.Join("tone.flac");
    ASSERT_TRUE(Sox("-n -r 16000 " + path + " synth 0.1 sine 500"));
    VME_FILE_OPEN_STRU req {};
    req.stSource = {VME_FILE_TYPE_PATH, path.data(), 0};
    req.uiFormat = VME_FILE_FORMAT_DECODED;
    EXPECT_EQ(VME_File_Open(&file_, &req, VME_FILE_MODE_WRITE), VME_FILE_ERR_REFUSED);
    std::string url = "http://127.0.0.1:9/tone.flac";
    // A URL is a well-formed path request, so it fails as content that cannot be opened and not as
    // a refused argument.
    req.stSource.pData = url.data();
    EXPECT_EQ(VME_File_Open(&file_, &req, VME_FILE_MODE_READ), VME_FILE_ERR_CONTENT) << "local files only";
    std::vector<uint8_t> bytes(1000, 0);
    req.stSource = {VME_FILE_TYPE_MEMORY, bytes.data(), 1000};
    EXPECT_EQ(VME_File_Open(&file_, &req, VME_FILE_MODE_READ), VME_FILE_ERR_REFUSED);
    req.stSource = {VME_FILE_TYPE_PATH, path.data(), 0};
    ASSERT_EQ(VME_File_Open(&file_, &req, VME_FILE_MODE_READ), VME_FILE_OK);
    // A handle of its own, because file_ must keep the first decoded file open while the second
    // open is tried.
    VME_FILE_STRU *second = nullptr;
    EXPECT_EQ(VME_File_Open(&second, &req, VME_FILE_MODE_READ), VME_FILE_ERR_CONTENT);
    VME_File_Close(file_);
    file_ = nullptr;
    ASSERT_EQ(VME_File_Open(&second, &req, VME_FILE_MODE_READ), VME_FILE_OK) << "free again after the close";
    // TearDown knows file_ alone, so this one is closed here.
    VME_File_Close(second);
}

TEST(G711, EveryCodeDecodesAndReencodesToItself)
{
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int code = 0; code < 256; ++code) {
        auto c = static_cast<uint8_t>(code);
        // No two A-law codes share a value, so the round trip can be required to be exact.
        EXPECT_EQ(VME_G711_AlawEncode(VME_G711_AlawDecode(c)), c) << code;
        uint8_t u = VME_G711_UlawEncode(VME_G711_UlawDecode(c));
        // mu-law has two codes for zero (0x7F and 0xFF).
        EXPECT_TRUE(u == c || (VME_G711_UlawDecode(c) == 0 && VME_G711_UlawDecode(u) == 0)) << code;
    }
}

}  // namespace
