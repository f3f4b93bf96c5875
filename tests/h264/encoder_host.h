// Test helper: a host for the encoder's callbacks. It counts and can fail
// allocations (the k-th call), keeps every live block, can hold freed blocks
// back until it goes away (so a deleted handle stays readable), records
// every log line with its level and every NAL unit delivered.
#ifndef DODADA_TESTS_H264_ENCODER_HOST_H
#define DODADA_TESTS_H264_ENCODER_HOST_H

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "dodada/vl264_encoder.h"

namespace h264_test {

// The callbacks are static functions that get their host back through the user pointer, which
// InitParam sets to its own object beside the four function pointers. Blocks go from Malloc into
// the live set and leave it in Free, while log lines and NAL units are appended to vectors that a
// test reads after its calls. Because the record carries a raw address, the host must stay in
// place and outlive the handle created with it. GoodCtrl supplies the matching control record,
// which tests then alter field by field.
struct LogLine {
    int level;
    std::string text;  // without the line feed
};

struct DeliveredNal {
    int index;
    int type;
    int refIdc;
    int first;
    int last;
    std::vector<uint8_t> bytes;
};

class EncoderHost {
public:
    // Frees the held blocks alone. A block still in the live set is a leak of the code under test
    // and is left as one.
    ~EncoderHost()
    {
        for (void *block : held_) {
            std::free(block);
        }
    }

    static void *Malloc(void *user, int32_t size)
    {
        auto *host = static_cast<EncoderHost *>(user);
        // Counting comes before the failure check, so calls are numbered from 1 and the refused
        // one counts too. With failAt = 3 the third call returns null and the fourth works again.
        host->calls++;
        if (host->failAt != 0 && host->calls == host->failAt) {
            return nullptr;
        }
        void *block = std::malloc(static_cast<size_t>(size));
        if (block != nullptr) {
            host->live.insert(block);
        }
        return block;
    }
    static void Free(void *user, void *block)
    {
        auto *host = static_cast<EncoderHost *>(user);
        // erase gives 0 for a pointer that Malloc never handed out or that was already freed. Such
        // a pointer is counted and not passed to std::free, so a double free fails a test
        // expectation without corrupting the heap.
        if (host->live.erase(block) == 0) {
            host->badFrees++;
            return;
        }
        if (host->holdFreed) {
            host->held_.push_back(block);
        } else {
            std::free(block);
        }
    }
    static void Log(void *user, int32_t level, const char *format, ...)
    {
        char text[4096];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        std::string line(text);
        auto *host = static_cast<EncoderHost *>(user);
        // One line feed is removed. Empty text counts as unterminated, and so does a line cut at
        // 4095 characters, as the cut loses its line feed.
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
        } else {
            host->unterminated++;
        }
        host->logs.push_back({level, line});
    }
    static void Stream(void *user, int32_t index, const IVL264E_NAL *nal)
    {
        auto *host = static_cast<EncoderHost *>(user);
        // The bytes are copied, so a recorded unit does not depend on the encoder's buffer after
        // the callback returns.
        host->nals.push_back({index, nal->eNalUnitType, nal->eNalRefIdc, nal->bFirstFlag, nal->bLastFlag,
                              std::vector<uint8_t>(nal->pData, nal->pData + nal->iSize)});
    }

    IVL264E_INIT_PARAM InitParam(int width = 640, int height = 480, int threads = 1)
    {
        IVL264E_INIT_PARAM p{};
        p.pUserData = this;
        p.iMaxWidth = width;
        p.iMaxHeight = height;
        p.iRefNum = 1;
        p.MallocFxn = Malloc;
        p.FreeFxn = Free;
        p.LogFxn = Log;
        p.StreamFxn = Stream;
        p.iThreadNum = threads;
        p.iShortTermRefFrmCnt = 1;
        p.iLongTermRefFrmCnt = 0;
        p.iLongTermRefFrmInterval = 0;
        return p;
    }

    // Messages at the given level (all levels with -1).
    std::vector<std::string> Messages(int level = -1) const
    {
        std::vector<std::string> out;
        for (const LogLine &line : logs) {
            if (level < 0 || line.level == level) {
                out.push_back(line.text);
            }
        }
        return out;
    }
    bool Logged(int level, const std::string &text) const
    {
        for (const LogLine &line : logs) {
            if (line.level == level && line.text == text) {
                return true;
            }
        }
        return false;
    }

    int calls = 0;
    int failAt = 0;
    int badFrees = 0;
    int unterminated = 0;
    bool holdFreed = false;
    std::set<void *> live;
    std::vector<LogLine> logs;
    std::vector<DeliveredNal> nals;

private:
    std::vector<void *> held_;
};

// A control record the encoder accepts for a 640x480 maximum.
inline IVL264E_CTRL_PARAM GoodCtrl(int width = 640, int height = 480)
{
    IVL264E_CTRL_PARAM c{};
    c.eQuality = 1;
    c.iImgWidth = width;
    c.iImgHeight = height;
    c.iImgStride = width;
    c.iBitRate = 800;
    c.iMaxBitRate = 1200;
    c.fFrameRate = 30.0F;
    c.iKeyInterval = 60;
    c.iSliceBytes = 0;
    c.eProfile = 66;
    c.eRcType = 1;
    c.fPeakRatio = 2.0F;
    c.fSkipThresh = 3.0F;
    return c;
}

}  // namespace h264_test

#endif
