// The main of a test program that holds several test files of one area
// (dodada_area_tests, cmake/DodadaArea.cmake): each ctest entry runs the
// cases of one file, named by --dodada_test_file=<name>.cpp, as that file's
// own program would.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// The program's files, a null pointer after the last (written by
// dodada_area_tests beside the program).
extern const char* const dodada_test_batch_files[];

namespace {

constexpr std::string_view kFileOption = "--dodada_test_file=";

std::string_view BaseName(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool IsProgramFile(std::string_view name)
{
    for (const char* const* file = dodada_test_batch_files; *file != nullptr; ++file) {
        if (name == *file) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find(separator, start);
        const size_t stop = end == std::string::npos ? text.size() : end;
        if (stop > start) {
            parts.push_back(text.substr(start, stop - start));
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return parts;
}

bool MatchesAny(const std::vector<std::string>& patterns, const std::string& name)
{
    for (const std::string& pattern : patterns) {
        if (fnmatch(pattern.c_str(), name.c_str(), 0) == 0) {
            return true;
        }
    }
    return false;
}

// GoogleTest's filter syntax: positive patterns, then after '-' negative
// ones, each list ':'-separated, with '*' and '?'.
bool MatchesFilter(const std::string& filter, const std::string& name)
{
    const size_t dash = filter.find('-');
    const std::string positive = dash == std::string::npos ? filter : filter.substr(0, dash);
    const std::string negative = dash == std::string::npos ? std::string() : filter.substr(dash + 1);
    const std::vector<std::string> positives = Split(positive, ':');
    const bool included = positives.empty() ? true : MatchesAny(positives, name);
    return included && !MatchesAny(Split(negative, ':'), name);
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    std::string file;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.substr(0, kFileOption.size()) == kFileOption) {
            file = std::string(argument.substr(kFileOption.size()));
        }
    }
    if (!file.empty() && !IsProgramFile(file)) {
        std::fprintf(stderr, "%s is none of this program's files\n", file.c_str());
        return 2;
    }
    // Every case must come from one of the program's files: a case from a
    // shared header would otherwise belong to no entry and never run.
    testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    const std::string user_filter = GTEST_FLAG_GET(filter);
    std::string filter;
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        std::vector<std::string> chosen;
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo& info = *suite.GetTestInfo(t);
            const std::string_view from = BaseName(info.file());
            if (!IsProgramFile(from)) {
                std::fprintf(stderr, "case %s.%s comes from %s, none of this program's files\n", suite.name(),
                             info.name(), info.file());
                return 2;
            }
            const std::string name = std::string(suite.name()) + "." + info.name();
            if ((file.empty() || from == file) && MatchesFilter(user_filter, name)) {
                chosen.push_back(name);
            }
        }
        if (chosen.empty()) {
            continue;
        }
        if (static_cast<int>(chosen.size()) == suite.total_test_count()) {
            chosen.assign(1, std::string(suite.name()) + ".*");
        }
        for (const std::string& name : chosen) {
            filter += filter.empty() ? "" : ":";
            filter += name;
        }
    }
    // Nothing chosen: a filter that matches no case.
    GTEST_FLAG_SET(filter, filter.empty() ? std::string("-*") : filter);
    return RUN_ALL_TESTS();
}
