// The reports of store_tool, the helper the reliability tests start as
// separate processes: one line per completed step on its standard output.
// store_tool writes them with format_report and the tests read them with
// parse_report, so that both sides share one protocol.
#pragma once

#include "tests/reliability/invoice_pattern.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fakturi::testing {

class ChildProcess;

// What a line reports; the letter starts the line.
enum class Report : char {
  ready = 'R',            // the tool has opened the store
  saved = 'S',            // save_invoice returned `id` for `pattern`
  updating = 'u',         // about to correct `id` to `pattern`
  updated = 'U',          // `id` now holds `pattern`
  deleting = 'd',         // about to delete `id`
  deleted = 'D',          // `id` is deleted
  number_refused = 'X',   // saving `pattern.number`, which the other copy has, was refused
  rename_refused = 'Y',   // renaming `id` to `pattern.number`, which is taken, was refused
  locked = 'L',           // the tool holds an exclusive lock
  finished = 'F',         // the tool has done all it was asked
  failed = 'E',           // a store operation failed with `text`
  integrity_error = 'I',  // a store operation failed with IntegrityError `text`
};

struct ReportLine {
  Report kind = Report::ready;
  std::int64_t id = 0;    // saved, updating, updated, deleting, deleted, rename_refused
  Pattern pattern = {};   // saved, updating, updated; only its number for the refusals
  std::string text = {};  // failed, integrity_error
};

// The line for `report`, without its line break.
std::string format_report(const ReportLine& report);

// The report `line` gives; none for a line that is no report.
std::optional<ReportLine> parse_report(std::string_view line);

// The next report of `child` within `timeout`; none when no line came or it
// is no report.
std::optional<ReportLine> read_report(ChildProcess& child, std::chrono::milliseconds timeout);

// The reports of a whole output, in order; lines that are no report are kept
// in `unknown` when it is given.
std::vector<ReportLine> parse_reports(std::string_view output,
                                      std::vector<std::string>* unknown = nullptr);

}  // namespace fakturi::testing
