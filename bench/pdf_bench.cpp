// The PDF of one invoice: a one-page invoice of 20 items and a long one of
// 300 items over nine pages, each written to a file as the export does.
// `pdf_bench --dump N FILE.json PDF` writes the invoice of N items as JSON
// for the ReportLab peer (bench/reportlab_invoice.py) instead, and
// `pdf_bench --write N PDF [TIMES]` writes the benchmark's PDF of N items to
// look at, TIMES times over (1) for a profiler or a counter of instructions.
#include "bench/sample_data.h"
#include "core/amount_words.h"
#include "core/dates.h"
#include "document/invoice_pdf.h"
#include "tests/support/temp_dir.h"
#include "tests/support/windir.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fakturi::bench {
namespace {

struct StoredInvoice {
  InvoiceRow row;
  std::vector<ItemRow> items;
};

// The invoice as `invoice` of the store reads it back.
StoredInvoice stored(const SampleInvoice& sample, std::int64_t id) {
  const InvoiceFields& f = sample.fields;
  StoredInvoice out{
      {id, f.number, f.issue_date, f.due_date, f.customer_name, f.customer_address,
       f.customer_tax_no, f.note, f.subtotal, f.vat_total, f.grand_total, "2026-03-14 09:12:44"},
      {}};
  std::int64_t position = 0;
  for (const ItemValues& v : sample.items) {
    ++position;
    out.items.push_back({id * 100 + position, id, position, v.description, v.unit, v.quantity,
                         v.price, v.vat_rate, v.base, v.vat_amount, v.total});
  }
  return out;
}

const CompanyDetails COMPANY{.name = "Товел ДООЕЛ Скопје",
                             .address = "ул. Орце Николов бр. 75, 1000 Скопје",
                             .tax_no = "MK4030012345678",
                             .contact = "тел. 02 3123 456, info@tovel.mk"};

StoredInvoice sample_invoice(int items) {
  SampleInvoice sample = SampleData(11).invoice("042/2026", "2026-03-14", items);
  sample.fields.note = "Плаќање на жиро сметка 300000000012345.\nБлагодариме за соработката.";
  return stored(sample, 42);
}

void BM_CreatePdf(benchmark::State& state) {
  testing::TempDir folder;
  testing::make_windir(folder.path());
  const StoredInvoice invoice = sample_invoice(static_cast<int>(state.range(0)));
  const std::filesystem::path destination = folder / "Фактура 042-2026.pdf";
  for (auto _ : state) {
    create_pdf(invoice.row, invoice.items, COMPANY, destination);
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(destination));
}
BENCHMARK(BM_CreatePdf)->Arg(20)->Arg(300)->Unit(benchmark::kMillisecond);

// The same, each PDF written under a new name, as the export of a period
// writes its files, so that no file is replaced: replacing the file written a
// moment before frees its blocks, and a file system that discards freed
// blocks at once (this machine's ext4 is mounted with `discard`) waits for
// the disk then, milliseconds that are not the PDF's. The files are removed
// every 200 PDFs with the timing paused.
void BM_CreatePdfNewFile(benchmark::State& state) {
  testing::TempDir folder;
  testing::make_windir(folder.path());
  const StoredInvoice invoice = sample_invoice(static_cast<int>(state.range(0)));
  const std::filesystem::path files = folder / "PDF фактури";
  std::filesystem::create_directory(files);
  std::uintmax_t bytes = 0;
  int written = 0;
  for (auto _ : state) {
    const std::filesystem::path destination =
        files / ("Фактура " + std::to_string(written) + ".pdf");
    create_pdf(invoice.row, invoice.items, COMPANY, destination);
    if (++written % 200 == 0) {
      state.PauseTiming();
      bytes = std::filesystem::file_size(destination);
      for (const auto& entry : std::filesystem::directory_iterator(files)) {
        std::filesystem::remove(entry.path());
      }
      state.ResumeTiming();
    }
  }
  if (bytes == 0) bytes = std::filesystem::file_size(files / "Фактура 0.pdf");
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CreatePdfNewFile)->Arg(20)->Arg(300)->Unit(benchmark::kMillisecond);

// The same, each PDF showing in both fonts a character that the eight PDFs
// before it did not, so that none embeds a font subset made for another:
// what a batch of invoices of different words costs the writer.
void BM_CreatePdfNewGlyphs(benchmark::State& state) {
  testing::TempDir folder;
  testing::make_windir(folder.path());
  StoredInvoice invoice = sample_invoice(static_cast<int>(state.range(0)));
  const std::filesystem::path files = folder / "PDF фактури";
  std::filesystem::create_directory(files);
  const std::string note = invoice.row.note, customer = invoice.row.customer_name;
  int written = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // One of the 96 letters from U+0400 up, which the fonts have, as UTF-8.
    const char32_t letter = 0x400 + written % 96;
    const std::string added{static_cast<char>(0xC0 | (letter >> 6)),
                            static_cast<char>(0x80 | (letter & 0x3F))};
    invoice.row.note = note + " " + added;
    invoice.row.customer_name = customer + " " + added;
    const std::filesystem::path destination =
        files / ("Фактура " + std::to_string(written) + ".pdf");
    state.ResumeTiming();
    create_pdf(invoice.row, invoice.items, COMPANY, destination);
    if (++written % 200 == 0) {
      state.PauseTiming();
      for (const auto& entry : std::filesystem::directory_iterator(files)) {
        std::filesystem::remove(entry.path());
      }
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_CreatePdfNewGlyphs)->Arg(20)->Arg(300)->Unit(benchmark::kMillisecond);

std::string json(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The invoice of `items` items, its company and fonts as JSON for the peer.
void dump(int items, const char* file, const char* destination) {
  const StoredInvoice invoice = sample_invoice(items);
  const FontFiles fonts = testing::liberation_fonts();
  const InvoiceRow& r = invoice.row;
  std::ofstream out(file);
  out << "{\"invoice\": {\"id\": " << r.id << ", \"number\": " << json(r.number)
      << ", \"issue_date\": " << json(date_to_display(r.issue_date))
      << ", \"due_date\": " << json(date_to_display(r.due_date))
      << ", \"customer_name\": " << json(r.customer_name)
      << ", \"customer_address\": " << json(r.customer_address)
      << ", \"customer_tax_no\": " << json(r.customer_tax_no) << ", \"note\": " << json(r.note)
      << ", \"subtotal\": " << json(r.subtotal) << ", \"vat_total\": " << json(r.vat_total)
      << ", \"grand_total\": " << json(r.grand_total);
  // What the page prints below the totals: the amount to pay and its words.
  const Decimal payable = payable_amount(parse_decimal(r.grand_total), COMPANY.round_payable);
  out << ", \"payable\": " << json(payable.to_string())
      << ", \"payable_words\": " << json(amount_in_words(payable)) << "},\n\"company\": {";
  const char* separator = "";
  for (const auto& [key, value] : company_settings(COMPANY)) {
    out << separator << json(key) << ": " << json(value);
    separator = ", ";
  }
  out << "},\n\"fonts\": {\"regular\": " << json(fonts.regular.string())
      << ", \"bold\": " << json(fonts.bold.string()) << "},\n\"destination\": " << json(destination)
      << ",\n\"items\": [";
  separator = "";
  for (const ItemRow& i : invoice.items) {
    out << separator << "\n{\"position\": " << i.position << ", \"description\": "
        << json(i.description) << ", \"unit\": " << json(i.unit) << ", \"quantity\": "
        << json(i.quantity) << ", \"price\": " << json(i.price) << ", \"vat_rate\": "
        << json(i.vat_rate) << ", \"base\": " << json(i.base) << ", \"vat_amount\": "
        << json(i.vat_amount) << ", \"total\": " << json(i.total) << "}";
    separator = ",";
  }
  out << "]}\n";
}

}  // namespace
}  // namespace fakturi::bench

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--dump") == 0) {
    fakturi::bench::dump(std::atoi(argv[2]), argv[3], argv[4]);
    return 0;
  }
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--write") == 0) {
    const auto invoice = fakturi::bench::sample_invoice(std::atoi(argv[2]));
    const int times = argc == 5 ? std::atoi(argv[4]) : 1;
    for (int i = 0; i < times; ++i) {
      fakturi::create_pdf(invoice.row, invoice.items, fakturi::bench::COMPANY, argv[3],
                          fakturi::testing::liberation_fonts());
    }
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
