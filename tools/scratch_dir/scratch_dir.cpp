#include "scratch_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace dodada_scratch {

std::string MakeScratchDir(const std::string &prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed for " + pattern);
    }
    return buffer.data();
}

void RemoveScratchDir(const std::string &path)
{
    // DODADA_KEEP_SCRATCH keeps every scratch directory (a failed run's
    // files can then be looked at); its path goes to stderr.
    if (std::getenv("DODADA_KEEP_SCRATCH") != nullptr) {
        std::fprintf(stderr, "scratch directory kept: %s\n", path.c_str());
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

}  // namespace dodada_scratch
