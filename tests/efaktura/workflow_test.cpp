#include "efaktura/workflow.h"

#include "core/database.h"
#include "core/document_rules.h"
#include "core/items.h"
#include "efaktura/decimal_text.h"
#include "efaktura/from_invoice.h"
#include "efaktura/json.h"
#include "standin_gateway.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace fakturi::efaktura {
namespace {

using namespace testing;

TEST(EfakturaFromInvoice, SplitsAFreeTextAddressIntoItsParts) {
  struct Case {
    const char *text, *street, *number, *postal, *city;
  };
  const Case cases[] = {
      {"ул. Македонија 12, 1000 Скопје", "ул. Македонија", "12", "1000", "Скопје"},
      {"Бул. Партизански одреди бр. 5/2-3, 1000 СКОПЈЕ-ЦЕНТАР", "Бул. Партизански одреди бр.", "5/2-3", "1000",
       "СКОПЈЕ-ЦЕНТАР"},
      {"Маршал Тито 3, Битола", "Маршал Тито", "3", "", "Битола"},
      {"Скопје", "Скопје", "", "", ""},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    const Address a = split_address(c.text);
    EXPECT_EQ(a.street, c.street) << c.text;
    EXPECT_EQ(a.number, c.number) << c.text;
    EXPECT_EQ(a.postal_code, c.postal) << c.text;
    EXPECT_EQ(a.city, c.city) << c.text;
  }
}

class EfakturaWorkflow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(make_certificate(dir_.path().string(), "company", "0A1B2C"));
    db_.save_settings({{"company_name", "Товел ДООЕЛ"},
                       {"company_address", "ул. Илинденска 45, 1200 Тетово"},
                       {"company_tax_no", "МК4030000000001"},
                       {KEY_VAT_NUMBER, "МК4030000000001"}});
    const Item item = make_item("Конзола", "пар.", "2", "1 000,00", "18");
    const InvoiceSums sums = invoice_sums({item});
    invoice_ = db_.save_invoice({"001/2026", "2026-10-21", "2026-11-20", "Купувач ДОО",
                                 "ул. Македонија 12, 1000 Скопје", "4030000000002", "", sums.subtotal.to_string(),
                                 sums.vat_total.to_string(), sums.grand_total.to_string()},
                                {item_values(item)});
  }

  std::unique_ptr<Signer> signer() { return open_pkcs12((dir_.path() / "company.p12").string(), "x"); }

  fakturi::testing::TempDir dir_;
  Database db_{dir_ / "fakturi.db"};
  std::int64_t invoice_ = 0;
};

TEST_F(EfakturaWorkflow, AStoredInvoiceBecomesADocumentWithThePagesSums) {
  const Checked c = check_invoice(db_, invoice_);
  EXPECT_TRUE(c.problems.empty()) << c.problems.front().message;
  EXPECT_EQ(c.document.seller.tin, "4030000000001") << "the ЕДБ without its country prefix";
  EXPECT_EQ(c.document.seller.address.city, "Тетово");
  EXPECT_EQ(c.document.buyer.address.postal_code, "1000");
  EXPECT_EQ(json_number(c.document.totals.gross), "2360");
  EXPECT_EQ(c.document.payment->due_date, "2026-11-20");

  db_.save_settings({{"company_address", "Тетово"}});
  const Checked without_parts = check_invoice(db_, invoice_);
  ASSERT_FALSE(without_parts.problems.empty());
  EXPECT_EQ(without_parts.problems.front().where, "seller.sellerAddress.streetNumber");
}

TEST_F(EfakturaWorkflow, ExportsTheSignedBodyToAFile) {
  auto company = signer();
  const auto path = dir_ / "001-2026.json";
  export_signed(check_invoice(db_, invoice_).document, "2026-10-21T10:00:00", *company, path);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  const Json body = Json::parse(text.str());
  EXPECT_EQ(body.find("requestTimestamp")->text(), "2026-10-21T10:00:00");
  const std::string jws = body.find("jws")->text();
  const std::size_t first = jws.find('.');
  const Json payload = Json::parse(base64url_decode(jws.substr(first + 1, jws.find('.', first + 1) - first - 1)));
  EXPECT_EQ(payload.find("requestTimestamp")->text(), "2026-10-21T10:00:00");
  EXPECT_EQ(payload.find("document")->find("header")->find("docNumber")->text(), "001/2026");
  EXPECT_THROW(export_signed(check_invoice(db_, invoice_).document, "x", *company, dir_ / "нема" / "x.json"),
               std::filesystem::filesystem_error);
}

TEST_F(EfakturaWorkflow, SendsOnceRecordsTheAnswerAndRefreshesItsStatus) {
  StandinOptions o;
  o.public_key = (dir_ / "company.pub").string();
  o.serial = "0A1B2C";
  o.edb = "4030000000001";
  StandinGateway gateway(o);
  auto transport = curl_transport();
  GatewayClient client({gateway.base_url(), o.eujp_id}, *transport);
  auto company = signer();

  const EfakturaRecord sent = send_invoice(db_, invoice_, client, *company);
  const auto stored = db_.efaktura_record(invoice_);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->euid, sent.euid);
  EXPECT_EQ(stored->qr_link, gateway.base_url() + "/euid/" + sent.euid);
  EXPECT_EQ(stored->status_name, "Испратена (Нова)");
  EXPECT_THROW(send_invoice(db_, invoice_, client, *company), IntegrityError);

  const auto status = refresh_status(db_, invoice_, client, *company);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, "01");
  EXPECT_EQ(db_.efaktura_records().at(invoice_).status_code, "01");
}

// Each kind of tax document as the gateway takes it, built from what the
// store holds and sent to the stand-in gateway after the invoice itself.
TEST_F(EfakturaWorkflow, EachKindOfTaxDocumentIsSentAsItsDocument) {
  StandinOptions o;
  o.public_key = (dir_ / "company.pub").string();
  o.serial = "0A1B2C";
  o.edb = "4030000000001";
  StandinGateway gateway(o);
  auto transport = curl_transport();
  GatewayClient client({gateway.base_url(), o.eujp_id}, *transport);
  auto company = signer();
  const std::string euid = send_invoice(db_, invoice_, client, *company).euid;

  const auto [invoice, items] = db_.invoice(invoice_);
  // The second invoice is cancelled whole; a cancellation cannot stand beside notes.
  InvoiceFields second{"002/2026",
                       "2026-10-22",
                       "2026-11-20",
                       invoice->customer_name,
                       invoice->customer_address,
                       invoice->customer_tax_no,
                       "",
                       invoice->subtotal,
                       invoice->vat_total,
                       invoice->grand_total};
  std::vector<ItemValues> sold;
  for (const ItemRow& row : items) {
    sold.push_back({row.description, row.unit, row.quantity, row.price, row.vat_rate, row.base,
                    row.vat_amount, row.total});
  }
  const std::int64_t cancelled = db_.save_invoice(second, sold);
  const InvoiceRow head = *invoice;
  const std::string cancelled_euid = send_invoice(db_, cancelled, client, *company).euid;

  const ItemValues one_back{"Конзола", "пар.",     "-1",      "1000.00",
                            "18",      "-1000.00", "-180.00", "-1180.00"};
  const ItemValues extra{"Достава", "", "1", "100.00", "18", "100.00", "18.00", "118.00"};
  std::vector<ItemValues> all_back;
  for (const ItemValues& v : sold) all_back.push_back(negated(v));
  auto fields = [&](DocumentKind kind, std::string number, std::int64_t refers_to, std::string code,
                    std::string reason, const std::string& sum, const std::string& vat,
                    const std::string& total) {
    InvoiceFields f{std::move(number),
                    "2026-10-23",
                    "2026-11-20",
                    head.customer_name,
                    head.customer_address,
                    head.customer_tax_no,
                    "",
                    sum,
                    vat,
                    total};
    f.kind = kind;
    f.refers_to = refers_to;
    f.reason_code = std::move(code);
    f.reason = std::move(reason);
    return f;
  };
  const std::int64_t credit =
      db_.save_invoice(fields(DocumentKind::credit_note, "КО-001/2026", invoice_, "C03", "Враќање",
                              "-1000.00", "-180.00", "-1180.00"),
                       {one_back});
  const std::int64_t debit =
      db_.save_invoice(fields(DocumentKind::debit_note, "КЗ-001/2026", invoice_, "C01", "Достава",
                              "100.00", "18.00", "118.00"),
                       {extra});
  const std::int64_t storno = db_.save_invoice(
      fields(DocumentKind::storno, "003/2026", cancelled, "S-1", "Погрешен купувач",
             negated_number(invoice->subtotal), negated_number(invoice->vat_total),
             negated_number(invoice->grand_total)),
      all_back);

  struct Case {
    std::int64_t id;
    const char *type, *reference, *gross;
    std::string referred;
    StornoKind storno;
  };
  const Case cases[] = {
      {credit, "110", "SYS", "1180", euid, StornoKind::ordinary},
      {debit, "120", "SYS", "118", euid, StornoKind::ordinary},
      {storno, "100", "ST", "-2360", cancelled_euid, StornoKind::storno},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const Checked checked = check_invoice(db_, c.id);
    EXPECT_TRUE(checked.problems.empty()) << checked.problems.front().message;
    const Document& d = checked.document;
    EXPECT_EQ(d.doc_type, c.type);
    EXPECT_EQ(d.storno, c.storno);
    ASSERT_EQ(d.references.size(), 1u);
    EXPECT_EQ(d.references[0].type_code, c.reference);
    EXPECT_EQ(d.references[0].number, c.referred);
    EXPECT_EQ(json_number(d.totals.gross_rounded), c.gross);
    // A note's amounts stay positive; a storno's quantities are negative, its prices not.
    EXPECT_EQ(d.lines[0].quantity.is_negative(), c.storno == StornoKind::storno);
    EXPECT_FALSE(d.lines[0].unit_price.is_negative());
    const EfakturaRecord r = send_invoice(db_, c.id, client, *company);
    EXPECT_EQ(db_.efaktura_record(c.id)->euid, r.euid);
  }
  const Document s = check_invoice(db_, storno).document;
  ASSERT_TRUE(s.reason);
  EXPECT_EQ(s.reason->code, "S-1");
  EXPECT_EQ(s.reason->text, "Погрешен купувач");
  EXPECT_EQ(payload_json(s).find("voidReason")->find("voidComment")->text(), "Погрешен купувач");
}

// The correction of a sent invoice, a new invoice that refers to it with a
// reason of the correction list, leaves as the correction that replaces it.
TEST_F(EfakturaWorkflow, ACorrectionOfASentInvoiceIsBuiltAsItsCorrection) {
  const std::string euid = "019b8d43-7840-7433-b358-08891b53605c";
  db_.save_efaktura_record({invoice_, euid, "https://x/1", "2026-10-21T10:00:00", "03", "", ""});
  const auto [original, items] = db_.invoice(invoice_);
  InvoiceFields fields{"002/2026",
                       "2026-10-25",
                       "2026-11-20",
                       original->customer_name,
                       original->customer_address,
                       original->customer_tax_no,
                       "",
                       original->subtotal,
                       original->vat_total,
                       original->grand_total};
  fields.refers_to = invoice_;
  fields.reason_code = "C07";
  fields.reason = "Опис на стоката";
  std::vector<ItemValues> values;
  for (const ItemRow& item : items) {
    values.push_back({"Конзола за игри", item.unit, item.quantity, item.price, item.vat_rate,
                      item.base, item.vat_amount, item.total});
  }
  const std::int64_t correction = db_.save_invoice(fields, values);

  const Checked checked = check_invoice(db_, correction);
  EXPECT_TRUE(checked.problems.empty()) << checked.problems.front().message;
  const Document& d = checked.document;
  EXPECT_EQ(d.doc_type, "100");
  EXPECT_EQ(d.storno, StornoKind::correction);
  ASSERT_EQ(d.references.size(), 1u);
  EXPECT_EQ(d.references[0].type_code, "KR");
  EXPECT_EQ(d.references[0].number, euid);
  ASSERT_TRUE(d.reason);
  EXPECT_EQ(d.reason->code, "C07");
  EXPECT_EQ(payload_json(d).find("correctionReason")->find("correctionReasonCode")->text(), "C07");
  // The invoice it replaces stays an ordinary invoice.
  EXPECT_EQ(check_invoice(db_, invoice_).document.storno, StornoKind::ordinary);
}

// What the form checks before it stores a document: nothing while
// e-Faktura is off or for a pro-forma; with it on, the problems of the
// document the draft would make, named as the form shows them.
TEST_F(EfakturaWorkflow, ADraftIsCheckedOnlyWhenEfakturaIsOnAndItIsATaxDocument) {
  const auto [invoice, items] = db_.invoice(invoice_);
  InvoiceFields draft{"002/2026",
                      "2026-10-22",
                      "",
                      invoice->customer_name,
                      "Скопје",
                      invoice->customer_tax_no,
                      "",
                      invoice->subtotal,
                      invoice->vat_total,
                      invoice->grand_total};
  std::vector<ItemValues> values;
  for (const ItemRow& row : items) {
    values.push_back({row.description, row.unit, row.quantity, row.price, row.vat_rate, row.base,
                      row.vat_amount, row.total});
  }
  EXPECT_TRUE(check_draft(db_, draft, values).empty()) << "e-Faktura is off";

  db_.save_settings({{KEY_ENABLED, "1"}});
  const std::vector<Problem> problems = check_draft(db_, draft, values);
  std::vector<std::string> where;
  for (const Problem& p : problems) where.push_back(p.where);
  EXPECT_EQ(where, (std::vector<std::string>{"buyer.buyerAddress.streetNumber", "buyer.buyerAddress.postalCode",
                                             "buyer.buyerAddress.city"}));
  for (const Problem& p : problems) EXPECT_TRUE(p.message.starts_with("„Купувач — ")) << p.message;

  draft.customer_address = "ул. Македонија 12, 1000 Скопје";
  EXPECT_TRUE(check_draft(db_, draft, values).empty()) << check_draft(db_, draft, values).front().message;
  values[0].total = "2400.00";
  EXPECT_FALSE(check_draft(db_, draft, values).empty()) << "a line whose sum is off is caught";

  draft.kind = DocumentKind::proforma;
  draft.customer_address = "Скопје";
  EXPECT_TRUE(check_draft(db_, draft, values).empty()) << "a pro-forma is no tax document";
}

TEST_F(EfakturaWorkflow, AProformaIsNoTaxDocumentAndIsNotBuilt) {
  const auto [invoice, items] = db_.invoice(invoice_);
  InvoiceFields f{"ПФ-001/2026",
                  "2026-10-21",
                  "2026-11-20",
                  invoice->customer_name,
                  invoice->customer_address,
                  invoice->customer_tax_no,
                  "",
                  invoice->subtotal,
                  invoice->vat_total,
                  invoice->grand_total};
  f.kind = DocumentKind::proforma;
  std::vector<ItemValues> values;
  for (const ItemRow& row : items) {
    values.push_back({row.description, row.unit, row.quantity, row.price, row.vat_rate, row.base,
                      row.vat_amount, row.total});
  }
  const std::int64_t proforma = db_.save_invoice(f, values);
  try {
    check_invoice(db_, proforma);
    ADD_FAILURE() << "a pro-forma was built";
  } catch (const InvalidInput& e) {
    EXPECT_STREQ(e.what(), PROFORMA_NOT_SENT_MESSAGE);
  }
}

}  // namespace
}  // namespace fakturi::efaktura
