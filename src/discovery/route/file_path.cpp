#include "discovery/route/file_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace netcradle {

FilePath::FilePath(const char *path) : FilePath(std::string(path == nullptr ? "" : path)) {}

FilePath::FilePath(const std::string &path)
{
    if (path.empty()) {
        components_.emplace_back();
        return;
    }
    absolute_ = path[0] == '/';
    size_t pos = 0;
    while (pos < path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) {
            end = path.size();
        }
        if (end > pos) {
            components_.push_back(path.substr(pos, end - pos));
        }
        pos = end + 1;
    }
}

std::string FilePath::ToString() const
{
    std::string text = absolute_ ? "/" : "";
    for (size_t i = 0; i < components_.size(); ++i) {
        if (i > 0) {
            text += '/';
        }
        text += components_[i];
    }
    return text;
}

std::string FilePath::FileName() const
{
    return components_.empty() ? std::string() : components_.back();
}

bool FilePath::Exists() const
{
    struct stat info {};
    return stat(ToString().c_str(), &info) == 0;
}

bool FilePath::IsFile() const
{
    struct stat info {};
    return stat(ToString().c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool FilePath::IsDirectory() const
{
    struct stat info {};
    return stat(ToString().c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

uint64_t FilePath::FileSize() const
{
    struct stat info {};
    if (stat(ToString().c_str(), &info) != 0) {
        return 0;
    }
    return static_cast<uint64_t>(info.st_size);
}

FilePath FilePath::ParentPath() const
{
    FilePath parent;
    parent.absolute_ = absolute_;
    if (components_.empty()) {
        if (!absolute_) {
            parent.components_.emplace_back("..");
        }
        return parent;
    }
    parent.components_.assign(components_.begin(), components_.end() - 1);
    return parent;
}

FilePath FilePath::Join(const FilePath &other) const
{
    FilePath joined(*this);
    if (!other.absolute_) {
        joined.components_.insert(joined.components_.end(), other.components_.begin(), other.components_.end());
    }
    return joined;
}

FilePath FilePath::MakeAbsolute() const
{
    char resolved[PATH_MAX];
    if (realpath(ToString().c_str(), resolved) == nullptr) {
        return FilePath();
    }
    return FilePath(std::string(resolved));
}

namespace {

// 0 when the folder was made, else the error number of mkdir.
int MakeFolder(const FilePath &path)
{
    const std::string text = path.ToString();
    return mkdir(text.c_str(), 0700) == 0 ? 0 : errno;
}

}  // namespace

bool CreateDirectory(const FilePath &path)
{
    return MakeFolder(path) == 0;
}

bool CreateDirectories(const FilePath &path)
{
    const int error = MakeFolder(path);
    if (error == 0) {
        return true;
    }
    if (path.Components().empty() || error != ENOENT) {
        return false;
    }
    if (!CreateDirectories(path.ParentPath())) {
        return false;
    }
    return CreateDirectory(path);
}

}  // namespace netcradle
