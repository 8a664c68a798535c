#include "document/invoice_pdf.h"

#include "core/amount_words.h"
#include "core/dates.h"
#include "core/document_kinds.h"
#include "core/document_rules.h"
#include "core/exemption_grounds.h"
#include "core/utf8.h"
#include "core/vat.h"
#include "document/font_cache.h"
#include "document/page_parts.h"
#include "document/pdf_image.h"
#include "document/pdf_writer.h"
#include "document/qr_code.h"
#include "platform/fonts.h"
#include "platform/system.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace fakturi {
namespace {

using Style = PdfWriter::Style;
using Border = PdfWriter::Border;
using Align = PdfWriter::Align;
using CellOptions = PdfWriter::CellOptions;

using page::BOLD_11;
using page::BOLD_20;
using page::BOLD_7;
using page::BOLD_8;
using page::BOLD_9;
using page::BOTTOM_MARGIN;
using page::draw_header;
using page::HeaderColumn;
using page::HeaderText;
using page::Fit;
using page::MARGIN;
using page::REGULAR_7;
using page::REGULAR_8;
using page::REGULAR_9;
using page::table_cell;
using page::TEXT_WIDTH;
using page::use;
// The side of the e-Faktura QR code at the foot of the first page, quiet
// zone included.
constexpr double EFAKTURA_QR_SIDE = 26;
constexpr std::size_t DESCRIPTION_LIMIT = 42;
constexpr std::size_t DESCRIPTION_KEPT = 39;
constexpr const auto& HEADER_FILL = page::HEADER_FILL;

// The header's two columns: the company on the left, the invoice and the
// buyer on the right up to the right margin.
constexpr double LEFT_COLUMN = 95;
constexpr double RIGHT_COLUMN = TEXT_WIDTH - LEFT_COLUMN;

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
// A seller not registered for VAT charges none: no rate and no base beside
// the total, which is the base. The description takes their room.
constexpr std::array<Column, 6> COLUMNS_WITHOUT_VAT{{
    {9, "Р.б.", Align::right},
    {92, "Артикл / услуга", Align::left},
    {13, "Ед.", Align::right},
    {14, "Кол.", Align::right},
    {25, "Цена", Align::right},
    {29, "Вкупно", Align::right},
}};
constexpr std::size_t DESCRIPTION_COLUMN = 1;
constexpr std::size_t UNIT_COLUMN = 2;
constexpr double GRID_HEADING_HEIGHT = 8;
constexpr double ROW_HEIGHT = 7;

constexpr double BREAKDOWN_X = 98;
constexpr std::array<double, 3> BREAKDOWN_WIDTHS{35, 31, 30};
constexpr double TOTALS_X = 122;
constexpr double TOTALS_LABEL_WIDTH = 38;
constexpr double TOTALS_VALUE_WIDTH = 34;
// The amount in words stands left of the totals, in the room they leave.
constexpr double WORDS_WIDTH = TOTALS_X - 2 - MARGIN;

constexpr CellOptions BOXED{.border = Border::all};
constexpr CellOptions BOXED_RIGHT{.border = Border::all, .align = Align::right};
constexpr CellOptions BOXED_CENTRED{.border = Border::all, .align = Align::centre};

// The first `count` code points of `text`.
std::string_view first_code_points(std::string_view text, std::size_t count) {
  std::size_t length = 0;
  for_each_code_point(text, [&](char32_t, std::string_view bytes) {
    if (count == 0) return false;
    --count;
    length += bytes.size();
    return true;
  });
  return text.substr(0, length);
}

std::string shortened_description(const std::string& description) {
  if (code_point_count(description) <= DESCRIPTION_LIMIT) return description;
  return std::string(first_code_points(description, DESCRIPTION_KEPT)) + "...";
}

std::vector<std::string> item_line(std::size_t position, const Item& item, bool vat_payer) {
  if (!vat_payer) {
    return {std::to_string(position),
            shortened_description(item.description),
            item.unit,
            item.quantity.to_string(),
            fmt(item.price),
            fmt(item.total)};
  }
  return {std::to_string(position),
          shortened_description(item.description),
          item.unit,
          item.quantity.to_string(),
          fmt(item.price),
          std::string(breakdown_rate(item.vat_rate.to_string())) + "%",
          fmt(item.base),
          fmt(item.total)};
}

void begin_document(PdfWriter& pdf, const InvoiceFonts& fonts, const InvoiceRow& invoice,
                    const CompanyDetails& seller) {
  page::begin_document(pdf, fonts, std::string(kind_name(invoice.kind)) + " " + invoice.number,
                       seller.name);
}

// The logo's box at the top left, and the room between it and the title.
constexpr double LOGO_WIDTH = 40;
constexpr double LOGO_HEIGHT = 20;
constexpr double LOGO_GAP = 4;

// The document a note, a cancellation or a correction refers to, as the
// line under the title names it: "фактура", "книжно одобрение", ...
std::string_view reference_name(DocumentKind kind) {
  switch (kind) {
    case DocumentKind::credit_note: return "книжно одобрение";
    case DocumentKind::debit_note: return "книжно задолжение";
    case DocumentKind::invoice:
    case DocumentKind::proforma:
    case DocumentKind::storno: return "фактура";
  }
  return "фактура";
}

// The title at the top of the page: a cancellation of a note says so.
std::string page_title(const InvoiceRow& invoice) {
  if (invoice.kind == DocumentKind::storno && !invoice.reference_number.empty()) {
    if (invoice.reference_kind == DocumentKind::credit_note) return "СТОРНО НА КНИЖНО ОДОБРЕНИЕ";
    if (invoice.reference_kind == DocumentKind::debit_note) return "СТОРНО НА КНИЖНО ЗАДОЛЖЕНИЕ";
  }
  return std::string(kind_title(invoice.kind));
}

// The serial number and the title with the invoice number; with a logo, the
// logo at the top left, as large as its box allows with its proportions
// kept, the two texts beside it and the header below both.
void draw_title(PdfWriter& pdf, const InvoiceRow& invoice, const PdfImage* logo) {
  double indent = 0;
  double logo_bottom = 0;
  if (logo != nullptr) {
    const PdfWriter::Placed placed = pdf.image(*logo, MARGIN, MARGIN, LOGO_WIDTH, LOGO_HEIGHT);
    indent = placed.width + LOGO_GAP;
    logo_bottom = placed.y + placed.height;
  }
  const auto beside_logo = [&](std::vector<HeaderText> texts) {
    std::vector<HeaderColumn> columns;
    if (indent > 0) columns.push_back({indent, {}});
    columns.push_back({TEXT_WIDTH - indent, std::move(texts)});
    return columns;
  };
  draw_header(pdf, beside_logo({{REGULAR_8, 5, "с.бр. " + serial_number(invoice.id)}}));
  pdf.line_feed(2);
  draw_header(pdf, beside_logo({{BOLD_20, 10, page_title(invoice) + " бр. " + invoice.number}}));
  pdf.line_feed(2);
  // What a note, a cancellation or a correction refers to and why; that a
  // pro-forma is no tax document.
  std::vector<HeaderText> lines;
  const bool correction = is_correction(invoice.kind, invoice.reason_code);
  if ((refers_to_invoice(invoice.kind) || correction) && !invoice.reference_number.empty()) {
    lines.push_back({BOLD_9, 5,
                     std::string(correction ? "Корекција на " : "Кон ") +
                         std::string(reference_name(invoice.reference_kind)) + " бр. " +
                         invoice.reference_number + " од " +
                         date_to_display(invoice.reference_date)});
  }
  if (!invoice.reason_code.empty() || !invoice.reason.empty()) {
    std::string reason(reason_text(invoice.reason_code));
    if (!invoice.reason.empty() && invoice.reason != reason) {
      reason += reason.empty() ? invoice.reason : ": " + invoice.reason;
    }
    lines.push_back({REGULAR_9, 5, "Причина: " + reason});
  }
  if (invoice.kind == DocumentKind::proforma) {
    lines.push_back({BOLD_9, 5, "Профактурата не е даночен документ."});
  }
  if (!lines.empty()) {
    draw_header(pdf, beside_logo(std::move(lines)));
    pdf.line_feed(2);
  }
  if (logo_bottom + 2 > pdf.y()) pdf.line_feed(logo_bottom + 2 - pdf.y());
}

// A bank account as the seller's details print it.
std::string account_line(const BankAccount& account) {
  if (account.account.empty()) return "Банка: " + account.bank;
  std::string line = "Жиро-сметка: " + account.account;
  if (!account.bank.empty()) line += ", " + account.bank;
  return line;
}

// The company's details and bank accounts beside the dates and the buyer's
// details, each column as long as its texts need and the block as long as
// its longer column.
void draw_parties(PdfWriter& pdf, const InvoiceRow& invoice, const PageDetails& details) {
  const CompanyDetails& seller = details.seller;
  HeaderColumn left{LEFT_COLUMN,
                    {{BOLD_11, 6, seller.name},
                     {REGULAR_9, 5, seller.address},
                     {REGULAR_9, 5, "ЕДБ: " + seller.tax_no},
                     {REGULAR_9, 5, seller.contact}}};
  for (const BankAccount& account : seller.accounts) {
    if (!account.empty()) left.texts.push_back({REGULAR_9, 5, account_line(account)});
  }
  const std::string issued = date_to_display(invoice.issue_date);
  HeaderColumn right{RIGHT_COLUMN, {}};
  if (seller.place.empty()) {
    right.texts.push_back({BOLD_11, 6, "Датум: " + issued});
  } else {
    right.texts.push_back(
        {BOLD_9, 6, "Место и датум на издавање: " + seller.place + ", " + issued});
  }
  const std::string& supplied = details.issue.supply_date;
  if (!supplied.empty() && supplied != invoice.issue_date) {
    right.texts.push_back({REGULAR_9, 5, "Датум на промет: " + date_to_display(supplied)});
  }
  right.texts.push_back({REGULAR_9, 5, "Рок на плаќање: " + date_to_display(invoice.due_date)});
  right.texts.push_back({BOLD_9, 5, "До: " + invoice.customer_name});
  right.texts.push_back({REGULAR_9, 5, invoice.customer_address});
  right.texts.push_back({REGULAR_9, 5, "ЕДБ: " + invoice.customer_tax_no});
  draw_header(pdf, {std::move(left), std::move(right)});
  pdf.line_feed(5);
}

// The items grid: its filled heading row and one line per item. Only the
// description and the unit are free texts that may be cut.
template <std::size_t N>
void draw_items(PdfWriter& pdf, const std::vector<Item>& items,
                const std::array<Column, N>& columns, bool vat_payer) {
  use(pdf, BOLD_7);
  pdf.set_fill_color(HEADER_FILL[0], HEADER_FILL[1], HEADER_FILL[2]);
  for (const Column& column : columns) {
    pdf.cell(column.width, GRID_HEADING_HEIGHT, column.heading,
             {.border = Border::all, .align = Align::centre, .fill = true});
  }
  pdf.line_feed(GRID_HEADING_HEIGHT);
  std::size_t position = 0;
  for (const Item& item : items) {
    const std::vector<std::string> texts = item_line(++position, item, vat_payer);
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const Fit fit =
          i == DESCRIPTION_COLUMN || i == UNIT_COLUMN ? Fit::shrink_or_cut : Fit::shrink;
      table_cell(pdf, REGULAR_7, columns[i].width, ROW_HEIGHT, texts[i],
                 {.border = Border::all, .align = columns[i].align}, fit);
    }
    pdf.line_feed(ROW_HEIGHT);
  }
}

void draw_items(PdfWriter& pdf, const std::vector<Item>& items, bool vat_payer) {
  if (vat_payer) {
    draw_items(pdf, items, COLUMNS, true);
  } else {
    draw_items(pdf, items, COLUMNS_WITHOUT_VAT, false);
  }
}

// The VAT breakdown: a heading row and one row per rate.
void draw_vat_breakdown(PdfWriter& pdf, const std::vector<VatBreakdownRow>& groups) {
  pdf.line_feed(5);
  pdf.set_x(BREAKDOWN_X);
  use(pdf, BOLD_8);
  pdf.cell(BREAKDOWN_WIDTHS[0], ROW_HEIGHT, "ДДВ стапка", BOXED_CENTRED);
  pdf.cell(BREAKDOWN_WIDTHS[1], ROW_HEIGHT, "Основа", BOXED_CENTRED);
  pdf.cell(BREAKDOWN_WIDTHS[2], ROW_HEIGHT, "ДДВ износ", BOXED_CENTRED);
  pdf.line_feed(ROW_HEIGHT);
  for (const VatBreakdownRow& group : groups) {
    pdf.set_x(BREAKDOWN_X);
    table_cell(pdf, REGULAR_8, BREAKDOWN_WIDTHS[0], ROW_HEIGHT, "ДДВ " + group.rate + "%", BOXED,
               Fit::shrink);
    table_cell(pdf, REGULAR_8, BREAKDOWN_WIDTHS[1], ROW_HEIGHT, fmt(group.base), BOXED_RIGHT,
               Fit::shrink);
    table_cell(pdf, REGULAR_8, BREAKDOWN_WIDTHS[2], ROW_HEIGHT, fmt(group.vat), BOXED_RIGHT,
               Fit::shrink);
    pdf.line_feed(ROW_HEIGHT);
  }
}

// The sums as stored with the invoice, directly below the breakdown (a
// seller not registered for VAT has only the total), their labels saying
// which way a note changes the invoice; and on an invoice or a pro-forma the
// amount to pay when rounding changes it (a note is rounded only together
// with its invoice). Left of them, row by row, the amount in words: each of
// its lines shares a row with a total, so the rows keep their places and
// take the page-break test as before.
void draw_totals(PdfWriter& pdf, const InvoiceRow& invoice, const InvoiceSums& sums,
                 const PageDetails& details) {
  std::array<const char*, 3> labels = {"Вкупно без ДДВ", "Вкупно ДДВ", "ВКУПНО"};
  if (invoice.kind == DocumentKind::credit_note) {
    labels = {"Намалување без ДДВ", "Намалување на ДДВ", "ВКУПНО НАМАЛУВАЊЕ"};
  } else if (invoice.kind == DocumentKind::debit_note) {
    labels = {"Зголемување без ДДВ", "Зголемување на ДДВ", "ВКУПНО ЗГОЛЕМУВАЊЕ"};
  } else if (invoice.kind == DocumentKind::storno) {
    labels = {"Сторно без ДДВ", "Сторно ДДВ", "ВКУПНО СТОРНО"};
  }
  const bool payable_alone =
      invoice.kind == DocumentKind::invoice || invoice.kind == DocumentKind::proforma;
  const Decimal& exact = sums.grand_total;
  const Decimal payable =
      payable_alone ? payable_amount(exact, details.seller.round_payable) : exact;
  std::vector<std::pair<std::string, std::string>> totals;
  if (details.seller.vat_payer) {
    totals.emplace_back(labels[0], fmt(sums.subtotal));
    totals.emplace_back(labels[1], fmt(sums.vat_total));
  }
  totals.emplace_back(labels[2], fmt(exact));
  if (payable != exact) totals.emplace_back("Вкупно за плаќање", fmt(payable));

  use(pdf, REGULAR_8);
  const std::string words = "Со зборови: " + amount_in_words(payable);
  const std::vector<std::string_view> lines = pdf.break_lines(WORDS_WIDTH, words);
  const std::size_t rows = std::max(lines.size(), totals.size());
  for (std::size_t row = 0; row < rows; ++row) {
    pdf.set_x(MARGIN);
    use(pdf, REGULAR_8);
    pdf.cell(WORDS_WIDTH, ROW_HEIGHT, row < lines.size() ? lines[row] : std::string_view());
    if (row < totals.size()) {
      pdf.set_x(TOTALS_X);
      table_cell(pdf, BOLD_9, TOTALS_LABEL_WIDTH, ROW_HEIGHT, totals[row].first, BOXED,
                 Fit::shrink);
      table_cell(pdf, BOLD_9, TOTALS_VALUE_WIDTH, ROW_HEIGHT, totals[row].second + " ден.",
                 BOXED_RIGHT, Fit::shrink);
    }
    pdf.line_feed(ROW_HEIGHT);
  }
}

// The text of the ground on which the invoice charges no VAT: the chosen
// one, and for a seller not registered for VAT always that one's; a code no
// longer in the list prints as it was stored. Empty when there is none.
std::string exemption_text(const PageDetails& details) {
  if (!details.seller.vat_payer) return not_vat_payer_ground().text;
  const std::string& code = details.issue.exemption_code;
  if (code.empty()) return {};
  const ExemptionGround* ground = find_exemption_ground(code);
  return ground != nullptr ? ground->text : code;
}

void draw_exemption(PdfWriter& pdf, const std::string& text) {
  pdf.line_feed(3);
  pdf.set_x(MARGIN);
  use(pdf, BOLD_8);
  pdf.wrapped_cell(0, 5, text);
}

void draw_note(PdfWriter& pdf, const std::string& note) {
  pdf.line_feed(8);
  pdf.set_x(MARGIN);
  use(pdf, BOLD_9);
  pdf.cell(0, 5, "Забелешка:");
  pdf.line_feed(5);
  use(pdf, REGULAR_9);
  pdf.wrapped_cell(0, 5, note);
}

// The signature fields; with an authorised person, three of them, the
// person's one named after them and set smaller when the name is long.
void draw_signatures(PdfWriter& pdf, const std::string& person) {
  pdf.line_feed(22);
  use(pdf, REGULAR_9);
  constexpr CellOptions SIGNATURE{.border = Border::top, .align = Align::centre};
  if (person.empty()) {
    pdf.cell(70, 6, "Фактурирал:", SIGNATURE);
    pdf.cell(42, 6, "");
    pdf.cell(70, 6, "Примил:", SIGNATURE);
    return;
  }
  constexpr double FIELD = 56;
  constexpr double GAP = (TEXT_WIDTH - 3 * FIELD) / 2;
  pdf.cell(FIELD, 6, "Фактурирал:", SIGNATURE);
  pdf.cell(GAP, 6, "");
  table_cell(pdf, REGULAR_9, FIELD, 6, "Одговорно лице: " + person, SIGNATURE, Fit::shrink);
  pdf.cell(GAP, 6, "");
  table_cell(pdf, REGULAR_9, FIELD, 6, "Примил:", SIGNATURE, Fit::shrink);
}

// The QR code of `text` as a grey picture, QR_PIXELS pixels a module, with
// the quiet zone of four modules that readers need around it.
PdfImage qr_picture(std::string_view text) {
  constexpr int QR_PIXELS = 4, QUIET = 4;
  const QrCode code = qr_code(text);
  const int side = (code.size + 2 * QUIET) * QR_PIXELS;
  std::string samples(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), '\xff');
  for (int y = 0; y < code.size; ++y) {
    for (int x = 0; x < code.size; ++x) {
      if (!code.at(x, y)) continue;
      for (int py = 0; py < QR_PIXELS; ++py) {
        const std::size_t row = static_cast<std::size_t>((y + QUIET) * QR_PIXELS + py) * side;
        const std::size_t column = static_cast<std::size_t>((x + QUIET) * QR_PIXELS);
        std::fill_n(samples.begin() + static_cast<std::ptrdiff_t>(row + column), QR_PIXELS, '\0');
      }
    }
  }
  return PdfImage::from_grey(side, side, std::move(samples));
}

// The tax authority's EUID and the QR code of its link at the foot of the
// first page, drawn before anything else; the page-break line then moves up
// above them on every page, so that no item or note runs into them.
void draw_efaktura_foot(PdfWriter& pdf, const EfakturaRecord& record) {
  const double top = PdfWriter::PAGE_HEIGHT - BOTTOM_MARGIN - EFAKTURA_QR_SIDE;
  const double start_y = pdf.y();
  if (!record.qr_link.empty()) {
    pdf.image(qr_picture(record.qr_link), MARGIN, top, EFAKTURA_QR_SIDE, EFAKTURA_QR_SIDE);
  }
  const double text_x = MARGIN + EFAKTURA_QR_SIDE + 2;
  pdf.set_y(top + 4);
  const std::pair<page::Font, std::string> lines[] = {
      {BOLD_8, "е-Фактура"}, {REGULAR_8, "EUID: " + record.euid}, {REGULAR_7, record.qr_link}};
  for (const auto& [font, text] : lines) {
    pdf.set_x(text_x);
    use(pdf, font);
    pdf.cell(0, 5, text);
    pdf.line_feed(5);
  }
  pdf.set_y(start_y);
  pdf.set_auto_page_break(true, BOTTOM_MARGIN + EFAKTURA_QR_SIDE + 4);
}

std::string draw_document(const InvoiceRow& invoice, const std::vector<Item>& items,
                          const InvoiceSums& sums, const PageDetails& details,
                          const FontFiles& fonts) {
  const bool vat_payer = details.seller.vat_payer;
  const std::vector<VatBreakdownRow> groups =
      vat_payer ? vat_groups(items, RateGrouping::stored_text) : std::vector<VatBreakdownRow>();
  const std::string exemption = exemption_text(details);
  const std::shared_ptr<const InvoiceFonts> loaded = shared_fonts(fonts);
  PdfWriter pdf;
  begin_document(pdf, *loaded, invoice, details.seller);
  if (details.efaktura) draw_efaktura_foot(pdf, *details.efaktura);
  draw_title(pdf, invoice, details.logo ? &*details.logo : nullptr);
  draw_parties(pdf, invoice, details);
  draw_items(pdf, items, vat_payer);
  if (vat_payer) {
    draw_vat_breakdown(pdf, groups);
  } else {
    pdf.line_feed(5);
  }
  draw_totals(pdf, invoice, sums, details);
  if (!exemption.empty()) draw_exemption(pdf, exemption);
  if (!invoice.note.empty()) draw_note(pdf, invoice.note);
  draw_signatures(pdf, details.seller.person);
  return pdf.render();
}

// The page of an invoice printed with `company` as its seller and no issue
// details, with the tax authority's answer when there is one.
PageDetails legacy_page(const CompanyDetails& company, const EfakturaRecord* efaktura) {
  PageDetails page{company, {}, std::nullopt, std::nullopt};
  if (efaktura) page.efaktura = *efaktura;
  return page;
}

// The document's bytes; a credit note's amounts shown as reductions.
std::string document_bytes(const InvoiceRow& invoice, const std::vector<Item>& items,
                           const InvoiceSums& sums, const PageDetails& details,
                           const FontFiles& fonts) {
  if (invoice.kind != DocumentKind::credit_note) {
    return draw_document(invoice, items, sums, details, fonts);
  }
  // A credit note is stored negative, so that sums net by plain addition;
  // its page shows the reductions as positive amounts under labels that say so.
  const InvoiceSums shown_sums{-sums.subtotal, -sums.vat_total, -sums.grand_total};
  std::vector<Item> shown_items = items;
  for (Item& item : shown_items) {
    for (Decimal* value : {&item.quantity, &item.base, &item.vat_amount, &item.total}) {
      *value = -*value;
    }
  }
  return draw_document(invoice, shown_items, shown_sums, details, fonts);
}

std::vector<Item> item_values(const std::vector<ItemRow>& items) {
  std::vector<Item> values;
  values.reserve(items.size());
  for (const ItemRow& item : items) values.push_back(item_from_row(item));
  return values;
}

}  // namespace

std::string render_pdf(const InvoiceRow& invoice, const std::vector<ItemRow>& items,
                       const PageDetails& details, const FontFiles& fonts) {
  return document_bytes(invoice, item_values(items), stored_sums(invoice), details, fonts);
}

void create_pdf(const InvoiceRow& invoice, const std::vector<Item>& items, const InvoiceSums& sums,
                const PageDetails& details, const std::filesystem::path& destination,
                const FontFiles& fonts) {
  // The program never locks a PDF, so the file replaced may be let go of later.
  write_file_atomically(destination, document_bytes(invoice, items, sums, details, fonts),
                        Replaced::released_later);
}

void create_pdf(const InvoiceRow& invoice, const std::vector<Item>& items, const InvoiceSums& sums,
                const CompanyDetails& company, const std::filesystem::path& destination,
                const FontFiles& fonts, const EfakturaRecord* efaktura) {
  create_pdf(invoice, items, sums, legacy_page(company, efaktura), destination, fonts);
}

void create_pdf(const InvoiceRow& invoice, const std::vector<ItemRow>& items,
                const PageDetails& details, const std::filesystem::path& destination,
                const FontFiles& fonts) {
  create_pdf(invoice, item_values(items), stored_sums(invoice), details, destination, fonts);
}

void create_pdf(const InvoiceRow& invoice, const std::vector<ItemRow>& items,
                const PageDetails& details, const std::filesystem::path& destination) {
  create_pdf(invoice, items, details, destination, find_arial_fonts());
}

void create_pdf(const InvoiceRow& invoice, const std::vector<ItemRow>& items,
                const CompanyDetails& company, const std::filesystem::path& destination,
                const FontFiles& fonts, const EfakturaRecord* efaktura) {
  create_pdf(invoice, items, legacy_page(company, efaktura), destination, fonts);
}

void create_pdf(const InvoiceRow& invoice, const std::vector<ItemRow>& items,
                const CompanyDetails& company, const std::filesystem::path& destination,
                const EfakturaRecord* efaktura) {
  create_pdf(invoice, items, company, destination, find_arial_fonts(), efaktura);
}

std::optional<PdfImage> stored_logo(std::optional<std::string> image) {
  if (!image) return std::nullopt;
  // A stored picture that no longer reads leaves the page without a logo
  // rather than without the invoice.
  try {
    return PdfImage::from_bytes(std::move(*image));
  } catch (const ImageError&) {
    return std::nullopt;
  }
}

PageDetails page_details(IssueRecord record, const CompanyDetails& today,
                         std::optional<EfakturaRecord> efaktura, const LogoSource& logo) {
  PageDetails details{today, std::move(record.details), std::nullopt, std::move(efaktura)};
  if (record.seller) {
    details.seller = std::move(*record.seller);
    details.seller.round_payable = today.round_payable;
  }
  if (!details.seller.logo.empty()) details.logo = logo(details.seller.logo);
  return details;
}

namespace {

// The page details of stored invoice `id` with its answer from the tax authority.
PageDetails details_with(Store& store, std::int64_t id, const CompanyDetails& today,
                         std::optional<EfakturaRecord> efaktura) {
  return page_details(store.issue_record(id), today, std::move(efaktura),
                      [&](const std::string& fingerprint) {
                        return stored_logo(store.logo(fingerprint));
                      });
}

}  // namespace

PageDetails page_details(Store& store, std::int64_t id, const CompanyDetails& today) {
  return details_with(store, id, today, store.efaktura_record(id));
}

PageDetails page_details(Store& store, std::int64_t id, const CompanyDetails& today,
                         const std::map<std::int64_t, EfakturaRecord>& efaktura) {
  const auto found = efaktura.find(id);
  return details_with(store, id, today,
                      found == efaktura.end() ? std::nullopt : std::optional(found->second));
}

}  // namespace fakturi
