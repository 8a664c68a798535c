// The pages the writer draws against reference files of the same invoices:
// every word (as poppler reads it) with its box, and page 1 rendered at
// 110 dpi and cut at half grey. The references were made once from the
// pages as they were; with FAKTURI_WRITE_PDF_REFERENCES set to a folder the
// test writes the files it would compare with there instead.
#include "document/invoice_pdf.h"

#include "tests/document/pdf_reader.h"
#include "tests/support/temp_dir.h"
#include "tests/support/windir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fakturi {
namespace {

namespace fs = std::filesystem;
using testing::Bitmap;
using testing::PdfReader;
using testing::Word;

constexpr double MM_PER_POINT = 25.4 / 72;
constexpr double DPI = 110;
constexpr int HALF_GREY = 128;
constexpr double WORD_SLACK_PT = 0.2;

struct Case {
  const char* name;
  InvoiceRow invoice;
  std::vector<ItemRow> items;
  std::map<std::string, std::string> company;
};

ItemRow item(std::int64_t position, std::string description, std::string rate, std::string base,
             std::string vat, std::string total) {
  ItemRow row;
  row.position = position;
  row.description = std::move(description);
  row.unit = position % 3 == 0 ? "час" : "пар.";
  row.quantity = position % 4 == 0 ? "2.5" : "1";
  row.price = base;
  row.vat_rate = std::move(rate);
  row.base = std::move(base);
  row.vat_amount = std::move(vat);
  row.total = std::move(total);
  return row;
}

InvoiceRow invoice(std::int64_t id, std::string number, std::string note) {
  InvoiceRow row;
  row.id = id;
  row.number = std::move(number);
  row.issue_date = "2026-03-05";
  row.due_date = "2026-03-20";
  row.customer_name = "Купувач ДООЕЛ Битола";
  row.customer_address = "ул. Партизанска 12, 7000 Битола";
  row.customer_tax_no = "4030000000001";
  row.note = std::move(note);
  row.subtotal = "123456.78";
  row.vat_total = "20000.00";
  row.grand_total = "143456.78";
  return row;
}

// Items at two rates, some descriptions long enough to be shortened and some
// amounts wide enough to be set smaller.
std::vector<ItemRow> items(int count) {
  std::vector<ItemRow> rows;
  for (int i = 1; i <= count; ++i) {
    const bool reduced = i % 5 == 0;
    std::string description = i % 7 == 0 ? "Сервисирање и одржување на компјутерска опрема, договор "
                                           : "Хартија A4, 80 g/m², кутија " + std::to_string(i);
    const std::string base = i % 11 == 0 ? "98765432.10" : std::to_string(100 + i) + ".50";
    rows.push_back(item(i, description, reduced ? "5" : "18", base, reduced ? "5.03" : "18.09",
                        i % 11 == 0 ? "116543209.88" : std::to_string(118 + i) + ".59"));
  }
  return rows;
}

const std::map<std::string, std::string> COMPANY{
    {"company_name", "Товел ДООЕЛ Скопје"},
    {"company_address", "ул. Орце Николов бр. 75, 1000 Скопје"},
    {"company_tax_no", "MK4030012345678"},
    {"company_contact", "тел. 02 3123 456, info@tovel.mk"},
};

std::vector<Case> cases() {
  return {
      {"one_page",
       invoice(5, "005/2026", "Плаќање на жиро сметка 300000000012345.\nБлагодариме за соработката."),
       items(18), COMPANY},
      {"nine_pages", invoice(42, "042/2026", "Рок на испорака: 10 дена."), items(300), COMPANY},
      {"characters",
       invoice(7, "007/2026 (А) \\ ё",
               "Евра € и № 12, ẞ, ❤ и 💶\tпо табулатор; ( ) \\ загради.\n"
               "Ѓ Ќ Љ Њ Џ Ѕ Ј ѓ ќ љ њ џ ѕ ј"),
       items(3),
       {{"company_name", "Товел ДООЕЛ (€)"}, {"company_tax_no", ""}}},
  };
}

fs::path reference_dir() { return fs::path(FAKTURI_PDF_REFERENCES); }

std::string words_text(const PdfReader& pdf) {
  std::ostringstream out;
  out.precision(4);
  out << std::fixed;
  for (int page = 0; page < pdf.pages(); ++page) {
    for (const Word& word : pdf.words(page)) {
      out << page << ' ' << word.box.left << ' ' << word.box.top << ' ' << word.box.right << ' '
          << word.box.bottom << ' ' << word.text << '\n';
    }
  }
  return out.str();
}

struct ReferenceWord {
  int page;
  testing::Box box;
  std::string text;
};

std::vector<ReferenceWord> read_words(const fs::path& file) {
  std::ifstream in(file);
  std::vector<ReferenceWord> words;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    ReferenceWord word;
    fields >> word.page >> word.box.left >> word.box.top >> word.box.right >> word.box.bottom;
    fields.get();
    std::getline(fields, word.text);
    words.push_back(word);
  }
  return words;
}

// A plain PBM (P4) of the bitmap, one bit per pixel.
std::string pbm(const Bitmap& bitmap) {
  std::string out = "P4\n" + std::to_string(bitmap.width) + " " + std::to_string(bitmap.height) +
                    "\n";
  const int row_bytes = (bitmap.width + 7) / 8;
  for (int y = 0; y < bitmap.height; ++y) {
    std::string row(static_cast<std::size_t>(row_bytes), '\0');
    for (int x = 0; x < bitmap.width; ++x) {
      if (bitmap.dark[static_cast<std::size_t>(y) * bitmap.width + x]) {
        row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
      }
    }
    out += row;
  }
  return out;
}

Bitmap read_pbm(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  Bitmap bitmap;
  in >> magic >> bitmap.width >> bitmap.height;
  in.get();
  const std::string bits{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const int row_bytes = (bitmap.width + 7) / 8;
  if (magic != "P4" || bits.size() != static_cast<std::size_t>(row_bytes) * bitmap.height) {
    throw std::runtime_error("not a PBM: " + file.string());
  }
  for (int y = 0; y < bitmap.height; ++y) {
    for (int x = 0; x < bitmap.width; ++x) {
      bitmap.dark.push_back((bits[static_cast<std::size_t>(y) * row_bytes + x / 8] >> (7 - x % 8)) &
                            1);
    }
  }
  return bitmap;
}

void write(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

class PdfEquivalenceTest : public ::testing::TestWithParam<Case> {
 protected:
  testing::TempDir dir;
};

TEST_P(PdfEquivalenceTest, DrawsTheReferenceWordsAndPixels) {
  const Case& c = GetParam();
  const fs::path file = dir / "invoice.pdf";
  create_pdf(c.invoice, c.items, company_details(c.company), file,
             testing::liberation_fonts());
  const PdfReader pdf(file);
  const Bitmap drawn = pdf.bitmap(0, DPI, HALF_GREY);

  if (const char* out = std::getenv("FAKTURI_WRITE_PDF_REFERENCES")) {
    fs::create_directories(out);
    write(fs::path(out) / (std::string(c.name) + ".words"), words_text(pdf));
    write(fs::path(out) / (std::string(c.name) + ".pbm"), pbm(drawn));
    GTEST_SKIP() << "references written to " << out;
  }

  const std::vector<ReferenceWord> expected = read_words(reference_dir() / (std::string(c.name) + ".words"));
  ASSERT_FALSE(expected.empty());
  std::size_t at = 0;
  double worst = 0;
  for (int page = 0; page < pdf.pages(); ++page) {
    for (const Word& word : pdf.words(page)) {
      ASSERT_LT(at, expected.size()) << "an extra word " << word.text << " on page " << page + 1;
      const ReferenceWord& want = expected[at++];
      SCOPED_TRACE("word " + std::to_string(at) + " '" + want.text + "' on page " +
                   std::to_string(want.page + 1));
      EXPECT_EQ(page, want.page);
      EXPECT_EQ(word.text, want.text);
      for (const auto& [got, wanted] : {std::pair{word.box.left, want.box.left},
                                        {word.box.top, want.box.top},
                                        {word.box.right, want.box.right},
                                        {word.box.bottom, want.box.bottom}}) {
        worst = std::max(worst, std::abs(got - wanted) / MM_PER_POINT);
        EXPECT_NEAR(got / MM_PER_POINT, wanted / MM_PER_POINT, WORD_SLACK_PT);
      }
    }
  }
  EXPECT_EQ(at, expected.size()) << "words missing";
  RecordProperty("worst_word_offset_pt", std::to_string(worst));

  const Bitmap reference = read_pbm(reference_dir() / (std::string(c.name) + ".pbm"));
  ASSERT_EQ(drawn.width, reference.width);
  ASSERT_EQ(drawn.height, reference.height);
  // Every pixel as it was: a glyph moved by even a hundredth of a point can
  // fall on another of the rasteriser's quarter-pixel steps and change its
  // edge, so this also holds every glyph where it was.
  std::size_t differing = 0;
  for (int y = 0; y < drawn.height; ++y) {
    for (int x = 0; x < drawn.width; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * drawn.width + x;
      if (drawn.dark[at] == reference.dark[at]) continue;
      if (++differing <= 20) ADD_FAILURE() << "pixel (" << x << ", " << y << ") of page 1 differs";
    }
  }
  RecordProperty("differing_pixels", std::to_string(differing));
  EXPECT_EQ(differing, 0u) << "of " << drawn.dark.size() << " pixels of page 1; words within "
                           << worst << " pt";
}

INSTANTIATE_TEST_SUITE_P(Invoices, PdfEquivalenceTest, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fakturi
