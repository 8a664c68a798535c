// Writes the report of the payments received in a period of a database as
// the reports tab's export does, for the read-back check in
// payments_export_readback.py:
//   payments_export_tool DB FROM TO OUT.xlsx
#include "core/store.h"
#include "document/ledger_export.h"
#include "workflows/receivables.h"

#include <cstdio>
#include <exception>
#include <memory>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s DB FROM TO OUT.xlsx\n", argv[0]);
    return 2;
  }
  try {
    const std::unique_ptr<fakturi::Store> db = fakturi::open_store(argv[1]);
    const fakturi::PaymentsReceived payments =
        fakturi::read_payments_received(*db, argv[2], argv[3]);
    std::printf("unreadable %d\n", payments.unreadable);
    fakturi::write_payments_received_xlsx(payments, argv[4]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
