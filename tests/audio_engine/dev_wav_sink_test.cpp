// The WAV device's render file: the file is a whole WAV after every block
// written, holding exactly the samples of the blocks written so far,
// whatever the sizes of the buffers handed over; close writes the rest; a
// new open empties the file; a path that cannot be created is refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "audio_engine/device/vme_dev_wav_sink.h"
#include "linuxdev_fixture.h"

namespace {

using linuxdev_test::ReadWav;

struct SinkCase {
    const char *name;
    uint32_t rate;
    size_t blockSamples;
    std::vector<size_t> buffers;  // samples per buffer handed over
};

class DevWavSink : public ::testing::TestWithParam<SinkCase> {
protected:
    dodada_test::TempDir dir_ {"wav_sink"};
};

TEST_P(DevWavSink, FileHoldsEveryWrittenBlockAndCloseWritesTheRest)
{
    const SinkCase &c = GetParam();
    const std::string path = dir_.Join("out.wav");
    CDevWavSink sink;
    ASSERT_TRUE(sink.Open(path.c_str(), c.rate, c.blockSamples * sizeof(int16_t)));
    int rate = 0;
    EXPECT_TRUE(ReadWav(path, &rate).empty()) << "an empty data chunk at first";
    EXPECT_EQ(rate, static_cast<int>(c.rate));
    std::vector<int16_t> handed;
    size_t written = 0;
    for (size_t count : c.buffers) {
        std::vector<int16_t> samples(count);
        for (size_t i = 0; i < count; ++i) {
            samples[i] = static_cast<int16_t>(static_cast<int32_t>((handed.size() + i) * 37 % 40000) - 20000);
        }
        ASSERT_TRUE(sink.Append(samples.data(), samples.size() * sizeof(int16_t)));
        handed.insert(handed.end(), samples.begin(), samples.end());
        if (handed.size() - written >= c.blockSamples) {
            written = handed.size();
        }
        // Read back while the sink is open: the blocks written so far, the
        // header's sizes (checked by ReadWav) counting exactly them.
        EXPECT_EQ(ReadWav(path, &rate), std::vector<int16_t>(handed.begin(), handed.begin() + written))
            << "after " << handed.size() << " samples";
    }
    EXPECT_TRUE(sink.Close());
    EXPECT_EQ(ReadWav(path, &rate), handed);
}

INSTANTIATE_TEST_SUITE_P(Blocks, DevWavSink,
                         ::testing::Values(SinkCase {"DeviceBuffersIn100ms", 44100, 4410, std::vector<size_t>(20, 512)},
                                           SinkCase {"EveryBuffer", 48000, 1, {1, 480, 333, 1024}},
                                           SinkCase {"UnevenBuffers", 48000, 1000, {1, 480, 333, 0, 1024, 7, 999, 2}},
                                           SinkCase {"BufferLargerThanABlock", 44100, 100, {50, 5000, 10}},
                                           SinkCase {"NothingHandedOver", 44100, 4410, {}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(DevWavSinkOpen, ReopenEmptiesTheFileAndAMissingFolderIsRefused)
{
    dodada_test::TempDir dir("wav_sink");
    const std::string path = dir.Join("out.wav");
    CDevWavSink sink;
    ASSERT_TRUE(sink.Open(path.c_str(), 44100, 2));
    std::vector<int16_t> samples(1000, 7);
    ASSERT_TRUE(sink.Append(samples.data(), samples.size() * sizeof(int16_t)));
    ASSERT_TRUE(sink.Open(path.c_str(), 48000, 2));
    int rate = 0;
    EXPECT_TRUE(ReadWav(path, &rate).empty());
    EXPECT_EQ(rate, 48000);
    EXPECT_FALSE(sink.Open(dir.Join("missing/out.wav").c_str(), 44100, 2));
    EXPECT_FALSE(sink.IsOpen());
    EXPECT_FALSE(sink.Append(samples.data(), 2)) << "nothing to append to";
}

}  // namespace
