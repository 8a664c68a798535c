// safe_name never crashes and gives a name without the nine characters that
// file names cannot hold, without space, point or hyphen at either end, that
// stays as it is when made safe again; a number that is safe already is kept.
#include "document/export.h"
#include "fuzz/check.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace fakturi;

namespace {

constexpr std::string_view SET = "<>:\"/\\|?*";
constexpr std::string_view ENDS = " .-";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view number = fuzz::as_text(data, size);
  const std::string name = safe_name(number);
  FUZZ_CHECK(name.find_first_of(SET) == std::string::npos, number);
  if (!name.empty()) {
    FUZZ_CHECK(ENDS.find(name.front()) == std::string_view::npos, number);
    FUZZ_CHECK(ENDS.find(name.back()) == std::string_view::npos, number);
  }
  FUZZ_CHECK(safe_name(name) == name, number);
  const bool already_safe = number.find_first_of(SET) == std::string_view::npos &&
                            !number.empty() &&
                            ENDS.find(number.front()) == std::string_view::npos &&
                            ENDS.find(number.back()) == std::string_view::npos;
  if (already_safe) FUZZ_CHECK(name == number, number);
  InvoiceRow invoice;
  invoice.id = 12;
  invoice.number = std::string(number);
  FUZZ_CHECK(invoice_file_name(invoice) == "Фактура " + (name.empty() ? "12" : name) + ".pdf",
             number);
  return 0;
}
