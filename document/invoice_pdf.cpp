#include "document/invoice_pdf.h"

#include "core/dates.h"
#include "core/vat.h"
#include "document/font_pool.h"
#include "document/pdf_writer.h"
#include "platform/fonts.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace fakturi {
namespace {

using Style = PdfWriter::Style;
using Border = PdfWriter::Border;
using Align = PdfWriter::Align;

constexpr const char* FAMILY = "ArialMK";
constexpr double MARGIN = 14;
constexpr double BOTTOM_MARGIN = 18;
constexpr int HEADER_FILL[] = {237, 242, 247};
constexpr std::size_t DESCRIPTION_LIMIT = 42;
constexpr std::size_t DESCRIPTION_KEPT = 39;

struct Column {
  double width;
  const char* heading;
  Align align;
};
constexpr std::array<Column, 8> COLUMNS{{
    {9, "Р.б.", Align::right},
    {53, "Артикл / услуга", Align::left},
    {13, "Ед.", Align::right},
    {14, "Кол.", Align::right},
    {25, "Цена без ДДВ", Align::right},
    {12, "ДДВ", Align::right},
    {27, "Основа", Align::right},
    {29, "Вкупно", Align::right},
}};

constexpr double BREAKDOWN_X = 98;
constexpr double TOTALS_X = 122;

std::string company_value(const std::map<std::string, std::string>& company,
                          const std::string& key) {
  const auto found = company.find(key);
  return found == company.end() ? std::string() : found->second;
}

// The byte offset of code point `count` in UTF-8 `text`, or npos when the
// text has no more than `count` code points.
std::size_t code_point_offset(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen++ == count) return i;
  }
  return std::string_view::npos;
}

std::string shortened_description(const std::string& description) {
  if (code_point_offset(description, DESCRIPTION_LIMIT) == std::string_view::npos) {
    return description;
  }
  return description.substr(0, code_point_offset(description, DESCRIPTION_KEPT)) + "...";
}

std::array<std::string, 8> item_line(const ItemRow& item) {
  return {std::to_string(item.position),
          shortened_description(item.description),
          item.unit,
          item.quantity,
          fmt(item.price),
          item.vat_rate + "%",
          fmt(item.base),
          fmt(item.total)};
}

}  // namespace

std::vector<VatGroup> vat_groups(const std::vector<ItemRow>& items) {
  std::vector<VatGroup> groups;
  std::vector<Decimal> keys;
  for (const ItemRow& item : items) {
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const VatGroup& g) { return g.rate == item.vat_rate; });
    if (group == groups.end()) {
      keys.push_back(dec(item.vat_rate));
      group = groups.insert(groups.end(), VatGroup{item.vat_rate, Decimal(), Decimal()});
    }
    group->base += dec(item.base);
    group->vat += dec(item.vat_amount);
  }
  std::vector<std::size_t> order(groups.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return breakdown_before(keys[a], keys[b]);
  });
  std::vector<VatGroup> sorted;
  sorted.reserve(groups.size());
  for (std::size_t i : order) sorted.push_back(std::move(groups[i]));
  return sorted;
}

void create_pdf(const InvoiceRow& invoice, const std::vector<ItemRow>& items,
                const std::map<std::string, std::string>& company,
                const std::filesystem::path& destination) {
  create_pdf(invoice, items, company, find_arial_fonts(), destination);
}

void create_pdf(const InvoiceRow& invoice, const std::vector<ItemRow>& items,
                const std::map<std::string, std::string>& company, const FontFiles& fonts,
                const std::filesystem::path& destination) {
  const std::vector<VatGroup> groups = vat_groups(items);

  PdfWriter pdf;
  pdf.set_margins(MARGIN, MARGIN, MARGIN);
  pdf.set_auto_page_break(true, BOTTOM_MARGIN);
  const PooledFonts loaded(fonts);
  pdf.add_font(FAMILY, Style::regular, loaded.regular());
  pdf.add_font(FAMILY, Style::bold, loaded.bold());
  pdf.add_page();

  // Serial number and title.
  pdf.set_font(FAMILY, Style::regular, 8);
  pdf.cell(0, 5, "с.бр. " + serial_number(invoice.id));
  pdf.line_feed(7);
  pdf.set_font(FAMILY, Style::bold, 20);
  pdf.cell(0, 10, "ФАКТУРА бр. " + invoice.number);
  pdf.line_feed(12);

  // Company details beside the dates and the buyer.
  pdf.set_font(FAMILY, Style::bold, 11);
  pdf.cell(95, 6, company_value(company, "company_name"));
  pdf.cell(0, 6, "Датум: " + date_to_display(invoice.issue_date));
  pdf.line_feed(6);
  pdf.set_font(FAMILY, Style::regular, 9);
  pdf.cell(95, 5, company_value(company, "company_address"));
  pdf.cell(0, 5, "Рок на плаќање: " + date_to_display(invoice.due_date));
  pdf.line_feed(5);
  pdf.cell(95, 5, "ЕДБ: " + company_value(company, "company_tax_no"));
  pdf.set_font(FAMILY, Style::bold, 9);
  pdf.cell(0, 5, "До: " + invoice.customer_name);
  pdf.line_feed(5);
  pdf.set_font(FAMILY, Style::regular, 9);
  pdf.cell(95, 5, company_value(company, "company_contact"));
  pdf.cell(0, 5, invoice.customer_address);
  pdf.line_feed(5);
  pdf.cell(95, 5, "");
  pdf.cell(0, 5, "ЕДБ: " + invoice.customer_tax_no);
  pdf.line_feed(10);

  // Items grid.
  pdf.set_font(FAMILY, Style::bold, 7);
  pdf.set_fill_color(HEADER_FILL[0], HEADER_FILL[1], HEADER_FILL[2]);
  for (const Column& column : COLUMNS) {
    pdf.cell(column.width, 8, column.heading, Border::all, Align::centre, true);
  }
  pdf.line_feed(8);
  pdf.set_font(FAMILY, Style::regular, 7);
  for (const ItemRow& item : items) {
    const auto texts = item_line(item);
    for (std::size_t i = 0; i < COLUMNS.size(); ++i) {
      pdf.cell(COLUMNS[i].width, 7, texts[i], Border::all, COLUMNS[i].align);
    }
    pdf.line_feed(7);
  }

  // VAT breakdown by rate.
  pdf.line_feed(5);
  pdf.set_x(BREAKDOWN_X);
  pdf.set_font(FAMILY, Style::bold, 8);
  pdf.cell(35, 7, "ДДВ стапка", Border::all, Align::centre);
  pdf.cell(31, 7, "Основа", Border::all, Align::centre);
  pdf.cell(30, 7, "ДДВ износ", Border::all, Align::centre);
  pdf.line_feed(7);
  pdf.set_font(FAMILY, Style::regular, 8);
  for (const VatGroup& group : groups) {
    pdf.set_x(BREAKDOWN_X);
    pdf.cell(35, 7, "ДДВ " + group.rate + "%", Border::all);
    pdf.cell(31, 7, fmt(group.base), Border::all, Align::right);
    pdf.cell(30, 7, fmt(group.vat), Border::all, Align::right);
    pdf.line_feed(7);
  }

  // Totals as stored with the invoice.
  pdf.set_font(FAMILY, Style::bold, 9);
  const std::pair<const char*, const std::string*> totals[] = {
      {"Вкупно без ДДВ", &invoice.subtotal},
      {"Вкупно ДДВ", &invoice.vat_total},
      {"ВКУПНО", &invoice.grand_total},
  };
  for (const auto& [label, value] : totals) {
    pdf.set_x(TOTALS_X);
    pdf.cell(38, 7, label, Border::all);
    pdf.cell(34, 7, fmt(*value) + " ден.", Border::all, Align::right);
    pdf.line_feed(7);
  }

  if (!invoice.note.empty()) {
    pdf.line_feed(8);
    pdf.set_x(MARGIN);
    pdf.set_font(FAMILY, Style::bold, 9);
    pdf.cell(0, 5, "Забелешка:");
    pdf.line_feed(5);
    pdf.set_font(FAMILY, Style::regular, 9);
    pdf.wrapped_cell(0, 5, invoice.note);
  }

  // Signature line.
  pdf.line_feed(22);
  pdf.set_font(FAMILY, Style::regular, 9);
  pdf.cell(70, 6, "Фактурирал:", Border::top, Align::centre);
  pdf.cell(42, 6, "");
  pdf.cell(70, 6, "Примил:", Border::top, Align::centre);

  pdf.output(destination);
}

}  // namespace fakturi
