// Test helper: a route-service module context whose two logging functions
// record every line (threshold DEBUG), for the tests of one program.
#ifndef DODADA_TESTS_DISCOVERY_ROUTE_ROUTE_LOG_CAPTURE_H
#define DODADA_TESTS_DISCOVERY_ROUTE_ROUTE_LOG_CAPTURE_H

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "discovery/route/krs_module_context.h"

namespace route_test {

// Builds a context whose log goes to a list of lines that tests then search. The sinks are static
// functions, so the list and its mutex are static too and all instances share them: constructing
// another object clears what the earlier one gathered. The searching methods work on a copy taken
// under the lock, so other threads may log meanwhile.
class RouteLogCapture {
public:
    RouteLogCapture() : context_(std::make_shared<netcradle::KrsModuleContextImpl>())
    {
        context_->SetLogFunc(&RouteLogCapture::Collect);
        context_->SetLogLevelFunc(&RouteLogCapture::Threshold);
        Clear();
    }

    const std::shared_ptr<netcradle::KrsModuleContextImpl> &Context() const { return context_; }

    static void Clear()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().clear();
    }
    static std::vector<std::string> All()
    {
        // The copy is made before the lock is released, so no reference to the shared list gets
        // out.
        std::lock_guard<std::mutex> lock(Mutex());
        return Lines();
    }
    // The number of lines holding the piece.
    static size_t Count(const std::string &piece)
    {
        // Counts lines, not occurrences: a line holding the piece twice adds 1, and an empty piece
        // matches each line.
        size_t count = 0;
        for (const std::string &line : All()) {
            count += line.find(piece) != std::string::npos ? 1 : 0;
        }
        return count;
    }
    static bool Contains(const std::string &piece) { return Count(piece) > 0; }
    static std::string Dump()
    {
        std::string text;
        for (const std::string &line : All()) {
            text += line + "\n";
        }
        return text;
    }

private:
    static std::mutex &Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::string> &Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static void Collect(const char *line)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().emplace_back(line);
    }
    static int Threshold() { return netcradle::LOG_LEVEL_DEBUG; }

    std::shared_ptr<netcradle::KrsModuleContextImpl> context_;
};

}  // namespace route_test

#endif
