#include "platform/system.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fakturi {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::string read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_bytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

std::set<fs::path> entries(const fs::path& folder) {
  std::set<fs::path> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// Bytes that a text-mode write or a stop at the first zero byte would change.
std::string awkward_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919) % 256);
  bytes.replace(0, 5, "\r\n\0\x1a\n", 5);
  return bytes;
}

// The name follows the pattern, so that a cleanup can tell the file; it is
// gone unless committed, and a commit replaces the destination whole.
TEST(FileBeside, IsNamedByItsPatternAndReplacesTheDestinationOnlyOnCommit) {
  TempDir dir;
  const fs::path destination = dir / "копија.db";
  write_bytes(destination, "стара");
  {
    FileBeside file(destination, "{name}.{random}.tmp");
    const std::string name = file.path().filename().string();
    EXPECT_EQ(file.path().parent_path(), dir.path());
    EXPECT_TRUE(name.starts_with("копија.db.") && name.ends_with(".tmp")) << name;
    EXPECT_EQ(name.size(), std::string("копија.db.").size() + 16 + 4);
    EXPECT_TRUE(fs::exists(file.path()));
    file.write("нова");
  }
  EXPECT_EQ(read_bytes(destination), "стара");
  EXPECT_EQ(entries(dir.path()), std::set<fs::path>{"копија.db"});

  // A later write replaces what an earlier one left, also when it is shorter.
  FileBeside file(destination, ".part-{random}.pdf");
  file.write("нова, подолга");
  file.write("нова");
  file.commit();
  EXPECT_EQ(read_bytes(destination), "нова");
  EXPECT_EQ(entries(dir.path()), std::set<fs::path>{"копија.db"});

  try {
    FileBeside missing(dir / "нема" / "x.pdf", ".part-{random}.pdf");
    ADD_FAILURE() << "made a file in a missing folder";
  } catch (const fs::filesystem_error& e) {
    EXPECT_EQ(e.path1(), dir / "нема" / "x.pdf");
  }
}

TEST(WriteFileAtomically, WritesOrReplacesTheFileWholeAndLeavesNothingElse) {
  for (const Replaced replaced : {Replaced::released_now, Replaced::released_later}) {
    SCOPED_TRACE(replaced == Replaced::released_now ? "released now" : "released later");
    TempDir dir;
    const fs::path folder = dir / "Фактури за 2026";
    fs::create_directory(folder);
    const fs::path destination = folder / "Фактура 001-2026.pdf";
    for (const std::string& bytes :
         {awkward_bytes(100), std::string(), awkward_bytes(3 << 20), std::string("нова")}) {
      write_file_atomically(destination, bytes, replaced);
      EXPECT_EQ(read_bytes(destination), bytes);
      EXPECT_EQ(entries(folder), std::set<fs::path>{"Фактура 001-2026.pdf"});
    }
  }
}

// The descriptors this process holds on files that are no longer named.
int open_deleted_files() {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const fs::path target = fs::read_symlink(entry.path(), error);
    if (!error && target.string().ends_with(" (deleted)")) ++count;
  }
  return count;
}

// A replaced file let go of later: every kind of destination is replaced as
// at once (a named pipe without a reader does not hold the writer up, a link
// is replaced itself, a file of two names keeps its other one), and the files
// replaced are closed soon after, not kept open.
TEST(WriteFileAtomically, AFileReleasedLaterIsReplacedAsAtOnceAndThenLetGo) {
  TempDir dir;
  write_bytes(dir / "цел", "цел");
  write_bytes(dir / "две имиња", "стара");
  fs::create_hard_link(dir / "две имиња", dir / "друго име");
  ASSERT_EQ(::mkfifo((dir / "цевка").c_str(), 0600), 0);
  fs::create_symlink(dir / "цел", dir / "врска");
  const int before = open_deleted_files();
  for (int i = 0; i < 100; ++i) {
    write_bytes(dir / ("стара " + std::to_string(i)), std::string(5000, 'x'));
  }
  for (int i = 0; i < 100; ++i) {
    write_file_atomically(dir / ("стара " + std::to_string(i)), "нова", Replaced::released_later);
  }
  for (const char* name : {"две имиња", "цевка", "врска", "нова"}) {
    SCOPED_TRACE(name);
    write_file_atomically(dir / name, "нова", Replaced::released_later);
    EXPECT_EQ(read_bytes(dir / name), "нова");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / name)));
  }
  EXPECT_EQ(read_bytes(dir / "цел"), "цел");
  EXPECT_EQ(read_bytes(dir / "друго име"), "стара");
  for (int i = 0; i < 100; ++i) EXPECT_EQ(read_bytes(dir / ("стара " + std::to_string(i))), "нова");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (open_deleted_files() > before && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(open_deleted_files(), before) << "replaced files are still held open";
}

TEST(WriteFileAtomically, FailuresNameTheDestinationAndLeaveEverythingAsItWas) {
  TempDir dir;
  write_bytes(dir / "file", "x");
  fs::create_directories(dir / "folder" / "taken.pdf");
  const struct {
    const char* name;
    fs::path destination;
    std::errc error;
  } cases[] = {
      {"folder is a file", dir / "file" / "a.pdf", std::errc::not_a_directory},
      {"folder missing", dir / "нема" / "a.pdf", std::errc::no_such_file_or_directory},
      {"destination is a folder", dir / "folder" / "taken.pdf", std::errc::is_a_directory},
      {"no file name", dir / "folder" / "", std::errc::is_a_directory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      write_file_atomically(c.destination, "bytes");
      ADD_FAILURE() << "no failure";
    } catch (const fs::filesystem_error& e) {
      EXPECT_EQ(e.path1(), c.destination);
      EXPECT_EQ(e.code(), std::make_error_code(c.error)) << e.code().message();
    }
  }
  EXPECT_EQ(entries(dir.path()), (std::set<fs::path>{"file", "folder"}));
  EXPECT_EQ(entries(dir / "folder"), std::set<fs::path>{"taken.pdf"});
  EXPECT_EQ(read_bytes(dir / "file"), "x");
}

// A disk that fills part way through: the earlier file keeps its content and
// the partial temporary file is removed.
TEST(WriteFileAtomically, AWriteCutShortKeepsTheEarlierFile) {
  TempDir dir;
  const fs::path destination = dir / "Фактура 1.pdf";
  write_bytes(destination, "earlier");
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit small{4096, limit.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::error_code error;
  try {
    write_file_atomically(destination, std::string(10000, 'x'));
  } catch (const fs::filesystem_error& e) {
    error = e.code();
  }
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, previous_handler);
  EXPECT_EQ(error, std::make_error_code(std::errc::file_too_large));
  EXPECT_EQ(read_bytes(destination), "earlier");
  EXPECT_EQ(entries(dir.path()), std::set<fs::path>{"Фактура 1.pdf"});
}

TEST(ReadWholeFile, ReadsEveryByte) {
  TempDir dir;
  const fs::path file = dir / "Шрифтови" / "arial.ttf";
  fs::create_directory(file.parent_path());
  for (const std::string& bytes : {awkward_bytes(1 << 20), std::string(), awkward_bytes(1)}) {
    write_bytes(file, bytes);
    EXPECT_EQ(read_whole_file(file), bytes);
  }
}

TEST(ReadWholeFile, AMissingFileOrAFolderFailsNamingIt) {
  TempDir dir;
  for (const fs::path& file : {dir / "нема.ttf", dir.path()}) {
    SCOPED_TRACE(file.string());
    try {
      read_whole_file(file);
      ADD_FAILURE() << "no failure";
    } catch (const fs::filesystem_error& e) {
      EXPECT_EQ(e.path1(), file);
    }
  }
}

constexpr uid_t NOBODY = 65534;

// The answer of `check` in a child process run as the user nobody when this
// process is root (for whom every folder is writable); none when the child
// could not become nobody or died.
std::optional<bool> as_unprivileged(const std::function<bool()>& check) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0)) {
      ::_exit(2);
    }
    ::_exit(check() ? 1 : 0);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) > 1) {
    return std::nullopt;
  }
  return WEXITSTATUS(status) == 1;
}

// Folders and files that the unprivileged user can or cannot write, in a
// temporary folder that user may enter.
class Writability : public ::testing::Test {
 protected:
  Writability() {
    fs::permissions(dir.path(), fs::perms(0755));
    for (const fs::path& folder : {open_folder, closed_folder}) fs::create_directory(folder);
    for (const fs::path& file : {open_file, closed_file}) write_bytes(file, "SQLite format 3");
    fs::permissions(open_folder, fs::perms(0777));
    fs::permissions(open_file, fs::perms(0666));
    fs::permissions(closed_file, fs::perms(0444));
    fs::permissions(closed_folder, fs::perms(0555));
  }

  TempDir dir;
  const fs::path open_folder = dir / "Програма";
  const fs::path closed_folder = dir / "Програмски датотеки";
  const fs::path open_file = open_folder / "fakturi.db";
  const fs::path closed_file = closed_folder / "fakturi.db";
};

TEST_F(Writability, AFolderIsWritableOnlyWhenAFileCanBeCreatedInIt) {
  const struct {
    fs::path folder;
    bool writable;
  } cases[] = {
      {open_folder, true},
      {closed_folder, false},
      {dir / "нема", false},
      {open_file, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder.string());
    EXPECT_EQ(as_unprivileged([&] { return folder_is_writable(c.folder); }), c.writable);
  }
  // The trial file is gone again.
  EXPECT_EQ(entries(open_folder), std::set<fs::path>{"fakturi.db"});
}

TEST_F(Writability, AFileIsWritableOnlyWhenItOpensForWritingAndKeepsItsContent) {
  const struct {
    fs::path file;
    bool writable;
  } cases[] = {
      {open_file, true},
      {closed_file, false},
      {open_folder / "нема.db", false},
      {open_folder, false},
  };
  const auto modified = fs::last_write_time(open_file);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string());
    EXPECT_EQ(as_unprivileged([&] { return file_is_writable(c.file); }), c.writable);
  }
  EXPECT_EQ(read_bytes(open_file), "SQLite format 3");
  EXPECT_EQ(fs::last_write_time(open_file), modified);
  EXPECT_FALSE(fs::exists(open_folder / "нема.db"));
}

// Puts TZ back as it was before the test.
class LocalToday : public ::testing::Test {
 protected:
  LocalToday() {
    if (const char* old = std::getenv("TZ")) old_ = old;
  }
  ~LocalToday() override {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

// Fourteen hours ahead of UTC and twelve behind it, the dates always differ
// from each other: only a date in the local zone matches both.
TEST_F(LocalToday, IsTheDateInTheLocalTimeZone) {
  using namespace std::chrono;
  const struct {
    const char* zone;
    hours offset;
  } zones[] = {{"<+14>-14", hours(14)}, {"<-12>+12", hours(-12)}};
  for (const auto& z : zones) {
    SCOPED_TRACE(z.zone);
    ::setenv("TZ", z.zone, 1);
    ::tzset();
    // Read on both sides of the call, in case midnight passes in between.
    const year_month_day before{floor<days>(system_clock::now() + z.offset)};
    const LocalClock today = local_clock();
    const year_month_day after{floor<days>(system_clock::now() + z.offset)};
    const year_month_day got{year(today.year), month(static_cast<unsigned>(today.month)),
                             day(static_cast<unsigned>(today.day))};
    EXPECT_TRUE(got == before || got == after)
        << today.year << "-" << today.month << "-" << today.day;
  }
}

}  // namespace
}  // namespace fakturi
