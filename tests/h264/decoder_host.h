// Test helper: one own-decoder instance with a counting allocator (it can
// fail the n-th allocation and every one after it, and checks that every
// block comes back), a log that keeps each message as formatted, and calls
// that feed one unit or a whole buffer.
#ifndef DODADA_TESTS_H264_DECODER_HOST_H
#define DODADA_TESTS_H264_DECODER_HOST_H

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "dodada/vl264_decoder.h"

namespace h264_test {

class DecoderHost {
public:
    explicit DecoderHost(uint32_t failFrom = 0, bool create = true) : failFrom_(failFrom)
    {
        if (create) {
            createCode = IVL264D_Create(&handle, &Params());
        }
    }
    ~DecoderHost()
    {
        if (handle != nullptr) {
            (void)IVL264D_Delete(handle);
        }
        for (void *block : live) {
            std::free(block);
        }
    }
    DecoderHost(const DecoderHost &) = delete;
    DecoderHost &operator=(const DecoderHost &) = delete;

    IVL264D_INIT_PARAM &Params()
    {
        params_.pUserData = this;
        params_.iRsolutionInterval = 30;
        params_.MallocFxn = &Malloc;
        params_.FreeFxn = &Free;
        params_.LogFxn = &Log;
        return params_;
    }

    // Deletes the instance; the count of live blocks must then be zero.
    uint32_t Delete()
    {
        const uint32_t code = IVL264D_Delete(handle);
        handle = nullptr;
        return code;
    }

    // One call on a copy of the bytes (the decoder rewrites its input).
    uint32_t Feed(const std::vector<uint8_t> &bytes, int mode = 1)
    {
        input = bytes;
        IVL264D_INARGS in{input.data(), static_cast<int32_t>(input.size()), mode};
        out = IVL264D_OUTARGS{};
        logs.clear();
        return IVL264D_Decode(handle, &in, &out);
    }

    std::string LastLog() const { return logs.empty() ? std::string() : logs.back(); }

    static void *Malloc(void *user, uint32_t size)
    {
        auto *host = static_cast<DecoderHost *>(user);
        host->calls++;
        if (host->failFrom_ != 0 && host->calls >= host->failFrom_) {
            host->refused++;
            return nullptr;
        }
        void *block = std::malloc(size);
        if (block != nullptr) {
            host->live.insert(block);
        }
        return block;
    }
    static void Free(void *user, void *block)
    {
        auto *host = static_cast<DecoderHost *>(user);
        if (host->live.erase(block) == 0) {
            host->badFrees++;
            return;
        }
        std::free(block);
    }
    static void Log(void *user, int32_t level, const char *format, ...)
    {
        auto *host = static_cast<DecoderHost *>(user);
        char text[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        host->logs.push_back(text);
        host->levels.push_back(level);
    }

    IVL264D_HANDLE handle = nullptr;
    uint32_t createCode = 0;
    IVL264D_OUTARGS out{};
    std::vector<uint8_t> input;
    std::vector<std::string> logs;
    std::vector<int> levels;
    std::set<void *> live;
    uint32_t calls = 0;
    uint32_t refused = 0;
    int badFrees = 0;

private:
    uint32_t failFrom_;
    IVL264D_INIT_PARAM params_{};
};

// Log function of the stateless stream-information calls: they pass a fixed
// value as the user handle, so messages go to one list (cleared by Take).
class InfoLog {
public:
    static void Log(void *user, int32_t level, const char *format, ...)
    {
        char text[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        Lines().push_back(text);
        Users().push_back(user);
        (void)level;
    }
    // The messages logged since the last call, and the handles they carried.
    static std::vector<std::string> Take(std::vector<void *> *users = nullptr)
    {
        std::vector<std::string> out;
        out.swap(Lines());
        if (users != nullptr) {
            users->swap(Users());
        }
        Users().clear();
        return out;
    }

private:
    static std::vector<std::string> &Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static std::vector<void *> &Users()
    {
        static std::vector<void *> users;
        return users;
    }
};

}  // namespace h264_test

#endif
