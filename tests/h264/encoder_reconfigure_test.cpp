// Control records changed while an encoder is running, as the engine does when
// a call's picture size or rate changes: every change of size (smaller,
// larger, turned), rate-control type, rate, key interval and profile, after
// an odd and an even number of frames and with one and two slice threads,
// encodes on without touching memory outside the encoder's blocks (the test
// runs under ASan), starts a new sequence when the change needs one, and the
// stream decodes in the own decoder at the size of each part.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "codec_fixture.h"
#include "decoder_host.h"
#include "dodada/vl264_encoder.h"
#include "encoder_host.h"
#include "scratch_dir.h"

namespace {

using h264_test::DecoderHost;
using h264_test::EncoderHost;
using h264_test::GoodCtrl;

constexpr int kMaxWidth = 640;
constexpr int kMaxHeight = 480;

// One testsrc2 clip per picture size, made once per program.
const std::vector<uint8_t> &Clip(int width, int height, int frames)
{
    static dodada_scratch::ScratchDir scratch("h264reconf");
    static std::map<std::pair<int, int>, std::vector<uint8_t>> clips;
    std::vector<uint8_t> &clip = clips[{width, height}];
    if (clip.empty()) {
        clip = dodada_fixture::MakeI420Clip(scratch.Path(), "testsrc2", width, height, frames);
    }
    return clip;
}

struct Part {
    int width;
    int height;
    uint32_t rcType;
    int32_t kbps;
    int32_t keyInterval;
    uint32_t profile;
    int frames;
};

struct Case {
    const char *name;
    int threads;
    Part before;
    Part after;
    bool newSequence;  // the change restarts the sequence with an IDR frame
};

IVL264E_CTRL_PARAM CtrlOf(const Part &p)
{
    IVL264E_CTRL_PARAM c = GoodCtrl(p.width, p.height);
    c.eRcType = p.rcType;
    c.iBitRate = p.kbps;
    c.iMaxBitRate = p.kbps * 3 / 2;
    c.iKeyInterval = p.keyInterval;
    c.eProfile = p.profile;
    c.bDct8x8 = p.profile == 100 ? 1U : 0U;
    return c;
}

// Encodes the part's frames; returns the frame types.
std::vector<int> EncodePart(IVL264E_HANDLE handle, const Part &p)
{
    constexpr int kClipFrames = 8;
    const std::vector<uint8_t> &clip = Clip(p.width, p.height, kClipFrames);
    EXPECT_FALSE(clip.empty()) << "ffmpeg made no clip";
    const size_t luma = static_cast<size_t>(p.width) * p.height;
    const size_t frameBytes = luma * 3 / 2;
    std::vector<int> types;
    for (int f = 0; f < p.frames && !clip.empty(); f++) {
        // A copy per frame: the encoder gets exactly the picture's bytes.
        const size_t at = static_cast<size_t>(f % kClipFrames) * frameBytes;
        std::vector<uint8_t> picture(clip.begin() + static_cast<ptrdiff_t>(at),
                                     clip.begin() + static_cast<ptrdiff_t>(at + frameBytes));
        IVL264E_INARGS in{};
        in.pY = picture.data();
        in.pU = picture.data() + luma;
        in.pV = picture.data() + luma + luma / 4;
        for (int32_t &id : in.iLTRFIdxArray) {
            id = -1;
        }
        IVL264E_OUTARGS out{};
        EXPECT_EQ(IVL264E_Encode(handle, &in, &out), 0U) << "frame " << f;
        types.push_back(out.eFrmType);
    }
    return types;
}

TEST(EncoderReconfigure, SettingsChangesAcrossSizesAndRates)
{
    // width, height, type, kbit/s, key interval, profile, frames
    const Part vga{640, 480, 1, 800, 0, 66, 1};
    const Case cases[] = {
        {"smaller after one frame", 1, vga, {320, 240, 1, 800, 0, 66, 3}, true},
        {"smaller after two frames", 1, {640, 480, 1, 800, 0, 66, 2}, {320, 240, 1, 800, 0, 66, 3}, true},
        {"larger after three frames", 1, {176, 144, 1, 300, 0, 66, 3}, {640, 480, 1, 300, 0, 66, 3}, true},
        {"turned after one frame", 1, vga, {480, 640, 1, 800, 0, 66, 3}, true},
        {"another rate-control type", 1, vga, {640, 480, 0, 800, 0, 66, 3}, true},
        {"type 2 from type 0", 1, {352, 288, 0, 500, 0, 66, 3}, {352, 288, 2, 500, 0, 66, 3}, true},
        {"rate only", 1, vga, {640, 480, 1, 200, 0, 66, 3}, false},
        {"rate and size", 1, vga, {320, 180, 1, 150, 0, 66, 3}, true},
        {"key interval", 1, vga, {640, 480, 1, 800, 30, 66, 3}, true},
        {"profile", 1, vga, {640, 480, 1, 800, 0, 100, 3}, true},
        {"smaller with two slice threads", 2, vga, {320, 240, 1, 600, 0, 66, 3}, true},
        {"larger with two slice threads", 2, {320, 240, 2, 400, 0, 66, 3}, {640, 480, 2, 900, 0, 66, 3}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EncoderHost host;
        IVL264E_INIT_PARAM init = host.InitParam(kMaxWidth, kMaxHeight, c.threads);
        IVL264E_HANDLE handle = nullptr;
        ASSERT_EQ(IVL264E_Create(&handle, &init), 0U);
        IVL264E_CTRL_PARAM first = CtrlOf(c.before);
        ASSERT_EQ(IVL264E_Control(handle, IVL264E_CTRL_SET, &first), 0U);
        const std::vector<int> before = EncodePart(handle, c.before);
        const size_t unitsBefore = host.nals.size();
        IVL264E_CTRL_PARAM second = CtrlOf(c.after);
        ASSERT_EQ(IVL264E_Control(handle, IVL264E_CTRL_SET, &second), 0U);
        const std::vector<int> after = EncodePart(handle, c.after);
        ASSERT_EQ(IVL264E_Delete(handle), 0U);
        EXPECT_TRUE(host.live.empty());
        ASSERT_EQ(before.size(), static_cast<size_t>(c.before.frames));
        ASSERT_EQ(after.size(), static_cast<size_t>(c.after.frames));
        EXPECT_EQ(before[0], 3);
        EXPECT_EQ(after[0], c.newSequence ? 3 : 0);
        for (size_t f = 1; f < after.size(); f++) {
            EXPECT_EQ(after[f], 0) << "frame " << f << " after the change";
        }

        // The stream decodes: every picture of each part at that part's size.
        DecoderHost decoder;
        std::vector<std::pair<int, int>> sizes;
        for (size_t i = 0; i < host.nals.size(); i++) {
            const uint32_t code = decoder.Feed(host.nals[i].bytes);
            ASSERT_EQ(code, 0U) << "unit " << i << ": " << decoder.LastLog();
            if (decoder.out.bPictureOut != 0) {
                sizes.emplace_back(decoder.out.iWidth, decoder.out.iHeight);
            }
            if (i + 1 == unitsBefore) {
                ASSERT_EQ(sizes.size(), before.size());
            }
        }
        std::vector<std::pair<int, int>> expected(before.size(), {c.before.width, c.before.height});
        expected.insert(expected.end(), after.size(), {c.after.width, c.after.height});
        EXPECT_EQ(sizes, expected);
    }
}

}  // namespace
