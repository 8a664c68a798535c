// main of the tests that need permission bits to hold. Run as root (as CI
// does), it first becomes the unprivileged user nobody, for whom a folder or
// file without write permission cannot be written; then it runs the tests on
// the offscreen platform.
#include "tests/reliability/unprivileged.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <grp.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace fakturi::testing {
namespace {

constexpr uid_t NOBODY = 65534;
constexpr gid_t NOGROUP = 65534;

bool become_nobody() {
  if (::geteuid() != 0) return true;
  if (::setgroups(0, nullptr) != 0 || ::setresgid(NOGROUP, NOGROUP, NOGROUP) != 0 ||
      ::setresuid(NOBODY, NOBODY, NOBODY) != 0) {
    return false;
  }
  // Changing the user makes the process undumpable, which would keep
  // LeakSanitizer from inspecting it at exit.
  ::prctl(PR_SET_DUMPABLE, 1);
  return ::geteuid() != 0;
}

}  // namespace

bool permissions_hold() { return ::geteuid() != 0; }

}  // namespace fakturi::testing

int main(int argc, char** argv) {
  fakturi::testing::become_nobody();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Root's runtime folder is no use to nobody.
  qunsetenv("XDG_RUNTIME_DIR");
  QApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
