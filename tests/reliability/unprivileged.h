// Whether the running test process is subject to permission bits: false only
// when it runs as root and could not become an unprivileged user.
#pragma once

namespace fakturi::testing {

bool permissions_hold();

// Skips the current test when permission bits do not hold.
#define SKIP_UNLESS_PERMISSIONS_HOLD()                                                    \
  if (!::fakturi::testing::permissions_hold())                                            \
  GTEST_SKIP() << "running as root and could not become the user nobody, so a read-only " \
                  "folder or file cannot be made"

}  // namespace fakturi::testing
