#include "discovery/route/file_util.h"

#include <fstream>
#include <iterator>

#include "discovery/route/file_path.h"

namespace netcradle {

int ReadFile(const std::string &path, std::string &out)
{
    const FilePath file(path);
    if (!file.IsFile()) {
        return FILE_NOT_REGULAR;
    }
    const uint64_t size = file.FileSize();
    if (size == 0) {
        return FILE_EMPTY_OR_CLOSED;
    }
    std::ifstream in(file.ToString(), std::ios::in | std::ios::binary);
    if (!in.is_open()) {
        return FILE_EMPTY_OR_CLOSED;
    }
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    if (content.size() != size) {
        out.clear();
        return FILE_SIZE_CHANGED;
    }
    out = std::move(content);
    return FILE_OK;
}

int WriteFile(const std::string &text, const std::string &path, std::ios_base::openmode mode)
{
    const FilePath file(path);
    if (file.IsDirectory()) {
        return FILE_IS_DIRECTORY;
    }
    if (!file.ParentPath().IsDirectory()) {
        return FILE_NO_PARENT;
    }
    std::ofstream stream(file.ToString(), mode | std::ios::out);
    if (!stream.is_open()) {
        return FILE_NOT_WRITTEN;
    }
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    stream.close();
    // A failed write (full disk, broken device) is no success.
    return stream.fail() ? FILE_NOT_WRITTEN : FILE_OK;
}

}  // namespace netcradle
