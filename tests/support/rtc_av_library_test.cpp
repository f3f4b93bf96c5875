// libavformat and libavcodec are opened by the first caller, not at start:
// a process that decodes nothing never maps them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/rtc_av_library.h"

namespace {

// True when a shared object whose path contains name is mapped.
bool Mapped(const std::string &name)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(name) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(AvLibrary, OpenedOnFirstUseWithEveryCall)
{
    EXPECT_FALSE(Mapped("libavcodec.so")) << "linked or opened before first use";
    EXPECT_FALSE(Mapped("libavformat.so"));

    const RtcAvLibrary *av = RtcAvLibraryGet();
    ASSERT_NE(av, nullptr);
    EXPECT_TRUE(Mapped("libavcodec.so"));
    EXPECT_TRUE(Mapped("libavformat.so"));
    EXPECT_EQ(RtcAvLibraryGet(), av) << "opened once";

    // Every slot resolved, and the calls are the libraries' own.
    const auto *slots = reinterpret_cast<void *const *>(av);
    for (size_t i = 0; i < sizeof(RtcAvLibrary) / sizeof(void *); ++i) {
        EXPECT_NE(slots[i], nullptr) << "slot " << i;
    }
    const AVCodec *pcm = av->avcodec_find_decoder(AV_CODEC_ID_PCM_S16LE);
    ASSERT_NE(pcm, nullptr);
    EXPECT_STREQ(pcm->name, "pcm_s16le");
    AVPacket *packet = av->av_packet_alloc();
    ASSERT_NE(packet, nullptr);
    av->av_packet_free(&packet);
    EXPECT_EQ(packet, nullptr);
}

}  // namespace
