/* Installing a table of replaceable functions: an entry the caller leaves
 * null keeps the built-in function (C++ only). */
#ifndef DODADA_SUPPORT_RTC_HOOK_PICK_H
#define DODADA_SUPPORT_RTC_HOOK_PICK_H

namespace rtc_service {

/* given, or fallback when given is null. */
template <typename Fn>
constexpr Fn Pick(Fn given, Fn fallback)
{
    return given != nullptr ? given : fallback;
}

}  // namespace rtc_service

#endif
