// Test helper shared by the reference-parser harnesses: memory hooks that
// count allocations, keep the live blocks and can be told to fail from the
// n-th allocation on, and a log hook that keeps every line as
// "<level>:<text>".
#ifndef DODADA_TESTS_VRTP_REF_PARSER_HOOKS_H
#define DODADA_TESTS_VRTP_REF_PARSER_HOOKS_H

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace vrtp_test {

class RefParserHooks {
public:
    explicit RefParserHooks(int failAt) : m_failAt(failAt) {}

    void *Allocate(uint32_t size)
    {
        ++m_allocations;
        if (m_failAt != 0 && m_allocations >= m_failAt) {
            return nullptr;
        }
        void *block = std::malloc(size);
        m_live.insert(block);
        return block;
    }
    void Release(void *block)
    {
        m_live.erase(block);
        std::free(block);
    }
    void Record(int32_t level, const char *format, va_list args)
    {
        char text[512];
        (void)std::vsnprintf(text, sizeof(text), format, args);
        m_lines.push_back(std::to_string(level) + ":" + text);
    }

    size_t Live() const { return m_live.size(); }
    int Allocations() const { return m_allocations; }
    std::vector<std::string> &Lines() { return m_lines; }
    const std::vector<std::string> &Lines() const { return m_lines; }
    int Count(int level, const std::string &text) const
    {
        int count = 0;
        for (const std::string &line : m_lines) {
            count += line == std::to_string(level) + ":" + text ? 1 : 0;
        }
        return count;
    }
    bool Logged(int level, const std::string &text) const { return Count(level, text) > 0; }

private:
    int m_failAt;
    int m_allocations = 0;
    std::set<void *> m_live;
    std::vector<std::string> m_lines;
};

}  // namespace vrtp_test

#endif
