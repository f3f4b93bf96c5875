// Writes RTP and RTCP packets into a classic pcap capture file.
#include "video_engine/utility/rtp_rtcp_save_to_pcap.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <unistd.h>

#include <memory>

#include "support/securec.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

namespace {

constexpr size_t kPathBufferSize = 1024;
constexpr size_t kRecordBufferSize = 1800;
constexpr size_t kRecordHeaderBytes = 16;
// Ethernet takes 14 bytes, IPv4 20 and UDP 8; with the 16-byte record header in front, the packet
// itself starts at byte 58.
constexpr size_t kSyntheticHeaderBytes = 42;
constexpr size_t kIpHeaderOffset = kRecordHeaderBytes + 14;
// The two fixed private addresses of the synthetic IPv4 header.
constexpr uint8_t kSourceAddress[4] = {10, 0, 0, 1};
constexpr uint8_t kDestinationAddress[4] = {10, 0, 0, 2};

// Stores byte by byte, so the file comes out little-endian whatever the host's byte order is.
void PutLe32(uint8_t *at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
    at[3] = static_cast<uint8_t>(value >> 24);
}

// Network byte order, which the Ethernet, IPv4 and UDP fields need, unlike the pcap headers around
// them.
void PutBe16(uint8_t *at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

// One's-complement sum of the header's 16-bit words, carries folded in,
// inverted.
uint16_t Ipv4HeaderChecksum(const uint8_t *header)
{
    uint32_t sum = 0;
    for (int i = 0; i < 20; i += 2) {
        sum += static_cast<uint32_t>(header[i] << 8 | header[i + 1]);
    }
    // Adding the carry can itself carry again, hence a loop: 0x2FFFF becomes 0x10001 and then
    // 0x0002.
    while ((sum >> 16) != 0) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<uint16_t>(~sum);
}

}  // namespace

RtpRtcpSaveToPcap::~RtpRtcpSaveToPcap()
{
    if (file_ != nullptr) {
        (void)fclose(file_);
        file_ = nullptr;
    }
}

int32_t RtpRtcpSaveToPcap::OpenFile(const char *path)
{
    // Tested before the path, so once a file is open even a null path returns 0.
    if (!newFilePending_) {
        return 0;
    }
    if (path == nullptr) {
        return -1;
    }
    const char *slash = strrchr(path, '/');
    if (slash == nullptr) {
        return -1;
    }
    // The slash is kept, so "/a.pcap" leaves the directory "/" and not an empty string, which
    // realpath would refuse.
    const size_t directoryLength = static_cast<size_t>(slash - path) + 1;
    if (directoryLength >= kPathBufferSize) {
        return -1;
    }
    char directory[kPathBufferSize] = {};
    char resolved[PATH_MAX > kPathBufferSize ? PATH_MAX : kPathBufferSize] = {};
    (void)memcpy_s(directory, sizeof(directory), path, directoryLength);
    // Only the directory is resolved, because the file itself may not exist yet and realpath fails
    // on a missing path.
    if (realpath(directory, resolved) == nullptr) {
        return -1;
    }
    char fullPath[kPathBufferSize] = {};
    if (strcpy_s(fullPath, sizeof(fullPath), resolved) != 0) {
        return -1;
    }
    const size_t resolvedLength = strlen(fullPath);
    // A resolved path ends in a slash only for the root, so "/tmp" gets one added and "/" does
    // not.
    if ((resolvedLength == 0 || fullPath[resolvedLength - 1] != '/') &&
        strcat_s(fullPath, sizeof(fullPath), "/") != 0) {
        return -1;
    }
    if (strcat_s(fullPath, sizeof(fullPath), slash + 1) != 0) {
        return -1;
    }
    FILE *file = fopen(fullPath, "wb+");
    if (file == nullptr) {
        return -1;
    }
    // Unbuffered: every record reaches the file with one write, so a short
    // write is seen at once and can be cut back.
    (void)setvbuf(file, nullptr, _IONBF, 0);
    uint8_t header[24] = {};
    // The pcap file header: magic number, version 2.4, zone and accuracy left zero, snapshot
    // length 65535 and link type 1 for Ethernet.
    PutLe32(header, 0xa1b2c3d4u);
    header[4] = 2;
    header[6] = 4;
    PutLe32(header + 16, 65535);
    PutLe32(header + 20, 1);
    const size_t written = fwrite(header, 1, sizeof(header), file);
    file_ = file;
    recordsEnd_ = static_cast<long>(written);
    newFilePending_ = false;
    return 0;
}

int32_t RtpRtcpSaveToPcap::SavePacketToPcap(const void *packet, int32_t length, bool isRTCP)
{
    if (file_ == nullptr || packet == nullptr || length < 0 || length > kMaxPacketLength) {
        return -1;
    }
    std::unique_ptr<uint8_t[]> record(new (std::nothrow) uint8_t[kRecordBufferSize]());
    if (!record) {
        return -1;
    }
    uint8_t *r = record.get();
    const size_t headerBytes = kRecordHeaderBytes + kSyntheticHeaderBytes;
    if (length > 0) {
        (void)memcpy_s(r + headerBytes, kRecordBufferSize - headerBytes, packet, static_cast<size_t>(length));
    }
    timeval now{};
    (void)gettimeofday(&now, nullptr);
    // Both length fields get the same value as nothing is truncated. For a 100-byte packet the
    // record holds 142 bytes, the IPv4 total length is 128 and the UDP length 108.
    const uint32_t captured = static_cast<uint32_t>(length + kSyntheticHeaderBytes) & 0xFFFF;
    PutLe32(r, static_cast<uint32_t>(now.tv_sec));
    PutLe32(r + 4, static_cast<uint32_t>(now.tv_usec));
    PutLe32(r + 8, captured);
    PutLe32(r + 12, captured);
    // Both Ethernet addresses stay zero from the cleared buffer; this type field, 12 bytes into
    // the frame, marks IPv4.
    PutBe16(r + 28, 0x0800);
    uint8_t *ip = r + kIpHeaderOffset;
    ip[0] = 0x45;
    PutBe16(ip + 2, static_cast<uint16_t>(length + 28));
    ip[8] = 128;
    ip[9] = 17;
    (void)memcpy_s(ip + 12, 4, kSourceAddress, 4);
    (void)memcpy_s(ip + 16, 4, kDestinationAddress, 4);
    uint8_t *udp = ip + 20;
    PutBe16(udp, isRTCP ? kRtcpSourcePort : kRtpSourcePort);
    PutBe16(udp + 2, isRTCP ? kRtcpDestinationPort : kRtpDestinationPort);
    PutBe16(udp + 4, static_cast<uint16_t>(length + 8));
    // Must follow the other IPv4 fields and find bytes 10 and 11 still zero, since the sum covers
    // the whole header. The UDP checksum stays zero, which in IPv4 means that none was computed.
    PutBe16(ip + 10, Ipv4HeaderChecksum(ip));

    const size_t wanted = headerBytes + static_cast<size_t>(length);
    const size_t written = fwrite(r, 1, wanted, file_);
    // recordsEnd_ has not moved yet, so it is both the length to cut back to and the position to
    // resume from. Without the seek the next record would start past the new end and leave a gap.
    if (written != wanted) {
        VME_TRACE(kTraceModule, kTraceWarning, -1, "save cap fail, iWtLen %zu, sourceLen: %zu", written, wanted);
        // Cut the partial record off so that later records stay readable.
        clearerr(file_);
        (void)ftruncate(fileno(file_), recordsEnd_);
        (void)fseek(file_, recordsEnd_, SEEK_SET);
        return -1;
    }
    recordsEnd_ += static_cast<long>(written);
    return 0;
}

}  // namespace vme_engine
