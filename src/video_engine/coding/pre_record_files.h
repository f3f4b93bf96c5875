// The debug pre-record dump holder of a coding module: an input and an
// output dump file (closed until a debug build opens them) and the lock
// that guards them. The module makes one with its id and frees it first.
#ifndef DODADA_VIDEO_ENGINE_CODING_PRE_RECORD_FILES_H
#define DODADA_VIDEO_ENGINE_CODING_PRE_RECORD_FILES_H

#include <stdint.h>

#include <memory>

#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/file_wrapper.h"

namespace vme_engine {

class PreRecordFiles {
public:
    explicit PreRecordFiles(int32_t id);
    ~PreRecordFiles();
    PreRecordFiles(const PreRecordFiles &) = delete;
    PreRecordFiles &operator=(const PreRecordFiles &) = delete;

    int32_t Id() const { return id_; }
    FileWrapper *InputFile() const { return input_.get(); }
    FileWrapper *OutputFile() const { return output_.get(); }
    CriticalSectionWrapper *Lock() const { return lock_.get(); }

private:
    const int32_t id_;
    std::unique_ptr<FileWrapper> input_;
    std::unique_ptr<FileWrapper> output_;
    std::unique_ptr<CriticalSectionWrapper> lock_;
};

}  // namespace vme_engine

#endif
