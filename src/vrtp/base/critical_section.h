// A recursive lock and its scoped holder: a thread that holds the section may
// enter it again.
#ifndef DODADA_VRTP_CRITICAL_SECTION_H
#define DODADA_VRTP_CRITICAL_SECTION_H

#include <mutex>

namespace vrtp {

class CriticalSection {
public:
    CriticalSection() = default;
    virtual ~CriticalSection() = default;
    CriticalSection(const CriticalSection &) = delete;
    CriticalSection &operator=(const CriticalSection &) = delete;

    virtual void Enter() { m_mutex.lock(); }
    virtual void Leave() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

class CriticalSectionScoped {
public:
    explicit CriticalSectionScoped(CriticalSection &section) : m_section(&section) { m_section->Enter(); }
    explicit CriticalSectionScoped(CriticalSection *section) : m_section(section)
    {
        if (m_section != nullptr) {
            m_section->Enter();
        }
    }
    ~CriticalSectionScoped()
    {
        if (m_section != nullptr) {
            m_section->Leave();
            m_section = nullptr;
        }
    }
    CriticalSectionScoped(const CriticalSectionScoped &) = delete;
    CriticalSectionScoped &operator=(const CriticalSectionScoped &) = delete;

private:
    CriticalSection *m_section;
};

}  // namespace vrtp

#endif
