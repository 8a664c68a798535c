#include "core/amounts.h"

#include <gtest/gtest.h>

namespace fakturi {
namespace {

TEST(Dec, ReadsTypedAmount) { EXPECT_EQ(dec(" 1 234,50 ").to_string(), "1234.50"); }

}  // namespace
}  // namespace fakturi
