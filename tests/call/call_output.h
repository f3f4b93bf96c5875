// What the call tests read out of their clients' output and log folders.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "common/temp_dir.h"

namespace call_output {

// Whether text holds what.
inline bool Has(const std::string &text, const std::string &what)
{
    return text.find(what) != std::string::npos;
}

// A file of the engine log that a client wrote under its log folder (one
// folder per session in it); empty when there is none.
inline std::string EngineLog(const std::string &logs, const std::string &file)
{
    std::string text;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(logs, error)) {
        if (entry.is_directory(error)) {
            text += dodada_test::ReadFileText(entry.path().string() + "/" + file);
        }
    }
    return text;
}

}  // namespace call_output
