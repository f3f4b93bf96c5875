#include <gtest/gtest.h>
TEST(H265RefPlaceholder, Builds) {}
