#include "workflows/mail.h"

#include "core/paths.h"
#include "tests/support/windir.h"
#include "tests/workflows/workflow_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fakturi {
namespace {

using BuyerEmail = testing::WorkflowTest;

TEST(Mail, AddressesThatReadAsOneAddress) {
  struct Case {
    const char* address;
    bool valid;
  };
  const Case cases[] = {
      {"info@firma.mk", true},
      {"ime.prezime+fakturi@mail.firma.com.mk", true},
      {"kupuvac@пример.мк", true},
      {"", false},
      {"firma.mk", false},
      {"@firma.mk", false},
      {"info@", false},
      {"info@firma", false},
      {"info@@firma.mk", false},
      {"a@b@firma.mk", false},
      {"info@firma..mk", false},
      {"info@-firma.mk", false},
      {".info@firma.mk", false},
      {"in..fo@firma.mk", false},
      {"-info@firma.mk", false},
      {"info @firma.mk", false},
      {" info@firma.mk", false},
      {"info@firma.mk,drug@firma.mk", false},
      {"info@firma.mk?attach=/etc/passwd", false},
      {"Име <info@firma.mk>", false},
      {"info@firma.mk\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(valid_email(c.address), c.valid) << c.address;
}

TEST(Mail, MessagesNameTheDocumentItsDatesAndTheCompany) {
  const CompanyDetails company{"Тест ДООЕЛ", "", "", ""};
  InvoiceRow invoice;
  invoice.number = "012/2026";
  invoice.issue_date = "2026-12-01";
  invoice.due_date = "2026-12-16";
  invoice.grand_total = "1234.50";
  const MailMessage mail = invoice_mail(invoice, company, "a@b.mk", "Фактура 012-2026.pdf");
  EXPECT_EQ(mail.to, "a@b.mk");
  EXPECT_EQ(mail.subject, "Фактура бр. 012/2026 — Тест ДООЕЛ");
  EXPECT_EQ(mail.body,
            "Почитувани,\n\nВо прилог Ви испраќаме документ: Фактура бр. 012/2026 од 01.12.2026, "
            "на износ од 1 234.50 ден.\nРок на плаќање: 16.12.2026.\n\nСо почит,\nТест ДООЕЛ\n");
  EXPECT_EQ(mail.attachment, "Фактура 012-2026.pdf");

  invoice.kind = DocumentKind::credit_note;
  invoice.number = "КО-001/2026";
  invoice.grand_total = "-100.00";
  const MailMessage note = invoice_mail(invoice, {}, "", "n.pdf");
  EXPECT_EQ(note.subject, "Книжно одобрение бр. КО-001/2026");
  EXPECT_EQ(note.body.find("Рок на плаќање"), std::string::npos) << note.body;
  EXPECT_NE(note.body.find("на износ од 100.00 ден."), std::string::npos) << note.body;
  EXPECT_TRUE(note.body.ends_with("\n\nСо почит,\n")) << note.body;

  const MailMessage statement = statement_mail(company, "2026-12-31", 8, "a@b.mk", "s.pdf");
  EXPECT_EQ(statement.subject, "Извод на отворени ставки на ден 31.12.2026 — Тест ДООЕЛ");
  EXPECT_NE(statement.body.find("во рок од 8 дена."), std::string::npos) << statement.body;
  EXPECT_NE(statement_mail(company, "2026-12-31", 1, "", "s.pdf").body.find("во рок од 1 ден."),
            std::string::npos);

  const MailMessage reminder = reminder_mail(company, "2027-01-15", "a@b.mk", "r.pdf");
  EXPECT_EQ(reminder.subject, "Опомена за неплатени фактури — Тест ДООЕЛ");
  EXPECT_NE(reminder.body.find("најдоцна до 15.01.2027."), std::string::npos) << reminder.body;
}

// A saved invoice whose e-mail field is empty keeps the address kept before.
TEST_F(BuyerEmail, AnEmptyFieldKeepsTheAddressKeptBefore) {
  keep_buyer_email(*store, "Купувач ДООЕЛ", " 4030000000001 ", "info@kupuvac.mk");
  keep_buyer_email(*store, "Купувач ДООЕЛ", "4030000000001", "");
  EXPECT_EQ(store->buyer_email("Друго име", "4030000000001"), "info@kupuvac.mk");
  keep_buyer_email(*store, "Купувач ДООЕЛ", "4030000000001", "nabavki@kupuvac.mk");
  EXPECT_EQ(store->buyer_email("Купувач ДООЕЛ", "4030000000001"), "nabavki@kupuvac.mk");
}

}  // namespace
}  // namespace fakturi

namespace fakturi {
namespace {

class InvoiceMail : public testing::WorkflowTest {
 protected:
  InvoiceMail() { testing::make_windir(dir.path()); }
};

// The message goes to the buyer's kept address (none kept: empty, for the
// user to type), names the seller of the invoice's page and carries the PDF
// just written.
TEST_F(InvoiceMail, GoesToTheKeptAddressWithTheWrittenPdf) {
  store->save_settings({{"company_name", "Товел ДООЕЛ"}});
  const std::optional<PdfSource> source = read_pdf_source(*store, add_invoice("007/2024"));
  ASSERT_TRUE(source);
  const std::filesystem::path folder = dir / "PDF фактури";

  EXPECT_EQ(prepare_invoice_mail(*store, *source, folder).to, "");
  keep_buyer_email(*store, "Купувач ДООЕЛ", "", "info@kupuvac.mk");
  const MailMessage mail = prepare_invoice_mail(*store, *source, folder);
  EXPECT_EQ(mail.to, "info@kupuvac.mk");
  EXPECT_EQ(mail.subject, "Фактура бр. 007/2024 — Товел ДООЕЛ");
  EXPECT_EQ(mail.attachment, folder / utf8_path("Фактура 007-2024.pdf"));
  EXPECT_GT(std::filesystem::file_size(mail.attachment), 0u);
}

}  // namespace
}  // namespace fakturi
