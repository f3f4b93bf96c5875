// Pre-record dumps over the recording fake core: arming before start only,
// the files an armed decoder writes (the pcap read back by libpcap), the
// file names by format, the 30-second window on a test clock, the reset of
// every stop, and a log folder too long for the dump names.
#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "video_engine/api/vme_v_hook_api.h"
#include "video_engine/api/vme_v_pre_record.h"
#include "vme_v_media_test_env.h"

namespace vme_test {
namespace {

// Atomic because the test thread sets it in SetUp while the window test advances it on the core
// thread.
std::atomic<int64_t> g_nowMs{1000};

// Stands in for the clock of the pre-record code, so 30 seconds pass in a few steps without
// waiting.
int64_t TestClock()
{
    return g_nowMs.load();
}

// The UDP payloads of a pcap file as libpcap reads them (the writer puts
// 14 + 20 + 8 header bytes ahead of every packet).
std::vector<std::vector<uint8_t>> PcapPayloads(const std::string &path)
{
    std::vector<std::vector<uint8_t>> payloads;
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t *pcap = pcap_open_offline(path.c_str(), error);
    EXPECT_NE(nullptr, pcap) << error;
    // EXPECT does not end the function, so a file that failed to open has to be left here, before
    // pcap is used.
    if (pcap == nullptr) {
        return payloads;
    }
    pcap_pkthdr *header = nullptr;
    const u_char *data = nullptr;
    // pcap_next_ex answers 1 for each packet read and a negative value at the end of the file or
    // on an error, so either one ends the loop.
    while (pcap_next_ex(pcap, &header, &data) == 1) {
        constexpr uint32_t kHeaders = 42;
        // A packet shorter than its headers is skipped, because the start of the range would lie
        // behind its end. The payload is copied since libpcap may reuse the data at the next read.
        if (header->caplen >= kHeaders) {
            payloads.emplace_back(data + kHeaders, data + header->caplen);
        }
    }
    pcap_close(pcap);
    return payloads;
}

// Files of a folder whose names start with a dump stem.
std::vector<std::string> DumpFiles(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // rfind with position 0 tests for a prefix. Every regular file that does not begin with
        // vme_v_log counts as a dump, in subfolders too.
        if (entry.is_regular_file() && name.rfind("vme_v_log", 0) != 0) {
            names.push_back(name);
        }
    }
    return names;
}

// Puts the pre-record code on the test clock and feeds the writers it hands to the engine, in the
// way the engine would.
class PreRecordTest : public VmeVMediaTest {
protected:
    void SetUp() override
    {
        VmeVMediaTest::SetUp();
        g_nowMs.store(1000);
        VmeVSetPreRecordClock(TestClock);
    }
    void TearDown() override
    {
        // The base is torn down first, so whatever it stops still runs on the test clock.
        VmeVMediaTest::TearDown();
        VmeVSetPreRecordClock(nullptr);
    }
    // Gets the writer back from the engine call that installed it, so arming has to come first.
    // The index is 1 because the handle's channel or device stands before it.
    vme_engine::DataHook *Writer(const std::string &op, size_t index)
    {
        return reinterpret_cast<vme_engine::DataHook *>(static_cast<intptr_t>(LastArgs(op).at(index)));
    }
    // Delivers one frame on the core thread. The frame points into bytes without copying them, so
    // the vector must stay alive until the writer has run. Bitstream and packets use raw type 99
    // with a size of 0 x 0.
    void Feed(vme_engine::DataHook *writer, uint32_t rawType, uint32_t width, uint32_t height,
              std::vector<uint8_t> &bytes)
    {
        vme_engine::DataHookFrame frame{rawType, 23, width, height, bytes.data(),
                                        static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(bytes.size()), 0,
                                        0};
        core_.RunOnCoreThread([&] { (void)writer->OutputHookData(frame); });
    }
};

TEST_F(PreRecordTest, ArmingRules)
{
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_DFX_SetPreRecorde(nullptr, 1));
    int unknown = 0;
    // A non-null pointer that is no known handle is accepted with 0, unlike null above.
    EXPECT_EQ(0U, VME_V_DFX_SetPreRecorde(&unknown, 1));
    VME_V_ENC_HANDLE encoder = Configured();
    ASSERT_EQ(0U, VME_V_Encoder_Start(encoder));
    const int before = core_.Count("ViECodec::SetEncInPreRecord");
    // Arming a started encoder is refused before anything changes: no engine call is made and the
    // dump kind stays kPreRecordNone.
    EXPECT_EQ(VME_V_ERR_STARTED, VME_V_DFX_SetPreRecorde(encoder, 3));
    EXPECT_EQ(before, core_.Count("ViECodec::SetEncInPreRecord"));
    EXPECT_EQ(kPreRecordNone, static_cast<DataPreRecode *>(Record(encoder)->pEncInPreRecord)->Kind());
    // A refused hand-over stops with its result.
    VME_V_DEC_HANDLE decoder = CreateDec();
    core_.Script("ViECodec::SetDecInPreRecord", 0x66);
    EXPECT_EQ(0x66U, VME_V_DFX_SetPreRecorde(decoder, 3));
    EXPECT_NE(std::string::npos, ApiLog().find("SetDecInPreRecord failed!"));
    // The decoder's input writer is handed over before the output writer, so a refused input means
    // the output is not tried.
    EXPECT_EQ(0, core_.Count("ViECodec::SetDecOutPreRecord"));
    ExitCompletely();
    EXPECT_EQ(VME_V_ERR_NOT_INITED, VME_V_DFX_SetPreRecorde(decoder, 1));
}

TEST_F(PreRecordTest, ArmedDecoderWritesItsThreeDumps)
{
    VME_V_DEC_HANDLE decoder = ConfiguredDec();
    // The number 7 ends up in the file names, as in DecIn_7.h264. Arming has to precede the start.
    ASSERT_EQ(0U, VME_V_DFX_SetPreRecorde(decoder, 7));
    vme_engine::DataHook *recv = Writer("ViENetwork::SetRecvPreRecord", 1);
    vme_engine::DataHook *in = Writer("ViECodec::SetDecInPreRecord", 1);
    vme_engine::DataHook *out = Writer("ViECodec::SetDecOutPreRecord", 1);
    ASSERT_EQ(0U, VME_V_Decoder_Start(decoder));

    std::vector<std::vector<uint8_t>> packets = {{0x80, 0x60, 0, 1, 1, 2, 3}, {0x80, 0x60, 0, 2, 9, 8, 7, 6, 5}};
    std::vector<uint8_t> bitstream;
    for (int index = 0; index < 3; ++index) {
        std::vector<uint8_t> frame = {0, 0, 0, 1, 0x65, static_cast<uint8_t>(index)};
        // The three frames are expected back to back in the file, 3 * 6 = 18 bytes with nothing
        // between them.
        Feed(in, 99, 0, 0, frame);
        bitstream.insert(bitstream.end(), frame.begin(), frame.end());
    }
    for (auto &packet : packets) {
        Feed(recv, 99, 0, 0, packet);
    }
    // 640 * 360 * 3 / 2 = 345600 bytes, one full picture.
    std::vector<uint8_t> picture(640 * 360 * 3 / 2);
    for (size_t index = 0; index < picture.size(); ++index) {
        picture[index] = static_cast<uint8_t>(index * 7);
    }
    Feed(out, 0, 640, 360, picture);
    // A different picture with the same size. The file must equal the first one alone, so one
    // picture is dumped per start.
    std::vector<uint8_t> second(640 * 360 * 3 / 2, 0xEE);
    Feed(out, 0, 640, 360, second);
    // Bitstream and packets are flushed when the stop resets the writers.
    ASSERT_EQ(0U, VME_V_Decoder_Stop(decoder));

    const std::string folder = folder_.Path();
    EXPECT_EQ(packets, PcapPayloads(folder + "/DecRecv_7.pcap"));
    const std::string written = ReadWholeFile(folder + "/DecIn_7.h264");
    EXPECT_EQ(std::string(bitstream.begin(), bitstream.end()), written);
    const std::string first = ReadWholeFile(folder + "/DecOut640x360_7.I420");
    EXPECT_EQ(std::string(picture.begin(), picture.end()), first);

    // A new start dumps again from its next first frame.
    std::filesystem::remove(folder + "/DecOut640x360_7.I420");
    ASSERT_EQ(0U, VME_V_Decoder_Start(decoder));
    Feed(out, 0, 640, 360, second);
    // Read before the stop: a picture is in its file as soon as the hook returns, while bitstream
    // and packets wait for the flush.
    EXPECT_EQ(std::string(second.begin(), second.end()), ReadWholeFile(folder + "/DecOut640x360_7.I420"));
    ASSERT_EQ(0U, VME_V_Decoder_Stop(decoder));
}

// Both hooks get the same raw type 11, and the file names still differ: the input is named NV12,
// the output I420.
TEST_F(PreRecordTest, CaptureFormatNames)
{
    VME_V_CAP_HANDLE capture = CreateCamera();
    ASSERT_EQ(0U, VME_V_DFX_SetPreRecorde(capture, 9));
    vme_engine::DataHook *in = Writer("ViECapture::SetCapInputPreRecord", 1);
    vme_engine::DataHook *out = Writer("ViECapture::SetCapOutPreRecord", 1);
    // 4 * 2 * 3 / 2 = 12 bytes, the size both files must have.
    std::vector<uint8_t> nv12(4 * 2 * 3 / 2, 0x11);
    Feed(in, 11, 4, 2, nv12);
    Feed(out, 11, 4, 2, nv12);
    const std::string folder = folder_.Path();
    EXPECT_EQ(nv12.size(), ReadWholeFile(folder + "/CapIn4x2_9.NV12").size());
    EXPECT_EQ(nv12.size(), ReadWholeFile(folder + "/CapOut4x2_9.I420").size());
}

TEST_F(PreRecordTest, BitstreamWindowOnTheMonotonicClock)
{
    VME_V_ENC_HANDLE encoder = Configured();
    ASSERT_EQ(0U, VME_V_DFX_SetPreRecorde(encoder, 5));
    vme_engine::DataHook *out = Writer("ViECodec::SetEncOutPreRecord", 1);
    // One byte per frame, every 40 ms of the hook clock.
    core_.RunOnCoreThread([&] {
        uint8_t byte = 0;
        // 761 frames, the last one 30400 ms after the first, so the feed runs past the window.
        for (int index = 0; index <= 760; ++index) {
            // The clock moves before the frame is delivered, because the writer judges a frame by
            // the time at which it arrives.
            g_nowMs.store(1000 + index * 40);
            vme_engine::DataHookFrame frame{99, 1, 0, 0, &byte, 1, 1, 0, 0};
            (void)out->OutputHookData(frame);
        }
    });
    // Frames at 0 .. 30000 ms and the first one later (30040 ms): 752.
    EXPECT_EQ(752U, ReadWholeFile(folder_.File("EncOut_5.h264")).size());
}

TEST_F(PreRecordTest, OverLongLogFolderCreatesNoFile)
{
    // The fixture's engine has to go first, since the log folder is given to the engine at its
    // init.
    ExitCompletely();
    // A folder name that fits the log path but leaves no room for the dump
    // names (DecRecv_7.pcap, DecOut640x360_7.I420).
    std::string folder = folder_.Path() + "/";
    // Pads the whole path to 225 characters; the folder's own path must be shorter than that, or
    // the unsigned subtraction would wrap. With the slash the dump paths come to 240 and 246
    // characters.
    folder += std::string(225 - folder.size(), 'd');
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    VME_V_ENGINE_INIT_PARAMS record = InitRecord(folder);
    ASSERT_EQ(0U, VME_V_Engine_Init(&record));
    VME_V_DEC_HANDLE decoder = ConfiguredDec();
    ASSERT_EQ(0U, VME_V_DFX_SetPreRecorde(decoder, 7));
    vme_engine::DataHook *recv = Writer("ViENetwork::SetRecvPreRecord", 1);
    vme_engine::DataHook *out = Writer("ViECodec::SetDecOutPreRecord", 1);
    std::vector<uint8_t> packet = {0x80, 0x60, 0, 1};
    std::vector<uint8_t> picture(640 * 360 * 3 / 2);
    Feed(recv, 99, 0, 0, packet);
    // Sent twice, so the writer also meets a packet after its file could not be named.
    Feed(recv, 99, 0, 0, packet);
    Feed(out, 0, 640, 360, picture);
    // Searches from the parent folder, so a dump written under a shortened path beside the long
    // folder would be found as well.
    EXPECT_EQ(std::vector<std::string>{}, DumpFiles(folder_.Path()));
    // The logs are read after the exit, once the engine is done writing them.
    ExitCompletely();
    std::string logs;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        logs += ReadWholeFile(entry.path().string());
    }
    EXPECT_NE(0U, CountOf(logs, "snprintf_s fails."));
}

}  // namespace
}  // namespace vme_test
