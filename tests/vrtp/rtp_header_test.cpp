// RTP headers as the sender writes them and the receiver reads them, with
// the orientation, bandwidth-estimation, reference and service-stream-id
// elements, and the receiver's refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "vrtp/base/byte_order.h"
#include "vrtp/packet/rtp_receiver.h"
#include "vrtp/packet/rtp_sender.h"
#include "vrtp_test_log.h"

namespace {

using vrtp::RtpPacket;
using vrtp::RTPHeader;
using vrtp::VideoRawPacket;
using vrtp_test::TestLog;

// Each element starts with one byte holding the id in its high four bits and the data length minus
// one in its low four. For example kBweId << 4 | 10 announces id 1 with 11 data bytes, 12 bytes in
// all. The ids must differ from each other, or one element would be taken for another.
constexpr uint8_t kCvoId = 3;
constexpr uint8_t kBweId = 1;
constexpr uint8_t kRefId = 4;
constexpr uint8_t kSsidId = 5;

// Sender and receiver are set up from the same values, because elements are recognised only by
// their ids. A sender's first packet carries initSeq + 1, so the default of 100 gives 101.
VrtpRtpParams Params(bool cvo, bool bwe, bool ref, uint16_t initSeq = 100)
{
    // Value-initialised, so fields not set here stay zero. The service stream id in particular is
    // off until a test enables it.
    VrtpRtpParams p{};
    p.pt = 96;
    p.enableCvo = cvo ? 1 : 0;
    p.cvoId = kCvoId;
    p.enableRef = ref ? 1 : 0;
    p.refId = kRefId;
    p.enableBwe = bwe ? 1 : 0;
    p.bweId = kBweId;
    p.initSeq = initSeq;
    // BuildPacket does not enforce this length: the sequence test below builds a 1488-byte payload
    // with it.
    p.maxDivideLen = 1350;
    p.serviceStreamId = kSsidId;
    return p;
}

// The bytes are a copy, so a test can stamp or damage the datagram while the record keeps what the
// sender reported.
struct Built {
    std::vector<uint8_t> bytes;
    RtpPacket record;
};

class RtpHeaderTest : public ::testing::Test {
protected:
    // The log has to be captured before the code under test runs, since several tests look for a
    // message afterwards. The setting outlives the fixture object, so TearDown switches it off
    // again.
    void SetUp() override { TestLog::Install(VRTP_LOG_DEBUG); }
    void TearDown() override { TestLog::Install(VRTP_LOG_NONE); }

    // Sends one packet through the sender and advances its sequence number. The result is checked
    // with EXPECT, because gtest's ASSERT macros need a function that returns void.
    Built Build(vrtp::RtpSender &sender, const VideoRawPacket &raw)
    {
        Built b{};
        vrtp::ResetRtpPacket(b.record);
        EXPECT_EQ(sender.BuildPacket(raw, b.record), 0);
        b.bytes.assign(b.record.data, b.record.data + b.record.length);
        return b;
    }

    // The parsed header's payload pointer points into bytes, so the vector must outlive the header
    // and must not be resized while it is used. The vector is not const because parsing can clear
    // the padding bit in it.
    int32_t Parse(vrtp::RtpReceiver &receiver, std::vector<uint8_t> &bytes, RTPHeader &header)
    {
        // Resetting first lets a test reuse one header for several datagrams without values from
        // the previous parse showing through.
        vrtp::ResetRtpHeader(header);
        return receiver.ParseRtpHeader(bytes.data(), static_cast<uint32_t>(bytes.size()), header);
    }
};

// The piece stores the address of the caller's payload, which must therefore stay alive until the
// packet is built. The timestamp and the reference timestamp differ so that a test can tell which
// of the two was written.
VideoRawPacket Raw(const std::vector<uint8_t> &payload, uint32_t marker = 1)
{
    VideoRawPacket raw;
    raw.pieces.push_back({payload.data(), static_cast<uint32_t>(payload.size())});
    raw.timestamp = 3000;
    raw.refFrameTs = 1500;
    raw.marker = marker;
    raw.layerId = 2;
    raw.nalType = 7;
    return raw;
}

TEST_F(RtpHeaderTest, RoundTripOverElementCombinations)
{
    // The expected length is the sum of 4 bytes of extension header, 4 for orientation, 12 for
    // bandwidth and 8 for reference, or 0 when there is no element. All three give 4 + 4 + 12 + 8
    // = 28. End-to-end encryption alone brings in bandwidth and reference, 24, and long-term
    // references alone bring in the reference element, 12. Asking for that element twice still
    // writes it once.
    struct Case {
        bool cvo, bwe, ref, e2ee, ltrf;
        uint8_t markLtrf, useLtrf;
        uint32_t extLength;  // expected, with the 4-byte extension header
    };
    // Orientation appears on these key frames' marker packets.
    const Case cases[] = {
        {false, false, false, false, false, 0, 0, 0},  {true, false, false, false, false, 0, 0, 8},
        {false, true, false, false, false, 0, 0, 16},  {false, false, true, false, false, 0, 0, 12},
        {true, false, true, false, false, 0, 0, 16},   {true, true, true, false, false, 0, 0, 28},
        {false, false, false, true, false, 0, 0, 24},  {false, false, false, false, true, 1, 0, 12},
        {false, true, false, false, true, 0, 1, 24},   {false, false, true, false, true, 1, 1, 12},
    };
    const std::vector<uint8_t> payload = {0x65, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "cvo " << c.cvo << " bwe " << c.bwe << " ref " << c.ref << " e2ee "
                                          << c.e2ee << " ltrf " << c.ltrf);
        // A new sender for each case makes the sequence number start at 101 again and drops the
        // rotation remembered from the case before.
        vrtp::RtpSender sender;
        sender.SetRtpParams(Params(c.cvo, c.bwe, c.ref));
        // The codec is carried in the reference element and decides how the receiver works out the
        // long-term reference timestamp.
        sender.SetCodecType(VRTP_CODEC_H265);
        sender.SetLocalSsrc(0xCAFEBABE);
        sender.enableE2EE(c.e2ee);
        sender.EnableLtrf(c.ltrf);
        VideoRawPacket raw = Raw(payload);
        // A key frame together with the marker that Raw sets by default is what lets the
        // orientation element appear.
        raw.isKeyFrame = 1;
        raw.rotation = 90;
        raw.isMarkLtrf = c.markLtrf;
        raw.useLtrf = c.useLtrf;
        Built b = Build(sender, raw);
        EXPECT_EQ(b.record.extLength, c.extLength);
        EXPECT_EQ(b.bytes.size(), 12 + c.extLength + payload.size());
        EXPECT_EQ(b.record.payload, b.record.data + 12 + c.extLength);
        EXPECT_EQ(b.record.sequenceNumber, 101);
        // 0x80 is RTP version 2 alone; 0x90 adds the extension bit, which must be set only when an
        // extension follows.
        EXPECT_EQ(b.bytes[0], c.extLength == 0 ? 0x80 : 0x90);
        EXPECT_EQ(b.bytes[1], 0x80 | 96);
        if (c.extLength != 0) {
            // The length field at bytes 14 and 15 counts 32-bit words and leaves out the
            // extension's own 4-byte header. With all three elements it is (28 - 4) / 4 = 6.
            EXPECT_EQ(vrtp::BufferToUWord16(&b.bytes[14]), (c.extLength - 4) / 4);
        }

        vrtp::RtpReceiver receiver;
        // The receiver is not told about encryption or long-term references. In those cases its
        // enable flags for bandwidth and reference can be 0, and it must still read the elements
        // by their ids.
        VrtpRtpParams rp = Params(c.cvo, c.bwe, c.ref);
        receiver.SetRtpParams(rp);
        RTPHeader h{};
        ASSERT_EQ(Parse(receiver, b.bytes, h), 0);
        EXPECT_EQ(h.sequenceNumber, 101);
        EXPECT_EQ(h.timestamp, 3000U);
        EXPECT_EQ(h.ssrc, 0xCAFEBABEU);
        EXPECT_EQ(h.marker, 1U);
        EXPECT_EQ(h.payloadType, 96);
        EXPECT_EQ(h.extLength, c.extLength);
        ASSERT_EQ(h.payloadLength, payload.size());
        EXPECT_EQ(0, memcmp(h.payload, payload.data(), payload.size()));
        // These two repeat the sender's rule for which elements are written, so they must change
        // together with the extLength column.
        const bool bwe = c.bwe || c.e2ee;
        const bool ref = c.ref || c.e2ee || c.ltrf;
        EXPECT_EQ(h.hasBweExt, bwe ? 1U : 0U);
        EXPECT_EQ(h.layerId, bwe ? 2 : 0);
        // The element's sequence field is stamped by pacing; zero until then.
        EXPECT_EQ(h.bweSeq, bwe ? 0 : 101);
        EXPECT_EQ(h.refTimestamp, ref ? 1500U : 0U);
        if (ref) {
            // The offset counts from the start of the datagram and points at the 4-byte value,
            // past the element's id byte.
            EXPECT_EQ(h.refExtOffset, b.record.refExtOffset);
            EXPECT_EQ(vrtp::BufferToUWord32(&b.bytes[h.refExtOffset]), 1500U);
            EXPECT_EQ(h.isLtrfStream, c.ltrf ? 1 : 0);
            // The mark and use flags count only in a stream that uses long-term references;
            // otherwise both read as 0.
            EXPECT_EQ(h.isMarkLtrf, c.ltrf ? c.markLtrf : 0);
            EXPECT_EQ(h.isUseLtrf, c.ltrf ? c.useLtrf : 0);
            // Codec 2: the marked reference's timestamp is the reference element's.
            EXPECT_EQ(h.ltrfTs, c.ltrf && c.markLtrf ? 1500U : 0U);
        }

        // This overload takes a header that is already parsed. The stored payload pointer must
        // point into the packet's own buffer and no longer into the received bytes.
        RtpPacket in{};
        vrtp::ResetRtpPacket(in);
        ASSERT_EQ(receiver.InputPacket(h, in), 0);
        EXPECT_EQ(in.length, b.bytes.size());
        EXPECT_EQ(in.payload, in.data + 12 + c.extLength);
        EXPECT_EQ(in.sequenceNumber, 101);
        EXPECT_EQ(in.refTimestamp, h.refTimestamp);
        EXPECT_EQ(in.isMarkLtrf, h.isMarkLtrf);
    }
}

// Pins the byte layout of the bandwidth element, because pacing writes into the finished datagram
// at fixed places and the receiver has to find the values there.
TEST_F(RtpHeaderTest, BandwidthElementFieldsAndLayer)
{
    vrtp::RtpSender sender;
    sender.SetRtpParams(Params(false, true, false));
    const std::vector<uint8_t> payload = {0x41, 0x9A};
    VideoRawPacket raw = Raw(payload);
    raw.layerId = 3;
    Built b = Build(sender, raw);
    // Element at byte 16: id/length, layer << 4 | 3, ten zero bytes.
    EXPECT_EQ(b.bytes[16], kBweId << 4 | 10);
    // The sender writes layer 3 as 3 << 4 | 3 = 0x33. The receiver takes the layer from the high
    // four bits, as 0x21 in a later test gives layer 2.
    EXPECT_EQ(b.bytes[17], 0x33);
    // Pacing stamps sequence, send time and byte counter; the receiver reads them.
    vrtp::AssignUWord16ToBuffer(&b.bytes[18], 777);
    // The 12 bytes from 16 on are the id byte, the layer byte, a 2-byte sequence at 18, a 4-byte
    // send time at 20 and a 4-byte counter at 24. They end at byte 27, and the payload starts at
    // 28.
    vrtp::AssignUWord32ToBuffer(&b.bytes[20], 123456);
    vrtp::AssignUWord32ToBuffer(&b.bytes[24], 99999);
    vrtp::RtpReceiver receiver;
    receiver.SetRtpParams(Params(false, true, false));
    RTPHeader h{};
    ASSERT_EQ(Parse(receiver, b.bytes, h), 0);
    EXPECT_EQ(h.bweSeq, 777);
    EXPECT_EQ(h.bweSendTimeMs, 123456U);
    EXPECT_EQ(h.bweCounter, 99999U);
    EXPECT_EQ(h.layerId, 3);
    // Without the element the send time is the timestamp in ms.
    vrtp::RtpSender plain;
    // The receiver keeps its settings from above, so what differs in the second parse is the
    // missing element.
    plain.SetRtpParams(Params(false, false, false));
    Built p = Build(plain, Raw(payload));
    ASSERT_EQ(Parse(receiver, p.bytes, h), 0);
    // Video timestamps run at 90 ticks per millisecond, so 3000 becomes 33 after integer division.
    EXPECT_EQ(h.bweSendTimeMs, 3000U / 90);
    EXPECT_EQ(h.hasBweExt, 0U);
}

// The sequence number is a 16-bit counter that is raised before use. It may move only for packets
// that are really built, since a receiver would see a skipped number as a lost packet.
TEST_F(RtpHeaderTest, SequenceStartsAfterInitSeqAndWraps)
{
    vrtp::RtpSender sender;
    // Starting from 65535, the first packet wraps to 0.
    sender.SetRtpParams(Params(false, false, false, 65535));
    const std::vector<uint8_t> payload = {1, 2, 3};
    EXPECT_EQ(Build(sender, Raw(payload)).record.sequenceNumber, 0);
    EXPECT_EQ(Build(sender, Raw(payload)).record.sequenceNumber, 1);
    // A payload that does not fit uses no sequence number.
    const std::vector<uint8_t> huge(1500, 0x11);
    RtpPacket p{};
    vrtp::ResetRtpPacket(p);
    // 12 header bytes and 1500 payload bytes make 1512, over the 1500 a packet holds. The refused
    // packet must stay empty, so that a caller who ignores the result has nothing to send.
    EXPECT_EQ(sender.BuildPacket(Raw(huge), p), -1);
    EXPECT_EQ(p.length, 0U);
    EXPECT_EQ(p.payloadLength, 0U);
    // The number right after 1 shows that the refused build gave its sequence number back or never
    // took it.
    EXPECT_EQ(Build(sender, Raw(payload)).record.sequenceNumber, 2);
    // Exactly filling the packet is fine: 1488 bytes behind a bare header.
    const std::vector<uint8_t> full(1488, 0x22);
    EXPECT_EQ(Build(sender, Raw(full)).record.length, 1500U);
}

// The sender remembers the rotation it last wrote, so the steps share one sender and depend on
// their order.
TEST_F(RtpHeaderTest, OrientationOnKeyFramesAndRotationChangesOnly)
{
    vrtp::RtpSender sender;
    sender.SetRtpParams(Params(true, false, false));
    const std::vector<uint8_t> payload = {9, 9};
    // The value is the rotation modulo 360, divided by 90. For example 450 becomes 90 and is
    // written as 1.
    struct Step {
        uint32_t marker;
        uint32_t key;
        uint32_t rotation;
        bool element;
        uint8_t value;
    };
    const Step steps[] = {
        {0, 1, 90, false, 0},   // not the frame's last packet
        {1, 1, 90, true, 1},    // key frame's last packet
        {1, 0, 90, false, 0},   // same rotation, not key
        {1, 0, 180, true, 2},   // rotation changed
        {1, 0, 450, true, 1},   // 450 is written as 90
        {1, 0, 450, false, 0},
        {1, 1, 450, true, 1},   // key frame again
        {1, 0, 0, true, 0},
    };
    for (const Step &s : steps) {
        VideoRawPacket raw = Raw(payload, s.marker);
        raw.isKeyFrame = s.key;
        raw.rotation = s.rotation;
        Built b = Build(sender, raw);
        if (s.element) {
            // 4 bytes of extension header and a 4-byte element. ASSERT stops the test here, since
            // the byte checks below mean nothing without the element.
            ASSERT_EQ(b.record.extLength, 8U) << s.rotation;
            // 3 << 4 | 2 = 0x32: id 3 with three data bytes, of which the first carries the
            // rotation.
            EXPECT_EQ(b.bytes[16], kCvoId << 4 | 2);
            EXPECT_EQ(b.bytes[17], s.value);
        } else {
            EXPECT_EQ(b.record.extLength, 0U) << s.rotation;
        }
    }
    EXPECT_TRUE(TestLog::Get().Contains("extBufferLength == 0"));
}

// Fixes the order of two elements in one extension and the offset the sender records, which moves
// when another element comes first.
TEST_F(RtpHeaderTest, OrientationPlusReferenceIsSixteenBytes)
{
    vrtp::RtpSender sender;
    sender.SetRtpParams(Params(true, false, true));
    // H.264 is written as codec 1, in the high four bits of the byte behind the reference
    // timestamp.
    sender.SetCodecType(VRTP_CODEC_H264);
    const std::vector<uint8_t> payload = {0x65, 0x88};
    VideoRawPacket raw = Raw(payload);
    raw.isKeyFrame = 1;
    Built b = Build(sender, raw);
    EXPECT_EQ(b.record.extLength, 16U);
    EXPECT_EQ(vrtp::BufferToUWord16(&b.bytes[14]), 3);
    // Orientation first, then the reference element; its value offset.
    EXPECT_EQ(b.bytes[20], kRefId << 4 | 6);
    // 12 header bytes, 4 of extension header, 4 of orientation and the reference element's id byte
    // put the value at 21. Its four bytes end at 24, so the codec and flags byte checked next is
    // 25.
    EXPECT_EQ(b.record.refExtOffset, 21U);
    EXPECT_EQ(b.bytes[25], 0x10);  // codec 1, no long-term-reference flags
}

// Walks the limits of the space behind the fixed header. CSRC entries and padding must each leave
// at least one byte, or the datagram is refused with a code that tells the cause.
TEST_F(RtpHeaderTest, ReceiverRefusesBadCsrcAndPadding)
{
    vrtp::RtpReceiver receiver;
    receiver.SetRtpParams(Params(false, false, false));
    // The first byte carries the version, the padding bit 0x20, the extension bit 0x10 and the
    // CSRC count in its low four bits. The rest of the header is constant: type 96 without marker,
    // sequence 1, timestamp 9 and SSRC 7.
    auto datagram = [](uint8_t first, std::vector<uint8_t> rest) {
        std::vector<uint8_t> d(12 + rest.size(), 0);
        const uint8_t head[12] = {first, 96, 0, 1, 0, 0, 0, 9, 0, 0, 0, 7};
        std::copy(head, head + 12, d.begin());
        std::copy(rest.begin(), rest.end(), d.begin() + 12);
        return d;
    };
    // The parser answers -1 when the header or the CSRC list does not fit, -2 when the padding bit
    // is set with a single byte of room, and -3 when the padding length reaches the room. With
    // four bytes of room, a last byte of 3 still leaves a payload of 1.
    struct Case {
        std::vector<uint8_t> bytes;
        int32_t result;
        uint32_t payloadLength;
    };
    std::vector<Case> cases = {
        {datagram(0x81, {1, 2, 3, 4}), -1, 0},                 // one CSRC filling the room
        {datagram(0x81, {1, 2, 3, 4, 0xAA}), 0, 1},            // one CSRC and a payload byte
        {datagram(0x8F, std::vector<uint8_t>(60, 1)), 0, 0},   // 15 CSRCs... and then
        {datagram(0xA0, {5}), -2, 0},                          // padding bit, room 1
        {datagram(0xA0, {5, 2}), -3, 0},                       // padding length 2 = room
        {datagram(0xA0, {5, 6, 7, 5}), -3, 0},                 // more than the room
        {datagram(0xA0, {5, 6, 7, 3}), 0, 1},                  // all but one byte
        {datagram(0xA0, {5, 6, 7, 2}), 0, 2},                  // two bytes of padding
        {datagram(0xA0, {5, 6, 0}), 0, 3},                     // padding length 0
        {std::vector<uint8_t>{0x80, 96, 0, 1, 0, 0, 0, 9, 0, 0, 0}, -1, 0},  // 11 bytes
    };
    // 15 CSRCs need 60 bytes: exactly the room is refused.
    cases[2].result = -1;
    for (Case &c : cases) {
        RTPHeader h{};
        // Parsing changes the datagram, so it works on a copy and the failure message prints the
        // original bytes.
        std::vector<uint8_t> bytes = c.bytes;
        EXPECT_EQ(Parse(receiver, bytes, h), c.result) << ::testing::PrintToString(c.bytes);
        if (c.result == 0) {
            EXPECT_EQ(h.payloadLength, c.payloadLength) << ::testing::PrintToString(c.bytes);
            // Once the bit is cleared, the same bytes no longer announce padding, so a second
            // parse would count the padding as payload.
            EXPECT_EQ(bytes[0] & 0x20, 0);  // the padding bit is cleared in the datagram
        }
    }
    // Padding is left out of the packet's length.
    std::vector<uint8_t> padded = datagram(0xA0, {5, 6, 7, 2});
    RtpPacket p{};
    vrtp::ResetRtpPacket(p);
    // This overload parses the raw datagram itself and then stores it. Of the 16 bytes, 2 are
    // padding: the length is 14 and the padding pointer stands right behind it.
    ASSERT_EQ(receiver.InputPacket(padded.data(), static_cast<uint32_t>(padded.size()), p), 0);
    EXPECT_EQ(p.length, 14U);
    EXPECT_EQ(p.paddingLength, 2U);
    EXPECT_EQ(p.padding, p.data + 14);
    EXPECT_EQ(p.payloadLength, 2U);
    // A refused datagram logs and leaves -1.
    std::vector<uint8_t> bad = datagram(0xA0, {5});
    // The parser refuses this datagram with -2, but InputPacket reports -1 whatever the cause,
    // which is left to the log.
    EXPECT_EQ(receiver.InputPacket(bad.data(), static_cast<uint32_t>(bad.size()), p), -1);
    EXPECT_TRUE(TestLog::Get().Contains("ParseRtpHeader failed."));
    // One byte over the 1500 a packet holds. The first byte is a valid plain header, so the size
    // is what is refused.
    std::vector<uint8_t> tooLong(1501, 0);
    tooLong[0] = 0x80;
    EXPECT_EQ(receiver.InputPacket(tooLong.data(), 1501, p), -1);
    // The SSRC lies in bytes 8 to 11, so 12 bytes are enough and 11 are not. The answer for too
    // few bytes is 0, which a caller cannot tell from an SSRC of 0.
    EXPECT_EQ(vrtp::RtpReceiver::FindSsrc(padded.data(), 12), 7U);
    EXPECT_EQ(vrtp::RtpReceiver::FindSsrc(padded.data(), 11), 0U);
}

// A datagram with an extension of the given words and element bytes.
std::vector<uint8_t> WithExtension(uint16_t words, const std::vector<uint8_t> &elements, size_t payload)
{
    // The payload is filled with 0x5A, so no byte of it can pass for zero padding between
    // elements.
    std::vector<uint8_t> d(16 + elements.size() + payload, 0x5A);
    // Sequence 5, timestamp 0x0BB8 = 3000, SSRC 7, and 0xBEDE, which marks an extension with
    // one-byte element headers.
    const uint8_t head[16] = {0x90, 96, 0, 5, 0, 0, 0x0B, 0xB8, 0, 0, 0, 7, 0xBE, 0xDE, 0, 0};
    std::copy(head, head + 16, d.begin());
    // The word count is written as given and not derived from the elements, so a test can announce
    // more than the datagram holds.
    vrtp::AssignUWord16ToBuffer(&d[14], words);
    std::copy(elements.begin(), elements.end(), d.begin() + 16);
    return d;
}

// Separates two kinds of trouble. An extension whose bounds are wrong refuses the whole datagram,
// because the start of the payload is unknown; a wrong element inside valid bounds is only logged
// and the payload survives.
TEST_F(RtpHeaderTest, ExtensionRefusalsAndElementErrors)
{
    vrtp::RtpReceiver receiver;
    receiver.SetRtpParams(Params(false, true, true));
    // The low four bits are 9, so the element announces ten data bytes, one fewer than the
    // bandwidth element needs.
    const std::vector<uint8_t> bwe11 = {kBweId << 4 | 9, 0x13, 0, 1, 0, 0, 0, 2, 0, 0, 3, 0};  // 11 bytes + pad
    // Here 5 announces six data bytes where the reference element needs seven.
    const std::vector<uint8_t> ref7 = {kRefId << 4 | 5, 0, 0, 0, 9, 0x14, 0, 0};
    struct Case {
        std::vector<uint8_t> bytes;
        int32_t result;
        const char *log;
    };
    // 15 bytes leave 3 behind the fixed header, one short of the extension header.
    std::vector<uint8_t> shortRoom = {0x90, 96, 0, 5, 0, 0, 0, 1, 0, 0, 0, 7, 0xBE, 0xDE, 0};
    const Case cases[] = {
        {shortRoom, -4, "ret -4"},                               // no room for the extension header
        {WithExtension(2000, {}, 100), -5, "ret -5"},            // 2000 words
        {WithExtension(1501, {}, 100), -5, "ret -5"},
        {WithExtension(3, {0, 0, 0, 0}, 0), -6, "ret -6"},       // 12 bytes said, 4 there
        {WithExtension(3, bwe11, 4), 0, "ret -7"},               // 11-byte bandwidth element: kept
        {WithExtension(2, ref7, 4), 0, "ret -8"},                // 7-byte reference element: kept
    };
    for (const Case &c : cases) {
        // Without this, a message from an earlier case could satisfy the check.
        TestLog::Get().Clear();
        std::vector<uint8_t> bytes = c.bytes;
        RTPHeader h{};
        EXPECT_EQ(Parse(receiver, bytes, h), c.result) << c.log;
        // For the two element errors the code shows up in the log alone, while the parse itself
        // returns 0.
        EXPECT_TRUE(TestLog::Get().Contains(std::string("ParseExtHeader failed, ") + c.log)) << c.log;
        if (c.result == 0) {
            // The payload starts behind the extension; the element's values are lost.
            EXPECT_EQ(h.payload, bytes.data() + 12 + h.extLength);
            // Just the four filler bytes are left as payload, so the bad element was skipped with
            // the rest of the extension.
            EXPECT_EQ(h.payloadLength, 4U);
            EXPECT_EQ(h.hasBweExt, 0U);
            EXPECT_EQ(h.refTimestamp, 0U);
        }
    }
    // The largest extension taken: 1500 words.
    std::vector<uint8_t> big = WithExtension(1500, std::vector<uint8_t>(6000, 0), 3);
    RTPHeader h{};
    ASSERT_EQ(Parse(receiver, big, h), 0);
    // 1500 words are 6000 bytes, plus the 4-byte extension header. The datagram is far longer than
    // 1500 bytes, so that limit belongs to InputPacket and not to the parser.
    EXPECT_EQ(h.extLength, 6004U);
    EXPECT_EQ(h.payloadLength, 3U);
}

// A zero byte where an id is expected has no length and counts as a single byte of padding.
// Reading it as an element would put every later element out of step.
TEST_F(RtpHeaderTest, PaddingBytesBetweenElementsAreSkipped)
{
    vrtp::RtpReceiver receiver;
    receiver.SetRtpParams(Params(false, true, true));
    // Reference element, two padding bytes, bandwidth element, two padding.
    std::vector<uint8_t> elements = {kRefId << 4 | 6, 0, 0, 0x17, 0x70, 0x10, 0, 0, 0, 0,
                                     kBweId << 4 | 10, 0x21, 0x01, 0x02, 0, 0, 0, 9, 0, 0, 0, 5, 0, 0};
    // 8 bytes of reference, 2 of padding, 12 of bandwidth and 2 of padding are 24 bytes, or 6
    // words.
    std::vector<uint8_t> bytes = WithExtension(6, elements, 2);
    RTPHeader h{};
    ASSERT_EQ(Parse(receiver, bytes, h), 0);
    // 0x1770 = 6000. The value starts at 17, behind 16 bytes of headers and the id byte.
    EXPECT_EQ(h.refTimestamp, 6000U);
    EXPECT_EQ(h.refExtOffset, 17U);
    EXPECT_EQ(h.hasBweExt, 1U);
    EXPECT_EQ(h.layerId, 2);
    EXPECT_EQ(h.bweSeq, 0x0102);
    EXPECT_EQ(h.bweSendTimeMs, 9U);
    EXPECT_EQ(h.bweCounter, 5U);
    EXPECT_EQ(h.payloadLength, 2U);
}

// The service stream id is an 8-byte big-endian number that is read only when enabled, when its id
// is not already taken by orientation, and when the element is long enough.
TEST_F(RtpHeaderTest, ServiceStreamIdElement)
{
    // The low four bits of 7 announce eight data bytes, here 0x010203. Three zeros fill the
    // element up to 12 bytes.
    std::vector<uint8_t> element = {kSsidId << 4 | 7, 0, 0, 0, 0, 0, 0x01, 0x02, 0x03, 0, 0, 0};
    struct Case {
        bool enable;
        bool cvoSameId;
        std::vector<uint8_t> elements;
        bool found;
    };
    // Two data bytes of 0xFF, so a value read from them would not be 0.
    std::vector<uint8_t> shortElement = {kSsidId << 4 | 1, 0xFF, 0xFF, 0};
    const Case cases[] = {
        {true, false, element, true},
        {false, false, element, false},
        {true, true, element, false},        // the orientation id is not read as one
        {true, false, shortElement, false},  // too short for the 8-byte value
    };
    for (const Case &c : cases) {
        VrtpRtpParams p = Params(c.cvoSameId, false, false);
        p.enableServiceStreamId = c.enable ? 1 : 0;
        if (c.cvoSameId) {
            // Both features now claim id 5, and orientation takes precedence.
            p.cvoId = kSsidId;
        }
        vrtp::RtpReceiver receiver;
        receiver.SetRtpParams(p);
        EXPECT_EQ(receiver.IsEnableServiceStreamId(), c.enable);
        // The element lists must be multiples of four bytes, as the division would drop a
        // remainder and leave those bytes in the payload.
        std::vector<uint8_t> bytes = WithExtension(static_cast<uint16_t>(c.elements.size() / 4), c.elements, 1);
        RTPHeader h{};
        ASSERT_EQ(Parse(receiver, bytes, h), 0);
        EXPECT_EQ(h.hasServiceStreamId, c.found ? 1U : 0U);
        EXPECT_EQ(h.serviceStreamId, c.found ? 0x010203ULL : 0ULL);
        // The offset stays 0 in every case, even where the element was found, so it cannot be used
        // to tell whether there was one.
        EXPECT_EQ(h.serviceStreamIdOffset, 0U);
    }
}

TEST_F(RtpHeaderTest, LongTermReferenceTimestampByCodec)
{
    // Codec 1 (H.264): a marked reference is the packet's own timestamp.
    std::vector<uint8_t> ref = {kRefId << 4 | 6, 0, 0, 0x05, 0xDC, 0x16, 0, 0};
    vrtp::RtpReceiver receiver;
    receiver.SetRtpParams(Params(false, false, true));
    std::vector<uint8_t> bytes = WithExtension(2, ref, 1);
    RTPHeader h{};
    ASSERT_EQ(Parse(receiver, bytes, h), 0);
    EXPECT_EQ(h.isLtrfStream, 1);
    EXPECT_EQ(h.isMarkLtrf, 1);
    EXPECT_EQ(h.isUseLtrf, 0);
    // In the last element byte, 0x16, the high four bits are codec 1, value 4 marks a
    // long-term-reference stream and value 2 a marked frame. The result is the packet's timestamp
    // 3000 and not the element's 0x05DC = 1500, which H.265 would give.
    EXPECT_EQ(h.ltrfTs, 3000U);
    EXPECT_EQ(h.refTimestamp, 1500U);
    // Without bit 2 the stream does not use long-term references.
    bytes = WithExtension(2, {kRefId << 4 | 6, 0, 0, 0x05, 0xDC, 0x13, 0, 0}, 1);
    ASSERT_EQ(Parse(receiver, bytes, h), 0);
    EXPECT_EQ(h.isLtrfStream, 0);
    // 0x13 still has the mark bit set, but without the stream bit it is ignored.
    EXPECT_EQ(h.isMarkLtrf, 0);
}

// A FEC packet takes its header values from the packet's own fields, not from a raw frame.
// EnableLtrf is not called here, yet the long-term flags arrive because the packet carries them.
TEST_F(RtpHeaderTest, FecHeaderAndRebuild)
{
    vrtp::RtpSender sender;
    sender.SetRtpParams(Params(false, true, true, 10));
    sender.SetLocalSsrc(0x11223344);
    RtpPacket p{};
    vrtp::ResetRtpPacket(p);
    p.marker = 1;
    p.timestamp = 6000;
    p.refTimestamp = 3000;
    p.layerId = 1;
    p.isLtrfStream = 1;
    p.isMarkLtrf = 1;
    // The FEC payload already lies behind the header room.
    const uint32_t header = 12 + 24;
    memset(p.data + header, 0xF0, 20);
    // The length passed in already includes the header room. That room must match the elements the
    // sender is set to write, 4 + 12 + 8 = 24 bytes behind the fixed 12, or the header would not
    // end where the payload begins.
    p.length = header + 20;
    sender.BuildFecPacket(p);
    EXPECT_EQ(p.sequenceNumber, 11);
    EXPECT_EQ(p.extLength, 24U);
    // Writing the header in place must not touch the first payload byte.
    EXPECT_EQ(p.data[header], 0xF0);
    vrtp::RtpReceiver receiver;
    receiver.SetRtpParams(Params(false, true, true));
    // Copied before RebuildPacket changes the packet's buffer below.
    std::vector<uint8_t> bytes(p.data, p.data + p.length);
    RTPHeader h{};
    ASSERT_EQ(Parse(receiver, bytes, h), 0);
    EXPECT_EQ(h.marker, 1U);
    EXPECT_EQ(h.timestamp, 6000U);
    EXPECT_EQ(h.refTimestamp, 3000U);
    EXPECT_EQ(h.isLtrfStream, 1);
    EXPECT_EQ(h.isMarkLtrf, 1);
    EXPECT_EQ(h.layerId, 1);
    EXPECT_EQ(h.payloadLength, 20U);

    // Sent again: new sequence number, this stream's SSRC and type, marker kept.
    sender.SetLocalSsrc(0x55667788);
    // Stands for a packet that was built with another payload type; 0x80 is the marker bit, which
    // has to survive.
    p.data[1] = 0x80 | 100;
    sender.RebuildPacket(p);
    EXPECT_EQ(vrtp::BufferToUWord16(p.data + 2), 12);
    EXPECT_EQ(vrtp::BufferToUWord32(p.data + 8), 0x55667788U);
    EXPECT_EQ(p.data[1], 0x80 | 96);
    // The record must follow the bytes, as both hold the sequence number.
    EXPECT_EQ(p.sequenceNumber, 12);
}

}  // namespace
