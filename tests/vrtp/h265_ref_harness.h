// Test helper: one H.265 reference parser over counting memory hooks that
// can be told to fail at the n-th allocation, with its log lines collected.
#ifndef DODADA_TESTS_VRTP_H265_REF_HARNESS_H
#define DODADA_TESTS_VRTP_H265_REF_HARNESS_H

#include <cstdarg>
#include <map>
#include <string>
#include <vector>

#include "ref_parser_hooks.h"
#include "vrtp/ref_parser/h265_ref.h"

namespace vrtp_test {

// The settings the RTP stack's frame-reference tracker creates with.
inline vrtp::tagIVL265DREF_INIT_PARAM H265RefTrackerParams()
{
    // The channel and the three hooks stay zero or null here. Create fills them in, while tests
    // that call the library directly depend on the nulls or set their own.
    vrtp::tagIVL265DREF_INIT_PARAM p{};
    p.iMaxWidth = 4096;
    p.iMaxHeight = 2160;
    p.iMaxRefNum = 4;
    p.iMaxVPSNum = 16;
    p.iMaxSPSNum = 16;
    p.iMaxPPSNum = 16;
    p.iBitDepth = 8;
    p.eThreadType = 0;
    p.eOutputOrder = vrtp::IH265D_DISPLAY_ORDER;
    return p;
}

// The hooks reach their harness through a table keyed by the channel value.
class H265RefHarness {
public:
    explicit H265RefHarness(int failAt = 0) : m_hooks(failAt), m_channel(NextChannel())
    {
        // Registered before any Create, because the library already calls the hooks while creating
        // and Self looks the channel up with at(), which throws for an unknown one.
        Table()[m_channel] = this;
    }
    ~H265RefHarness()
    {
        // Deleting comes before erasing: the library releases its blocks through Free, which still
        // needs the table entry.
        Delete();
        Table().erase(m_channel);
    }
    // The table holds this object's address and the object owns the handle, so a copy would delete
    // the same parser twice.
    H265RefHarness(const H265RefHarness &) = delete;
    H265RefHarness &operator=(const H265RefHarness &) = delete;

    int32_t Create(vrtp::tagIVL265DREF_INIT_PARAM params = H265RefTrackerParams())
    {
        params.uiChannel = m_channel;
        params.MallocFxn = &Malloc;
        params.FreeFxn = &Free;
        params.LogFxn = &Log;
        // The library gets the address of this member, so a value it rewrites during Create can be
        // read back through Params().
        m_params = params;
        return vrtp::IVL265DRef_Create(&m_handle, &m_params);
    }
    int32_t Delete()
    {
        // Makes a second Delete, or one after a failed Create, return 0. The destructor relies on
        // this when a test has already deleted.
        if (m_handle == nullptr) {
            return 0;
        }
        const int32_t code = vrtp::IVL265DRef_Delete(m_handle);
        m_handle = nullptr;
        return code;
    }
    // One access unit (copied: the parser works in place).
    int32_t Feed(const std::vector<uint8_t> &au, uint64_t timeStamp = 0)
    {
        std::vector<uint8_t> copy = au;
        vrtp::tagIH265DECREF_INARGS in{copy.data(), static_cast<uint32_t>(copy.size()), timeStamp, 7};
        // Old lines go first, so Logged and Count see one access unit at a time. Create's lines
        // remain until the first Feed.
        m_hooks.Lines().clear();
        return vrtp::IVL265DRef_DecodeAU(m_handle, &in, &out);
    }
    std::vector<int32_t> RefPocs() const
    {
        // The reported count is clamped to the array size, and a negative count gives an empty
        // list, so the copy stays inside aiRefPoc.
        const int count = out.iRefNum > vrtp::kIVL265DRefMaxRefs ? vrtp::kIVL265DRefMaxRefs : out.iRefNum;
        return std::vector<int32_t>(out.aiRefPoc, out.aiRefPoc + (count < 0 ? 0 : count));
    }
    // Log lines of the last Feed (or of Create) as "<level>:<text>".
    bool Logged(int level, const std::string &text) const { return m_hooks.Logged(level, text); }
    int Count(int level, const std::string &text) const { return m_hooks.Count(level, text); }

    vrtp::IVL265DRef_HANDLE Handle() const { return m_handle; }
    size_t Live() const { return m_hooks.Live(); }
    int Allocations() const { return m_hooks.Allocations(); }
    const vrtp::tagIVL265DREF_INIT_PARAM &Params() const { return m_params; }
    std::vector<std::string> &Lines() { return m_hooks.Lines(); }

    // Feed does not reset this, so fields the parser leaves alone keep their values from the
    // previous access unit.
    vrtp::tagIVL265DRef_OUTARGS out{};

private:
    static std::map<uint32_t, H265RefHarness *> &Table()
    {
        static std::map<uint32_t, H265RefHarness *> table;
        return table;
    }
    static uint32_t NextChannel()
    {
        static uint32_t next = 0x100;
        // Incremented before use, so the first harness gets 0x101 and no two share a table entry.
        return ++next;
    }
    static H265RefHarness *Self(uint32_t channel) { return Table().at(channel); }
    static void *Malloc(uint32_t channel, uint32_t size) { return Self(channel)->m_hooks.Allocate(size); }
    static void Free(uint32_t channel, void *block) { Self(channel)->m_hooks.Release(block); }
    static void Log(uint32_t channel, int32_t level, const char *format, ...)
    {
        va_list args;
        va_start(args, format);
        Self(channel)->m_hooks.Record(level, format, args);
        va_end(args);
    }

    vrtp::IVL265DRef_HANDLE m_handle = nullptr;
    RefParserHooks m_hooks;
    uint32_t m_channel;
    vrtp::tagIVL265DREF_INIT_PARAM m_params{};
};

}  // namespace vrtp_test

#endif
