// The debug pre-record dump holder of a coding module.
#include "video_engine/coding/pre_record_files.h"

namespace vme_engine {

PreRecordFiles::PreRecordFiles(int32_t id)
    : id_(id),
      input_(FileWrapper::Create()),
      output_(FileWrapper::Create()),
      lock_(CriticalSectionWrapper::CreateCriticalSection())
{
}

PreRecordFiles::~PreRecordFiles()
{
    // The files go before the lock; each closes when freed.
    input_.reset();
    output_.reset();
}

}  // namespace vme_engine
