#include "tests/reliability/store_report.h"

#include "tests/reliability/child_process.h"

#include <sstream>

namespace fakturi::testing {
namespace {

std::string describe(const Pattern& p) {
  return p.number + " " + std::to_string(p.generation) + " " + std::to_string(p.item_count);
}

bool known(char letter) {
  for (const Report kind :
       {Report::ready, Report::saved, Report::updating, Report::updated, Report::deleting,
        Report::deleted, Report::number_refused, Report::rename_refused, Report::locked,
        Report::finished, Report::failed, Report::integrity_error}) {
    if (static_cast<char>(kind) == letter) return true;
  }
  return false;
}

}  // namespace

std::string format_report(const ReportLine& report) {
  std::string line(1, static_cast<char>(report.kind));
  const std::string id = std::to_string(report.id);
  switch (report.kind) {
    case Report::saved:
    case Report::updating:
    case Report::updated:
      return line + " " + id + " " + describe(report.pattern);
    case Report::deleting:
    case Report::deleted:
      return line + " " + id;
    case Report::number_refused:
      return line + " " + report.pattern.number;
    case Report::rename_refused:
      return line + " " + id + " " + report.pattern.number;
    case Report::failed:
    case Report::integrity_error:
      return line + " " + report.text;
    case Report::ready:
    case Report::locked:
    case Report::finished:
      return line;
  }
  return line;
}

std::optional<ReportLine> parse_report(std::string_view line) {
  if (line.empty() || !known(line[0]) || (line.size() > 1 && line[1] != ' ')) return std::nullopt;
  ReportLine report;
  report.kind = static_cast<Report>(line[0]);
  std::istringstream in(std::string(line.substr(std::min<std::size_t>(2, line.size()))));
  bool read = true;
  switch (report.kind) {
    case Report::saved:
    case Report::updating:
    case Report::updated:
      read = static_cast<bool>(in >> report.id >> report.pattern.number >>
                               report.pattern.generation >> report.pattern.item_count);
      break;
    case Report::deleting:
    case Report::deleted:
      read = static_cast<bool>(in >> report.id);
      break;
    case Report::number_refused:
      read = static_cast<bool>(in >> report.pattern.number);
      break;
    case Report::rename_refused:
      read = static_cast<bool>(in >> report.id >> report.pattern.number);
      break;
    case Report::failed:
    case Report::integrity_error:
      report.text = std::string(line.substr(std::min<std::size_t>(2, line.size())));
      break;
    case Report::ready:
    case Report::locked:
    case Report::finished:
      read = line.size() == 1;
      break;
  }
  if (!read) return std::nullopt;
  return report;
}

std::optional<ReportLine> read_report(ChildProcess& child, std::chrono::milliseconds timeout) {
  const std::optional<std::string> line = child.read_line(timeout);
  return line ? parse_report(*line) : std::nullopt;
}

std::vector<ReportLine> parse_reports(std::string_view output, std::vector<std::string>* unknown) {
  std::vector<ReportLine> reports;
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    const std::string_view line = output.substr(0, end);
    if (const auto report = parse_report(line)) {
      reports.push_back(*report);
    } else if (unknown && !line.empty()) {
      unknown->emplace_back(line);
    }
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return reports;
}

}  // namespace fakturi::testing
