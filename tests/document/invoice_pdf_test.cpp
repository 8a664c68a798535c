#include "document/invoice_pdf.h"

#include "core/amount_words.h"
#include "core/database.h"
#include "core/document_kinds.h"
#include "core/paths.h"
#include "platform/fonts.h"
#include "tests/document/pdf_reader.h"
#include "tests/support/system.h"
#include "tests/support/temp_dir.h"
#include "tests/support/windir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fakturi {
namespace {

namespace fs = std::filesystem;
using testing::Box;
using testing::PdfReader;
using testing::TempDir;
using testing::Word;

// Left edges of the eight grid columns, and the right edge of the last.
constexpr double GRID_X[] = {14, 23, 76, 89, 103, 128, 140, 167, 196};

std::string read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<fs::path> folder_entries(const fs::path& folder) {
  std::set<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(folder)) entries.insert(entry.path().filename());
  return entries;
}

InvoiceRow sample_invoice() {
  InvoiceRow invoice;
  invoice.id = 7;
  invoice.number = "007/2024";
  invoice.issue_date = "2024-03-05";
  invoice.due_date = "2024-03-20";
  invoice.customer_name = "Купувач ДООЕЛ";
  invoice.customer_address = "ул. Партизанска 12, Битола";
  invoice.customer_tax_no = "4030000000001";
  invoice.subtotal = "2500.00";
  invoice.vat_total = "450.00";
  invoice.grand_total = "2950.00";
  return invoice;
}

ItemRow item(std::int64_t position, std::string vat_rate = "18", std::string base = "2500.00",
             std::string vat_amount = "450.00") {
  ItemRow row;
  row.position = position;
  row.description = "Одржување";
  row.unit = "пар.";
  row.quantity = "2";
  row.price = "1250.00";
  row.vat_rate = std::move(vat_rate);
  row.base = std::move(base);
  row.vat_amount = std::move(vat_amount);
  row.total = "2950.00";
  return row;
}

std::vector<ItemRow> items(int count) {
  std::vector<ItemRow> rows;
  for (int i = 1; i <= count; ++i) rows.push_back(item(i));
  return rows;
}

const CompanyDetails COMPANY{
    .name = "Товел ДООЕЛ",
    .address = "ул. Илинденска 5, Скопје",
    .tax_no = "4030999999999",
    .contact = "тел. 070 123 456",
};

struct Cell {
  int page;
  Box box;
  std::string text;
};

const FontFiles FONTS = testing::liberation_fonts();

class InvoicePdfTest : public ::testing::Test {
 protected:
  // Draws the invoice into dir/invoice.pdf and reads it back.
  PdfReader draw(const InvoiceRow& invoice, const std::vector<ItemRow>& rows,
                 const CompanyDetails& company = COMPANY) {
    create_pdf(invoice, rows, company, file, FONTS);
    return PdfReader(file);
  }

  // Each cell's text lies wholly inside its cell and is centred in its
  // height; the pages in `complete` hold no other text.
  static void expect_cells(const PdfReader& pdf, const std::vector<Cell>& cells,
                           const std::set<int>& complete = {}) {
    std::map<int, std::size_t> words_found;
    for (const Cell& cell : cells) {
      SCOPED_TRACE("cell at page " + std::to_string(cell.page + 1) + ", x " +
                   std::to_string(cell.box.left) + ", y " + std::to_string(cell.box.top));
      EXPECT_EQ(pdf.text_in(cell.page, cell.box), cell.text);
      const std::vector<Word> words = pdf.words_in(cell.page, cell.box);
      for (const Word& word : words) {
        EXPECT_NEAR((word.box.top + word.box.bottom) / 2, (cell.box.top + cell.box.bottom) / 2, 0.3)
            << word.text;
      }
      words_found[cell.page] += words.size();
    }
    for (const int page : complete) {
      EXPECT_EQ(words_found[page], pdf.words(page).size()) << "stray text on page " << page + 1;
    }
  }

  TempDir dir;
  fs::path file = dir / "invoice.pdf";
};

// The grid line of one item at `top`: the eight column cells and their texts.
std::vector<Cell> item_cells(int page, double top, const std::vector<std::string>& texts) {
  std::vector<Cell> cells;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    cells.push_back({page, {GRID_X[i], top, GRID_X[i + 1], top + 7}, texts[i]});
  }
  return cells;
}

TEST_F(InvoicePdfTest, PlacesEveryBlockOfAOneItemInvoice) {
  const PdfReader pdf = draw(sample_invoice(), items(1));
  ASSERT_EQ(pdf.pages(), 1);
  std::vector<Cell> cells = {
      {0, {14, 14, 196, 19}, "с.бр. 007"},
      {0, {14, 21, 196, 31}, "ФАКТУРА бр. 007/2024"},
      {0, {14, 33, 109, 39}, "Товел ДООЕЛ"},
      {0, {109, 33, 196, 39}, "Датум: 05.03.2024"},
      {0, {14, 39, 109, 44}, "ул. Илинденска 5, Скопје"},
      {0, {109, 39, 196, 44}, "Рок на плаќање: 20.03.2024"},
      {0, {14, 44, 109, 49}, "ЕДБ: 4030999999999"},
      {0, {109, 44, 196, 49}, "До: Купувач ДООЕЛ"},
      {0, {14, 49, 109, 54}, "тел. 070 123 456"},
      {0, {109, 49, 196, 54}, "ул. Партизанска 12, Битола"},
      {0, {14, 54, 109, 59}, ""},
      {0, {109, 54, 196, 59}, "ЕДБ: 4030000000001"},
      // breakdown heading at 77 + 7n, its row, then the totals directly below
      {0, {98, 84, 133, 91}, "ДДВ стапка"},
      {0, {133, 84, 164, 91}, "Основа"},
      {0, {164, 84, 194, 91}, "ДДВ износ"},
      {0, {98, 91, 133, 98}, "ДДВ 18%"},
      {0, {133, 91, 164, 98}, "2 500.00"},
      {0, {164, 91, 194, 98}, "450.00"},
      {0, {122, 98, 160, 105}, "Вкупно без ДДВ"},
      {0, {160, 98, 194, 105}, "2 500.00 ден."},
      // the amount in words beside the first totals row
      {0, {14, 98, 120, 105}, "Со зборови: две илјади деветстотини и педесет денари"},
      {0, {122, 105, 160, 112}, "Вкупно ДДВ"},
      {0, {160, 105, 194, 112}, "450.00 ден."},
      {0, {122, 112, 160, 119}, "ВКУПНО"},
      {0, {160, 112, 194, 119}, "2 950.00 ден."},
      // no note: the signature line 22 below the last totals row
      {0, {14, 141, 84, 147}, "Фактурирал:"},
      {0, {84, 141, 126, 147}, ""},
      {0, {126, 141, 196, 147}, "Примил:"},
  };
  const std::vector<std::string> headings = {
      "Р.б.", "Артикл / услуга", "Ед.", "Кол.", "Цена без ДДВ", "ДДВ", "Основа", "Вкупно"};
  for (Cell& cell : item_cells(0, 64, headings)) {
    cell.box.bottom = 72;
    cells.push_back(cell);
  }
  for (const Cell& cell : item_cells(
           0, 72, {"1", "Одржување", "пар.", "2", "1 250.00", "18%", "2 500.00", "2 950.00"})) {
    cells.push_back(cell);
  }
  expect_cells(pdf, cells, {0});
}

// Right and centred text is placed with the real glyph widths, 1 mm inside
// the cell's edge; left text starts 1 mm inside.
TEST_F(InvoicePdfTest, AlignsTextWithTheGlyphWidths) {
  const PdfReader pdf = draw(sample_invoice(), items(1));
  enum class Align { left, centre, right };
  struct Case {
    Box cell;
    Align align;
  };
  const Case cases[] = {
      {{14, 72, 23, 79}, Align::right},      // position
      {{23, 72, 76, 79}, Align::left},       // description
      {{103, 72, 128, 79}, Align::right},    // price
      {{128, 72, 140, 79}, Align::right},    // rate
      {{167, 72, 196, 79}, Align::right},    // total
      {{23, 64, 76, 72}, Align::centre},     // grid heading
      {{98, 84, 133, 91}, Align::centre},    // breakdown heading
      {{98, 91, 133, 98}, Align::left},      // breakdown rate
      {{164, 91, 194, 98}, Align::right},    // breakdown VAT sum
      {{122, 105, 160, 112}, Align::left},   // totals label
      {{160, 105, 194, 112}, Align::right},  // totals value
      {{14, 141, 84, 147}, Align::centre},   // signature
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(pdf.text_in(0, c.cell));
    double text_left = 1e9, text_right = -1e9;
    for (const Word& word : pdf.words(0)) {
      if (word.box.left >= c.cell.left && word.box.right <= c.cell.right &&
          word.box.top >= c.cell.top && word.box.bottom <= c.cell.bottom) {
        text_left = std::min(text_left, word.box.left);
        text_right = std::max(text_right, word.box.right);
      }
    }
    ASSERT_LT(text_left, text_right);
    switch (c.align) {
      case Align::left:
        EXPECT_NEAR(text_left, c.cell.left + 1, 0.1);
        break;
      case Align::right:
        EXPECT_NEAR(text_right, c.cell.right - 1, 0.1);
        break;
      case Align::centre:
        EXPECT_NEAR((text_left + text_right) / 2, (c.cell.left + c.cell.right) / 2, 0.1);
        break;
    }
  }
}

TEST_F(InvoicePdfTest, FillsOnlyTheGridHeadingAndDrawsTheBorders) {
  const PdfReader pdf = draw(sample_invoice(), items(1));
  const std::array<int, 3> header_fill = {237, 242, 247};
  const std::array<int, 3> white = {255, 255, 255};
  EXPECT_EQ(pdf.colour_at(0, 14.7, 64.7), header_fill);  // grid heading, left of "Р.б."
  EXPECT_EQ(pdf.colour_at(0, 195.3, 71.3), header_fill);
  EXPECT_EQ(pdf.colour_at(0, 14.7, 72.7), white);   // item line
  EXPECT_EQ(pdf.colour_at(0, 98.7, 84.7), white);   // breakdown heading
  EXPECT_EQ(pdf.colour_at(0, 122.7, 98.7), white);  // totals

  const auto dark = [&](Box area) { return pdf.darkest_in(0, area) < 100; };
  // An item cell has all four edges.
  EXPECT_TRUE(dark({76, 72, 76.2, 79}));  // left of the unit cell
  EXPECT_TRUE(dark({89, 72, 89.2, 79}));  // its right
  EXPECT_TRUE(dark({80, 72, 82, 72.1}));  // its top
  EXPECT_TRUE(dark({80, 79, 82, 79.1}));  // its bottom
  // The signature cells have only their top edge; the gap between has none.
  EXPECT_TRUE(dark({20, 141, 30, 141.1}));
  EXPECT_TRUE(dark({140, 141, 150, 141.1}));
  EXPECT_FALSE(dark({20, 146.9, 30, 147.1}));
  EXPECT_FALSE(dark({14, 142, 14.2, 146}));
  EXPECT_FALSE(dark({86, 140.5, 124, 147.5}));
}

TEST_F(InvoicePdfTest, EmbedsFontSubsets) {
  const PdfReader pdf = draw(sample_invoice(), items(1));
  const auto fonts = pdf.fonts();
  ASSERT_FALSE(fonts.empty());
  for (const auto& font : fonts) {
    EXPECT_TRUE(font.embedded) << font.name;
    EXPECT_TRUE(font.subset) << font.name;
  }
}

TEST_F(InvoicePdfTest, PrintsTheNoteAtItsLineBreaks) {
  InvoiceRow invoice = sample_invoice();
  invoice.note = "Плаќање на жиро сметка.\nВи благодариме!\nПоздрав";
  const PdfReader pdf = draw(invoice, items(1));
  // n + g = 2: the label at 113 + 14, three lines of 5, the signature 22 below.
  expect_cells(pdf, {
                        {0, {14, 127, 196, 132}, "Забелешка:"},
                        {0, {14, 132, 196, 137}, "Плаќање на жиро сметка."},
                        {0, {14, 137, 196, 142}, "Ви благодариме!"},
                        {0, {14, 142, 196, 147}, "Поздрав"},
                        {0, {14, 169, 84, 175}, "Фактурирал:"},
                        {0, {126, 169, 196, 175}, "Примил:"},
                    });
  EXPECT_EQ(pdf.text_in(0, {14, 147, 196, 169}), "");
}

TEST_F(InvoicePdfTest, WithoutANoteHasNoNoteLabel) {
  const PdfReader pdf = draw(sample_invoice(), items(1));
  for (const Word& word : pdf.words(0)) EXPECT_NE(word.text, "Забелешка:");
}

// A long line fills each line greedily up to the text width, 1 mm inside
// both margins; a word that follows a line break starts a new line.
TEST_F(InvoicePdfTest, WrapsALongNoteLineAtTheTextWidth) {
  std::vector<std::string> words;
  std::string paragraph;
  for (int i = 0; i < 60; ++i) {
    words.push_back(i % 3 == 0 ? "плаќање" : i % 3 == 1 ? "на" : "сметка");
    paragraph += (i ? " " : "") + words.back();
  }
  InvoiceRow invoice = sample_invoice();
  invoice.note = paragraph + "\nкрај";
  const PdfReader pdf = draw(invoice, items(1));

  // The note's lines below the label at 127..132, each 5 mm.
  std::vector<std::vector<Word>> lines;
  for (double top = 132;; top += 5) {
    std::vector<Word> line;
    for (const Word& word : pdf.words(0)) {
      if (word.box.top >= top && word.box.bottom <= top + 5) {
        line.push_back(word);
      }
    }
    if (line.empty()) break;
    lines.push_back(line);
  }
  ASSERT_GE(lines.size(), 3u);
  const double space = lines[0][1].box.left - lines[0][0].box.right;
  std::vector<std::string> printed;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    EXPECT_NEAR(lines[i].front().box.left, 15, 0.1);
    EXPECT_LE(lines[i].back().box.right, 195 + 0.05);
    if (i + 2 < lines.size()) {
      const Word& next = lines[i + 1].front();
      EXPECT_GT(lines[i].back().box.right + space + (next.box.right - next.box.left), 195);
    }
    for (const Word& word : lines[i]) printed.push_back(word.text);
  }
  words.push_back("крај");
  EXPECT_EQ(printed, words);
  ASSERT_EQ(lines.back().size(), 1u);
  EXPECT_EQ(lines.back().front().text, "крај");
}

TEST_F(InvoicePdfTest, CutsANoteWordWiderThanTheLine) {
  const std::string word(300, 'W');
  InvoiceRow invoice = sample_invoice();
  invoice.note = word;
  const PdfReader pdf = draw(invoice, items(1));
  std::string joined;
  std::vector<double> tops;
  for (const Word& w : pdf.words(0)) {
    if (w.text.find('W') == std::string::npos) continue;
    EXPECT_LE(w.box.right, 195 + 0.05);
    tops.push_back(w.box.top);
    joined += w.text;
  }
  ASSERT_GT(tops.size(), 1u);
  EXPECT_GT(tops[0], 132);
  for (std::size_t i = 1; i < tops.size(); ++i) EXPECT_NEAR(tops[i] - tops[i - 1], 5, 0.01);
  EXPECT_EQ(joined, word);
}

TEST_F(InvoicePdfTest, ShortensDescriptionsLongerThan42CodePoints) {
  const std::string cyrillic = "абвгдѓежзѕијклљмнњопрстќуфхцчџшабвгдѓежзѕијклљмн";
  const auto first = [&](const std::string& text, int count) {
    std::size_t end = 0;
    for (int seen = 0; end < text.size(); ++end) {
      if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && seen++ == count) break;
    }
    return text.substr(0, end);
  };
  const std::string latin = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz";
  struct Case {
    std::string description, printed;
  };
  const Case cases[] = {
      {first(cyrillic, 42), first(cyrillic, 42)},
      {first(cyrillic, 43), first(cyrillic, 39) + "..."},
      {first(latin, 42), first(latin, 42)},
      {first(latin, 43), first(latin, 39) + "..."},
      {first(cyrillic, 20), first(cyrillic, 20)},
  };
  std::vector<ItemRow> rows;
  for (const Case& c : cases) {
    rows.push_back(item(static_cast<std::int64_t>(rows.size() + 1)));
    rows.back().description = c.description;
  }
  const PdfReader pdf = draw(sample_invoice(), rows);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const double top = 72 + 7.0 * i;
    EXPECT_EQ(pdf.text_in(0, {23, top, 76, top + 7}), cases[i].printed) << "row " << i + 1;
  }
}

// Real names of Macedonian firms, as long as they come.
const std::string LONG_COMPANY =
    "Друштво за производство, трговија и услуги ТОВЕЛ ДООЕЛ увоз-извоз Скопје";
const std::string LONG_BUYER =
    "Трговско друштво за градежништво и инженеринг БЕТОНИ ДООЕЛ увоз Битола";
const std::string LONG_ADDRESS =
    "ул. Методија Шаторов Шарло бр. 12/3-4, населба Ѓорче Петров, 1060 Скопје, Р. С. Македонија";
// The largest amount the program stores, below 10^26, as stored and shown.
const std::string LARGEST = "99999999999999999999999999.99";
const std::string LARGEST_SHOWN = "99 999 999 999 999 999 999 999 999.99";

// No word passes the margins (x 14 to 196, y 14 to 279) or overlaps another.
void expect_words_apart_within_margins(const PdfReader& pdf) {
  constexpr double SLACK = 0.05;
  for (int page = 0; page < pdf.pages(); ++page) {
    const std::vector<Word>& words = pdf.words(page);
    for (std::size_t i = 0; i < words.size(); ++i) {
      const Box& a = words[i].box;
      EXPECT_TRUE(a.left >= 14 - SLACK && a.right <= 196 + SLACK && a.top >= 14 - SLACK &&
                  a.bottom <= 279 + SLACK)
          << words[i].text << " on page " << page + 1 << " at x " << a.left << " to " << a.right
          << ", y " << a.top << " to " << a.bottom;
      for (std::size_t j = i + 1; j < words.size(); ++j) {
        const Box& b = words[j].box;
        const bool overlap = std::min(a.right, b.right) - std::max(a.left, b.left) > SLACK &&
                             std::min(a.bottom, b.bottom) - std::max(a.top, b.top) > SLACK;
        EXPECT_FALSE(overlap) << words[i].text << " and " << words[j].text << " on page "
                              << page + 1;
      }
    }
  }
}

// The words wholly inside the cell read its text, and no other word reaches
// into the cell across its edges.
void expect_alone_in_cell(const PdfReader& pdf, const Cell& cell) {
  SCOPED_TRACE("cell at page " + std::to_string(cell.page + 1) + ", x " +
               std::to_string(cell.box.left) + ", y " + std::to_string(cell.box.top));
  EXPECT_EQ(pdf.text_in(cell.page, cell.box), cell.text);
  const std::vector<Word> inside = pdf.words_in(cell.page, cell.box);
  for (const Word& word : pdf.words(cell.page)) {
    const Box& b = word.box;
    const bool reaches_in = std::min(b.right, cell.box.right) > std::max(b.left, cell.box.left) &&
                            std::min(b.bottom, cell.box.bottom) > std::max(b.top, cell.box.top);
    const bool is_inside = std::any_of(inside.begin(), inside.end(), [&](const Word& w) {
      return w.text == word.text && w.box.left == b.left && w.box.top == b.top;
    });
    EXPECT_TRUE(!reaches_in || is_inside) << word.text << " crosses an edge";
  }
}

// What a case of long texts draws.
struct Sheet {
  InvoiceRow invoice = sample_invoice();
  std::vector<ItemRow> items = {item(1)};
  CompanyDetails company = COMPANY;
};

// Regression: long names ran over the dates and past the right margin, and an
// upper-case description or a large amount over the next column. Header texts
// wrap within their column and push what follows down; table texts are set
// smaller. Every text the law needs is read back whole, in its cell alone.
TEST_F(InvoicePdfTest, LongTextsStayWholeInTheirCells) {
  struct Case {
    const char* name;
    void (*change)(Sheet&);
    std::vector<Cell> cells;
  };
  const Case cases[] = {
      {"company name of 72 characters",
       [](Sheet& s) { s.company.name = LONG_COMPANY; },
       // two lines of 6: the left column's rows move down by 6, the block by 1
       {{0, {14, 33, 109, 45}, LONG_COMPANY},
        {0, {14, 45, 109, 50}, "ул. Илинденска 5, Скопје"},
        {0, {14, 55, 109, 60}, "тел. 070 123 456"},
        {0, {109, 33, 196, 39}, "Датум: 05.03.2024"},
        {0, {109, 55, 196, 60}, "ЕДБ: 4030000000001"},
        {0, {14, 65, 23, 73}, "Р.б."}}},
      {"buyer name of 70 characters",
       [](Sheet& s) { s.invoice.customer_name = LONG_BUYER; },
       {{0, {109, 44, 196, 54}, "До: " + LONG_BUYER},
        {0, {109, 54, 196, 59}, "ул. Партизанска 12, Битола"},
        {0, {109, 59, 196, 64}, "ЕДБ: 4030000000001"},
        {0, {14, 49, 109, 54}, "тел. 070 123 456"},
        {0, {14, 69, 23, 77}, "Р.б."}}},
      {"buyer address of 90 characters",
       [](Sheet& s) { s.invoice.customer_address = LONG_ADDRESS; },
       {{0, {109, 49, 196, 59}, LONG_ADDRESS},
        {0, {109, 59, 196, 64}, "ЕДБ: 4030000000001"},
        {0, {14, 69, 23, 77}, "Р.б."}}},
      {"company address, tax number and contact",
       [](Sheet& s) {
         s.company.address = LONG_ADDRESS;
         s.company.tax_no = "MK4030999999999 (ДДВ обврзник од 01.01.2020, решение бр. 12)";
         s.company.contact = "тел. 02 3123 456, факс 02 3123 457, info@tovel.com.mk";
       },
       {{0, {14, 39, 109, 49}, LONG_ADDRESS},
        {0, {14, 49, 109, 59}, "ЕДБ: MK4030999999999 (ДДВ обврзник од 01.01.2020, решение бр. 12)"},
        {0, {14, 59, 109, 64}, "тел. 02 3123 456, факс 02 3123 457, info@tovel.com.mk"},
        {0, {109, 54, 196, 59}, "ЕДБ: 4030000000001"},
        {0, {14, 69, 23, 77}, "Р.б."}}},
      {"invoice number of 50 characters",
       [](Sheet& s) { s.invoice.number = "2024/ГРАДЕЖНИ РАБОТИ КАРПОШ 4 ЛАМЕЛА Б ФАЗА 2/007"; },
       {{0, {14, 21, 196, 41}, "ФАКТУРА бр. 2024/ГРАДЕЖНИ РАБОТИ КАРПОШ 4 ЛАМЕЛА Б ФАЗА 2/007"},
        {0, {14, 43, 109, 49}, "Товел ДООЕЛ"},
        {0, {14, 74, 23, 82}, "Р.б."}}},
      {"item at the largest amounts",
       [](Sheet& s) {
         ItemRow& row = s.items[0];
         row.description = "ИЗВЕДБА НА ГРАДЕЖНИ И ЗАНАЕТЧИСКИ РАБОТИ";
         row.quantity = "1234567.891";
         row.price = row.base = row.total = LARGEST;
         row.vat_rate = "18.000000";
         row.vat_amount = "17999999999999999999999999.99";
       },
       {{0, {14, 72, 23, 79}, "1"},
        {0, {23, 72, 76, 79}, "ИЗВЕДБА НА ГРАДЕЖНИ И ЗАНАЕТЧИСКИ РАБОТИ"},
        {0, {89, 72, 103, 79}, "1234567.891"},
        {0, {103, 72, 128, 79}, LARGEST_SHOWN},
        {0, {128, 72, 140, 79}, "18.000000%"},
        {0, {140, 72, 167, 79}, LARGEST_SHOWN},
        {0, {167, 72, 196, 79}, LARGEST_SHOWN},
        {0, {98, 91, 133, 98}, "ДДВ 18.000000%"},
        {0, {133, 91, 164, 98}, LARGEST_SHOWN},
        {0, {164, 91, 194, 98}, "17 999 999 999 999 999 999 999 999.99"}}},
      {"totals at the largest amounts",
       [](Sheet& s) { s.invoice.subtotal = s.invoice.vat_total = s.invoice.grand_total = LARGEST; },
       {{0, {160, 98, 194, 105}, LARGEST_SHOWN + " ден."},
        {0, {160, 105, 194, 112}, LARGEST_SHOWN + " ден."},
        {0, {160, 112, 194, 119}, LARGEST_SHOWN + " ден."},
        {0, {122, 112, 160, 119}, "ВКУПНО"}}},
      {"everything long at once",
       [](Sheet& s) {
         s.company.name = LONG_COMPANY;
         s.company.address = LONG_ADDRESS;
         s.invoice.customer_name = LONG_BUYER;
         s.invoice.customer_address = LONG_ADDRESS;
         s.invoice.subtotal = s.invoice.vat_total = s.invoice.grand_total = LARGEST;
         s.invoice.note = LONG_ADDRESS + " " + LONG_ADDRESS + " " + LONG_ADDRESS;
         ItemRow& row = s.items[0];
         row.description = "ШУМСКИ ЖИЧЕН ШТИТНИК, ШИРОК, ЖЕШКО ЦИНКУВАН, ШЕМА Ш-12";
         row.unit = "метар квадратен";
         row.quantity = "1234567.891";
         row.price = row.base = row.total = row.vat_amount = LARGEST;
         s.items.push_back(s.items[0]);
         s.items[1].position = 2;
         s.items[1].vat_rate = "5";
       },
       {{0, {14, 33, 109, 45}, LONG_COMPANY}, {0, {109, 55, 196, 65}, LONG_ADDRESS}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sheet sheet;
    c.change(sheet);
    const PdfReader pdf = draw(sheet.invoice, sheet.items, sheet.company);
    expect_words_apart_within_margins(pdf);
    for (const Cell& cell : c.cells) expect_alone_in_cell(pdf, cell);
  }
}

double height(const Word& word) { return word.box.bottom - word.box.top; }

// A table text too wide for its cell is set in the largest size on the grid
// of half points that fits: it ends 1 mm before the cell's right edge (the
// amounts are right-aligned) and fills the inside but for what half a point
// less takes.
TEST_F(InvoicePdfTest, SetsATooWideTableTextJustSmallEnoughToFit) {
  InvoiceRow invoice = sample_invoice();
  invoice.grand_total = LARGEST;
  std::vector<ItemRow> rows = items(1);
  rows[0].price = LARGEST;
  rows[0].vat_amount = LARGEST;
  const PdfReader pdf = draw(invoice, rows);
  const double normal = height(pdf.words_in(0, {140, 72, 167, 79}).front());  // "2 500.00"
  const Box cells[] = {
      {103, 72, 128, 79},    // price, regular 7
      {164, 91, 194, 98},    // breakdown VAT sum, regular 8
      {160, 112, 194, 119},  // grand total, bold 9
  };
  for (const Box& cell : cells) {
    SCOPED_TRACE(pdf.text_in(0, cell));
    const std::vector<Word> words = pdf.words_in(0, cell);
    ASSERT_FALSE(words.empty());
    const double room = cell.right - cell.left - 2;
    const double span = words.back().box.right - words.front().box.left;
    const double size = 7 * height(words.front()) / normal;  // "2 500.00" is at 7 pt
    EXPECT_NEAR(words.back().box.right, cell.right - 1, 0.05);
    EXPECT_LE(span, room + 0.1);
    EXPECT_GT(span, room * size / (size + 0.5) - 0.1);
    EXPECT_LT(height(words.front()), normal * 0.8);
  }
}

// A description or unit too wide even at 5 pt is cut with "..." at 5 pt,
// keeping as much as fits; one that fits at a smaller size is printed whole.
TEST_F(InvoicePdfTest, CutsAFreeTextOnlyAtTheSmallestSize) {
  struct Case {
    Box cell;
    std::string text;
    bool cut;
  };
  std::string shsh;
  for (int i = 0; i < 42; ++i) shsh += "Ш";
  const Case cases[] = {
      {{23, 72, 76, 79}, "ЖЕШКО ЦИНКУВАНИ ШРАФОВИ И ШАЈБНИ Ш-ПРОФИЛ", false},
      {{23, 79, 76, 86}, shsh, true},  // 42 characters: not shortened by count
      {{76, 86, 89, 93}, "метар квадратен", true},
  };
  std::vector<ItemRow> rows = items(3);
  rows[0].description = cases[0].text;
  rows[1].description = cases[1].text;
  rows[2].unit = cases[2].text;
  const PdfReader pdf = draw(sample_invoice(), rows);
  const double normal = height(pdf.words_in(0, {140, 72, 167, 79}).front());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<Word> words = pdf.words_in(0, c.cell);
    ASSERT_FALSE(words.empty());
    const std::string printed = pdf.text_in(0, c.cell);
    const double span = words.back().box.right - words.front().box.left;
    if (!c.cut) {
      EXPECT_EQ(printed, c.text);
      EXPECT_LT(height(words.front()), normal);
      EXPECT_GT(height(words.front()), normal * 5 / 7 - 0.01);
      continue;
    }
    ASSERT_GT(printed.size(), 3u);
    EXPECT_EQ(printed.substr(printed.size() - 3), "...");
    const std::string kept = printed.substr(0, printed.size() - 3);
    EXPECT_EQ(c.text.substr(0, kept.size()), kept);
    EXPECT_LT(kept.size(), c.text.size());
    EXPECT_NEAR(height(words.front()), normal * 5 / 7, 0.02);
    // As much as fits: Ш, the widest letter, is 1.62 mm wide at 5 pt, so a cut
    // shorter than needed would leave more room than that.
    EXPECT_GT(span, c.cell.right - c.cell.left - 2 - 1.7);
    EXPECT_LE(span, c.cell.right - c.cell.left - 2 + 0.05);
  }
}

// A header text longer than the page goes on at the top of the next page
// with everything after it; nothing passes the page-break line.
TEST_F(InvoicePdfTest, AHeaderTextLongerThanThePageGoesOnOverTheNextPage) {
  InvoiceRow invoice = sample_invoice();
  invoice.customer_address = "ул. Партизанска 1";
  for (int i = 2; i <= 150; ++i)
    invoice.customer_address += ", ул. Партизанска " + std::to_string(i);
  const PdfReader pdf = draw(invoice, items(1));
  ASSERT_EQ(pdf.pages(), 2);
  expect_words_apart_within_margins(pdf);
  std::vector<Word> heading;
  for (const Word& word : pdf.words(1)) {
    if (word.text == "Р.б.") heading.push_back(word);
  }
  ASSERT_EQ(heading.size(), 1u);
  const double grid_top = heading[0].box.top - 1;
  EXPECT_EQ(pdf.text_in(0, {109, 14, 196, 279}) + " " + pdf.text_in(1, {109, 14, 196, grid_top}),
            "Датум: 05.03.2024 Рок на плаќање: 20.03.2024 До: Купувач ДООЕЛ " +
                invoice.customer_address + " ЕДБ: 4030000000001");
  EXPECT_EQ(pdf.text_in(0, {14, 49, 109, 54}), "тел. 070 123 456");
}

TEST_F(InvoicePdfTest, PrintsEmptyCompanyDetailsAsEmptyCells) {
  const PdfReader pdf = draw(sample_invoice(), items(1), {});
  expect_cells(pdf, {
                        {0, {14, 33, 109, 39}, ""},
                        {0, {14, 39, 109, 44}, ""},
                        {0, {14, 44, 109, 49}, "ЕДБ:"},
                        {0, {14, 49, 109, 54}, ""},
                        {0, {14, 54, 109, 59}, ""},
                    });
}

TEST_F(InvoicePdfTest, PrintsAnUnreadableDateUnchanged) {
  InvoiceRow invoice = sample_invoice();
  invoice.issue_date = "2025-02-30";
  invoice.due_date = "";
  const PdfReader pdf = draw(invoice, items(1));
  expect_cells(pdf, {
                        {0, {109, 33, 196, 39}, "Датум: 2025-02-30"},
                        {0, {109, 39, 196, 44}, "Рок на плаќање:"},
                    });
}

TEST_F(InvoicePdfTest, AnInvoiceWithoutItemsHasBothHeadingsAndTheTotals) {
  InvoiceRow invoice = sample_invoice();
  invoice.subtotal = invoice.vat_total = invoice.grand_total = "0.00";
  const PdfReader pdf = draw(invoice, {});
  ASSERT_EQ(pdf.pages(), 1);
  expect_cells(pdf, {
                        {0, {14, 64, 23, 72}, "Р.б."},
                        {0, {14, 72, 196, 77}, ""},
                        {0, {98, 77, 133, 84}, "ДДВ стапка"},
                        {0, {122, 84, 160, 91}, "Вкупно без ДДВ"},
                        {0, {160, 84, 194, 91}, "0.00 ден."},
                        {0, {122, 98, 160, 105}, "ВКУПНО"},
                        {0, {14, 127, 84, 133}, "Фактурирал:"},
                    });
}

TEST_F(InvoicePdfTest, OrdersTheBreakdownByRateValue) {
  std::vector<ItemRow> rows = {item(1, "18"), item(2, "5", "100.00", "5.00"),
                               item(3, "10", "200.00", "20.00")};
  const PdfReader pdf = draw(sample_invoice(), rows);
  // n = 3: the breakdown heading at 98, its rows at 105, 112, 119.
  expect_cells(pdf, {
                        {0, {98, 105, 194, 112}, "ДДВ 5% 100.00 5.00"},
                        {0, {98, 112, 194, 119}, "ДДВ 10% 200.00 20.00"},
                        {0, {98, 119, 194, 126}, "ДДВ 18% 2 500.00 450.00"},
                    });
}

// Regression: a rate stored as "-0" printed "-0%" in the grid and a breakdown
// row of its own beside "ДДВ 0%".
TEST_F(InvoicePdfTest, PrintsAZeroRateWithoutASign) {
  const std::vector<ItemRow> rows = {item(1, "-0", "100.00", "0.00"),
                                     item(2, "0", "200.00", "0.00")};
  const PdfReader pdf = draw(sample_invoice(), rows);
  // n = 2, g = 1: the breakdown heading at 91, its one row at 98.
  expect_cells(pdf, {
                        {0, {128, 72, 140, 79}, "0%"},
                        {0, {128, 79, 140, 86}, "0%"},
                        {0, {98, 98, 194, 105}, "ДДВ 0% 300.00 0.00"},
                        {0, {122, 105, 160, 112}, "Вкупно без ДДВ"},
                    });
}

// Each kind's page, read back: the title by kind, what a note or a
// cancellation refers to and why, and totals worded for the kind. A credit
// note is stored negative and shows its reductions as positive amounts.
TEST_F(InvoicePdfTest, EachKindHasItsTitleReferenceReasonAndTotals) {
  const auto negative = [](std::vector<ItemRow> rows) {
    for (ItemRow& row : rows) {
      row.quantity = "-2";
      row.base = "-2500.00";
      row.vat_amount = "-450.00";
      row.total = "-2950.00";
    }
    return rows;
  };
  struct Case {
    DocumentKind kind;
    const char* number;
    bool negative;
    std::vector<std::string> lines;  // texts the page holds, each within one line
    const char* absent;
    DocumentKind reference_kind = DocumentKind::invoice;  // of the document referred to
    bool correction = false;  // an invoice that replaces 005/2026
  };
  const Case cases[] = {
      {DocumentKind::credit_note, "КО-001/2026", true,
       {"КНИЖНО ОДОБРЕНИЕ бр. КО-001/2026", "Кон фактура бр. 005/2026 од 15.12.2026",
        "Причина: Делумно враќање на стока: вратени 2 парчиња", "ВКУПНО НАМАЛУВАЊЕ 2 950.00 ден.",
        "Намалување без ДДВ 2 500.00 ден.", "2 1 250.00 18% 2 500.00 2 950.00"},
       "-"},
      {DocumentKind::debit_note, "КЗ-001/2026", false,
       {"КНИЖНО ЗАДОЛЖЕНИЕ бр. КЗ-001/2026", "Кон фактура бр. 005/2026 од 15.12.2026",
        "ВКУПНО ЗГОЛЕМУВАЊЕ 2 950.00 ден."},
       "ВКУПНО НАМАЛУВАЊЕ"},
      {DocumentKind::storno, "006/2026", true,
       {"СТОРНО ФАКТУРА бр. 006/2026", "Кон фактура бр. 005/2026 од 15.12.2026",
        "ВКУПНО СТОРНО -2 950.00 ден.", "-2 1 250.00 18% -2 500.00 -2 950.00"},
       "Профактурата"},
      {DocumentKind::proforma, "ПФ-001/2026", false,
       {"ПРОФАКТУРА бр. ПФ-001/2026", "Профактурата не е даночен документ.", "ВКУПНО 2 950.00 ден."},
       "Кон фактура"},
      {DocumentKind::storno, "007/2026", true,
       {"СТОРНО НА КНИЖНО ОДОБРЕНИЕ бр. 007/2026",
        "Кон книжно одобрение бр. КО-001/2026 од 15.12.2026"},
       "СТОРНО ФАКТУРА", DocumentKind::credit_note},
      {DocumentKind::storno, "008/2026", true,
       {"СТОРНО НА КНИЖНО ЗАДОЛЖЕНИЕ бр. 008/2026",
        "Кон книжно задолжение бр. КЗ-001/2026 од 15.12.2026"},
       "Кон фактура", DocumentKind::debit_note},
      {DocumentKind::invoice, "009/2026", false,
       {"ФАКТУРА бр. 009/2026", "Корекција на фактура бр. 005/2026 од 15.12.2026",
        "Причина: Грешка во количина"},
       "Кон фактура", DocumentKind::invoice, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    InvoiceRow invoice = sample_invoice();
    invoice.kind = c.kind;
    invoice.number = c.number;
    if (refers_to_invoice(c.kind) || c.correction) {
      invoice.refers_to = 5;
      invoice.reference_kind = c.reference_kind;
      invoice.reference_number = c.reference_kind == DocumentKind::credit_note  ? "КО-001/2026"
                                 : c.reference_kind == DocumentKind::debit_note ? "КЗ-001/2026"
                                                                                : "005/2026";
      invoice.reference_date = "2026-12-15";
      invoice.reason_code = c.correction                       ? "C02"
                            : c.kind == DocumentKind::storno ? "S-3"
                                                             : "C03";
      invoice.reason = c.correction ? "" : "вратени 2 парчиња";
    }
    if (c.negative) {
      invoice.subtotal = "-2500.00";
      invoice.vat_total = "-450.00";
      invoice.grand_total = "-2950.00";
    }
    const PdfReader pdf = draw(invoice, c.negative ? negative(items(1)) : items(1));
    std::string text;
    double top = -1;
    for (const Word& word : pdf.words(0)) {
      text += (top >= 0 && std::abs(word.box.top - top) > 1) ? "\n" : (text.empty() ? "" : " ");
      text += word.text;
      top = word.box.top;
    }
    for (const std::string& line : c.lines) {
      EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    if (c.kind == DocumentKind::credit_note) {
      for (const Word& word : pdf.words(0)) EXPECT_EQ(word.text.find('-') == 0, false) << word.text;
    } else {
      EXPECT_EQ(text.find(c.absent), std::string::npos) << text;
    }
  }
}

// The tests start tools of this machine through the shell (poppler's
// pdfimages, zbar's zbarimg); the Windows build's tests under Wine cannot.
#ifdef FAKTURI_TEST_HOST_TOOLS
constexpr bool HOST_TOOLS = true;
#else
constexpr bool HOST_TOOLS = false;
#endif
// Whether the poppler these tests read with draws JPEG pictures: Debian's
// does; the Windows chain's is built without libjpeg.
#ifdef FAKTURI_TEST_READER_JPEG
constexpr bool READER_DRAWS_JPEG = true;
#else
constexpr bool READER_DRAWS_JPEG = false;
#endif

// Runs `command` through the shell and collects what it prints.
std::string output_of(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// The text of the QR code on page `page` rendered at 200 dpi, as zbarimg
// reads it; empty when it finds none.
std::string decoded_qr(const PdfReader& pdf, int page, const fs::path& picture) {
  const testing::Bitmap bitmap = pdf.bitmap(page, 200, 128);
  {
    std::ofstream out(picture, std::ios::binary);
    out << "P1\n" << bitmap.width << " " << bitmap.height << "\n";
    for (int y = 0; y < bitmap.height; ++y) {
      for (int x = 0; x < bitmap.width; ++x) {
        out << (bitmap.dark[static_cast<std::size_t>(y) * bitmap.width + x] ? '1' : '0');
      }
      out << '\n';
    }
  }
  const std::string command = "zbarimg --quiet --raw '" + picture.string() + "' 2>/dev/null";
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    pclose(pipe);
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

TEST_F(InvoicePdfTest, ASentInvoicePrintsItsEuidAndTheQrCodeOfItsLinkAtTheFootOfItsFirstPage) {
  EfakturaRecord record;
  record.invoice_id = 7;
  record.euid = "019b8d43-7840-7433-b358-08891b53605c";
  record.qr_link = "https://efakturatest.ujp.gov.mk/euid/" + record.euid;
  create_pdf(sample_invoice(), items(45), COMPANY, file, FONTS, &record);
  const PdfReader pdf(file);
  ASSERT_GE(pdf.pages(), 2);
  if (HOST_TOOLS) {
    EXPECT_EQ(decoded_qr(pdf, 0, dir / "page1.pbm"), record.qr_link);
    EXPECT_EQ(decoded_qr(pdf, 1, dir / "page2.pbm"), "") << "the code is on the first page only";
  }

  // The QR code's 26 mm at the left margin above the bottom margin of 18 mm,
  // the texts beside it; every other word of the page ends above it.
  constexpr double FOOT_TOP = 297 - 18 - 26;
  EXPECT_EQ(pdf.text_in(0, {40, FOOT_TOP, 196, 297 - 18}),
            "е-Фактура EUID: " + record.euid + " " + record.qr_link);
  EXPECT_LT(pdf.darkest_in(0, {16, FOOT_TOP + 3, 37, 297 - 21}), 60) << "the code's dark modules";
  for (const Word& word : pdf.words(0)) {
    if (word.box.left < 40) {
      EXPECT_LT(word.box.bottom, FOOT_TOP) << word.text;
    }
  }

  // A document never sent has no foot. (In a file of its own: the reader
  // keeps its file open, which Windows does not let a later write replace.)
  create_pdf(sample_invoice(), items(45), COMPANY, dir / "unsent.pdf", FONTS);
  const PdfReader unsent(dir / "unsent.pdf");
  if (HOST_TOOLS) {
    EXPECT_EQ(decoded_qr(unsent, 0, dir / "unsent.pbm"), "");
  }
  EXPECT_EQ(unsent.text_in(0, {40, FOOT_TOP, 196, 297 - 18}).find("EUID"), std::string::npos);
}

TEST(VatGroups, GroupsByRateTextAndOrdersByValue) {
  struct Case {
    const char* name;
    std::vector<ItemRow> items;
    std::vector<std::vector<std::string>> groups;  // rate, base sum, VAT sum
  };
  const Case cases[] = {
      {"by value, not text",
       {item(1, "18"), item(2, "5", "100.00", "5.00"), item(3, "10", "200.00", "20.00")},
       {{"5", "100.00", "5.00"}, {"10", "200.00", "20.00"}, {"18", "2500.00", "450.00"}}},
      {"equal values keep their first order",
       {item(1, "18.0", "1.00", "0.18"), item(2, "18"), item(3, "18.0", "2.00", "0.36")},
       {{"18.0", "3.00", "0.54"}, {"18", "2500.00", "450.00"}}},
      {"one rate summed exactly",
       {item(1, "18", "1250.50", "225.09"), item(2, "18", "0.01", "0.00")},
       {{"18", "1250.51", "225.09"}}},
      {"zero rate first",
       {item(1, "18"), item(2, "0", "5.00", "0.00")},
       {{"0", "5.00", "0.00"}, {"18", "2500.00", "450.00"}}},
      {"a zero with a minus sign joins the zero of its form",
       {item(1, "-0", "1.00", "0.00"), item(2, "0", "2.00", "0.00"), item(3, "0.0", "4.00", "0.00"),
        item(4, "-0.0", "8.00", "0.00")},
       {{"0", "3.00", "0.00"}, {"0.0", "12.00", "0.00"}}},
      {"no items", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<std::string>> groups;
    std::vector<Item> items;
    for (const ItemRow& row : c.items) items.push_back(item_from_row(row));
    for (const VatBreakdownRow& group : vat_groups(items, RateGrouping::stored_text)) {
      groups.push_back({group.rate, group.base.to_string(), group.vat.to_string()});
    }
    EXPECT_EQ(groups, c.groups);
  }
}

struct PageBreakCase {
  int items;
  int note_lines;
  int pages;
  int signature_page;
  double signature_top;

  friend std::ostream& operator<<(std::ostream& out, const PageBreakCase& c) {
    return out << c.items << " items, " << c.note_lines << " note lines";
  }
};

class PageBreakTest : public InvoicePdfTest, public ::testing::WithParamInterface<PageBreakCase> {};

// The signature line moves to the next page, without the gap above it, when
// it would end below 279; a line ending exactly at 279 stays.
TEST_P(PageBreakTest, PlacesTheSignatureLine) {
  const PageBreakCase c = GetParam();
  InvoiceRow invoice = sample_invoice();
  for (int i = 0; i < c.note_lines; ++i)
    invoice.note += (i ? "\nред " : "ред ") + std::to_string(i + 1);
  const PdfReader pdf = draw(invoice, items(c.items));
  ASSERT_EQ(pdf.pages(), c.pages);
  const double top = c.signature_top;
  std::vector<Cell> cells = {
      {c.signature_page, {14, top, 84, top + 6}, "Фактурирал:"},
      {c.signature_page, {126, top, 196, top + 6}, "Примил:"},
  };
  if (c.note_lines > 0) {
    const double last = 118 + 7 * (c.items + 1) + 5 * (c.note_lines - 1);
    cells.push_back({0, {14, last, 196, last + 5}, "ред " + std::to_string(c.note_lines)});
  }
  expect_cells(pdf, cells);
}

INSTANTIATE_TEST_SUITE_P(InvoicePdf, PageBreakTest,
                         ::testing::Values(PageBreakCase{1, 0, 1, 0, 141},
                                           PageBreakCase{19, 0, 1, 0, 267},
                                           PageBreakCase{20, 0, 2, 1, 14},
                                           // the last note line ends at 279
                                           PageBreakCase{17, 7, 2, 1, 14},
                                           // the signature line ends at 279
                                           PageBreakCase{13, 7, 1, 0, 273}),
                         [](const auto& info) {
                           return std::to_string(info.param.items) + "Items" +
                                  std::to_string(info.param.note_lines) + "NoteLines";
                         });

TEST_F(InvoicePdfTest, CarriesRow30AndTheRestOntoPage2) {
  InvoiceRow invoice = sample_invoice();
  invoice.subtotal = "75000.00";
  const PdfReader pdf = draw(invoice, items(30));
  ASSERT_EQ(pdf.pages(), 2);
  std::vector<Cell> cells = item_cells(
      0, 268, {"29", "Одржување", "пар.", "2", "1 250.00", "18%", "2 500.00", "2 950.00"});
  for (const Cell& cell : item_cells(
           1, 14, {"30", "Одржување", "пар.", "2", "1 250.00", "18%", "2 500.00", "2 950.00"})) {
    cells.push_back(cell);
  }
  const std::vector<Cell> rest = {
      {1, {98, 26, 133, 33}, "ДДВ стапка"},
      {1, {133, 26, 164, 33}, "Основа"},
      {1, {164, 26, 194, 33}, "ДДВ износ"},
      {1, {98, 33, 133, 40}, "ДДВ 18%"},
      {1, {133, 33, 164, 40}, "75 000.00"},
      {1, {164, 33, 194, 40}, "13 500.00"},
      {1, {122, 40, 160, 47}, "Вкупно без ДДВ"},
      {1, {160, 40, 194, 47}, "75 000.00 ден."},
      {1, {14, 40, 120, 47}, "Со зборови: две илјади деветстотини и педесет денари"},
      {1, {122, 47, 160, 54}, "Вкупно ДДВ"},
      {1, {160, 47, 194, 54}, "450.00 ден."},
      {1, {122, 54, 160, 61}, "ВКУПНО"},
      {1, {160, 54, 194, 61}, "2 950.00 ден."},
      {1, {14, 83, 84, 89}, "Фактурирал:"},
      {1, {84, 83, 126, 89}, ""},
      {1, {126, 83, 196, 89}, "Примил:"},
  };
  cells.insert(cells.end(), rest.begin(), rest.end());
  // Page 2 holds row 30 and what follows, and no repeated grid heading.
  expect_cells(pdf, cells, {1});
  EXPECT_EQ(pdf.text_in(0, {14, 275, 196, 297}), "");
}

// A breakdown or totals row that reaches a new page keeps its column.
TEST_F(InvoicePdfTest, KeepsTheColumnOfARowThatStartsAPage) {
  // n = 26 and g = 1: the breakdown row ends at 84 + 189 = 273, the first
  // totals row would end at 280.
  const PdfReader pdf = draw(sample_invoice(), items(26));
  ASSERT_EQ(pdf.pages(), 2);
  expect_cells(pdf, {
                        {0, {98, 266, 133, 273}, "ДДВ 18%"},
                        {1, {122, 14, 160, 21}, "Вкупно без ДДВ"},
                        {1, {160, 14, 194, 21}, "2 500.00 ден."},
                        {1, {122, 21, 160, 28}, "Вкупно ДДВ"},
                        {1, {122, 28, 160, 35}, "ВКУПНО"},
                        {1, {14, 57, 84, 63}, "Фактурирал:"},
                    });
}

// Each line of the note takes the page-break test on its own.
TEST_F(InvoicePdfTest, CarriesNoteLinesOntoTheNextPageOneByOne) {
  InvoiceRow invoice = sample_invoice();
  invoice.note = "ред 1\nред 2\nред 3\nред 4\nред 5\nред 6\nред 7";
  // n + g = 19: the note lines start at 251; line 6 would end at 281.
  const PdfReader pdf = draw(invoice, items(18));
  ASSERT_EQ(pdf.pages(), 2);
  expect_cells(pdf, {
                        {0, {14, 246, 196, 251}, "Забелешка:"},
                        {0, {14, 251, 196, 256}, "ред 1"},
                        {0, {14, 271, 196, 276}, "ред 5"},
                        {1, {14, 14, 196, 19}, "ред 6"},
                        {1, {14, 19, 196, 24}, "ред 7"},
                        {1, {14, 46, 84, 52}, "Фактурирал:"},
                    });
  EXPECT_EQ(pdf.text_in(0, {14, 276, 196, 297}), "");
}

// Regression: the temporary file's name grew from the destination's, so a
// destination name near the length limit could not be written.
TEST_F(InvoicePdfTest, WritesADestinationNameNearTheLengthLimit) {
  std::string name = "Фактура ";
  while (name.size() < 245) name += "Ж";
  name += ".pdf";
  const fs::path destination = dir / utf8_path(name);
  create_pdf(sample_invoice(), items(1), COMPANY, destination, FONTS);
  EXPECT_EQ(PdfReader(destination).pages(), 1);
}

TEST_F(InvoicePdfTest, ReplacesAnExistingFile) {
  { std::ofstream(file) << "old"; }
  const PdfReader pdf = draw(sample_invoice(), items(1));
  EXPECT_EQ(pdf.pages(), 1);
  EXPECT_EQ(folder_entries(dir.path()), std::set<fs::path>{"invoice.pdf"});
}

// Copies of the test fonts in `folder`, to be spoiled.
FontFiles font_copies(const fs::path& folder) {
  fs::create_directories(folder);
  const FontFiles copies{folder / "regular.ttf", folder / "bold.ttf"};
  fs::copy_file(FONTS.regular, copies.regular);
  fs::copy_file(FONTS.bold, copies.bold);
  return copies;
}

// Failures before the write leave the destination as it was.
TEST_F(InvoicePdfTest, MissingOrBrokenFontsFailBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    void (*spoil)(const FontFiles& fonts);
  };
  const Case cases[] = {
      {"no bold file", [](const FontFiles& fonts) { fs::remove(fonts.bold); }},
      {"no font files",
       [](const FontFiles& fonts) { fs::remove_all(fonts.regular.parent_path()); }},
      {"a folder in place of the bold file",
       [](const FontFiles& fonts) {
         fs::remove(fonts.bold);
         fs::create_directory(fonts.bold);
       }},
      {"no font inside the file", [](const FontFiles& fonts) {
         std::ofstream(fonts.regular, std::ios::trunc) << "not a font";
       }}};
  for (const bool existing : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (existing ? ", file there" : ", no file"));
      TempDir scratch;
      const FontFiles fonts = font_copies(scratch / "fonts");
      c.spoil(fonts);
      const fs::path destination = scratch / "out" / "Фактура 1.pdf";
      fs::create_directory(destination.parent_path());
      if (existing) std::ofstream(destination) << "%PDF-1.5 earlier export";
      EXPECT_THROW(create_pdf(sample_invoice(), items(1), COMPANY, destination, fonts),
                   FontNotFound);
      if (existing) {
        EXPECT_EQ(read_bytes(destination), "%PDF-1.5 earlier export");
      } else {
        EXPECT_FALSE(fs::exists(destination));
      }
      EXPECT_EQ(folder_entries(destination.parent_path()).size(), existing ? 1u : 0u);
    }
  }
}

// Puts WINDIR back as it was when the scope ends.
class ScopedWindir {
 public:
  ScopedWindir() {
    if (const char* old = std::getenv("WINDIR")) old_ = old;
  }
  ~ScopedWindir() {
    if (old_) {
      testing::set_environment("WINDIR", *old_);
    } else {
      testing::unset_environment("WINDIR");
    }
  }
  ScopedWindir(const ScopedWindir&) = delete;
  ScopedWindir& operator=(const ScopedWindir&) = delete;

 private:
  std::optional<std::string> old_;
};

// Without font files given, the fonts are looked up under WINDIR for every
// document; a WINDIR without them fails before anything is written, although
// fontconfig would find a stand-in.
TEST_F(InvoicePdfTest, WithoutFontFilesFindsTheFontsUnderWindir) {
  const ScopedWindir restore;
  testing::make_windir(dir.path());
  create_pdf(sample_invoice(), items(1), COMPANY, file);
  EXPECT_EQ(PdfReader(file).text_in(0, {14, 21, 196, 31}), "ФАКТУРА бр. 007/2024");

  const fs::path empty = dir / "empty windows";
  fs::create_directory(empty);
  testing::set_environment("WINDIR", empty);
  const fs::path other = dir / "other.pdf";
  EXPECT_THROW(create_pdf(sample_invoice(), items(1), COMPANY, other), FontNotFound);
  EXPECT_FALSE(fs::exists(other));
}

TEST_F(InvoicePdfTest, AStoredValueThatIsNoNumberWritesNothing) {
  std::vector<ItemRow> rows = items(1);
  rows[0].base = "abc";
  { std::ofstream(file) << "earlier"; }
  EXPECT_THROW(create_pdf(sample_invoice(), rows, COMPANY, file, FONTS), InvalidInput);
  EXPECT_EQ(read_bytes(file), "earlier");
}

// The file system's failures name the destination and leave no temporary file.
// Each failure is of the kind the system reports: Windows tells a missing
// folder from a file in its place no more than it tells a folder in the
// destination's place from a file it may not write.
TEST_F(InvoicePdfTest, WriteFailuresNameTheDestinationAndLeaveNothingBehind) {
  struct Case {
    const char* name;
    fs::path destination;
    std::errc error;
    std::errc windows_error;
  };
  { std::ofstream(dir / "plain file") << "x"; }
  fs::create_directories(dir / "folder" / "Фактура 1.pdf");
  const Case cases[] = {
      {"folder is a file", dir / "plain file" / "Фактура 1.pdf", std::errc::not_a_directory,
       std::errc::no_such_file_or_directory},
      {"folder missing", dir / "missing" / "Фактура 1.pdf", std::errc::no_such_file_or_directory,
       std::errc::no_such_file_or_directory},
      {"destination is a folder", dir / "folder" / "Фактура 1.pdf", std::errc::is_a_directory,
       std::errc::permission_denied},
  };
  const std::set<fs::path> before = folder_entries(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      create_pdf(sample_invoice(), items(1), COMPANY, c.destination, FONTS);
      ADD_FAILURE() << "no failure";
    } catch (const fs::filesystem_error& e) {
      EXPECT_EQ(e.path1(), c.destination);
      EXPECT_TRUE(e.code() == c.error || e.code() == c.windows_error) << e.code().message();
    }
  }
  EXPECT_EQ(folder_entries(dir.path()), before);
  EXPECT_EQ(folder_entries(dir / "folder"), std::set<fs::path>{"Фактура 1.pdf"});
}

// Regression guard for a write that fails half-way (a full disk): the earlier
// file stays whole and the partial temporary file is removed.
TEST_F(InvoicePdfTest, AWriteThatFailsHalfWayKeepsTheEarlierFile) {
  const fs::path folder = dir / "out";
  fs::create_directory(folder);
  const fs::path destination = folder / "Фактура 1.pdf";
  { std::ofstream(destination) << "earlier export"; }

  std::error_code error;
  {
    const testing::FileSizeLimit limit(4096);
    if (!limit.active()) GTEST_SKIP() << "this system cannot limit the size of a file";
    try {
      create_pdf(sample_invoice(), items(20), COMPANY, destination, FONTS);
    } catch (const fs::filesystem_error& e) {
      error = e.code();
    }
  }

  EXPECT_EQ(error, std::make_error_code(std::errc::file_too_large));
  EXPECT_EQ(read_bytes(destination), "earlier export");
  EXPECT_EQ(folder_entries(folder), std::set<fs::path>{"Фактура 1.pdf"});
}

// ---------------------------------------------------------------------------
// What the page prints of the invoice's issue.

CompanyDetails full_seller() {
  CompanyDetails seller;
  seller.name = "Товел ДООЕЛ";
  seller.address = "ул. Илинденска 5, Скопје";
  seller.tax_no = "4030999999999";
  seller.contact = "тел. 070 123 456";
  seller.place = "Скопје";
  seller.person = "Ана Петровска";
  seller.accounts[0] = {"300000000012345", "Комерцијална банка"};
  seller.accounts[2] = {"210000000067890", "НЛБ Банка"};
  return seller;
}

// An export invoice: an item at 18 % and one at 0 % on its exemption, an
// exact total of 95 536.20 that is paid as 95 536, supplied before issue.
struct ExportInvoice {
  InvoiceRow invoice = sample_invoice();
  std::vector<ItemRow> items;
  PageDetails details{full_seller(), {"2024-03-01", "DDV-7-I"}, {}};

  ExportInvoice() {
    invoice.subtotal = "81136.20";
    invoice.vat_total = "14400.00";
    invoice.grand_total = "95536.20";
    items = {item(1, "18", "80000.00", "14400.00"), item(2, "0", "1136.20", "0.00")};
    items[0].total = "94400.00";
    items[1].total = "1136.20";
  }
};

TEST_F(InvoicePdfTest, PlacesWhatTheLawAsksOfAnInvoice) {
  const ExportInvoice sheet;
  create_pdf(sheet.invoice, sheet.items, sheet.details, file, FONTS);
  const PdfReader pdf(file);
  ASSERT_EQ(pdf.pages(), 1);
  const std::vector<Cell> cells = {
      {0, {109, 33, 196, 39}, "Место и датум на издавање: Скопје, 05.03.2024"},
      {0, {109, 39, 196, 44}, "Датум на промет: 01.03.2024"},
      {0, {109, 44, 196, 49}, "Рок на плаќање: 20.03.2024"},
      {0, {109, 59, 196, 64}, "ЕДБ: 4030000000001"},
      // the bank accounts under the seller's details, the empty second left out
      {0, {14, 49, 109, 54}, "тел. 070 123 456"},
      {0, {14, 54, 109, 59}, "Жиро-сметка: 300000000012345, Комерцијална банка"},
      {0, {14, 59, 109, 64}, "Жиро-сметка: 210000000067890, НЛБ Банка"},
      {0, {14, 69, 23, 77}, "Р.б."},
      // two rates: the breakdown rows 103 and 110, the totals from 117
      {0, {98, 103, 133, 110}, "ДДВ 0%"},
      {0, {98, 110, 133, 117}, "ДДВ 18%"},
      {0, {122, 131, 160, 138}, "ВКУПНО"},
      {0, {160, 131, 194, 138}, "95 536.20 ден."},
      {0, {122, 138, 160, 145}, "Вкупно за плаќање"},
      {0, {160, 138, 194, 145}, "95 536.00 ден."},
      {0,
       {14, 117, 120, 131},
       "Со зборови: деведесет и пет илјади петстотини триесет и шест денари"},
      {0, {14, 148, 196, 153}, "ДДВ не е пресметан согласно член 24 став 1 точка 1 од ЗДДВ"},
      {0, {14, 175, 70, 181}, "Фактурирал:"},
      {0, {77, 175, 133, 181}, "Одговорно лице: Ана Петровска"},
      {0, {140, 175, 196, 181}, "Примил:"},
  };
  for (const Cell& cell : cells) expect_alone_in_cell(pdf, cell);
  expect_words_apart_within_margins(pdf);
}

TEST_F(InvoicePdfTest, ASellerNotRegisteredForVatPrintsNoVatAndItsNote) {
  InvoiceRow invoice = sample_invoice();
  invoice.subtotal = invoice.grand_total = "1180.00";
  invoice.vat_total = "0.00";
  std::vector<ItemRow> rows = {item(1, "0", "1180.00", "0.00")};
  rows[0].total = "1180.00";
  rows[0].price = "590.00";
  CompanyDetails seller = COMPANY;
  seller.vat_payer = false;
  create_pdf(invoice, rows, PageDetails{seller, {}, {}}, file, FONTS);
  const PdfReader pdf(file);
  std::vector<Cell> cells = {
      {0, {14, 14, 196, 19}, "с.бр. 007"},
      {0, {14, 21, 196, 31}, "ФАКТУРА бр. 007/2024"},
      {0, {14, 33, 109, 39}, "Товел ДООЕЛ"},
      {0, {109, 33, 196, 39}, "Датум: 05.03.2024"},
      {0, {14, 39, 109, 44}, "ул. Илинденска 5, Скопје"},
      {0, {109, 39, 196, 44}, "Рок на плаќање: 20.03.2024"},
      {0, {14, 44, 109, 49}, "ЕДБ: 4030999999999"},
      {0, {109, 44, 196, 49}, "До: Купувач ДООЕЛ"},
      {0, {14, 49, 109, 54}, "тел. 070 123 456"},
      {0, {109, 49, 196, 54}, "ул. Партизанска 12, Битола"},
      {0, {109, 54, 196, 59}, "ЕДБ: 4030000000001"},
      // six columns: no rate and no base; no breakdown, only the total
      {0, {14, 64, 23, 72}, "Р.б."},
      {0, {23, 64, 115, 72}, "Артикл / услуга"},
      {0, {115, 64, 128, 72}, "Ед."},
      {0, {128, 64, 142, 72}, "Кол."},
      {0, {142, 64, 167, 72}, "Цена"},
      {0, {167, 64, 196, 72}, "Вкупно"},
      {0, {14, 72, 23, 79}, "1"},
      {0, {23, 72, 115, 79}, "Одржување"},
      {0, {115, 72, 128, 79}, "пар."},
      {0, {128, 72, 142, 79}, "2"},
      {0, {142, 72, 167, 79}, "590.00"},
      {0, {167, 72, 196, 79}, "1 180.00"},
      {0, {14, 84, 120, 91}, "Со зборови: илјада сто и осумдесет денари"},
      {0, {122, 84, 160, 91}, "ВКУПНО"},
      {0, {160, 84, 194, 91}, "1 180.00 ден."},
      {0, {14, 94, 196, 99}, "ДДВ не е пресметан согласно член 51 став 3 од ЗДДВ"},
      {0, {14, 121, 84, 127}, "Фактурирал:"},
      {0, {126, 121, 196, 127}, "Примил:"},
  };
  expect_cells(pdf, cells, {0});
}

TEST_F(InvoicePdfTest, PrintsTheExactTotalToPayWhenRoundingIsOff) {
  ExportInvoice sheet;
  sheet.details.seller.round_payable = false;
  create_pdf(sheet.invoice, sheet.items, sheet.details, file, FONTS);
  const PdfReader pdf(file);
  EXPECT_EQ(pdf.text_in(0, {122, 138, 196, 145}), "");
  EXPECT_EQ(pdf.text_in(0, {14, 117, 120, 131}),
            "Со зборови: деведесет и пет илјади петстотини триесет и шест денари и 20/100");
}

// The words of `text` as the page holds them, whatever lines they were broken onto.
std::multiset<std::string> words_of(const std::string& text) {
  std::multiset<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    if (end > start) words.insert(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

TEST_F(InvoicePdfTest, LongLegalTextsWrapOrShrinkAndKeepApart) {
  struct Case {
    const char* name;
    void (*change)(ExportInvoice&);
    std::string text;  // printed whole, on as many lines as it takes
  };
  const Case cases[] = {
      {"place of issue",
       [](ExportInvoice& s) {
         s.details.seller.place = "Општина Ѓорче Петров, населено место Волково, Скопски регион";
       },
       "Место и датум на издавање: Општина Ѓорче Петров, населено место Волково, Скопски "
       "регион, 05.03.2024"},
      {"bank names",
       [](ExportInvoice& s) {
         for (BankAccount& account : s.details.seller.accounts) {
           account = {"300000000012345", "Стопанска банка АД Скопје, филијала Ѓорче Петров"};
         }
       },
       "Жиро-сметка: 300000000012345, Стопанска банка АД Скопје, филијала Ѓорче Петров"},
      {"authorised person",
       [](ExportInvoice& s) { s.details.seller.person = "Александра Константиновска-Стефановска"; },
       "Одговорно лице: Александра Константиновска-Стефановска"},
      {"amount to pay in words",
       [](ExportInvoice& s) {
         s.invoice.grand_total = LARGEST;
         s.details.seller.round_payable = false;
       },
       "Со зборови: " + amount_in_words(parse_decimal(LARGEST))},
      {"everything at once",
       [](ExportInvoice& s) {
         s.details.seller.place = "Општина Ѓорче Петров, населено место Волково, Скопски регион";
         s.details.seller.name = LONG_COMPANY;
         s.details.seller.address = LONG_ADDRESS;
         for (BankAccount& account : s.details.seller.accounts) {
           account = {"300000000012345", "Стопанска банка АД Скопје, филијала Ѓорче Петров"};
         }
         s.details.seller.person = "Александра Константиновска-Стефановска";
         s.invoice.customer_name = LONG_BUYER;
         s.invoice.grand_total = LARGEST;
         s.invoice.note = LONG_ADDRESS;
         s.details.issue.exemption_code = "DDV-10-14-4-11";
       },
       "Прометот не е предмет на оданочување во земјата согласно член 2 и 14 став 4 точка 11 "
       "од ЗДДВ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExportInvoice sheet;
    c.change(sheet);
    create_pdf(sheet.invoice, sheet.items, sheet.details, file, FONTS);
    const PdfReader pdf(file);
    expect_words_apart_within_margins(pdf);
    std::multiset<std::string> printed;
    for (int page = 0; page < pdf.pages(); ++page) {
      for (const Word& word : pdf.words(page)) printed.insert(word.text);
    }
    for (const std::string& word : words_of(c.text)) {
      EXPECT_GE(printed.count(word), words_of(c.text).count(word)) << word;
    }
  }
}

// The logo at the top left in its box of at most 40 × 20 mm (the pictures
// are 40 × 20 pixels, so they fill it), the serial number and the title
// beside it, the header below it; the file holds the picture once, a JPEG
// as a JPEG.
TEST_F(InvoicePdfTest, DrawsTheLogoAtTheTopLeftBesideTheTitle) {
  const fs::path images = FAKTURI_TEST_IMAGES;
  struct Case {
    const char* file;
    const char* encoding;  // as pdfimages names the picture's filter
    double probe_x;        // a point of the picture's left half
  };
  for (const Case& c : {Case{"logo.png", "image", 20}, Case{"logo.jpg", "jpeg", 20}}) {
    SCOPED_TRACE(c.file);
    ExportInvoice sheet;
    sheet.details.logo = PdfImage::from_file(images / c.file);
    for (int i = 3; i <= 40; ++i) sheet.items.push_back(item(i, "0", "0.00", "0.00"));
    create_pdf(sheet.invoice, sheet.items, sheet.details, file, FONTS);
    const PdfReader pdf(file);
    ASSERT_EQ(pdf.pages(), 2);
    EXPECT_EQ(pdf.text_in(0, {58, 14, 196, 19}), "с.бр. 007");
    EXPECT_EQ(pdf.text_in(0, {58, 21, 196, 31}), "ФАКТУРА бр. 007/2024");
    EXPECT_EQ(pdf.text_in(0, {14, 14, 58, 35}), "");
    EXPECT_EQ(pdf.text_in(0, {14, 36, 109, 42}), "Товел ДООЕЛ");
    EXPECT_EQ(pdf.text_in(0, {109, 36, 196, 42}), "Место и датум на издавање: Скопје, 05.03.2024");
    expect_words_apart_within_margins(pdf);
    const std::array<int, 3> colour = pdf.colour_at(0, c.probe_x, 24);
    if (READER_DRAWS_JPEG || std::string(c.encoding) != "jpeg") {
      EXPECT_NE(colour, (std::array<int, 3>{255, 255, 255})) << "no picture at the top left";
    }

    if (HOST_TOOLS) {
      const std::string listed = output_of("pdfimages -list '" + file.string() + "'");
      std::istringstream lines(listed);
      std::string line;
      std::getline(lines, line);
      std::getline(lines, line);
      std::set<std::string> objects;
      int drawn = 0;
      std::string encoding;
      while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f{std::istream_iterator<std::string>(fields),
                                   std::istream_iterator<std::string>()};
        ASSERT_GE(f.size(), 12u) << line;
        if (f[2] != "image") continue;
        ++drawn;
        EXPECT_EQ(f[0], "1") << "the logo is on the first page only";
        objects.insert(f[10]);
        encoding = f[8];
      }
      EXPECT_EQ(drawn, 1) << listed;
      EXPECT_EQ(objects.size(), 1u) << listed;
      EXPECT_EQ(encoding, c.encoding) << listed;
    }
  }
}

// The page of a stored invoice prints the seller as it was when the invoice
// was issued; one saved before the copy was kept prints today's details.
TEST_F(InvoicePdfTest, PrintsTheSellerAsAtIssue) {
  Database db(dir / "fakturi.db");
  CompanyDetails company = full_seller();
  db.save_settings(company_settings(company));
  const InvoiceFields fields{"001/2024", "2024-03-05", "",      "Купувач", "",
                             "",         "",           "10.00", "1.80",    "11.80"};
  const std::vector<ItemValues> values = {
      {"Услуга", "пар.", "1", "10.00", "18", "10.00", "1.80", "11.80"}};
  const std::int64_t issued =
      db.save_invoice(fields, values, IssueDetails{}, company_details(db.settings()));
  InvoiceFields older = fields;
  older.number = "002/2024";
  const std::int64_t saved_before = db.save_invoice(older, values);

  company.address = "бул. Партизански одреди 70, Скопје";
  company.accounts[0] = {"250000000011111", "Шпаркасе Банка"};
  db.save_settings(company_settings(company));
  const CompanyDetails today = company_details(db.settings());

  // Each into a file of its own: the reader keeps its file open, which
  // Windows does not let a later write replace.
  const auto draw_stored = [&](std::int64_t id) {
    auto [row, items] = db.invoice(id);
    const fs::path pdf = dir / ("invoice-" + std::to_string(id) + ".pdf");
    create_pdf(*row, items, page_details(db, id, today), pdf, FONTS);
    return PdfReader(pdf);
  };
  const PdfReader at_issue = draw_stored(issued);
  EXPECT_EQ(at_issue.text_in(0, {14, 39, 109, 44}), "ул. Илинденска 5, Скопје");
  EXPECT_EQ(at_issue.text_in(0, {14, 54, 109, 59}),
            "Жиро-сметка: 300000000012345, Комерцијална банка");
  const PdfReader before = draw_stored(saved_before);
  EXPECT_EQ(before.text_in(0, {14, 39, 109, 44}), "бул. Партизански одреди 70, Скопје");
  EXPECT_EQ(before.text_in(0, {14, 54, 109, 59}), "Жиро-сметка: 250000000011111, Шпаркасе Банка");
}

}  // namespace
}  // namespace fakturi
