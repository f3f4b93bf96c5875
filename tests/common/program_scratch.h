// A scratch folder and a cache of fixtures kept for a whole test program:
// made when its tests start and removed at their end (a run of one case
// still makes only what that case asks for).
#ifndef DODADA_TESTS_COMMON_PROGRAM_SCRATCH_H
#define DODADA_TESTS_COMMON_PROGRAM_SCRATCH_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "scratch_dir.h"

namespace dodada_test {

template <typename Cache>
class ProgramScratch {
public:
    // Declared at namespace scope; registers itself with gtest.
    explicit ProgramScratch(std::string name) : name_(std::move(name))
    {
        ::testing::AddGlobalTestEnvironment(new Environment(this));
    }
    const std::string &Path() const { return dir_->Path(); }
    Cache *Items() { return cache_.get(); }

private:
    class Environment : public ::testing::Environment {
    public:
        explicit Environment(ProgramScratch *owner) : owner_(owner) {}
        void SetUp() override
        {
            owner_->dir_ = std::make_unique<dodada_scratch::ScratchDir>(owner_->name_);
            owner_->cache_ = std::make_unique<Cache>();
        }
        void TearDown() override
        {
            owner_->cache_.reset();
            owner_->dir_.reset();
        }

    private:
        ProgramScratch *owner_;
    };

    std::string name_;
    std::unique_ptr<dodada_scratch::ScratchDir> dir_;
    std::unique_ptr<Cache> cache_;
};

}  // namespace dodada_test

#endif
