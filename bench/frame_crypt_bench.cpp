// Built-in frame encryption of a 1080p IDR-sized H.264 frame (SPS, PPS and
// four IDR slices, 200 KB; split into units, encrypted, escaped) against one
// bare AES-128-CTR pass of OpenSSL over the same bytes in the same run.
// Both restore the frame from a copy first. Prints ours/reference (goal: at
// most 1.5).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <vector>

#include "media_transport/media_frame_crypt.h"
#include "media_transport/nal_escape.h"
#include "ratio_report.h"

namespace {

// Builds one synthetic H.264 frame and times two ways of encrypting it in place. Frame() assembles
// the units through AppendUnit once, and both benchmarks copy that same frame into their own
// buffer on every iteration. The copy is inside the timed loop on both sides, so it adds equal
// work to each.
constexpr size_t kSliceBytes = 50 * 1024;
// The literal holds 17 bytes with its terminator; AES-128 and the length passed to SetEncryptSec
// use the first 16.
constexpr uint8_t kKey[] = "0123456789abcdef";
constexpr uint8_t kIv[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

void AppendUnit(std::vector<uint8_t> &frame, uint8_t type, size_t bytes, std::mt19937 &rng)
{
    std::vector<uint8_t> raw(bytes);
    for (auto &b : raw) {
        b = static_cast<uint8_t>(rng());
    }
    // Type 7 gives the header byte 0x67, type 8 gives 0x68 and type 5 gives 0x65.
    raw[0] = static_cast<uint8_t>(0x60 | type);
    raw.back() |= 1;  // a unit never ends in zero
    // Escaping adds at most one byte per two payload bytes, so double the size is ample; the
    // resize then cuts to the length written.
    std::vector<uint8_t> escaped(bytes * 2);
    escaped.resize(NalEscapeWrite(raw.data(), static_cast<uint32_t>(bytes), 0, escaped.data()));
    const uint8_t start[] = {0, 0, 0, 1};
    frame.insert(frame.end(), start, start + 4);
    frame.insert(frame.end(), escaped.begin(), escaped.end());
}

const std::vector<uint8_t> &Frame()
{
    static const std::vector<uint8_t> frame = [] {
        // The fixed seed makes the random payload repeat from run to run.
        std::mt19937 rng(5);
        std::vector<uint8_t> f;
        AppendUnit(f, 7, 20, rng);
        AppendUnit(f, 8, 6, rng);
        for (int i = 0; i < 4; ++i) {
            AppendUnit(f, 5, kSliceBytes, rng);
        }
        return f;
    }();
    return frame;
}

void FrameEncrypt_ours(benchmark::State &state)
{
    (void)SetEncryptSec(reinterpret_cast<const char *>(kKey), 16);
    const std::vector<uint8_t> &frame = Frame();
    // The 1024 spare bytes leave room for the frame to grow, since encrypted bytes may need new
    // escapes.
    std::vector<uint8_t> buffer(frame.size() + 1024);
    for (auto _ : state) {
        std::memcpy(buffer.data(), frame.data(), frame.size());
        // Reset each time because the call takes the length by pointer and may change it.
        uint32_t length = static_cast<uint32_t>(frame.size());
        if (VideoFrameEncryptFrame(buffer.data(), &length, static_cast<uint32_t>(buffer.size())) != 0) {
            state.SkipWithError("encryption failed");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
}

void FrameEncrypt_ref(benchmark::State &state)
{
    const std::vector<uint8_t> &frame = Frame();
    std::vector<uint8_t> buffer(frame.size() + 1024);
    for (auto _ : state) {
        std::memcpy(buffer.data(), frame.data(), frame.size());
        EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
        int out = 0;
        EVP_EncryptInit_ex(ctx, EVP_aes_128_ctr(), nullptr, kKey, kIv);
        // CTR keeps the length and has no padding, so in-place output fits and no final call is
        // needed.
        EVP_EncryptUpdate(ctx, buffer.data(), &out, buffer.data(), static_cast<int>(frame.size()));
        EVP_CIPHER_CTX_free(ctx);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
}

}  // namespace

BENCHMARK(FrameEncrypt_ours)->Name("idr1080p/ours");
BENCHMARK(FrameEncrypt_ref)->Name("idr1080p/ref");

int main(int argc, char **argv)
{
    return dodada_bench::RunWithRatios(argc, argv);
}
