/*
 * Runs the export of a signed e-invoice, the refusal of corrections and the settings frame against
 * a real database and certificate in a temporary directory. The set-up stores the company, the
 * certificate's path and one invoice but leaves the feature off, so a test that exports calls
 * enable() first. An export then stops at the first obstacle: the switch, the invoice's data, the
 * password. Message boxes and file dialogs are fakes that answer from lists, which have to be
 * filled before the action runs, and record what they were asked.
 */
#include "ui/efaktura_actions.h"

#include "core/database.h"
#include "core/items.h"
#include "efaktura/from_invoice.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"
#include "ui/efaktura_frame.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fakturi {
namespace {

using testing::FakeFileDialogs;
using testing::FakeMessageBoxes;
using testing::TempDir;

// How often the certificate's password was asked.
int passwords_asked(const FakeMessageBoxes& boxes) {
  // Recognises the question by its exact text among the boxes shown, so a reworded prompt would
  // count as never asked.
  int asked = 0;
  for (const FakeMessageBoxes::Box& box : boxes.shown) {
    asked += box.text == QStringLiteral("Лозинка за сертификатот:");
  }
  return asked;
}

class EfakturaActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string base = (dir_ / "company").string();
    // Makes a self-signed certificate valid for two days and packs it with its key into a .p12
    // file. The parts are joined by &&, so the result is 0 only if both steps worked. The openssl
    // program has to be on the path.
    ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=test -days 2 -keyout '" + base +
                           ".key' -out '" + base + ".pem' >/dev/null 2>&1 && openssl pkcs12 -export -inkey '" +
                           base + ".key' -in '" + base + ".pem' -passout pass:x -out '" + base + ".p12'")
                              .c_str()),
              0);
    // The address has a street number, a postal code and a town because the export reads them
    // separately; a later test leaves just the town to provoke a refusal.
    db_.save_settings({{"company_name", "Товел ДООЕЛ"},
                       {"company_address", "ул. Илинденска 45, 1200 Тетово"},
                       {"company_tax_no", "4030000000001"},
                       {efaktura::KEY_CERTIFICATE, base + ".p12"}});
    const Item item = make_item("Конзола", "пар.", "2", "1000", "18");
    // Computed from the item, so the header agrees with it: 2 × 1 000.00 = 2 000.00, VAT 360.00,
    // in all 2 360.00.
    const InvoiceSums sums = invoice_sums({item});
    id_ = db_.save_invoice({"001/2026", "2026-10-21", "", "Купувач ДОО", "ул. Македонија 12, 1000 Скопје",
                            "4030000000002", "", sums.subtotal.to_string(), sums.vat_total.to_string(),
                            sums.grand_total.to_string()},
                           {item_values(item)});
  }

  void enable() { db_.save_settings({{efaktura::KEY_ENABLED, "1"}}); }

  // The order of the members matters: the database needs the directory and the actions need the
  // database and both fakes. Destruction runs backwards, so the database is closed before its
  // directory goes.
  TempDir dir_;
  Database db_{dir_ / "fakturi.db"};
  std::int64_t id_ = 0;
  FakeMessageBoxes boxes_;
  FakeFileDialogs dialogs_;
  EfakturaActions actions_{db_, boxes_, &dialogs_};
};

TEST_F(EfakturaActionsTest, NothingLeavesWhileEfakturaIsOff) {
  actions_.export_invoice(id_);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_TRUE(boxes_.shown[0].text.startsWith(QStringLiteral("е-Фактура не е вклучена"))) << boxes_.lines()[0];
  EXPECT_TRUE(dialogs_.asked.empty());
  EXPECT_EQ(passwords_asked(boxes_), 0);
}

TEST_F(EfakturaActionsTest, ExportsTheSignedDocumentAskingThePasswordOncePerRun) {
  enable();
  // One answer for two exports: a second question would find the list used up.
  boxes_.passwords = {QStringLiteral("x")};
  dialogs_.answers = {dir_ / "a.json", dir_ / "b.json"};
  actions_.export_invoice(id_);
  actions_.export_invoice(id_);
  EXPECT_EQ(passwords_asked(boxes_), 1)
      << "the opened certificate is kept for the run, the password is not";
  for (const char* name : {"a.json", "b.json"}) {
    std::ifstream in(dir_ / name);
    std::stringstream text;
    text << in.rdbuf();
    // A compact JWS opens with its encoded JSON header, which gives these first letters, so the
    // file holds a signed document and not the bare invoice.
    EXPECT_NE(text.str().find("\"jws\":\"eyJ"), std::string::npos) << name;
  }
  ASSERT_EQ(dialogs_.asked.size(), 2u);
  // The slash of the number becomes a dash, since it would otherwise split the suggested name into
  // a folder and a file.
  EXPECT_EQ(dialogs_.asked[0].start.filename().string(), "е-Фактура 001-2026.json");
  EXPECT_EQ(boxes_.shown.back().kind, FakeMessageBoxes::Kind::information);
}

TEST_F(EfakturaActionsTest, ProblemsAndAWrongPasswordAreToldAndNothingIsWritten) {
  enable();
  db_.save_settings({{"company_address", "Тетово"}});
  actions_.export_invoice(id_);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_TRUE(boxes_.shown[0].text.contains(QStringLiteral("Продавач — Број (адреса)"))) << boxes_.lines()[0];
  EXPECT_TRUE(dialogs_.asked.empty());

  db_.save_settings({{"company_address", "ул. Илинденска 45, 1200 Тетово"}});
  boxes_.passwords = {QStringLiteral("погрешна")};
  // A file name is ready to be given, so the missing file below is due to the password and not to
  // a cancelled dialog.
  dialogs_.answers = {dir_ / "a.json"};
  actions_.export_invoice(id_);
  EXPECT_EQ(boxes_.shown.back().text, QStringLiteral("Лозинката за сертификатот не е точна."));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "a.json"));
}

TEST_F(EfakturaActionsTest, AnInvoiceTheAuthorityHoldsIsNotCorrectedInPlace) {
  // Without a record the answer is false and silent, and the correction may go on. The same call
  // is refused once a record is stored.
  EXPECT_FALSE(actions_.refuse_correction(id_));
  EXPECT_TRUE(boxes_.shown.empty());
  db_.save_efaktura_record({id_, "019b8d43-7840-7433-b358-08891b53605c", "https://x/euid/1", "", "01", "", ""});
  EXPECT_TRUE(actions_.refuse_correction(id_));
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_TRUE(boxes_.shown[0].text.contains(QStringLiteral("019b8d43-7840-7433-b358-08891b53605c")));
}

TEST_F(EfakturaActionsTest, TheFrameTurnsEfakturaOnAndRefusesAPlainAddress) {
  EfakturaFrame frame(db_, boxes_, &dialogs_);
  EXPECT_FALSE(frame.isChecked()) << "off until the company turns it on";
  auto* gateway = frame.findChild<QLineEdit*>(QString::fromUtf8(efaktura::KEY_GATEWAY));
  ASSERT_NE(gateway, nullptr);
  EXPECT_EQ(gateway->text(), QStringLiteral("https://efakturatest.ujp.gov.mk"));
  frame.setChecked(true);
  // The spaces around the number are typed on purpose; the saved value has to come back without
  // them.
  frame.findChild<QLineEdit*>(QString::fromUtf8(efaktura::KEY_EUJP_ID))->setText(QStringLiteral(" 1234567 "));
  gateway->setText(QStringLiteral("http://efakturatest.ujp.gov.mk"));
  frame.save();
  EXPECT_EQ(boxes_.shown.back().kind, FakeMessageBoxes::Kind::error);
  // The switch was turned on in the same frame, yet it is not stored either: one bad address holds
  // back the whole save.
  EXPECT_FALSE(efaktura::efaktura_settings(db_.settings()).enabled);

  // The trailing slash is accepted but dropped on saving, as the last check shows.
  gateway->setText(QStringLiteral("https://efakturatest.ujp.gov.mk/"));
  frame.save();
  const efaktura::EfakturaSettings saved = efaktura::efaktura_settings(db_.settings());
  EXPECT_TRUE(saved.enabled);
  EXPECT_EQ(saved.eujp_id, "1234567");
  EXPECT_EQ(saved.gateway, "https://efakturatest.ujp.gov.mk");
}

}  // namespace
}  // namespace fakturi
