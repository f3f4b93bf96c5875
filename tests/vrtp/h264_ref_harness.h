// Test helper: one H.264 reference parser over counting memory hooks that
// can be told to fail at the n-th allocation, with its log lines collected.
#ifndef DODADA_TESTS_VRTP_H264_REF_HARNESS_H
#define DODADA_TESTS_VRTP_H264_REF_HARNESS_H

#include <cstdarg>
#include <string>
#include <vector>

#include "ref_parser_hooks.h"
#include "vrtp/ref_parser/h264_ref.h"

namespace vrtp_test {

// The hooks reach their harness through the channel value.
class H264RefHarness {
public:
    explicit H264RefHarness(int failAt = 0) : m_hooks(failAt) {}
    ~H264RefHarness() { Delete(); }
    H264RefHarness(const H264RefHarness &) = delete;
    H264RefHarness &operator=(const H264RefHarness &) = delete;

    int32_t Create()
    {
        vrtp::tagIVL264DRef_INIT_PARAM init{reinterpret_cast<uint64_t>(this), &Malloc, &Free, &Log};
        return vrtp::IVL264DRef_Create(&m_handle, &init);
    }
    int32_t Delete()
    {
        if (m_handle == nullptr) {
            return 0;
        }
        const int32_t code = vrtp::IVL264DRef_Delete(m_handle);
        m_handle = nullptr;
        return code;
    }
    // One unit with its start code (copied: the parser works in place).
    int32_t Feed(const std::vector<uint8_t> &unit, uint32_t singleNal = 1)
    {
        std::vector<uint8_t> copy = unit;
        vrtp::tagIVL264DRef_INARGS in{copy.data(), static_cast<int32_t>(copy.size()), singleNal};
        return vrtp::IVL264DRef_Decode(m_handle, &in, &out);
    }
    std::vector<int32_t> RefPocs() const
    {
        return std::vector<int32_t>(out.aiRefPoc, out.aiRefPoc + (out.iRefNum > 16 ? 16 : out.iRefNum));
    }

    vrtp::IVL264DRef_HANDLE Handle() const { return m_handle; }
    size_t Live() const { return m_hooks.Live(); }
    int Allocations() const { return m_hooks.Allocations(); }
    const std::vector<std::string> &Lines() const { return m_hooks.Lines(); }

    vrtp::tagIVL264DRef_OUTARGS out{};

private:
    static H264RefHarness *Self(uint64_t channel) { return reinterpret_cast<H264RefHarness *>(channel); }
    static void *Malloc(uint64_t channel, uint32_t size) { return Self(channel)->m_hooks.Allocate(size); }
    static void Free(uint64_t channel, void *block) { Self(channel)->m_hooks.Release(block); }
    static void Log(uint64_t channel, int32_t level, const char *format, ...)
    {
        va_list args;
        va_start(args, format);
        Self(channel)->m_hooks.Record(level, format, args);
        va_end(args);
    }

    vrtp::IVL264DRef_HANDLE m_handle = nullptr;
    RefParserHooks m_hooks;
};

}  // namespace vrtp_test

#endif
