// The pcap writer: the file and record layout byte for byte, read back by
// libpcap and by tshark as independent readers; the OpenFile rules; refused
// packets; and a short write that is cut back to the last whole record.
#include <gtest/gtest.h>
#include <pcap/pcap.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "video_engine/utility/rtp_rtcp_save_to_pcap.h"

using vme_engine::RtpRtcpSaveToPcap;

namespace {

std::vector<uint8_t> ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The top byte is widened before its shift because a byte promotes to int, and a value of 0x80 or
// more shifted left by 24 would not fit a signed int.
uint32_t Le32(const uint8_t *at)
{
    return static_cast<uint32_t>(at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24);
}

uint16_t Be16(const uint8_t *at)
{
    return static_cast<uint16_t>(at[0] << 8 | at[1]);
}

// An RTP packet: version 2, payload type 96, the given sequence number,
// then filler bytes.
std::vector<uint8_t> RtpPacket(uint16_t sequence, size_t length)
{
    // The length must be at least 4, since the first four bytes are overwritten with header fields
    // below. Sequence 1000 (0x03E8) puts 0x03 and 0xE8 into bytes 2 and 3. The filler also depends
    // on the sequence number, so a payload taken from the wrong packet does not compare equal.
    std::vector<uint8_t> packet(length);
    for (size_t i = 0; i < length; ++i) {
        packet[i] = static_cast<uint8_t>(i * 7 + sequence);
    }
    packet[0] = 0x80;
    packet[1] = 96;
    packet[2] = static_cast<uint8_t>(sequence >> 8);
    packet[3] = static_cast<uint8_t>(sequence);
    return packet;
}

// Here caplen is the number of bytes stored in the file and len the length the packet had on the
// wire; bytes holds caplen bytes starting at the Ethernet header.
struct PcapRecord {
    uint32_t caplen;
    uint32_t len;
    std::vector<uint8_t> bytes;
};

// Every record as libpcap reads it; the link type through linkType.
std::vector<PcapRecord> ReadWithLibpcap(const std::string &path, int *linkType = nullptr)
{
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t *pcap = pcap_open_offline(path.c_str(), error);
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded here and the null handle is handled separately.
    EXPECT_NE(nullptr, pcap) << error;
    std::vector<PcapRecord> records;
    if (pcap == nullptr) {
        return records;
    }
    if (linkType != nullptr) {
        *linkType = pcap_datalink(pcap);
    }
    pcap_pkthdr *header = nullptr;
    const u_char *data = nullptr;
    // A result other than 1 ends the loop, be it the end of the file or a damaged record, so
    // callers have to check the record count. The bytes are copied because libpcap may reuse its
    // buffer on the next call.
    while (pcap_next_ex(pcap, &header, &data) == 1) {
        records.push_back({header->caplen, header->len, std::vector<uint8_t>(data, data + header->caplen)});
    }
    pcap_close(pcap);
    return records;
}

// The exit status is dropped and a failed popen gives an empty string, so a command that cannot
// run shows up only as output that differs from the expected text.
std::string RunCommand(const std::string &command)
{
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[256];
    while (fgets(buffer, sizeof(buffer), pipe) != nullptr) {
        output += buffer;
    }
    pclose(pipe);
    return output;
}

class PcapWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array.
        char pattern[] = "/tmp/pcap_writer_test_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
    }
    void TearDown() override { (void)system(("rm -rf " + dir_).c_str()); }
    std::string dir_;
};

TEST_F(PcapWriterTest, RecordLayoutByteForByte)
{
    const std::string path = dir_ + "/DecRecv.pcap";
    const time_t before = time(nullptr);
    {
        RtpRtcpSaveToPcap writer;
        ASSERT_EQ(0, writer.OpenFile(path.c_str()));
        const std::vector<uint8_t> rtp = RtpPacket(1000, 100);
        const std::vector<uint8_t> rtcp(60, 0x81);
        ASSERT_EQ(0, writer.SavePacketToPcap(rtp.data(), 100, false));
        ASSERT_EQ(0, writer.SavePacketToPcap(rtcp.data(), 60, true));
    }
    const time_t after = time(nullptr);
    const std::vector<uint8_t> file = ReadFile(path);
    // The file header takes 24 bytes. Each record adds 58 bytes to its packet: 16 record header,
    // 14 Ethernet, 20 IPv4 and 8 UDP, hence 158 for 100 bytes and 118 for 60.
    ASSERT_EQ(24u + 158u + 118u, file.size());
    // Little-endian pcap magic, version 2.4, zero time zone and accuracy, a snapshot length of
    // 65535 and link type 1, Ethernet.
    const uint8_t globalHeader[24] = {0xd4, 0xc3, 0xb2, 0xa1, 2, 0, 4, 0, 0, 0, 0, 0,
                                      0,    0,    0,    0,    0xff, 0xff, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(globalHeader, globalHeader + 24), std::vector<uint8_t>(file.begin(), file.begin() + 24));

    struct Expect {
        size_t offset;
        uint32_t packetLength;
        uint16_t sourcePort;
        uint16_t destinationPort;
    };
    // The last argument of SavePacketToPcap selects the ports: RTP uses 2222 to 4444, RTCP the odd
    // port above each.
    for (const Expect &e : {Expect{24, 100, 2222, 4444}, Expect{24 + 158, 60, 2223, 4445}}) {
        SCOPED_TRACE(e.sourcePort);
        const uint8_t *r = file.data() + e.offset;
        EXPECT_GE(Le32(r), static_cast<uint32_t>(before));
        EXPECT_LE(Le32(r), static_cast<uint32_t>(after));
        EXPECT_LT(Le32(r + 4), 1000000u);
        // Both lengths leave out the 16-byte record header, so they are the packet plus 14 + 20 +
        // 8 = 42 bytes.
        EXPECT_EQ(e.packetLength + 42, Le32(r + 8));
        EXPECT_EQ(e.packetLength + 42, Le32(r + 12));
        for (int i = 16; i < 28; ++i) {
            EXPECT_EQ(0, r[i]) << i;  // zero MAC addresses
        }
        EXPECT_EQ(0x0800, Be16(r + 28));
        const uint8_t *ip = r + 30;
        EXPECT_EQ(0x45, ip[0]);
        EXPECT_EQ(0, ip[1]);
        EXPECT_EQ(e.packetLength + 28, Be16(ip + 2));
        EXPECT_EQ(0, Be16(ip + 4));
        EXPECT_EQ(0, Be16(ip + 6));
        EXPECT_EQ(128, ip[8]);
        EXPECT_EQ(17, ip[9]);
        // Adding all ten 16-bit words of the header, its checksum included, and folding the
        // carries back in gives 0xFFFF when the checksum is right.
        uint32_t sum = 0;
        for (int i = 0; i < 20; i += 2) {
            sum += Be16(ip + i);
        }
        while (sum >> 16) {
            sum = (sum & 0xFFFF) + (sum >> 16);
        }
        EXPECT_EQ(0xFFFFu, sum);  // the header checksum verifies
        EXPECT_EQ(10, ip[12]);
        EXPECT_EQ(10, ip[16]);
        EXPECT_NE(0, memcmp(ip + 12, ip + 16, 4));
        const uint8_t *udp = ip + 20;
        EXPECT_EQ(e.sourcePort, Be16(udp));
        EXPECT_EQ(e.destinationPort, Be16(udp + 2));
        EXPECT_EQ(e.packetLength + 8, Be16(udp + 4));
        // Over IPv4 a zero UDP checksum means that none was computed.
        EXPECT_EQ(0, Be16(udp + 6));
    }
    EXPECT_EQ(RtpPacket(1000, 100), std::vector<uint8_t>(file.begin() + 24 + 58, file.begin() + 24 + 158));

    int linkType = 0;
    const std::vector<PcapRecord> records = ReadWithLibpcap(path, &linkType);
    EXPECT_EQ(DLT_EN10MB, linkType);
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(142u, records[0].caplen);
    EXPECT_EQ(142u, records[0].len);
    EXPECT_EQ(102u, records[1].caplen);
}

TEST_F(PcapWriterTest, TsharkDecodesRtpAndVerifiesChecksums)
{
    const std::string path = dir_ + "/capture.pcap";
    {
        RtpRtcpSaveToPcap writer;
        ASSERT_EQ(0, writer.OpenFile(path.c_str()));
        // The 16-bit counter wraps from 65535 to 0, so the loop writes six packets, 65533 to 2.
        // Comparing with != is needed, as 65533 < 3 would end it at once. The lengths run from 200
        // to 206, which varies the IP total length under the checksum.
        for (uint16_t seq = 65533; seq != 3; ++seq) {
            const std::vector<uint8_t> rtp = RtpPacket(seq, 200 + seq % 7);
            ASSERT_EQ(0, writer.SavePacketToPcap(rtp.data(), static_cast<int32_t>(rtp.size()), false));
        }
    }
    // The ports say nothing about RTP to tshark, so -d forces that decoding, and IPv4 checksum
    // checking is switched on explicitly. Messages on stderr are discarded to keep them out of the
    // comparison.
    const std::string output = RunCommand("tshark -n -r " + path +
                                   " -o ip.check_checksum:TRUE -d udp.port==4444,rtp"
                                   " -T fields -e rtp.seq -e ip.checksum.status -e udp.srcport 2>/dev/null");
    // Checksum status 1: tshark recomputed the IPv4 header checksum and it is good.
    EXPECT_EQ("65533\t1\t2222\n65534\t1\t2222\n65535\t1\t2222\n0\t1\t2222\n1\t1\t2222\n2\t1\t2222\n", output);
}

TEST_F(PcapWriterTest, OpenFileRules)
{
    const std::string longDirectory = "/" + std::string(1030, 'd') + "/x.pcap";
    const struct {
        const char *name;
        std::string path;
    } refused[] = {
        {"no slash", "capture.pcap"},
        {"empty", ""},
        {"missing directory", dir_ + "/missing/capture.pcap"},
        {"ends in slash", dir_ + "/"},
        {"directory part of 1024 characters or more", longDirectory},
    };
    // One writer goes through all the refusals and must still open a file afterwards, so a failed
    // OpenFile may not leave it unusable.
    RtpRtcpSaveToPcap writer;
    const std::vector<uint8_t> rtp = RtpPacket(1, 20);
    EXPECT_EQ(-1, writer.SavePacketToPcap(rtp.data(), 20, false));  // before any file
    EXPECT_EQ(-1, writer.OpenFile(nullptr));
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(-1, writer.OpenFile(c.path.c_str()));
    }
    // A relative directory part is resolved.
    ASSERT_EQ(0, chdir(dir_.c_str()));
    ASSERT_EQ(0, writer.OpenFile("./first.pcap"));
    // Leaving the directory after the open shows that later saves still reach first.pcap there and
    // do not depend on the working directory.
    ASSERT_EQ(0, chdir("/"));
    EXPECT_EQ(0, writer.OpenFile((dir_ + "/second.pcap").c_str()));  // later calls change nothing
    struct stat info {};
    EXPECT_NE(0, stat((dir_ + "/second.pcap").c_str(), &info));
    EXPECT_EQ(0, writer.SavePacketToPcap(rtp.data(), 20, false));
    // The writer is still open here, so a record has to be in the file by the time the save
    // returns: 24 + 58 + 20 = 102 bytes.
    EXPECT_EQ(24u + 78u, ReadFile(dir_ + "/first.pcap").size());
}

TEST_F(PcapWriterTest, PacketSizeLimits)
{
    const std::string path = dir_ + "/sizes.pcap";
    RtpRtcpSaveToPcap writer;
    ASSERT_EQ(0, writer.OpenFile(path.c_str()));
    const std::vector<uint8_t> big = RtpPacket(7, 1743);
    EXPECT_EQ(-1, writer.SavePacketToPcap(big.data(), 1743, false));
    EXPECT_EQ(-1, writer.SavePacketToPcap(big.data(), -1, false));
    EXPECT_EQ(-1, writer.SavePacketToPcap(nullptr, 10, false));
    // 1742 bytes is the largest packet accepted, one less than the size refused above. The single
    // record found below also shows that the three refused calls wrote nothing.
    EXPECT_EQ(0, writer.SavePacketToPcap(big.data(), 1742, false));
    const std::vector<PcapRecord> records = ReadWithLibpcap(path);
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(1742u + 42u, records[0].caplen);
    EXPECT_EQ(std::vector<uint8_t>(big.begin(), big.begin() + 1742),
              std::vector<uint8_t>(records[0].bytes.begin() + 42, records[0].bytes.end()));
}

TEST_F(PcapWriterTest, ShortWriteIsCutBackToTheLastWholeRecord)
{
    const std::string path = dir_ + "/short.pcap";
    RtpRtcpSaveToPcap writer;
    ASSERT_EQ(0, writer.OpenFile(path.c_str()));
    const std::vector<uint8_t> rtp = RtpPacket(1, 100);
    ASSERT_EQ(0, writer.SavePacketToPcap(rtp.data(), 100, false));

    // The file may grow 50 more bytes: the next record (158) is cut short.
    rlimit saved {};
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
    // Exceeding the file size limit raises SIGXFSZ, which by default kills the process; with it
    // ignored, the write reports an error instead.
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Only the soft limit is lowered, so it can be raised again without privileges. It applies to
    // the whole process, which is why it is restored before the result is checked.
    limited.rlim_cur = 24 + 158 + 50;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limited));
    const int32_t result = writer.SavePacketToPcap(RtpPacket(2, 100).data(), 100, false);
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &saved));
    signal(SIGXFSZ, previous);
    EXPECT_EQ(-1, result);
    // The file held 24 + 158 = 182 bytes before the failed save and must be back at that size,
    // without the 50 bytes that still fitted.
    EXPECT_EQ(24u + 158u, ReadFile(path).size());

    // The writer must stay usable and append at the cut. Remains of packet 2 would be taken by
    // libpcap for the start of the next record, so packet 3 must come back as the second one.
    ASSERT_EQ(0, writer.SavePacketToPcap(RtpPacket(3, 100).data(), 100, false));
    const std::vector<PcapRecord> records = ReadWithLibpcap(path);
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(RtpPacket(3, 100), std::vector<uint8_t>(records[1].bytes.begin() + 42, records[1].bytes.end()));
}

}  // namespace
