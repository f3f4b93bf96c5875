/*
 * Checks a DTMF digit generator through its C calls, from table lookups to finished samples. A
 * digit goes through create, init with tone length, pause length and level, start, and generate
 * calls repeated until the state leaves 1; a one-shot call makes a tone frame without that object.
 * The samples are judged by their peak, by silence in the pause and by Goertzel power at the group
 * frequencies. The remaining checks cover refused settings, digits, pointers and rates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio_engine/signal/dtmf.h"
#include "vme_tone.h"

namespace {

using vme_test::GoertzelPower;

VME_DTMF_SETTINGS_STRU Settings(uint16_t tone, uint16_t pause, uint16_t level)
{
    return VME_DTMF_SETTINGS_STRU{tone, pause, level};
}

TEST(DtmfTables, CoefficientsAndGains)
{
    // The values equal 8192 * cos(2 * pi * f / rate), rounded: for 697 Hz at 8 kHz, 8192 * 0.85387
    // = 6994.9.
    EXPECT_EQ(VME_Dtmf_Coefficient(0, 8000), 6995);    // 697 Hz at 8 kHz
    EXPECT_EQ(VME_Dtmf_Coefficient(7, 48000), 8006);   // 1633 Hz at 48 kHz
    EXPECT_EQ(VME_Dtmf_Coefficient(0, 44100), 6995);   // other rates use 8 kHz
    // These gains fit a fall of 1 dB per level: 2853 * 10^(-4/20) = 1800 and 2853 * 10^(-23/20) =
    // 202.
    EXPECT_EQ(VME_Dtmf_LevelGain(0), 2853);
    EXPECT_EQ(VME_Dtmf_LevelGain(4), 1800);
    EXPECT_EQ(VME_Dtmf_LevelGain(23), 202);
}

TEST(DtmfGenerator, DigitOneAtEightKilohertz)
{
    VME_DTMF_STRU *object = nullptr;
    ASSERT_EQ(VME_Dtmf_Create(&object, nullptr), VME_DTMF_OK);
    const VME_DTMF_SETTINGS_STRU settings = Settings(100, 100, 4);
    ASSERT_EQ(VME_Dtmf_Init(object, &settings, 1, 8000), VME_DTMF_OK);
    ASSERT_EQ(VME_Dtmf_Start(object, 1), VME_DTMF_OK);
    // The refused second start must leave digit 1 playing; the 697 and 1209 Hz checks below depend
    // on it.
    EXPECT_EQ(VME_Dtmf_Start(object, 2), VME_DTMF_ERR_BUSY);

    // The filler is not zero, so samples the generator left alone can be told from the silence of
    // the pause.
    std::vector<int16_t> out(2000, 12345);
    // Generate in 10 ms frames as the send stream does.
    uint32_t total = 0;
    while (VME_Dtmf_GetState(object) == 1) {
        // count is the number asked for on entry and the number written on return. 80 samples are
        // 10 ms at 8 kHz, so 100 ms of tone and 100 ms of pause take 20 calls.
        VME_DTMF_BUFFER_STRU buffer{out.data() + total, 80};
        ASSERT_EQ(VME_Dtmf_Generate(object, &buffer), VME_DTMF_OK);
        ASSERT_EQ(buffer.count, 80u);
        total += buffer.count;
        // Stops the test inside the 2000 samples of out if the state never leaves 1.
        ASSERT_LE(total, 1600u);
    }
    EXPECT_EQ(total, 1600u);

    int peak = 0;
    for (int i = 0; i < 800; ++i) {
        peak = std::max(peak, std::abs(static_cast<int>(out[static_cast<size_t>(i)])));
    }
    // Nominal bound 2 x 1800 x 8 = 28800; the truncating Q12 recursion lets
    // the amplitude creep slightly (measured 28856), so allow 1 %.
    EXPECT_LE(peak, 29100);
    EXPECT_GT(peak, 20000);
    for (int i = 800; i < 1600; ++i) {
        ASSERT_EQ(out[static_cast<size_t>(i)], 0) << "pause sample " << i;
    }
    EXPECT_EQ(out[1600], 12345) << "nothing written past the digit";

    // The two tones carry the energy; the other group frequencies do not.
    const double low = GoertzelPower(out.data(), 800, 697, 8000);
    const double high = GoertzelPower(out.data(), 800, 1209, 8000);
    for (double other : {770.0, 852.0, 941.0, 1336.0, 1477.0, 1633.0}) {
        // The factor 100 keeps the other frequencies at least 20 dB below the weaker of the two
        // tones.
        EXPECT_LT(GoertzelPower(out.data(), 800, other, 8000) * 100, std::min(low, high)) << other << " Hz";
    }
    // Equal levels for both tones (within 1 dB).
    EXPECT_NEAR(10 * std::log10(low / high), 0.0, 1.0);

    VME_DTMF_BUFFER_STRU after{out.data(), 80};
    EXPECT_EQ(VME_Dtmf_Generate(object, &after), VME_DTMF_ERR_NOT_PLAYING);
    EXPECT_EQ(VME_Dtmf_Destroy(object), VME_DTMF_OK);
}

TEST(DtmfGenerator, AskingForMoreThanRemainsEndsTheDigit)
{
    VME_DTMF_STRU object{};
    VME_DTMF_STRU *handle = nullptr;
    ASSERT_EQ(VME_Dtmf_Create(&handle, &object), VME_DTMF_OK);
    const VME_DTMF_SETTINGS_STRU settings = Settings(40, 40, 10);
    ASSERT_EQ(VME_Dtmf_Init(handle, &settings, 1, 16000), VME_DTMF_OK);
    ASSERT_EQ(VME_Dtmf_Start(handle, 11), VME_DTMF_OK);
    std::vector<int16_t> out(4000);
    // count comes back cut to what is left, 640 samples of tone and 640 of pause, and the same
    // call ends the digit.
    VME_DTMF_BUFFER_STRU buffer{out.data(), 4000};
    ASSERT_EQ(VME_Dtmf_Generate(handle, &buffer), VME_DTMF_OK);
    EXPECT_EQ(buffer.count, 1280u);  // 80 ms at 16 kHz
    EXPECT_EQ(VME_Dtmf_GetState(handle), 0);
    EXPECT_GT(GoertzelPower(out.data(), 640, 941, 16000), 1000.0);   // '#' = 941 + 1477
    EXPECT_GT(GoertzelPower(out.data(), 640, 1477, 16000), 1000.0);
    EXPECT_EQ(VME_Dtmf_Destroy(handle), VME_DTMF_OK);  // caller's record: not freed
}

struct RefusedCase {
    std::string name;
    VME_DTMF_SETTINGS_STRU settings;
    uint32_t repeat;
};

// GoogleTest finds this overload by argument lookup and prints the case name instead of the raw
// bytes of the record.
void PrintTo(const RefusedCase &c, std::ostream *os)
{
    *os << c.name;
}

class DtmfRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(DtmfRefused, InitAnswersThree)
{
    VME_DTMF_STRU object{};
    EXPECT_EQ(VME_Dtmf_Init(&object, &GetParam().settings, GetParam().repeat, 8000), VME_DTMF_ERR_INVALID);
}

// Each row changes one value of 100, 100, 10 with repeat 1, a set that ArgumentChecks shows to be
// accepted, so a failing row points at that value.
INSTANTIATE_TEST_SUITE_P(Settings, DtmfRefused,
                         ::testing::Values(RefusedCase{"LevelThree", {100, 100, 3}, 1},
                                           RefusedCase{"LevelTwentyFour", {100, 100, 24}, 1},
                                           RefusedCase{"Tone35ms", {35, 100, 10}, 1},
                                           RefusedCase{"Pause210ms", {100, 210, 10}, 1},
                                           RefusedCase{"Tone30ms", {30, 100, 10}, 1},
                                           RefusedCase{"RepeatTwo", {100, 100, 10}, 2}),
                         [](const auto &info) { return info.param.name; });

TEST(DtmfGenerator, ArgumentChecks)
{
    VME_DTMF_STRU object{};
    const VME_DTMF_SETTINGS_STRU settings = Settings(100, 100, 10);
    EXPECT_EQ(VME_Dtmf_Init(nullptr, &settings, 1, 8000), VME_DTMF_ERR_NULL);
    // Digit codes run from 0 to 15, and Start applies the same limit as CheckDigit.
    EXPECT_EQ(VME_Dtmf_CheckDigit(15), VME_DTMF_OK);
    EXPECT_EQ(VME_Dtmf_CheckDigit(16), VME_DTMF_ERR_INVALID);
    ASSERT_EQ(VME_Dtmf_Init(&object, &settings, 1, 8000), VME_DTMF_OK);
    EXPECT_EQ(VME_Dtmf_Start(&object, 16), VME_DTMF_ERR_INVALID);
    EXPECT_EQ(VME_Dtmf_Start(nullptr, 1), VME_DTMF_ERR_NULL);
}

TEST(DtmfGenerateTone, OneShotFrame)
{
    const VME_DTMF_SETTINGS_STRU settings = Settings(100, 100, 6);
    std::vector<int16_t> out(480, 7);
    VME_DTMF_FRAME_STRU frame{out.data(), 960, 48000};
    ASSERT_EQ(VME_Dtmf_GenerateTone(&settings, 5, &frame), VME_DTMF_OK);
    EXPECT_EQ(frame.byteLength, 960);
    EXPECT_GT(GoertzelPower(out.data(), 480, 770, 48000), 1000.0);   // '5' = 770 + 1336
    EXPECT_GT(GoertzelPower(out.data(), 480, 1336, 48000), 1000.0);

    std::vector<int16_t> untouched(441, 7);
    // Unlike the coefficient lookup, which falls back to 8 kHz, this call refuses 44100 Hz and
    // must leave the samples and byteLength as they were.
    VME_DTMF_FRAME_STRU refused{untouched.data(), 882, 44100};
    EXPECT_EQ(VME_Dtmf_GenerateTone(&settings, 5, &refused), VME_DTMF_ERR_ALLOC);
    EXPECT_EQ(refused.byteLength, 882);
    EXPECT_EQ(untouched, std::vector<int16_t>(441, 7));
}

}  // namespace
