// The start-up error text, above all for a program folder the user cannot
// write, as when the bundle is unpacked into a system folder. The tests run
// as root in CI, where every folder is writable, so the start-up runs in a
// child process that first becomes the unprivileged user "nobody".
#include "ui/startup_error.h"
#include "core/database.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QString>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fakturi::testing {
namespace {

constexpr uid_t NOBODY = 65534;
const QString PLACE_ELSEWHERE =
    QStringLiteral("Сместете ја програмата во папка во која можете да запишувате.");

// Exit codes of the child besides 0 (the text was written to the pipe).
enum ChildFailure { OPENED = 10, OTHER_EXCEPTION = 11, NO_PRIVILEGE_DROP = 12 };

// Opens the database `db` in folder `app_dir` in a child process, as "nobody"
// when this process is root, and returns the start-up error text, or an
// explanation of what went wrong instead.
std::string startup_text_in_child(const std::filesystem::path& app_dir,
                                  const std::filesystem::path& db) {
  int fds[2];
  if (::pipe(fds) != 0) return "<no pipe>";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0)) {
      ::_exit(NO_PRIVILEGE_DROP);
    }
    int code = OPENED;
    try {
      Database opened(db);
    } catch (const DatabaseError& e) {
      const std::string text = startup_error_text(app_dir, db, e).toStdString();
      code =
          ::write(fds[1], text.data(), text.size()) == ssize_t(text.size()) ? 0 : OTHER_EXCEPTION;
    } catch (...) {
      code = OTHER_EXCEPTION;
    }
    ::_exit(code);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status)) return "<child died>";
  switch (WEXITSTATUS(status)) {
    case 0:
      return text;
    case OPENED:
      return "<the database opened>";
    case NO_PRIVILEGE_DROP:
      return "<could not become nobody>";
    default:
      return "<no DatabaseError>";
  }
}

// A program folder that "nobody" may enter and read but not write: owned by
// root with mode 755 when the test runs as root, mode 555 otherwise.
class ReadOnlyFolder : public ::testing::Test {
 protected:
  ReadOnlyFolder() : folder(dir / "Програма") {
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, std::filesystem::perms(::geteuid() == 0 ? 0755 : 0555));
  }
  ~ReadOnlyFolder() override { std::filesystem::permissions(folder, std::filesystem::perms(0755)); }

  TempDir dir;
  std::filesystem::path folder;
};

TEST_F(ReadOnlyFolder, StartUpNamesTheFolderAndAsksToPlaceTheProgramWhereTheUserCanWrite) {
  const std::filesystem::path db = folder / "fakturi.db";
  const QString text = QString::fromStdString(startup_text_in_child(folder, db));
  EXPECT_TRUE(text.contains(PLACE_ELSEWHERE)) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("не може да се запишува:\n") +
                            QString::fromStdString(folder.string()) + QStringLiteral("\n")))
      << text.toStdString();
  EXPECT_FALSE(std::filesystem::exists(db));
}

// A writable folder whose database is damaged is no matter of placement: the
// text gives the file and the reason, and does not send the user elsewhere.
TEST(StartupError, AWritableFolderIsNotBlamed) {
  TempDir dir;
  std::filesystem::permissions(dir.path(), std::filesystem::perms(0777));
  const std::filesystem::path db = dir / "fakturi.db";
  std::ofstream(db, std::ios::binary) << std::string(4096, 'x');
  std::filesystem::permissions(db, std::filesystem::perms(0666));
  const QString text = QString::fromStdString(startup_text_in_child(dir.path(), db));
  EXPECT_TRUE(text.contains(QString::fromStdString(db.string()))) << text.toStdString();
  EXPECT_FALSE(text.contains(PLACE_ELSEWHERE)) << text.toStdString();
}

}  // namespace
}  // namespace fakturi::testing
