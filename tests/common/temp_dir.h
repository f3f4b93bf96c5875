// Test helper: a fresh folder under the system's temporary directory,
// removed with everything in it (symbolic links are removed, never
// followed) when the object goes away.
#ifndef DODADA_TESTS_COMMON_TEMP_DIR_H
#define DODADA_TESTS_COMMON_TEMP_DIR_H

#include <cstdint>
#include <string>
#include <vector>

namespace dodada_test {

class TempDir {
public:
    explicit TempDir(const std::string &prefix = "dodada");
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    // Absolute path, without a trailing '/'.
    const std::string &Path() const { return path_; }
    // Path() + "/" + relative.
    std::string Join(const std::string &relative) const;

private:
    std::string path_;
};

// Whole content of a file; empty when it cannot be read.
std::string ReadFileText(const std::string &path);
// Whole content of a file as bytes; empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string &path);
// Creates (or replaces) a file with the given content; false on failure.
bool WriteFileText(const std::string &path, const std::string &content);

}  // namespace dodada_test

#endif
