// libFuzzer target for the built-in frame encryption's receive side: the
// NAL unit parser and the video decryption on arbitrary frames (as a
// receiver gets them), and on every input that parses, encryption followed
// by decryption must give the frame back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "media_transport/media_frame_crypt.h"
#include "media_transport/nal_unit_parser.h"

namespace {

const bool g_keys = [] {
    (void)SetEncryptSec("0123456789abcdef", 16);
    (void)AudioSetEncryptSec("0123456789abcdef", 16);
    return true;
}();

// A frame in a heap buffer of exactly its capacity.
std::unique_ptr<uint8_t[]> Copy(const uint8_t *data, size_t size, size_t capacity)
{
    std::unique_ptr<uint8_t[]> copy(new uint8_t[capacity]);
    if (size > 0) {
        std::memcpy(copy.get(), data, size);
    }
    return copy;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    (void)g_keys;
    if (size > 1U << 16) {
        return 0;
    }
    const auto length = static_cast<uint32_t>(size);
    {
        // As received: parse and decrypt in place, never past the frame.
        auto frame = Copy(data, size, size + 1);
        uint32_t len = length;
        (void)VideoFrameDecryptFrame(frame.get(), &len, length);
        if (len > length) {
            std::abort();
        }
        len = length;
        (void)AudioFrameDecrypt(frame.get(), &len, length);
    }
    NalUnitParser parser;
    const NalUnitInfo *info = nullptr;
    if (parser.GetInfo(data, length, &info) != 0) {
        return 0;
    }
    // As sent: whatever the bytes and the IV, the receiver gets the frame
    // back.
    const size_t capacity = size * 2 + 64;
    auto frame = Copy(data, size, capacity);
    uint32_t len = length;
    if (VideoFrameEncryptFrame(frame.get(), &len, static_cast<uint32_t>(capacity)) != 0) {
        return 0;
    }
    if (len > capacity || VideoFrameDecryptFrame(frame.get(), &len, static_cast<uint32_t>(capacity)) != 0 ||
        len != length || std::memcmp(frame.get(), data, size) != 0) {
        std::abort();
    }
    return 0;
}
