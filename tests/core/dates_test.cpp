#include "core/dates.h"

#include <gtest/gtest.h>

namespace fakturi {
namespace {

TEST(DateToStorage, ReadsDisplayDate) { EXPECT_EQ(date_to_storage(" 5.3.2025 "), "2025-03-05"); }

}  // namespace
}  // namespace fakturi
