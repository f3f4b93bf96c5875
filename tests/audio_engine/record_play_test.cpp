// Record and play slots over real files: playing local and remote files,
// the end of a remote file, recording modes (one side, mixed, two channels
// in A-law read back by sox), the microphone recording and refused starts
// that leave a slot as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio_engine/notify/vme_notify.h"
#include "audio_engine/record/vme_record_play.h"
#include "common/speech_fixture.h"
#include "common/temp_dir.h"
#include "vme_test_env.h"

namespace {

// Each notify as its id and its value, in the order raised. No lock guards the list, so Note has
// to run on the thread of the test that reads it.
std::vector<std::pair<int32_t, int32_t>> g_notes;

int32_t Note(const VME_NOTIFY_STRU *notify)
{
    // A notify without data is kept as -1, so it can't be taken for one that carries the value 0.
    // Any other data is read as one int32_t, whatever the id.
    g_notes.emplace_back(notify->iNotifyId, notify->pData != nullptr ? *static_cast<int32_t *>(notify->pData) : -1);
    return 0;
}

VME_RECORD_PARAMS_STRU Record(uint32_t mode, const char *codec, uint32_t rate)
{
    VME_RECORD_PARAMS_STRU params {};
    params.enMode = mode;
    (void)snprintf(params.cCodecName, sizeof(params.cCodecName), "%s", codec);
    params.iSampleFreq = rate;
    return params;
}

// Has sox decode the file at path into bare signed 16-bit samples next to it (path + ".raw"), and
// reads those. args go after the output name, where sox takes effects: "remix 1" keeps only the
// first channel. Without effects the file's own rate and channel count stay. The path goes to the
// shell unquoted, so it must hold no spaces. The result is empty when sox fails, so callers
// compare sizes or samples.
std::vector<int16_t> SoxSamples(const std::string &path, const std::string &args)
{
    std::string raw = path + ".raw";
    std::string command = "sox " + path + " -t raw -e signed -b 16 " + raw + " " + args + " 2>/dev/null";
    std::vector<int16_t> out;
    if (std::system(command.c_str()) != 0) {
        return out;
    }
    std::vector<uint8_t> bytes = dodada_test::ReadFileBytes(raw);
    // The low byte comes first: 0x34 0x12 gives 0x1234, and 0xFF 0xFF gives 65535, which the cast
    // turns into -1. Testing i + 1 drops an odd last byte and also holds for an empty file, where
    // size() - 1 would wrap around.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        out.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    }
    return out;
}

// Asks sox for one header field: "-c" gives the channel count, "-r" the rate, "-e" the encoding.
// The text is empty when sox is absent or can't read the file, so a comparison with the expected
// value then fails.
std::string SoxInfo(const std::string &path, const char *what)
{
    std::string command = "sox --i " + std::string(what) + " " + path + " 2>/dev/null";
    FILE *p = popen(command.c_str(), "r");
    char line[128] = {0};
    if (p != nullptr) {
        if (fgets(line, sizeof(line), p) == nullptr) {
            line[0] = '\0';
        }
        pclose(p);
    }
    std::string text(line);
    // sox ends its answer with a newline; without this loop "2\n" would not equal "2".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

class RecordPlay : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(VME_PlaySlot_Init(&play_), 0U);
        ASSERT_EQ(VME_RecordSlot_Init(&rec_), 0U);
        ASSERT_EQ(VME_Notify_SetCallBack(Note), 0U);
        g_notes.clear();
    }
    void TearDown() override
    {
        // The callback goes first, so nothing raised while the slots are released is added to
        // g_notes. The record rate is read without naming a slot, so it is shared by the whole
        // process: a test that ends while still recording would pass its rate on to the next one
        // without the reset.
        VME_Notify_ClearCallBack();
        VME_PlaySlot_Release(&play_);
        VME_RecordSlot_Release(&rec_);
        VME_MultdEroro_ResetRecordRate();
    }
    // The struct returned points into the string kept in paths_, not to a copy. Use it before the
    // next call of Path, since a growing vector may move its strings. The tests also find the
    // latest file through paths_.back().
    VME_AUDIO_FILE_STRU Path(const std::string &name)
    {
        paths_.push_back(dir_.Join(name));
        return {VME_FILE_TYPE_PATH, paths_.back().data(), 0};
    }
    // A raw 16 kHz file of count samples of a tone.
    VME_AUDIO_FILE_STRU RawTone(const std::string &name, int count, double frequency)
    {
        VME_AUDIO_FILE_STRU source = Path(name);
        std::vector<int16_t> tone = dodada_test::MakeSine(frequency, 8000.0, 16000, count);
        FILE *f = fopen(paths_.back().c_str(), "wb");
        // EXPECT, since gtest's ASSERT macros return without a value and can't stand in a function
        // that returns one.
        EXPECT_NE(f, nullptr);
        fwrite(tone.data(), 2, tone.size(), f);
        fclose(f);
        return source;
    }
    // Writes one 10 ms block starting at sample at: at 16000 Hz, rate / 50 is 320 bytes, or 160
    // samples of two bytes. The caller keeps at + rate / 100 within the tone. A failed ASSERT here
    // leaves only Feed, and the test goes on.
    void Feed(VME_PCMPOOL_STRU *pool, const std::vector<int16_t> &tone, size_t at, int32_t rate)
    {
        VME_AUDIO_FRAME_STRU frame {const_cast<int16_t *>(tone.data() + at), rate / 50, rate, 16, 1, 0, 0, 0, 0};
        ASSERT_EQ(VME_PCMPool_Write(pool, &frame), 0);
    }

    vme_test::LogFolder log_;
    dodada_test::TempDir dir_ {"record_play"};
    std::vector<std::string> paths_ = std::vector<std::string>(0);
    VME_PLAY_COMMON_STRU play_ {};
    VME_RECORD_COMMON_STRU rec_ {};
};

TEST_F(RecordPlay, LocalPlayingReadsTheFileAtTheFramesRate)
{
    // 480 samples are 10 ms at 48 kHz, the highest rate used here, so the block fits. The file is
    // at 16 kHz and lasts 100 ms, so reading one block doesn't reach its end.
    std::vector<int16_t> out(480);
    VME_AUDIO_FRAME_STRU frame {out.data(), 0, 48000, 16, 1, 0, 0, 0, 0};
    EXPECT_EQ(VME_MultdEroro_LocalPlaying(&play_, &frame), VME_RP_ERR_NO_FILE);
    VME_AUDIO_FILE_STRU source = RawTone("tone.pcm", 1600, 500.0);
    VME_PLAY_FILE_PARAMS_STRU params {0, VME_FILE_FORMAT_RAW, 1.0F, 0};
    ASSERT_EQ(VME_MultdEroro_StartPlayingFileCommon(&play_, &source, &params), 0U);
    uint32_t state = 0;
    ASSERT_EQ(VME_MultdEroro_IsPlayingFile(&play_, &state), 0U);
    EXPECT_EQ(state, 1U);
    EXPECT_EQ(VME_MultdEroro_LocalPlaying(&play_, &frame), 0U);
    EXPECT_EQ(frame.iBytes, 960) << "10 ms at 48 kHz";
    // The slot still plays, so this refusal is about the rate alone; 10 ms at 22050 Hz would be
    // 220.5 samples.
    frame.iFrequency = 22050;
    EXPECT_EQ(VME_MultdEroro_LocalPlaying(&play_, &frame), VME_RP_ERR_REQUEST);
}

struct PlayOpenCase {
    std::string name;
    uint32_t format;
    bool missing;
    uint32_t result;
};

class PlayOpenFailures : public RecordPlay, public ::testing::WithParamInterface<PlayOpenCase> {};

// Starts a good file, then a second start that must fail. The second asks for other settings too
// (scaling 2.0, mixing on), so a start that stored its parameters before it failed would show in
// iMixWithMic, and one that dropped the old file would show in pFile.
TEST_P(PlayOpenFailures, MappedAndTheSlotKeepsItsFile)
{
    VME_AUDIO_FILE_STRU good = RawTone("good.pcm", 1600, 500.0);
    VME_PLAY_FILE_PARAMS_STRU params {0, VME_FILE_FORMAT_RAW, 1.0F, 0};
    ASSERT_EQ(VME_MultdEroro_StartPlayingFileCommon(&play_, &good, &params), 0U);
    VME_FILE_STRU *before = play_.pFile;
    VME_AUDIO_FILE_STRU bad = GetParam().missing ? Path("no/such.wav") : good;
    VME_PLAY_FILE_PARAMS_STRU badParams {0, GetParam().format, 2.0F, 1};
    EXPECT_EQ(VME_MultdEroro_StartPlayingFileCommon(&play_, &bad, &badParams), GetParam().result);
    EXPECT_EQ(play_.pFile, before);
    EXPECT_EQ(play_.iMixWithMic, 0);
}

// The format is refused even though the file exists, while the other two cases fail on opening:
// one has no file, the other has bare samples where format 1 needs a WAV header. gtest allows only
// letters, digits and underscores in these names.
INSTANTIATE_TEST_SUITE_P(RecordPlay, PlayOpenFailures,
                         ::testing::Values(PlayOpenCase {"FormatTwoRefused", 2, false, VME_RP_ERR_REQUEST},
                                           PlayOpenCase {"MissingFile", 1, true, VME_RP_ERR_OPEN},
                                           PlayOpenCase {"NotAWav", 1, false, VME_RP_ERR_OPEN}),
                         [](const auto &info) { return info.param.name; });

TEST_F(RecordPlay, RemoteFileThatEndsNotifiesOnceAndStops)
{
    VME_AUDIO_FILE_STRU source = RawTone("remote.pcm", 480, 500.0);  // three blocks
    VME_PLAY_FILE_PARAMS_STRU params {0, VME_FILE_FORMAT_RAW, 1.0F, 1};
    ASSERT_EQ(VME_MultdEroro_StartPlayingFileCommon(&play_, &source, &params), 0U);
    std::vector<int16_t> mic(160, 100);
    std::vector<int16_t> out(160, 0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(VME_MultdEroro_RemotePlaying(&play_, 16000, mic.data(), out.data(), 7), 0U);
    }
    // 480 samples make exactly three blocks of 160, and the third still returns 0. The end is
    // found only by the fourth call, which raises the notify with the 7 passed in; the fifth finds
    // no file and raises nothing more.
    EXPECT_EQ(VME_MultdEroro_RemotePlaying(&play_, 16000, mic.data(), out.data(), 7), VME_FILE_END);
    EXPECT_EQ(VME_MultdEroro_RemotePlaying(&play_, 16000, mic.data(), out.data(), 7), VME_RP_ERR_NO_FILE);
    EXPECT_EQ(g_notes, (std::vector<std::pair<int32_t, int32_t>> {{VME_REMOTE_PLAY_END_NOTIFY, 7}}));
    // Starts at 1, so that the 0 expected below must have been written by the call.
    uint32_t state = 1;
    ASSERT_EQ(VME_MultdEroro_IsPlayingFile(&play_, &state), 0U);
    EXPECT_EQ(state, 0U);
    EXPECT_EQ(play_.uiState, VME_SLOT_STOPPED);
}

TEST_F(RecordPlay, RemotePlayMixesWithTheMicrophoneOrReplacesIt)
{
    // 3200 zero bytes are 1600 samples, or ten blocks at 16 kHz, so neither of the two calls
    // reaches the end. As the file adds nothing, out shows the microphone alone: 1000 while
    // mixing, 0 once mixing is off. The switch is made while playing and holds from the next
    // block.
    std::vector<uint8_t> silence(3200, 0);
    VME_AUDIO_FILE_STRU source {VME_FILE_TYPE_MEMORY, silence.data(), 3200};
    VME_PLAY_FILE_PARAMS_STRU params {0, VME_FILE_FORMAT_RAW, 1.0F, 1};
    ASSERT_EQ(VME_MultdEroro_StartPlayingFileCommon(&play_, &source, &params), 0U);
    std::vector<int16_t> mic(160, 1000);
    std::vector<int16_t> out(160, 0);
    ASSERT_EQ(VME_MultdEroro_RemotePlaying(&play_, 16000, mic.data(), out.data(), 0), 0U);
    EXPECT_EQ(out[80], 1000) << "silent file mixed with the microphone";
    ASSERT_EQ(VME_MultdEroro_SetMixWithMic(&play_, 0), 0U);
    ASSERT_EQ(VME_MultdEroro_RemotePlaying(&play_, 16000, mic.data(), out.data(), 0), 0U);
    EXPECT_EQ(out[80], 0) << "the file replaces the microphone";
}

TEST_F(RecordPlay, PausingAStoppedSlotChangesNothing)
{
    // Both calls report success on a stopped slot, so a caller can't tell from the result that the
    // pause and the scaling of 3.0 were dropped.
    ASSERT_EQ(VME_MultdEroro_PausePlayingFile(&play_, 1), 0U);
    ASSERT_EQ(VME_MultdEroro_SetFilePlayoutScaling(&play_, 3.0F), 0U);
    EXPECT_EQ(play_.uiState, VME_SLOT_STOPPED);
    EXPECT_EQ(play_.bPaused, 0);
    EXPECT_EQ(play_.fVolumeScaling, 1.0F);
}

TEST_F(RecordPlay, UnknownCodecLeavesTheRecordingAsItWas)
{
    VME_AUDIO_FILE_STRU sink = Path("first.wav");
    VME_RECORD_PARAMS_STRU good = Record(VME_RECORD_SENT, "L16", 16000);
    ASSERT_EQ(VME_MutdEroro_StartRecordingCommon(&rec_, &sink, &good), 0U);
    EXPECT_EQ(VME_MultdEroro_GetRecordRate(), 16000U);
    VME_FILE_STRU *before = rec_.pFile;
    VME_AUDIO_FILE_STRU other = Path("second.wav");
    VME_RECORD_PARAMS_STRU bad = Record(VME_RECORD_SENT, "G722", 48000);
    EXPECT_EQ(VME_MutdEroro_StartRecordingCommon(&rec_, &other, &bad), VME_RP_ERR_REQUEST);
    // The codec is a good one here, so the mode alone causes the refusal. Both refused starts ask
    // for 48000, which would show in the record rate if it were set before the checks.
    VME_RECORD_PARAMS_STRU badMode = Record(4, "L16", 48000);
    EXPECT_EQ(VME_MutdEroro_StartRecordingCommon(&rec_, &other, &badMode), VME_RP_ERR_REQUEST);
    EXPECT_EQ(rec_.pFile, before);
    EXPECT_EQ(VME_MultdEroro_GetRecordRate(), 16000U);
}

TEST_F(RecordPlay, StereoAlawRecordingHoldsSentLeftAndReceivedRight)
{
    VME_AUDIO_FILE_STRU sink = Path("call.wav");
    VME_RECORD_PARAMS_STRU params = Record(VME_RECORD_STEREO, "PCMA", 16000);
    ASSERT_EQ(VME_MutdEroro_StartRecordingCommon(&rec_, &sink, &params), 0U);
    // One second for each side, with different tones, so swapped channels would fail the fits
    // below. Each round feeds both pools one block before it is recorded. The file comes out at
    // 8000 Hz although 16000 was asked for, hence 8000 samples per channel.
    std::vector<int16_t> sent = dodada_test::MakeSine(500.0, 8000.0, 16000, 16000);
    std::vector<int16_t> received = dodada_test::MakeSine(1000.0, 8000.0, 16000, 16000);
    for (size_t at = 0; at < sent.size(); at += 160) {
        Feed(rec_.pPoolA, sent, at, 16000);
        Feed(rec_.pPoolB, received, at, 16000);
        ASSERT_EQ(VME_MultdEroro_FrameRecording(&rec_, 1, 1, VME_RECORD_STEREO), 0U);
    }
    ASSERT_EQ(VME_MutdEroro_StopChannelRecording(&rec_), 0U);
    std::string path = paths_.back();
    EXPECT_EQ(SoxInfo(path, "-c"), "2");
    EXPECT_EQ(SoxInfo(path, "-r"), "8000");
    EXPECT_EQ(SoxInfo(path, "-e"), "A-law");
    std::vector<int16_t> left = SoxSamples(path, "remix 1");
    std::vector<int16_t> right = SoxSamples(path, "remix 2");
    ASSERT_EQ(left.size(), 8000U);
    // A-law after 16 -> 8 kHz conversion measures above 30 dB; 25 kept.
    EXPECT_GT(dodada_test::SineFitSnrDb(left, 500.0, 8000, 400), 25.0);
    EXPECT_GT(dodada_test::SineFitSnrDb(right, 1000.0, 8000, 400), 25.0);
}

TEST_F(RecordPlay, MixedModeWithOnlyTheReceivedSideWritesItMixedWithSilence)
{
    VME_AUDIO_FILE_STRU sink = Path("received.wav");
    VME_RECORD_PARAMS_STRU params = Record(VME_RECORD_MIXED, "L16", 16000);
    ASSERT_EQ(VME_MutdEroro_StartRecordingCommon(&rec_, &sink, &params), 0U);
    std::vector<int16_t> received = dodada_test::MakeSine(700.0, 8000.0, 16000, 1600);
    for (size_t at = 0; at < received.size(); at += 160) {
        // With the pool still empty the call succeeds but must write nothing: a block of silence
        // written here would make the file longer than what was received, and the comparison at
        // the end would fail.
        ASSERT_EQ(VME_MultdEroro_FrameRecording(&rec_, 0, 1, VME_RECORD_MIXED), 0U) << "waits for the frame";
        Feed(rec_.pPoolB, received, at, 16000);
        ASSERT_EQ(VME_MultdEroro_FrameRecording(&rec_, 0, 1, VME_RECORD_MIXED), 0U);
    }
    ASSERT_EQ(VME_MutdEroro_StopChannelRecording(&rec_), 0U);
    std::vector<int16_t> written = SoxSamples(paths_.back(), "");
    // An exact match is possible because L16 at an unchanged rate loses nothing and silence adds
    // nothing in the mix.
    EXPECT_EQ(written, received);
}

TEST_F(RecordPlay, MicrophoneRecordingWritesFramesAndItsStopResetsTheRate)
{
    // The slot has no file yet either, but a frame without samples is answered with the request
    // error, so the frame is checked before the file.
    VME_AUDIO_FRAME_STRU none {nullptr, 0, 16000, 16, 1, 0, 0, 0, 0};
    EXPECT_EQ(VME_MultdEroro_RecordSound(&rec_, &none), VME_RP_ERR_REQUEST);
    std::vector<int16_t> tone = dodada_test::MakeSine(400.0, 8000.0, 48000, 480);
    // The byte count is left at 0, yet ten calls write 4800 samples, 480 each: the length is taken
    // from the rate, not from this field.
    VME_AUDIO_FRAME_STRU frame {tone.data(), 0, 48000, 16, 1, 0, 0, 0, 0};
    EXPECT_EQ(VME_MultdEroro_RecordSound(&rec_, &frame), VME_RP_ERR_NO_FILE);
    VME_AUDIO_FILE_STRU sink = Path("mic.wav");
    VME_RECORD_PARAMS_STRU params = Record(VME_RECORD_STEREO, "L16", 48000);  // no stereo for the microphone
    ASSERT_EQ(VME_Conf_StartRecordingMicrophone(&rec_, &sink, &params), 0U);
    uint32_t recording = 0;
    ASSERT_EQ(VME_MultdEroro_IsRecording(&rec_, &recording), 0U);
    EXPECT_EQ(recording, 1U);
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(VME_MultdEroro_RecordSound(&rec_, &frame), 0U);
    }
    EXPECT_EQ(VME_MultdEroro_GetRecordRate(), 48000U);
    ASSERT_EQ(VME_MutdEroro_StopRecordingCommon(&rec_), 0U);
    EXPECT_EQ(VME_MultdEroro_GetRecordRate(), 8000U);
    EXPECT_EQ(SoxInfo(paths_.back(), "-c"), "1");
    EXPECT_EQ(SoxSamples(paths_.back(), "").size(), 4800U);
}

}  // namespace
