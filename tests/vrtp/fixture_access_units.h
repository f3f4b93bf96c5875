// Test helper: the access units of x264/x265 fixture streams, encoded once
// per program into a scratch folder (made when the program's tests start,
// removed when they end) and kept by codec.
#ifndef DODADA_TESTS_VRTP_FIXTURE_ACCESS_UNITS_H
#define DODADA_TESTS_VRTP_FIXTURE_ACCESS_UNITS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "annexb_split.h"
#include "codec_fixture.h"
#include "scratch_dir.h"

namespace vrtp_test {

class FixtureAccessUnits : public ::testing::Environment {
public:
    using Units = std::vector<std::vector<uint8_t>>;
    using Edit = void (*)(std::vector<uint8_t> &stream);

    explicit FixtureAccessUnits(std::string scratchPrefix) : prefix_(std::move(scratchPrefix)) {}

    // Registers the cache with the test program; call once, at start.
    static FixtureAccessUnits *Register(const std::string &scratchPrefix)
    {
        return static_cast<FixtureAccessUnits *>(
            ::testing::AddGlobalTestEnvironment(new FixtureAccessUnits(scratchPrefix)));
    }

    void SetUp() override { dir_ = std::make_unique<dodada_scratch::ScratchDir>(prefix_); }
    void TearDown() override
    {
        units_.clear();
        dir_.reset();
    }

    // The access units of the stream the settings describe, encoded on the
    // first call for its codec (the settings of later calls for that codec
    // are not looked at); edit, when given, changes the stream before it is
    // split.
    const Units &Get(const dodada_fixture::EncodeSettings &settings, Edit edit = nullptr)
    {
        const int key = static_cast<int>(settings.codec);
        const auto found = units_.find(key);
        if (found != units_.end()) {
            return found->second;
        }
        std::vector<uint8_t> stream = dodada_fixture::MakeStream(dir_->Path(), settings);
        if (edit != nullptr) {
            edit(stream);
        }
        return units_.emplace(key, dodada_fixture::SplitAccessUnits(stream, settings.codec)).first->second;
    }

private:
    std::string prefix_;
    std::unique_ptr<dodada_scratch::ScratchDir> dir_;
    std::map<int, Units> units_;
};

}  // namespace vrtp_test

#endif
