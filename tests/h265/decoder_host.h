// Test helper: one own H.265 decoder instance with a counting allocator (it
// can fail the n-th allocation and every one after it, and checks that every
// block comes back), a log that keeps each message as formatted with its
// level, and calls that feed an access unit or a chunk of a stream.
#ifndef DODADA_TESTS_H265_DECODER_HOST_H
#define DODADA_TESTS_H265_DECODER_HOST_H

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dodada/vl265_decoder.h"
#include "h265/syntax/h265d_decoder.h"

namespace h265_test {

struct LogLine {
    uint32_t level;
    std::string text;
};

class DecoderHost {
public:
    DecoderHost() = default;
    ~DecoderHost()
    {
        if (handle != nullptr) {
            (void)IVL265D_Delete(handle);
        }
        for (void *block : live) {
            std::free(block);
        }
    }
    DecoderHost(const DecoderHost &) = delete;
    DecoderHost &operator=(const DecoderHost &) = delete;

    // Settings as the video coding module fills them, larger sizes and slot
    // counts so that any test stream fits.
    IVL265D_INIT_PARAM params{this, 176, 144, 4, 16, 16, 64, 8, 0, 0, 1, 0, &Malloc, &Free, &Log};
    IVL265D_HANDLE handle = nullptr;
    IVL265D_OUTARGS out{};
    std::vector<LogLine> logs;
    std::set<void *> live;
    uint32_t calls = 0;
    uint32_t failFrom = 0;  // 0: never fail
    uint64_t bytesRequested = 0;

    uint32_t Create()
    {
        logs.clear();
        return IVL265D_Create(&handle, &params);
    }
    // Creates the instance for pictures up to width x height on thread type
    // threads, for samples of bitDepth bits (the default settings' depth
    // when 0).
    uint32_t CreateFor(int32_t width, int32_t height, uint32_t threads, uint32_t bitDepth = 0)
    {
        params.iMaxWidth = width;
        params.iMaxHeight = height;
        params.eThreadType = threads;
        if (bitDepth != 0) {
            params.iBitDepth = bitDepth;
        }
        return Create();
    }
    uint32_t Delete()
    {
        const uint32_t code = IVL265D_Delete(handle);
        handle = nullptr;
        return code;
    }
    dodada::h265dec::H265D_DECODER *Dec() const { return static_cast<dodada::h265dec::H265D_DECODER *>(handle); }

    // One access unit (copied: the decoder rewrites its input).
    uint32_t DecodeAU(const std::vector<uint8_t> &bytes, uint64_t timeStamp = 0)
    {
        input_ = bytes;
        IVL265D_INARGS in{input_.data(), static_cast<uint32_t>(input_.size()), timeStamp, 0};
        out = IVL265D_OUTARGS{};
        return IVL265D_DecodeAU(handle, &in, &out);
    }
    uint32_t DecodeFrame(const uint8_t *bytes, size_t size, uint32_t mode = 0, uint64_t timeStamp = 0)
    {
        input_.assign(bytes, bytes + size);
        static uint8_t empty = 0;
        IVL265D_INARGS in{input_.empty() ? &empty : input_.data(), static_cast<uint32_t>(size), timeStamp, mode};
        out = IVL265D_OUTARGS{};
        return IVL265D_DecodeFrame(handle, &in, &out);
    }

    bool Logged(const std::string &part, uint32_t level) const
    {
        for (const LogLine &line : logs) {
            if (line.level == level && line.text.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    std::string AllLogs() const
    {
        std::string all;
        for (const LogLine &line : logs) {
            all += std::to_string(line.level) + ": " + line.text;
        }
        return all;
    }

    static void *Malloc(void *user, uint32_t size)
    {
        auto *host = static_cast<DecoderHost *>(user);
        host->calls++;
        if (host->failFrom != 0 && host->calls >= host->failFrom) {
            return nullptr;
        }
        void *block = std::malloc(size);
        if (block != nullptr) {
            host->live.insert(block);
            host->bytesRequested += size;
        }
        return block;
    }
    static void Free(void *user, void *block)
    {
        auto *host = static_cast<DecoderHost *>(user);
        if (host->live.erase(block) == 1) {
            std::free(block);
        } else {
            std::fprintf(stderr, "freed a block never given out\n");
            std::abort();
        }
    }
    static void Log(void *user, uint32_t level, const char *format, ...)
    {
        char text[2048];
        va_list args;
        va_start(args, format);
        (void)std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        static_cast<DecoderHost *>(user)->logs.push_back({level, text});
    }

private:
    std::vector<uint8_t> input_;
};

}  // namespace h265_test

#endif
