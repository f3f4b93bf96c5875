// The jitter buffer behind an independent packetiser: x264 and x265 streams
// made at test time are packetised in process by libavformat's RTP muxer
// (single units, aggregates and fragments, sequence numbers wrapping), fed
// through Recv_PutPacket in order, shuffled within a window and duplicated,
// and GetFrameSize/GetFrame hand back every NAL unit of the source access
// units unchanged, with the start codes the builders write.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <random>
#include <vector>

#include "netate_jb_harness.h"

namespace vme_test {
namespace {

using namespace vme_v_netate;

constexpr int kPayloadLimit = 1000;  // bytes after the 12-byte RTP header
constexpr uint32_t kTsStep = 3600;

// The muxer flushes after every packet: one call, one packet.
int CollectPacket(void *opaque, uint8_t *data, int size)
{
    auto *packets = static_cast<std::vector<Bytes> *>(opaque);
    packets->emplace_back(data, data + size);
    return size;
}

// The access units through libavformat's RTP muxer, one av_write_frame
// each (frame i at 90 kHz time i * 3600); RTCP is left out.
StreamPackets MuxerPackets(const std::vector<Bytes> &units, AVCodecID codecId, int width, int height)
{
    StreamPackets made;
    made.units = units;
    made.frames = units.size();
    AVFormatContext *context = nullptr;
    if (avformat_alloc_output_context2(&context, nullptr, "rtp", nullptr) < 0 || context == nullptr) {
        ADD_FAILURE() << "no RTP muxer";
        return made;
    }
    std::vector<Bytes> packets;
    const int bufferSize = 4096;
    auto *buffer = static_cast<unsigned char *>(av_malloc(bufferSize));
    context->pb = avio_alloc_context(buffer, bufferSize, 1, &packets, nullptr, &CollectPacket, nullptr);
    context->pb->max_packet_size = kPayloadLimit + 12;
    AVStream *stream = avformat_new_stream(context, nullptr);
    stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    stream->codecpar->codec_id = codecId;
    stream->codecpar->width = width;
    stream->codecpar->height = height;
    stream->time_base = {1, 90000};
    AVDictionary *options = nullptr;
    (void)av_dict_set(&options, "rtpflags", "skip_rtcp", 0);
    (void)av_dict_set(&options, "seq", "65500", 0);  // the numbers wrap within the stream
    (void)av_dict_set(&options, "ssrc", "1515870810", 0);
    (void)av_dict_set(&options, "payload_type", "96", 0);
    const int headerResult = avformat_write_header(context, &options);
    av_dict_free(&options);
    EXPECT_GE(headerResult, 0) << "the muxer refused the stream";
    AVPacket *packet = av_packet_alloc();
    for (size_t i = 0; headerResult >= 0 && i < units.size(); ++i) {
        const size_t before = packets.size();
        packet->data = const_cast<uint8_t *>(units[i].data());
        packet->size = static_cast<int>(units[i].size());
        packet->pts = static_cast<int64_t>(i) * kTsStep;
        packet->dts = packet->pts;
        packet->stream_index = 0;
        EXPECT_EQ(av_write_frame(context, packet), 0) << "frame " << i;
        avio_flush(context->pb);
        EXPECT_GT(packets.size(), before) << "frame " << i;
        made.frame.resize(packets.size(), i);
    }
    av_packet_free(&packet);
    if (headerResult >= 0) {
        (void)av_write_trailer(context);
    }
    av_freep(&context->pb->buffer);
    avio_context_free(&context->pb);
    avformat_free_context(context);
    for (Bytes &p : packets) {
        // RTCP would have a packet type of 200..204 in its second byte.
        EXPECT_TRUE(p.size() > 12 && (p[1] & 0x7F) == 96) << "an RTP packet of payload type 96";
        made.packets.push_back(std::move(p));
    }
    made.frame.resize(made.packets.size(), units.size());
    return made;
}

StreamPackets MakeMuxerStream(dodada_fixture::VideoCodec codec)
{
    const bool h264 = codec == dodada_fixture::VideoCodec::H264;
    dodada_scratch::ScratchDir dir(h264 ? "netate_jb_muxer" : "netate_jb_muxer_h265");
    dodada_fixture::EncodeSettings s;
    s.name = h264 ? "jb_muxer" : "jb_muxer_h265";
    s.codec = codec;
    s.frames = 20;
    s.keyint = 10;
    s.width = 320;
    s.height = 240;
    const std::vector<uint8_t> stream = dodada_fixture::MakeStream(dir.Path(), s);
    StreamPackets made = MuxerPackets(dodada_fixture::SplitAccessUnits(stream, codec),
                                      h264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC, s.width, s.height);
    made.keyint = s.keyint;
    return made;
}

// In order; a window of 5 shuffled with a fixed seed, the window's first
// packet sent twice; every packet sent twice, the repeat three places later.
std::vector<size_t> Delivery(size_t count, int mode)
{
    std::vector<size_t> order;
    if (mode == 0) {
        for (size_t i = 0; i < count; ++i) {
            order.push_back(i);
        }
    } else if (mode == 1) {
        std::mt19937 rng(0x3C3C);
        for (size_t i = 0; i < count; i += 5) {
            std::vector<size_t> window;
            for (size_t j = i; j < std::min(count, i + 5); ++j) {
                window.push_back(j);
            }
            std::shuffle(window.begin(), window.end(), rng);
            order.insert(order.end(), window.begin(), window.end());
            order.push_back(window.front());
        }
    } else {
        for (size_t i = 0; i < count; ++i) {
            order.push_back(i);
            if (i >= 3) {
                order.push_back(i - 3);
            }
        }
        for (size_t i = count >= 3 ? count - 3 : 0; i < count; ++i) {
            order.push_back(i);
        }
    }
    return order;
}

// Every unit with a four-byte start code, as the builders write them; for
// H.265 a fragmented IDR_W_RADL unit gets three bytes.
size_t BuiltSize(const std::vector<Bytes> &units, bool h264)
{
    size_t size = 0;
    for (const Bytes &u : units) {
        const bool threeByte = !h264 && ((u[0] >> 1) & 0x3F) == 19 && u.size() > kPayloadLimit;
        size += u.size() + (threeByte ? 3 : 4);
    }
    return size;
}

class JbMuxer : public JitterBuffer, public ::testing::WithParamInterface<dodada_fixture::VideoCodec> {};

TEST_P(JbMuxer, PacketsComeOutAsTheSourceUnitsInOrderShuffledAndDuplicated)
{
    const bool h264 = GetParam() == dodada_fixture::VideoCodec::H264;
    const StreamPackets src = MakeMuxerStream(GetParam());
    ASSERT_EQ(src.frames, 20U);
    ASSERT_GT(src.packets.size(), src.frames) << "fragments";
    // The muxer's own sequence numbers wrap, its timestamps start anywhere.
    const uint16_t firstSeq = NetATE_Read16(&src.packets.front()[2]);
    EXPECT_EQ(firstSeq, 65500);
    EXPECT_LT(NetATE_Read16(&src.packets.back()[2]), firstSeq);
    const uint32_t baseTs = NetATE_Read32(&src.packets.front()[4]);
    size_t aggregates = 0;
    for (const Bytes &p : src.packets) {
        const int type = h264 ? (p[12] & 0x1F) : ((p[12] >> 1) & 0x3F);
        aggregates += (h264 ? type == 24 : type == 48) ? 1 : 0;
    }
    EXPECT_GE(aggregates, 2U) << "parameter sets travel in aggregates";
    const int32_t log2 = h264 ? Log2MaxFrameNum(src) : 0;
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        Restart();
        jb->SetParams(0, 12, h264 ? kNetateCodecH264 : kNetateCodecH265, 0, 0);
        Run(Delivery(src.packets.size(), mode), src, log2);
        ASSERT_EQ(frames.size(), src.frames);
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].ok, 1) << "frame " << i;
            EXPECT_EQ(frames[i].ts - baseTs, i * kTsStep) << "frame " << i;
            EXPECT_EQ(frames[i].type, i % static_cast<size_t>(src.keyint) == 0 ? 3 : 6) << "frame " << i;
            const std::vector<Bytes> units = SplitUnits(src.units[i]);
            EXPECT_TRUE(SplitUnits(frames[i].data) == units) << "frame " << i;
            EXPECT_EQ(frames[i].data.size(), BuiltSize(units, h264)) << "frame " << i;
            if (h264) {
                EXPECT_EQ(frames[i].data, AnnexB4(units)) << "frame " << i;
            }
        }
        char text[kNetateJbTextBytes];
        EXPECT_EQ(jb->GetFailFrameInfo(text, sizeof(text)), 0U);
        EXPECT_EQ(jb->PendingFrames(), 0U);
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, JbMuxer,
                         ::testing::Values(dodada_fixture::VideoCodec::H264, dodada_fixture::VideoCodec::H265),
                         [](const ::testing::TestParamInfo<dodada_fixture::VideoCodec> &info) {
                             return info.param == dodada_fixture::VideoCodec::H264 ? "H264" : "H265";
                         });

}  // namespace
}  // namespace vme_test
