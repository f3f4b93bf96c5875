// Temporary folders: a fresh folder under the system's temporary directory,
// removed with everything in it (symbolic links are removed, never followed).
#ifndef DODADA_TOOLS_SCRATCH_DIR_H
#define DODADA_TOOLS_SCRATCH_DIR_H

#include <string>

namespace dodada_scratch {

// Creates the folder "<tmp>/<prefix>_XXXXXX"; throws std::runtime_error when
// it cannot.
std::string MakeScratchDir(const std::string &prefix);
// Removes the folder and its content; errors are ignored. With
// DODADA_KEEP_SCRATCH set in the environment the folder is kept.
void RemoveScratchDir(const std::string &path);

// The folder for the life of the object.
class ScratchDir {
public:
    explicit ScratchDir(const std::string &prefix) : path_(MakeScratchDir(prefix)) {}
    ~ScratchDir() { RemoveScratchDir(path_); }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    const std::string &Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace dodada_scratch

#endif
