// The fixture folder (tools/codec_fixture/fixture_cache.h): a command made
// from generated inputs runs once and its files come from the folder after
// that, byte for byte, into any other output path; a failed command, one
// that names another path, and an entry whose key is not the command's
// run every time; programs storing the same entry at once leave one whole
// entry. The streams the codec tests make (x264 and x265 on one thread)
// are the same bytes made twice, which is what lets the folder stand in for
// ffmpeg. Several streams decoded in one ffmpeg run give each stream what
// decoding it alone gives, a broken one among them too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "codec_fixture.h"
#include "decoded_frames.h"
#include "fixture_cache.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
namespace fx = dodada_fixture;

std::string Read(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A command that writes "frame" to its output and leaves a mark beside it
// each time it really runs.
std::vector<std::string> Maker(const std::string &out, const std::string &text = "frame")
{
    return {"sh", "-c", "printf " + text + " > \"$0\" && printf x >> \"$0.ran\"", out};
}

class FixtureCache : public ::testing::Test {
protected:
    dodada_scratch::ScratchDir cache_{"fixture_cache"};
    dodada_scratch::ScratchDir work_{"fixture_work"};

    std::string Out(const std::string &name) const { return work_.Path() + "/" + name; }
    bool Ran(const std::string &out) const { return fs::exists(out + ".ran"); }
};

TEST_F(FixtureCache, SecondRunCopiesTheFirstRunsFilesIntoItsOwnPath)
{
    ASSERT_EQ(fx::RunCached(Maker(Out("a")), {Out("a")}, 10000, cache_.Path()), 0);
    EXPECT_TRUE(Ran(Out("a")));
    EXPECT_EQ(Read(Out("a")), "frame");

    fs::create_directory(Out("other"));
    const std::string b = Out("other/b");
    ASSERT_EQ(fx::RunCached(Maker(b), {b}, 10000, cache_.Path()), 0);
    EXPECT_FALSE(Ran(b)) << "the second command ran instead of coming from the folder";
    EXPECT_EQ(Read(b), "frame");

    // Another command is another entry.
    const std::string c = Out("c");
    ASSERT_EQ(fx::RunCached(Maker(c, "other"), {c}, 10000, cache_.Path()), 0);
    EXPECT_TRUE(Ran(c));
    EXPECT_EQ(Read(c), "other");
}

TEST_F(FixtureCache, CommandsTheFolderCannotStandInForRunEveryTime)
{
    struct Case {
        const char *name;
        std::vector<std::string> argv;
        int code;
    };
    const std::string out = Out("f");
    const std::string input = Out("input");
    std::ofstream(input) << "x";
    const std::vector<Case> cases = {
        {"fails", {"sh", "-c", "printf x >> \"$0.ran\"; exit 3", out}, 3},
        {"leaves its output missing", {"sh", "-c", "printf x >> \"$0.ran\"", out}, 0},
        {"reads another path", {"sh", "-c", "cat \"$1\" > \"$0\"; printf x >> \"$0.ran\"", out, input}, 0},
    };
    for (const Case &c : cases) {
        for (int run = 0; run < 2; ++run) {
            fs::remove(out);
            fs::remove(out + ".ran");
            EXPECT_EQ(fx::RunCached(c.argv, {out}, 10000, cache_.Path()), c.code) << c.name;
            EXPECT_TRUE(Ran(out)) << c.name << ", run " << run;
        }
    }
    // No folder: nothing kept.
    for (int run = 0; run < 2; ++run) {
        fs::remove(out + ".ran");
        ASSERT_EQ(fx::RunCached(Maker(out), {out}, 10000, ""), 0);
        EXPECT_TRUE(Ran(out)) << "without a folder, run " << run;
    }
    EXPECT_TRUE(fs::is_empty(cache_.Path()));
}

TEST_F(FixtureCache, AnEntryWhoseKeyIsNotTheCommandsIsNotUsed)
{
    const std::string out = Out("k");
    const std::string entry = fx::FixtureCacheEntry(Maker(out), {out}, cache_.Path());
    ASSERT_FALSE(entry.empty());
    fs::create_directories(entry);
    std::ofstream(entry + "/key") << "some other command";
    std::ofstream(entry + "/0") << "wrong bytes";

    ASSERT_EQ(fx::RunCached(Maker(out), {out}, 10000, cache_.Path()), 0);
    EXPECT_TRUE(Ran(out));
    EXPECT_EQ(Read(out), "frame");
}

TEST_F(FixtureCache, ProgramsStoringTheSameEntryAtOnceLeaveOneWholeEntry)
{
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    std::vector<int> codes(kThreads, -1);
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            const std::string out = Out("t" + std::to_string(i));
            codes[i] = fx::RunCached(Maker(out), {out}, 10000, cache_.Path());
        });
    }
    for (std::thread &t : threads) {
        t.join();
    }
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(codes[i], 0);
        EXPECT_EQ(Read(Out("t" + std::to_string(i))), "frame");
    }
    size_t entries = 0;
    for (const fs::directory_entry &e : fs::directory_iterator(cache_.Path())) {
        ++entries;
        EXPECT_EQ(e.path().filename().string().rfind(".new-", 0), std::string::npos) << "left aside: " << e.path();
    }
    EXPECT_EQ(entries, 1u);
    const std::string later = Out("later");
    ASSERT_EQ(fx::RunCached(Maker(later), {later}, 10000, cache_.Path()), 0);
    EXPECT_FALSE(Ran(later));
    EXPECT_EQ(Read(later), "frame");
}

TEST(FixtureStreams, OneThreadedEncodersMakeTheSameBytesTwice)
{
    // Both streams from ffmpeg itself, not one from the folder.
    const char *kept = std::getenv("DODADA_FIXTURE_CACHE");
    const std::string saved = kept == nullptr ? "" : kept;
    unsetenv("DODADA_FIXTURE_CACHE");
    dodada_scratch::ScratchDir first("fixture_first");
    dodada_scratch::ScratchDir second("fixture_second");
    for (const fx::EncodeSettings &s : fx::StandardStreams()) {
        const std::vector<uint8_t> a = fx::MakeStream(first.Path(), s);
        const std::vector<uint8_t> b = fx::MakeStream(second.Path(), s);
        ASSERT_FALSE(a.empty()) << s.name;
        EXPECT_EQ(a, b) << s.name;
    }
    if (kept != nullptr) {
        setenv("DODADA_FIXTURE_CACHE", saved.c_str(), 1);
    }
}

// One MakeStreams call over an intra-only stream, a stream with B pictures
// and one whose settings name a file: every stream is made, each the bytes
// MakeStream makes alone, and the folder keeps the two commands that name no
// file (one per kind), not the one that does.
TEST(FixtureStreams, ManyAtOnceAsOneByOneAndKeptWhereTheyNameNoFile)
{
    const char *kept = std::getenv("DODADA_FIXTURE_CACHE");
    const std::string saved = kept == nullptr ? "" : kept;
    dodada_scratch::ScratchDir cache("fixture_many_cache");
    dodada_scratch::ScratchDir many("fixture_many");
    dodada_scratch::ScratchDir single("fixture_single");
    fx::EncodeSettings intra;
    intra.name = "intra";
    intra.codec = fx::VideoCodec::H265;
    intra.width = 64;
    intra.height = 64;
    intra.frames = 4;
    intra.keyint = 1;
    fx::EncodeSettings bframes = intra;
    bframes.name = "bframes";
    bframes.keyint = 30;
    bframes.x265Extra = ":bframes=3:b-adapt=0";
    fx::EncodeSettings naming = bframes;
    naming.name = "naming";
    naming.x265Extra = ":csv=" + many.Path() + "/frames.csv";
    const std::vector<fx::EncodeSettings> settings = {intra, bframes, naming};

    setenv("DODADA_FIXTURE_CACHE", cache.Path().c_str(), 1);
    const std::vector<std::vector<uint8_t>> streams = fx::MakeStreams(many.Path(), settings);
    size_t entries = 0;
    for (const fs::directory_entry &e : fs::directory_iterator(cache.Path())) {
        (void)e;
        ++entries;
    }
    unsetenv("DODADA_FIXTURE_CACHE");
    ASSERT_EQ(streams.size(), settings.size());
    for (size_t i = 0; i < settings.size(); ++i) {
        SCOPED_TRACE(settings[i].name);
        ASSERT_FALSE(streams[i].empty());
        EXPECT_EQ(streams[i], fx::MakeStream(single.Path(), settings[i]));
    }
    EXPECT_EQ(entries, 2u) << "the commands naming no file are kept, the other is not";
    if (kept != nullptr) {
        setenv("DODADA_FIXTURE_CACHE", saved.c_str(), 1);
    }
}

// Two streams of other sizes and sources, and the second with bytes of
// rubbish put into its first third: in one call
// each decodes as alone, the good ones whole, the broken one with the
// decoder's complaint.
TEST(FixtureDecodes, ManyAtOnceAsOneByOne)
{
    dodada_scratch::ScratchDir dir("fixture_decodes");
    fx::EncodeSettings small;
    small.name = "small";
    small.width = 64;
    small.height = 48;
    small.frames = 5;
    fx::EncodeSettings other = small;
    other.name = "other";
    other.width = 96;
    other.height = 80;
    other.frames = 7;
    other.source = "smptebars";
    const std::vector<uint8_t> a = fx::MakeStream(dir.Path(), small);
    const std::vector<uint8_t> b = fx::MakeStream(dir.Path(), other);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    std::vector<uint8_t> broken(b.begin(), b.begin() + static_cast<ptrdiff_t>(b.size() / 3));
    broken.insert(broken.end(), 64, 0xA5);
    broken.insert(broken.end(), b.begin() + static_cast<ptrdiff_t>(b.size() / 3), b.end());

    const std::vector<fx::StreamToDecode> good = {{&a, 64, 48}, {&b, 96, 80}};
    const std::vector<fx::StreamToDecode> mixed = {{&a, 64, 48}, {&broken, 96, 80}, {&b, 96, 80}};
    for (const std::vector<fx::StreamToDecode> *set : {&good, &mixed}) {
        const std::vector<fx::DecodedFrames> many = fx::DecodeManyWithFfmpeg(dir.Path(), *set);
        ASSERT_EQ(many.size(), set->size());
        for (size_t i = 0; i < set->size(); ++i) {
            SCOPED_TRACE(i);
            const fx::StreamToDecode &s = (*set)[i];
            const fx::DecodedFrames alone = fx::DecodeWithFfmpeg(dir.Path(), *s.stream, s.width, s.height);
            EXPECT_EQ(many[i].ok, alone.ok);
            // The complaint names the decoder's addresses: only whether there is one compares.
            EXPECT_EQ(many[i].error.empty(), alone.error.empty()) << many[i].error;
            EXPECT_EQ(many[i].frames, alone.frames);
            EXPECT_EQ(many[i].i420, alone.i420);
            if (s.stream == &broken) {
                EXPECT_FALSE(many[i].ok);
            } else {
                EXPECT_TRUE(many[i].ok) << many[i].error;
                EXPECT_EQ(many[i].frames, s.stream == &a ? 5 : 7);
            }
        }
    }
}

}  // namespace
