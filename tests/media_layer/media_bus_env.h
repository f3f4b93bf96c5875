// Test helper: the message bus (message process and the service
// applications) for the whole test program, so that MEDIA_Init's message
// threads can register; include it in one test file per program.
#ifndef DODADA_TESTS_MEDIA_LAYER_MEDIA_BUS_ENV_H
#define DODADA_TESTS_MEDIA_LAYER_MEDIA_BUS_ENV_H

#include <gtest/gtest.h>

#include <memory>

#include "common/bus_app.h"
#include "common/service_bus.h"

namespace media_test {

class MediaBusEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        bus_ = std::make_unique<dodada_test::ServiceBus>();
        ASSERT_TRUE(bus_->Started());
    }
    void TearDown() override { bus_.reset(); }

private:
    std::unique_ptr<dodada_test::ServiceBus> bus_;
};

[[maybe_unused]] inline ::testing::Environment *const g_mediaBus =
    (dodada_test::StopTimerTaskAtExit(), ::testing::AddGlobalTestEnvironment(new MediaBusEnvironment));

}  // namespace media_test

#endif
