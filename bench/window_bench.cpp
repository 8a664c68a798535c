// The window over databases of 1 000 to 100 000 invoices: rebuilding the
// issued-invoices table, start-up to the first painted frame with the peak
// memory of a fresh process, and the longest the window stops answering while
// the workbook of every invoice is exported.
#include "bench/bench_data.h"
#include "core/paths.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_driver.h"
#include "ui/app.h"
#include "ui/automatic_backup.h"
#include "ui/buyers_tab.h"
#include "ui/list_tab.h"
#include "ui/reports_tab.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fakturi::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Notes when a widget of one window receives a paint event.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
  ~PaintWatch() override { qApp->removeEventFilter(this); }

  bool painted = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == window_) {
      painted = true;
    }
    return false;
  }

 private:
  QWidget* window_;
};

// Processes events until `watch` has seen a paint event; the paint pass of a
// frame runs within one event, so the frame is complete on return.
void wait_for_paint(PaintWatch& watch) {
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (!watch.painted) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (Clock::now() > deadline) throw std::runtime_error("no frame painted within 30 s");
  }
}

// The window with fakes for the boxes, the desktop and the keyboard, and
// the driver that works it.
struct Window {
  explicit Window(const std::filesystem::path& db_path)
      : app(Services{folder.path(), db_path, &boxes, &desktop, &keyboard, &dialogs}),
        driver(app, boxes) {}

  testing::TempDir folder;
  testing::FakeMessageBoxes boxes;
  testing::FakeDesktop desktop;
  testing::FakeKeyboard keyboard;
  testing::FakeFileDialogs dialogs;
  App app;
  testing::WindowDriver driver;
};

// The call alone: the query and the rebuild of the table, with the list tab
// in front. Each iteration also times list_invoices by itself, in the same
// process and state, so that the ratio of the two is measured side by side;
// and the listing the table was rebuilt from before it showed payments, its
// rows kept until the next one as the table kept them.
void BM_RefreshList(benchmark::State& state) {
  const std::filesystem::path path = sample_db_or_skip(state, state.range(0));
  if (path.empty()) return;
  Window window(path);
  window.driver.show_tab(QStringLiteral("list_tab"));
  PaintWatch shown(&window.app);
  window.app.show();
  wait_for_paint(shown);
  const std::string search = window.driver.text(QStringLiteral("search")).toStdString();
  ListTab& list = window.driver.list_tab();
  const std::unique_ptr<Store> db = open_store(path_utf8(path));
  double list_seconds = 0;
  double summaries_seconds = 0;
  std::vector<InvoiceSummary> kept;
  for (auto _ : state) {
    const auto start = Clock::now();
    list.refresh_list();
    const auto refreshed = Clock::now();
    benchmark::DoNotOptimize(db->list_invoices(search).data());
    const auto listed = Clock::now();
    kept = db->list_invoice_summaries(search);
    const auto summarised = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(refreshed - start).count());
    list_seconds += std::chrono::duration<double>(listed - refreshed).count();
    summaries_seconds += std::chrono::duration<double>(summarised - listed).count();
  }
  state.counters["list_invoices_ms"] =
      benchmark::Counter(list_seconds * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["without_payments_ms"] =
      benchmark::Counter(summaries_seconds * 1e3, benchmark::Counter::kAvgIterations);
  QCoreApplication::processEvents();
}
BENCHMARK(BM_RefreshList)->Apply(with_sizes)->UseManualTime()->Unit(benchmark::kMillisecond);

// What the user waits for after a key release in the search field: the rebuild
// and the table's next painted frame.
void BM_RefreshListPainted(benchmark::State& state) {
  const std::filesystem::path path = sample_db_or_skip(state, state.range(0));
  if (path.empty()) return;
  Window window(path);
  window.driver.show_tab(QStringLiteral("list_tab"));
  PaintWatch shown(&window.app);
  window.app.show();
  wait_for_paint(shown);
  ListTab& list = window.driver.list_tab();
  QWidget* rows = window.driver.invoice_table().viewport();
  for (auto _ : state) {
    PaintWatch watch(&window.app);
    list.refresh_list();
    rows->update();
    wait_for_paint(watch);
  }
}
BENCHMARK(BM_RefreshListPainted)->Apply(with_sizes)->Unit(benchmark::kMillisecond);

// The buyers' tab in front, filled again as on every showing: the balances
// of every buyer read from the store, the search applied, the table and its
// totals rebuilt, and the next painted frame.
void BM_FillBuyersTab(benchmark::State& state) {
  const std::filesystem::path path = sample_db_or_skip(state, state.range(0));
  if (path.empty()) return;
  Window window(path);
  window.driver.show_tab(QStringLiteral("buyers_tab"));
  PaintWatch shown(&window.app);
  window.app.show();
  wait_for_paint(shown);
  BuyersTab* tab = window.app.findChild<BuyersTab*>();
  if (tab == nullptr) {
    state.SkipWithError("no buyers' tab");
    return;
  }
  QTreeView* table = window.app.findChild<QTreeView*>(QStringLiteral("buyers"));
  for (auto _ : state) {
    PaintWatch watch(&window.app);
    tab->refresh();
    if (table != nullptr) table->viewport()->update();
    wait_for_paint(watch);
  }
  if (table != nullptr) state.counters["buyers"] = table->model()->rowCount() - 1;
}
BENCHMARK(BM_FillBuyersTab)->Arg(100000)->Unit(benchmark::kMillisecond);

// "Извези во Excel…" over a period that holds every invoice, shown first:
// the time to the export's box, and the longest stretch in which the
// window's thread handled no event (longest_pause_ms), the press included.
void BM_ExportWorkbook(benchmark::State& state) {
  const std::filesystem::path path = sample_db_or_skip(state, state.range(0));
  if (path.empty()) return;
  Window window(path);
  window.driver.show_tab(QStringLiteral("reports_tab"));
  window.app.show();
  auto& tab = *window.app.findChild<ReportsTab*>();
  const auto settle = [&] {
    while (tab.busy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  };
  settle();
  window.driver.type(QStringLiteral("report_from"), QStringLiteral("01.01.2000"));
  window.driver.type(QStringLiteral("report_to"), QStringLiteral("31.12.2099"));
  window.driver.press(QStringLiteral("Прикажи"));
  settle();
  const std::filesystem::path file = window.folder / "книга.xlsx";
  double longest = 0;
  for (auto _ : state) {
    std::filesystem::remove(file);
    window.dialogs.answers = {file};
    bool done = false;
    const auto connection =
        QObject::connect(&tab, &ReportsTab::export_finished, [&] { done = true; });
    const auto start = Clock::now();
    window.driver.press(QStringLiteral("Извези во Excel…"));
    auto last = Clock::now();
    double pause = std::chrono::duration<double>(last - start).count();
    while (!done) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      const auto now = Clock::now();
      pause = std::max(pause, std::chrono::duration<double>(now - last).count());
      last = now;
    }
    QObject::disconnect(connection);
    state.SetIterationTime(std::chrono::duration<double>(last - start).count());
    longest = std::max(longest, pause);
    if (!std::filesystem::exists(file)) state.SkipWithError("no workbook written");
  }
  state.counters["longest_pause_ms"] = longest * 1e3;
}
BENCHMARK(BM_ExportWorkbook)
    ->Apply(with_sizes)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Run in a fresh process: constructs the window over `db_path`, shows it and
// waits for its first frame; prints the nanoseconds to the end of the
// construction and to the first frame.
int startup_probe(const char* db_path) {
  int argc = 1;
  char name[] = "startup-probe";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  const auto start = Clock::now();
  Window window(db_path);
  // As the program starts it: the automatic backup runs beside the first
  // frame. The window's folder is new, so every start makes a whole backup.
  const AutomaticBackup backup(db_path, window.folder.path() / utf8_path(AUTOMATIC_BACKUP_FOLDER),
                               window.boxes);
  const auto constructed = Clock::now();
  PaintWatch watch(&window.app);
  window.app.show();
  wait_for_paint(watch);
  const auto painted = Clock::now();
  std::printf("%lld %lld\n",
              static_cast<long long>(std::chrono::nanoseconds(constructed - start).count()),
              static_cast<long long>(std::chrono::nanoseconds(painted - start).count()));
  return 0;
}

// Starts this program again with `args`, its standard output on `out` (when
// not -1); waits for it and returns its exit status and resource usage.
int spawn_self(std::vector<std::string> args, int out, int close_in_child, rusage& usage) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out != -1) posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  if (close_in_child != -1) posix_spawn_file_actions_addclose(&actions, close_in_child);
  char self[] = "/proc/self/exe";
  std::vector<char*> argv = {self};
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, self, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error(std::string("posix_spawn: ") + std::strerror(spawned));
  int status = 0;
  ::wait4(child, &status, 0, &usage);
  return status;
}

// Run in a small process of its own: starts the probe and prints, after the
// probe's own line, the probe's peak resident set in KiB. Linux carries the
// peak of the address space a process had before exec into its ru_maxrss, so
// the probe must not be started straight from the large benchmark process.
int probe_launcher(const char* db_path) {
  rusage usage{};
  const int status = spawn_self({"--startup-probe", db_path}, -1, -1, usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  std::printf("%ld\n", usage.ru_maxrss);
  return 0;
}

struct ProbeResult {
  double constructed_s = 0;
  double painted_s = 0;
  long peak_rss_kb = 0;
};

ProbeResult run_probe(const std::filesystem::path& db_path) {
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
  std::string text;
  rusage ignored{};
  std::fflush(stdout);
  // The child writes two short lines, well below the pipe's capacity, so it
  // can be waited for before the pipe is read.
  const int status = spawn_self({"--probe-launcher", db_path.string()}, out[1], out[0], ignored);
  ::close(out[1]);
  char buffer[256];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  long long constructed = 0;
  long long painted = 0;
  long peak = 0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(text.c_str(), "%lld %lld %ld", &constructed, &painted, &peak) != 3) {
    throw std::runtime_error("the start-up probe failed: " + text);
  }
  return {static_cast<double>(constructed) * 1e-9, static_cast<double>(painted) * 1e-9, peak};
}

// Start-up to the first frame in a fresh process per iteration; the time is
// the child's own, from the construction of App (QApplication already made).
void BM_StartUp(benchmark::State& state) {
  const std::filesystem::path path = sample_db_or_skip(state, state.range(0));
  if (path.empty()) return;
  ProbeResult last;
  for (auto _ : state) {
    last = run_probe(path);
    state.SetIterationTime(last.painted_s);
  }
  state.counters["construct_ms"] = last.constructed_s * 1e3;
  state.counters["peak_rss_MB"] = static_cast<double>(last.peak_rss_kb) / 1024.0;
}
BENCHMARK(BM_StartUp)
    ->Arg(0)
    ->Apply(with_sizes)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fakturi::bench

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc == 3 && std::string_view(argv[1]) == "--startup-probe") {
    return fakturi::bench::startup_probe(argv[2]);
  }
  if (argc == 3 && std::string_view(argv[1]) == "--probe-launcher") {
    return fakturi::bench::probe_launcher(argv[2]);
  }
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
