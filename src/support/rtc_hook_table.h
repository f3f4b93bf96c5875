/* Tables of replaceable functions (C++ only): the built-in table, or an
 * installed copy whose entries left null keep the built-in functions. The
 * engines and the control areas install their tables through it. */
#ifndef DODADA_SUPPORT_RTC_HOOK_TABLE_H
#define DODADA_SUPPORT_RTC_HOOK_TABLE_H

#include <atomic>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace rtc_service {

/* given, or fallback when given is null. */
template <typename Fn>
constexpr Fn Pick(Fn given, Fn fallback)
{
    return given != nullptr ? given : fallback;
}

/* A stand-in entry that does nothing and returns the empty result given
 * (none for an entry without a result):
 * &EmptyEntry<decltype(Table::name)>::Call<result>. */
template <typename Fn>
struct EmptyEntry;

template <typename R, typename... A>
struct EmptyEntry<R (*)(A...)> {
    template <auto... Result>
    static R Call(A...)
    {
        if constexpr (sizeof...(Result) == 0) {
            return R();
        } else {
            return static_cast<R>((Result, ...));
        }
    }
};

/* Every entry of a table made only of function pointers: the given one, or
 * the built-in one where the given is null. The entries are walked as one
 * array of pointers (a null function pointer compares equal whatever its
 * type on every target this builds for). */
template <typename Table>
void MergeEntries(Table &into, const Table &given, const Table &builtIn)
{
    using Entry = void (*)();
    static_assert(std::is_trivially_copyable_v<Table>, "a table of function pointers");
    static_assert(sizeof(Table) % sizeof(Entry) == 0, "a table of function pointers only");
    constexpr size_t kCount = sizeof(Table) / sizeof(Entry);
    auto *to = reinterpret_cast<unsigned char *>(&into);
    const auto *from = reinterpret_cast<const unsigned char *>(&given);
    const auto *fallback = reinterpret_cast<const unsigned char *>(&builtIn);
    for (size_t i = 0; i < kCount; ++i) {
        Entry entry = nullptr;
        std::memcpy(&entry, from + i * sizeof(Entry), sizeof(Entry));
        std::memcpy(to + i * sizeof(Entry), (entry != nullptr ? from : fallback) + i * sizeof(Entry), sizeof(Entry));
    }
}

/* A replaceable table: Get() gives the built-in table until one is
 * installed. Install(null) goes back to the built-in table; Install(given)
 * takes a copy of given whose null entries keep the built-in functions
 * (merge fills the copy; by default entry by entry, for tables of function
 * pointers only). Replaced only while no call through the table runs: the
 * copy is filled in place.
 *
 * Provide(given) fills built-in entries themselves: a table of a lower area
 * whose entries reach a higher one starts with stand-ins, and the higher
 * area provides its functions when the library is loaded (from a load-time
 * constructor, before any call or install), so that the lower area never
 * links the higher one. Its non-null entries replace the built-in ones. */
template <typename Table>
class HookTable {
public:
    using Merge = void (*)(Table &into, const Table &given, const Table &builtIn);

    explicit constexpr HookTable(const Table &builtIn) : builtIn_(builtIn), installed_(builtIn), current_(&builtIn_) {}
    HookTable(const HookTable &) = delete;
    HookTable &operator=(const HookTable &) = delete;

    const Table *Get() const { return current_.load(std::memory_order_acquire); }
    const Table *BuiltIn() const { return &builtIn_; }
    void Install(const Table *given, Merge merge = &MergeEntries<Table>)
    {
        current_.store(&builtIn_, std::memory_order_release);
        if (given == nullptr) {
            return;
        }
        merge(installed_, *given, builtIn_);
        current_.store(&installed_, std::memory_order_release);
    }

    void Provide(const Table &given)
    {
        MergeEntries(builtIn_, given, builtIn_);
    }

private:
    Table builtIn_;
    Table installed_;
    std::atomic<const Table *> current_;
};

}  // namespace rtc_service

#endif
