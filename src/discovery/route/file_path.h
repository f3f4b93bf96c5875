// A parsed POSIX path: the names between "/" separators (empty runs dropped;
// "." and ".." kept as ordinary names) and whether it began with "/". Queries
// never fail: a path that cannot be examined reads as absent.
#ifndef DODADA_DISCOVERY_ROUTE_FILE_PATH_H
#define DODADA_DISCOVERY_ROUTE_FILE_PATH_H

#include <cstdint>
#include <string>
#include <vector>

namespace netcradle {

class FilePath {
public:
    // The empty text is the one path with a single, empty component.
    FilePath(const char *path);         // NOLINT: implicit like a text
    FilePath(const std::string &path);  // NOLINT

    // "/" first when absolute, then the components joined by "/".
    std::string ToString() const;
    // The last component; empty when there is none.
    std::string FileName() const;

    bool Exists() const;
    bool IsFile() const;
    bool IsDirectory() const;
    // The size that stat reports; 0 when stat fails.
    uint64_t FileSize() const;

    // All components but the last. Without components: ".." when relative,
    // the root again when absolute.
    FilePath ParentPath() const;
    // This path with the other's components appended; this path unchanged
    // when the other is absolute.
    FilePath Join(const FilePath &other) const;
    FilePath operator/(const FilePath &other) const { return Join(other); }
    // The platform's realpath; an empty relative path when it fails.
    FilePath MakeAbsolute() const;

    const std::vector<std::string> &Components() const { return components_; }
    bool IsAbsolute() const { return absolute_; }

private:
    FilePath() = default;

    std::vector<std::string> components_;
    bool absolute_ = false;
};

// mkdir with mode 0700; true when it was made.
bool CreateDirectory(const FilePath &path);
// Makes the missing folders of the path (mode 0700). False when the path
// exists already, has no components, or a step fails other than for a
// missing parent.
bool CreateDirectories(const FilePath &path);

}  // namespace netcradle

#endif
