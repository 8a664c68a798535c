#include "workflows/report_export.h"

#include "core/dates.h"
#include "core/paths.h"
#include "tests/workflows/workflow_fixture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fakturi::testing {
namespace {

namespace fs = std::filesystem;

using ReportExport = WorkflowTest;

// The kind's extension is added unless the name already ends with it:
// "Izvestaj 04.2026" has an extension of sorts, but not ".xlsx".
TEST_F(ReportExport, AddsTheExtensionUnlessTheNameEndsWithIt) {
  struct Case {
    const char* chosen;
    const char* extension;
    const char* file;
  };
  const Case cases[] = {
      {"Izvestaj 04.2026", ".xlsx", "Izvestaj 04.2026.xlsx"},
      {"kniga", ".csv", "kniga.csv"},
      {"kniga.XLSX", ".xlsx", "kniga.XLSX"},
      {"kniga.csv", ".xlsx", "kniga.csv.xlsx"},
      {"kopija", ".db", "kopija.db"},
      {"копија.db", ".db", "копија.db"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    EXPECT_EQ(with_extension(dir / utf8_path(c.chosen), c.extension), dir / utf8_path(c.file));
  }
}

TEST_F(ReportExport, RefusesTheDatabaseAndAsksAboutAnExistingFile) {
  EXPECT_EQ(export_target(dir / "fakturi", ".db", dir / "fakturi.db").kind,
            ExportTarget::is_database);
  EXPECT_EQ(export_target(dir / "fakturi.db", ".xlsx", dir / "fakturi.db").kind,
            ExportTarget::is_database);
  EXPECT_EQ(export_target(dir / "kniga", ".csv", dir / "fakturi.db").kind, ExportTarget::ok);
  std::ofstream(dir / "kniga.csv") << "x";
  const ExportTarget target = export_target(dir / "kniga", ".csv", dir / "fakturi.db");
  EXPECT_EQ(target.kind, ExportTarget::exists);
  EXPECT_EQ(target.file, dir / "kniga.csv");
}

TEST_F(ReportExport, ChecksTheTypedPeriod) {
  PeriodCheck check = check_period("01.03.2025", "2025-03-31");
  EXPECT_EQ(check.kind, PeriodCheck::ok);
  EXPECT_EQ(check.period, (Period{"2025-03-01", "2025-03-31"}));
  check = check_period("01.03.2025", "31.02.2025");
  EXPECT_EQ(check.kind, PeriodCheck::bad_date);
  EXPECT_EQ(check.date_error, DATE_FORMAT_MESSAGE);
  EXPECT_EQ(check_period("01.04.2025", "31.03.2025").kind, PeriodCheck::reversed);
}

// The export writes the period the fields say, not the one last shown.
TEST_F(ReportExport, ReadsTheReportAgainForAPeriodOtherThanTheOneShown) {
  add_invoice("001/2025", "100.00", "2025-03-05");
  add_invoice("002/2025", "200.00", "2025-04-05");
  const Period march{"2025-03-01", "2025-03-31"};
  const Period april{"2025-04-01", "2025-04-30"};
  const std::optional<LedgerReport> shown = read_report_unless_shown(*store, march, nullptr);
  ASSERT_TRUE(shown);
  ASSERT_EQ(shown->ledger.size(), 1u);
  EXPECT_EQ(shown->ledger[0].number, "001/2025");
  ASSERT_EQ(shown->summary.size(), 1u);
  EXPECT_FALSE(read_report_unless_shown(*store, march, &*shown));

  const std::optional<LedgerReport> typed = read_report_unless_shown(*store, april, &*shown);
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->period, april);
  ASSERT_EQ(typed->ledger.size(), 1u);
  EXPECT_EQ(typed->ledger[0].number, "002/2025");
  EXPECT_EQ(suggested_export_name(april, ".xlsx"),
            "Книга на излезни фактури 01.04.2025-30.04.2025.xlsx");
}

TEST(ReportExportNames, NameTheReportAndItsDates) {
  EXPECT_EQ(payments_export_name({"2025-04-01", "2025-04-30"}, ".csv"),
            "Примени плаќања 01.04.2025-30.04.2025.csv");
  EXPECT_EQ(ageing_export_name("2025-04-30", ".xlsx"), "Старост на побарувањата 30.04.2025.xlsx");
}

}  // namespace
}  // namespace fakturi::testing
