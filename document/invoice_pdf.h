// The A4 PDF page of one invoice: header, items grid, VAT breakdown by rate,
// totals, note and signature line.
#pragma once

#include "core/amounts.h"
#include "core/company.h"
#include "core/store.h"
#include "core/vat.h"
#include "document/pdf_image.h"
#include "document/pdf_writer.h"
#include "platform/fonts.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fakturi {

// What the page prints besides the invoice's row and items.
struct PageDetails {
  // The seller as at issue, or today's details for an invoice saved without
  // a copy; its round_payable is today's setting.
  CompanyDetails seller;
  IssueDetails issue;
  std::optional<PdfImage> logo;  // the picture the seller names; none without one
  // The tax authority's answer once the document was sent: the foot of the
  // first page shows its EUID and the QR code of its link.
  std::optional<EfakturaRecord> efaktura{};
};

// The page details of stored invoice `id`: its copy of the seller, or
// `today` when it has none, with today's rounding; its issue details; the
// seller's logo (none when its picture no longer reads); the e-Faktura
// answer it has. Throws DatabaseError.
PageDetails page_details(Store& store, std::int64_t id, const CompanyDetails& today);
// The same with the tax authority's answers read before, by invoice
// (Store::efaktura_records), as a batch reads them once for all its invoices.
PageDetails page_details(Store& store, std::int64_t id, const CompanyDetails& today,
                         const std::map<std::int64_t, EfakturaRecord>& efaktura);

// The picture of a logo's fingerprint, as a page prints it; none without one.
using LogoSource = std::function<std::optional<PdfImage>(const std::string& fingerprint)>;
// The page details of an invoice from its issue record read before, as
// page_details(Store&, ...) gives them: the seller's copy or `today`, with
// today's rounding, the logo that `logo` gives for the seller's fingerprint.
PageDetails page_details(IssueRecord record, const CompanyDetails& today,
                         std::optional<EfakturaRecord> efaktura, const LogoSource& logo);
// The stored bytes of a picture decoded; none when there are none or they no
// longer read as a picture.
std::optional<PdfImage> stored_logo(std::optional<std::string> image);

// Draws the invoice in the regular and bold faces of `fonts` and writes it to
// `destination`, replacing any file there. The file is written to a temporary
// file beside it and renamed into place, so a failure leaves an existing file
// untouched and no partial file behind.
// Throws FontNotFound before anything is drawn when a font file is missing or
// is no usable font, std::filesystem::filesystem_error (naming the path) when
// writing fails, PdfError when the document cannot be produced, InvalidInput for a stored amount
// or rate that is no decimal text (the program never stores one).
// `items` are drawn in their order, numbered from 1; `sums` are the invoice's
// stored sums. The VAT breakdown groups the items by their rate's text, as
// vat_groups does with RateGrouping::stored_text.
// With `efaktura`, the tax authority's answer for the document, the foot of
// the first page shows its EUID and the QR code of its link.
void create_pdf(const InvoiceRow& invoice, const std::vector<Item>& items, const InvoiceSums& sums,
                const CompanyDetails& company, const std::filesystem::path& destination,
                const FontFiles& fonts, const EfakturaRecord* efaktura = nullptr);

// The same for the invoice as the store reads it: its items and sums are read
// once into values. Throws as above.
void create_pdf(const InvoiceRow& invoice, const std::vector<ItemRow>& items,
                const CompanyDetails& company, const std::filesystem::path& destination,
                const FontFiles& fonts, const EfakturaRecord* efaktura = nullptr);

// The same with everything the page prints of the invoice's issue: the
// place and date of issue, the date of supply, the bank accounts and the
// logo, the ground for charging no VAT, the amount to pay rounded to the
// denar and in words, the authorised person; for a seller not registered for
// VAT, a page without VAT columns with the legal note. Throws as above.
void create_pdf(const InvoiceRow& invoice, const std::vector<Item>& items, const InvoiceSums& sums,
                const PageDetails& details, const std::filesystem::path& destination,
                const FontFiles& fonts);
void create_pdf(const InvoiceRow& invoice, const std::vector<ItemRow>& items,
                const PageDetails& details, const std::filesystem::path& destination,
                const FontFiles& fonts);
void create_pdf(const InvoiceRow& invoice, const std::vector<ItemRow>& items,
                const PageDetails& details, const std::filesystem::path& destination);

// The bytes of the PDF that create_pdf writes for the stored invoice with
// `details`, for a caller that writes the file itself. Throws as create_pdf
// does, writing aside.
std::string render_pdf(const InvoiceRow& invoice, const std::vector<ItemRow>& items,
                       const PageDetails& details, const FontFiles& fonts);

// As above, with the Arial files that find_arial_fonts locates afresh for
// every document; throws FontNotFound as it does.
void create_pdf(const InvoiceRow& invoice, const std::vector<ItemRow>& items,
                const CompanyDetails& company, const std::filesystem::path& destination,
                const EfakturaRecord* efaktura = nullptr);

}  // namespace fakturi
