#include "efaktura/workflow.h"

#include "core/company.h"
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
                       {std::string(COMPANY_VAT_NUMBER_KEY), "МК4030000000001"}});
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

// A storno of a corrected invoice takes back the correction the authority
// holds: it refers to the correction's EUID, not to the corrected original's.
TEST_F(EfakturaWorkflow, AStornoOfACorrectedInvoiceRefersToItsCorrection) {
  db_.save_efaktura_record({invoice_, "euid-original", "", "", "03", "", ""});
  const Item lower = make_item("Конзола", "пар.", "2", "900,00", "18");
  const InvoiceSums sums = invoice_sums({lower});
  InvoiceFields correction{"002/2026",
                           "2026-10-25",
                           "2026-11-20",
                           "Купувач ДОО",
                           "ул. Македонија 12, 1000 Скопје",
                           "4030000000002",
                           "",
                           sums.subtotal.to_string(),
                           sums.vat_total.to_string(),
                           sums.grand_total.to_string(),
                           DocumentKind::invoice,
                           invoice_,
                           "C01",
                           ""};
  const std::int64_t corrected = db_.save_invoice(correction, {item_values(lower)});
  db_.save_efaktura_record({corrected, "euid-correction", "", "", "03", "", ""});
  const ItemValues back = negated(item_values(lower));
  InvoiceFields storno = correction;
  storno.number = "003/2026";
  storno.issue_date = "2026-10-26";
  storno.kind = DocumentKind::storno;
  storno.reason_code = "S-1";
  storno.subtotal = back.base;
  storno.vat_total = back.vat_amount;
  storno.grand_total = back.total;
  const Document d = check_invoice(db_, db_.save_invoice(storno, {back})).document;
  ASSERT_EQ(d.references.size(), 1u);
  EXPECT_EQ(d.references[0].number, "euid-correction");
  EXPECT_EQ(d.references[0].date, "2026-10-25");
}

// A storno of a sent note is a document of the note's kind that takes the
// note back: every quantity and total negative, as a storno of an invoice.
TEST_F(EfakturaWorkflow, AStornoOfANoteIsADocumentOfTheNotesKindThatTakesItBack) {
  const struct {
    DocumentKind kind;
    const char *number, *storno, *type;
  } cases[] = {{DocumentKind::credit_note, "КО-001/2026", "002/2026", "110"},
               {DocumentKind::debit_note, "КЗ-001/2026", "003/2026", "120"}};
  for (const auto& c : cases) {
    ItemValues sold = item_values(make_item("Конзола", "пар.", "1", "100", "18"));
    if (c.kind == DocumentKind::credit_note) sold = negated(sold);
    InvoiceFields note{c.number,
                       "2026-10-22",
                       "",
                       "Купувач ДОО",
                       "ул. Македонија 12, 1000 Скопје",
                       "4030000000002",
                       "",
                       sold.base,
                       sold.vat_amount,
                       sold.total,
                       c.kind,
                       invoice_,
                       "C03",
                       ""};
    const std::int64_t note_id = db_.save_invoice(note, {sold});
    db_.save_efaktura_record({note_id, std::string("euid-") + c.type, "", "", "03", "", ""});
    const ItemValues back = negated(sold);
    InvoiceFields storno = note;
    storno.number = c.storno;
    storno.kind = DocumentKind::storno;
    storno.refers_to = note_id;
    storno.reason_code = "S-4";
    storno.subtotal = back.base;
    storno.vat_total = back.vat_amount;
    storno.grand_total = back.total;
    const Document d = check_invoice(db_, db_.save_invoice(storno, {back})).document;
    EXPECT_EQ(d.doc_type, c.type);
    EXPECT_EQ(d.storno, StornoKind::storno);
    ASSERT_EQ(d.lines.size(), 1u);
    EXPECT_TRUE(d.lines[0].quantity.is_negative()) << c.type;
    EXPECT_TRUE(d.totals.gross.is_negative()) << c.type;
  }
}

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

// The supply date, the exemption ground, the seller as at issue and each
// item's tax indicator, as the store keeps them, in the document field by
// field, and the validator's rules over them.
TEST_F(EfakturaWorkflow, TheIssueDetailsAndTaxIndicatorsOfAStoredInvoiceAreMapped) {
  CompanyDetails payer = db_.company_details();
  CompanyDetails not_payer = payer;
  not_payer.vat_payer = false;
  const ItemValues taxed{"Конзола", "пар.", "1", "100.00", "18", "100.00", "18.00", "118.00"};
  const ItemValues zero{"Извоз", "пар.", "1", "50.00", "0", "50.00", "0.00", "50.00"};
  ItemValues zero_chosen = zero;
  zero_chosen.tax_indicator = "DDV-8-3";
  struct Case {
    const char* name;
    IssueDetails issue;
    const CompanyDetails* seller;
    std::vector<ItemValues> items;
    const char *turnover, *indicator, *group, *rate, *problem_at, *problem_text;
  };
  const Case cases[] = {
      {"supply date and exemption ground",
       {"2026-10-06", "DDV-9-5"},
       &payer,
       {taxed, zero},
       "2026-10-06",
       "DDV-9-5",
       "DDV-G",
       "0",
       "",
       ""},
      {"no supply date: the issue date",
       {"", "DDV-7-I"},
       &payer,
       {taxed, zero},
       "2026-10-21",
       "DDV-7-I",
       "DDV-G",
       "0",
       "",
       ""},
      {"a supply after the issue",
       {"2026-10-22", "DDV-7-I"},
       &payer,
       {taxed, zero},
       "2026-10-22",
       "DDV-7-I",
       "DDV-G",
       "0",
       "header.docTurnoverDate",
       "„Датум на промет“"},
      {"a zero rate without its ground",
       {"", ""},
       &payer,
       {taxed, zero},
       "2026-10-21",
       "DDV-G",
       "DDV-G",
       "0",
       "docItems[1].docItemTaxIndicator",
       "„Основ за ослободување“"},
      {"the item's own indicator before the ground",
       {"", "DDV-9-5"},
       &payer,
       {taxed, zero_chosen},
       "2026-10-21",
       "DDV-8-3",
       "DDV-G",
       "0",
       "",
       ""},
      {"a reverse charge carries its group's rate",
       {"", "DDV-11-A-G"},
       &payer,
       {taxed, zero},
       "2026-10-21",
       "DDV-11-A-G",
       "DDV-A",
       "18",
       "",
       ""},
      {"a seller not registered for VAT at issue",
       {"", "DDV-G"},
       &not_payer,
       {zero},
       "2026-10-21",
       "DDV-G",
       "DDV-G",
       "0",
       "",
       ""},
      {"such a seller charges no VAT",
       {"", "DDV-G"},
       &not_payer,
       {zero, taxed},
       "2026-10-21",
       "DDV-G",
       "DDV-G",
       "0",
       "docItems[1].docItemTaxIndicator",
       "DDV-G"},
  };
  int n = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InvoiceSums sums;
    for (const ItemValues& v : c.items) {
      sums.subtotal += parse_decimal(v.base);
      sums.vat_total += parse_decimal(v.vat_amount);
      sums.grand_total += parse_decimal(v.total);
    }
    const std::int64_t id = db_.save_invoice(
        {"0" + std::to_string(++n) + "/2026", "2026-10-21", "2026-11-20", "Купувач ДОО",
         "ул. Македонија 12, 1000 Скопје", "4030000000002", "", sums.subtotal.to_string(),
         sums.vat_total.to_string(), sums.grand_total.to_string()},
        c.items, c.issue, *c.seller);
    const Checked checked = check_invoice(db_, id);
    const Document& d = checked.document;
    EXPECT_EQ(d.turnover_date, c.turnover);
    const Line& line = d.lines[0].vat_rate.is_zero() ? d.lines[0] : d.lines.at(1);
    EXPECT_EQ(line.tax_indicator, c.indicator);
    EXPECT_EQ(line.vat_group, c.group);
    EXPECT_EQ(json_number(line.vat_rate), c.rate);
    EXPECT_TRUE(line.unit_vat.is_zero());
    const Json header = *payload_json(d).find("document")->find("header");
    EXPECT_EQ(header.find("docTurnoverDate")->text(), c.turnover);
    if (std::string_view(c.problem_at).empty()) {
      EXPECT_TRUE(checked.problems.empty())
          << checked.problems.front().where << ": " << checked.problems.front().message;
    } else {
      ASSERT_EQ(checked.problems.size(), 1u);
      EXPECT_EQ(checked.problems[0].where, c.problem_at);
      EXPECT_NE(checked.problems[0].message.find(c.problem_text), std::string::npos)
          << checked.problems[0].message;
    }
  }
}

// A buyer's kept details go into the document in place of its one-line
// address; a buyer abroad goes by its country's code and a foreign number.
TEST_F(EfakturaWorkflow, TheBuyersKeptDetailsAreMapped) {
  db_.save_buyer_address(
      "Купувач ДОО", "4030000000002",
      {"Булевар Илинден", "100/3", "1000", "СКОПЈЕ-ЦЕНТАР", "", "МК4030000000002"});
  const Checked c = check_invoice(db_, invoice_);
  EXPECT_TRUE(c.problems.empty()) << c.problems.front().message;
  const Json buyer = *payload_json(c.document).find("document")->find("buyer");
  EXPECT_EQ(buyer.find("buyerTin")->text(), "4030000000002");
  EXPECT_EQ(buyer.find("buyerVatNumber")->text(), "МК4030000000002");
  EXPECT_EQ(buyer.find("buyerCCode")->text(), "MK");
  const Json& address = *buyer.find("buyerAddress");
  EXPECT_EQ(address.find("streetAddress")->text(), "Булевар Илинден");
  EXPECT_EQ(address.find("streetNumber")->text(), "100/3");
  EXPECT_EQ(address.find("postalCode")->text(), "1000");
  EXPECT_EQ(address.find("city")->text(), "СКОПЈЕ-ЦЕНТАР");
  // The seller, a VAT payer, states its number even where none was typed.
  db_.save_settings({{std::string(COMPANY_VAT_NUMBER_KEY), ""}});
  EXPECT_EQ(check_invoice(db_, invoice_).document.seller.vat_number, "МК4030000000001");

  const Party abroad = buyer_party(*db_.invoice(invoice_).first,
                                   BuyerAddress{"Hauptstraße", "5", "10115", "Berlin", "DE", ""});
  EXPECT_EQ(abroad.country_code, "DE");
  EXPECT_EQ(abroad.foreign_tin, "4030000000002");
  EXPECT_TRUE(abroad.tin.empty());

  // Lengths the e-invoice refuses are named as the form shows them.
  EXPECT_EQ(buyer_address_problem({"ул. Македонија", "12", "1000", "Скопје", "MK", ""}), "");
  EXPECT_EQ(buyer_address_problem({std::string(81, 'x'), "12", "1000", "Скопје", "", ""}),
            "„Купувач — Улица“ може да има најмногу 80 знаци, а има 81.");
  EXPECT_EQ(buyer_address_problem({"ул.", "12", "10000000000", "Скопје", "", ""}),
            "„Купувач — Поштенски број“ може да има најмногу 10 знаци, а има 11.");
  EXPECT_NE(buyer_address_problem({"ул.", "12", "1000", "Скопје", "", std::string(31, '1')})
                .find("ДДВ број"),
            std::string::npos);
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

// What may leave, be asked or be changed in place, before and after the
// authority holds the invoice; nothing leaves while e-Faktura is off, but a
// sent invoice stays barred from a change in place even then.
TEST_F(EfakturaWorkflow, EachActionGoesAheadOnlyWhenItsRulesAllowIt) {
  struct Case {
    const char* state;
    Refusal to_export, to_send, for_status, to_correct_in_place;
  };
  const auto check = [this](const Case& c) {
    EXPECT_EQ(ready_to_export(db_, invoice_).refusal, c.to_export) << c.state;
    EXPECT_EQ(ready_to_send(db_, invoice_).refusal, c.to_send) << c.state;
    EXPECT_EQ(ready_for_status(db_, invoice_).refusal, c.for_status) << c.state;
    EXPECT_EQ(ready_to_correct_in_place(db_, invoice_).refusal, c.to_correct_in_place) << c.state;
  };
  check({"off", Refusal::off, Refusal::off, Refusal::off, Refusal::none});
  db_.save_settings({{KEY_ENABLED, "1"}, {KEY_CERTIFICATE, "/a/company.p12"}});
  check({"on", Refusal::none, Refusal::none, Refusal::not_sent, Refusal::none});
  const Readiness ready = ready_to_send(db_, invoice_);
  EXPECT_EQ(ready.certificate, "/a/company.p12");
  EXPECT_EQ(export_file_name(ready.checked.document), "е-Фактура 001-2026.json");

  db_.save_settings({{"company_address", "Тетово"}});
  const Readiness bad = ready_to_export(db_, invoice_);
  EXPECT_EQ(bad.refusal, Refusal::problems);
  EXPECT_FALSE(bad.checked.problems.empty());
  EXPECT_EQ(ready_to_send(db_, invoice_).refusal, Refusal::problems);
  db_.save_settings({{"company_address", "ул. Илинденска 45, 1200 Тетово"}});

  db_.save_efaktura_record(
      {invoice_, "019b8d43-7840-7433-b358-08891b53605c", "https://x/1", "", "01", "", ""});
  check({"sent", Refusal::none, Refusal::already_sent, Refusal::none, Refusal::already_sent});
  const Readiness held = ready_to_correct_in_place(db_, invoice_);
  EXPECT_EQ(held.record->euid, "019b8d43-7840-7433-b358-08891b53605c");
  EXPECT_TRUE(held.by_correction) << "a sent invoice is replaced by a correction";
  InvoiceFields note{"КО-001/2026",   "2026-10-23", "",         "Купувач ДОО", "",
                     "4030000000002", "",           "-1000.00", "-180.00",     "-1180.00"};
  note.kind = DocumentKind::credit_note;
  note.refers_to = invoice_;
  const std::int64_t credit = db_.save_invoice(
      note, {{"Конзола", "пар.", "-1", "1000.00", "18", "-1000.00", "-180.00", "-1180.00"}});
  db_.save_efaktura_record(
      {credit, "019b8d43-7840-7433-b358-08891b53605d", "https://x/2", "", "01", "", ""});
  EXPECT_FALSE(ready_to_correct_in_place(db_, credit).by_correction) << "only an invoice is";
  db_.save_settings({{KEY_ENABLED, "0"}});
  check({"sent, then off", Refusal::off, Refusal::off, Refusal::off, Refusal::already_sent});
}

TEST_F(EfakturaWorkflow, SendsOnceRecordsTheAnswerAndRefreshesItsStatus) {
  StandinOptions o;
  o.public_key = (dir_ / "company.pub").string();
  o.serial = "0A1B2C";
  o.edb = "4030000000001";
  StandinGateway gateway(o);
  auto transport = curl_transport();
  // Through the gateway the settings name.
  db_.save_settings({{KEY_GATEWAY, gateway.base_url()}, {KEY_EUJP_ID, o.eujp_id}});
  GatewayClient client = gateway_client(db_.settings(), *transport);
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

  // The form's buyer details and issue details, as it holds them, count.
  values[0].total = items[0].total;
  draft.customer_address = "Скопје";
  EXPECT_TRUE(check_draft(db_, draft, values, {},
                          BuyerAddress{"ул. Македонија", "12", "1000", "Скопје", "", ""})
                  .empty());
  const std::vector<Problem> late =
      check_draft(db_, draft, values, {"2026-10-23", ""},
                  BuyerAddress{"ул. Македонија", "12", "1000", "Скопје", "", ""});
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(late[0].where, "header.docTurnoverDate");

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
