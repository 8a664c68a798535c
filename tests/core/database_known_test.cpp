// The buyers and items that the stored invoices remember.
#include "core/database.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fakturi {
namespace {

using testing::TempDir;
using Lines = std::vector<std::string>;

InvoiceFields invoice(std::string number, std::string buyer, std::string address,
                      std::string tax_no) {
  return {std::move(number), "2025-03-05", "2025-03-20", std::move(buyer), std::move(address),
          std::move(tax_no), "",           "100.00",     "18.00",          "118.00"};
}

ItemValues item(std::string description, std::string unit, std::string price,
                std::string vat_rate) {
  return {std::move(description), std::move(unit), "1",     std::move(price),
          std::move(vat_rate),    "100.00",        "18.00", "118.00"};
}

// "name|address|tax number|invoice id", one line per buyer, in list order.
Lines buyer_lines(Database& db) {
  Lines lines;
  for (const KnownBuyer& b : db.known_buyers()) {
    lines.push_back(b.name + "|" + b.address + "|" + b.tax_no + "|" +
                    std::to_string(b.last_invoice_id));
  }
  return lines;
}

// "description|unit|price|rate|invoice id", one line per item, in list order.
Lines item_lines(Database& db) {
  Lines lines;
  for (const KnownItem& i : db.known_items()) {
    lines.push_back(i.description + "|" + i.unit + "|" + i.price + "|" + i.vat_rate + "|" +
                    std::to_string(i.last_invoice_id));
  }
  return lines;
}

class KnownListsTest : public ::testing::Test {
 protected:
  TempDir dir_;
  Database db_{dir_ / "fakturi.db"};
};

TEST_F(KnownListsTest, AnEmptyFileKnowsNoBuyersAndNoItems) {
  EXPECT_TRUE(db_.known_buyers().empty());
  EXPECT_TRUE(db_.known_items().empty());
}

TEST_F(KnownListsTest, TheInvoiceWithTheHighestIdGivesTheDetailsAndTheOrder) {
  const std::int64_t first = db_.save_invoice(
      invoice("001/2025", "Марко ДООЕЛ", "ул. Партизанска 1, Скопје", "4030000000001"),
      {item("Кафе во зрно 1 kg", "kg", "450.00", "18"), item("Чај", "пар.", "90.00", "5")});
  const std::int64_t second =
      db_.save_invoice(invoice("002/2025", "Vardar Soft DOO", "bul. Ilinden 5", "4030000000002"),
                       {item("Кафе во зрно 1 kg", "kg", "470.00", "18")});
  // The same buyer moved; the same article in another unit, then at a new
  // price and rate further down the same invoice.
  const std::int64_t third = db_.save_invoice(
      invoice("003/2025", "Марко ДООЕЛ", "бул. Илинден 100, Битола", "4030000000003"),
      {item("Кафе во зрно 1 kg", "пар.", "480.00", "18"), item("Вода 1,5 л", "л", "30.00", "5"),
       item("Кафе во зрно 1 kg", "kg", "500.00", "10")});
  // Names and descriptions are told apart by their exact text.
  const std::int64_t fourth = db_.save_invoice(invoice("004/2025", "марко дооел", "", ""),
                                               {item("кафе во зрно 1 kg", "kg", "1.00", "18")});

  EXPECT_EQ(buyer_lines(db_),
            (Lines{"марко дооел|||" + std::to_string(fourth),
                   "Марко ДООЕЛ|бул. Илинден 100, Битола|4030000000003|" + std::to_string(third),
                   "Vardar Soft DOO|bul. Ilinden 5|4030000000002|" + std::to_string(second)}));
  EXPECT_EQ(item_lines(db_), (Lines{"кафе во зрно 1 kg|kg|1.00|18|" + std::to_string(fourth),
                                    "Кафе во зрно 1 kg|kg|500.00|10|" + std::to_string(third),
                                    "Вода 1,5 л|л|30.00|5|" + std::to_string(third),
                                    "Чај|пар.|90.00|5|" + std::to_string(first)}));

  // Correcting the oldest invoice writes its items after all others; its
  // coffee is still an older use than the third invoice's, its tea the only one.
  db_.update_invoice(
      first, invoice("001/2025", "Марко ДООЕЛ", "ул. Стара 2", "4030000000009"),
      {item("Кафе во зрно 1 kg", "kg", "1000.00", "0"), item("Чај", "пар.", "95.00", "5")});
  EXPECT_EQ(item_lines(db_), (Lines{"кафе во зрно 1 kg|kg|1.00|18|" + std::to_string(fourth),
                                    "Кафе во зрно 1 kg|kg|500.00|10|" + std::to_string(third),
                                    "Вода 1,5 л|л|30.00|5|" + std::to_string(third),
                                    "Чај|пар.|95.00|5|" + std::to_string(first)}));
  // Correcting the latest invoice of a buyer changes the buyer's details.
  db_.update_invoice(
      third, invoice("003/2025", "Марко ДООЕЛ", "бул. Илинден 101, Битола", "4030000000003"),
      {item("Кафе во зрно 1 kg", "kg", "500.00", "10")});
  EXPECT_EQ(buyer_lines(db_),
            (Lines{"марко дооел|||" + std::to_string(fourth),
                   "Марко ДООЕЛ|бул. Илинден 101, Битола|4030000000003|" + std::to_string(third),
                   "Vardar Soft DOO|bul. Ilinden 5|4030000000002|" + std::to_string(second)}));
  EXPECT_EQ(item_lines(db_), (Lines{"кафе во зрно 1 kg|kg|1.00|18|" + std::to_string(fourth),
                                    "Кафе во зрно 1 kg|kg|500.00|10|" + std::to_string(third),
                                    "Чај|пар.|95.00|5|" + std::to_string(first)}));
}

TEST_F(KnownListsTest, DeletingAnInvoiceForgetsWhatNoOtherInvoiceHas) {
  const std::int64_t first =
      db_.save_invoice(invoice("001/2025", "Марко ДООЕЛ", "ул. Партизанска 1", "4030000000001"),
                       {item("Чај", "пар.", "90.00", "5")});
  const std::int64_t second =
      db_.save_invoice(invoice("002/2025", "Марко ДООЕЛ", "ул. Нова 7", "4030000000001"),
                       {item("Чај", "пар.", "99.00", "5"), item("Вода", "л", "30.00", "5")});
  const std::int64_t third = db_.save_invoice(invoice("003/2025", "Ана ТП", "Охрид", ""),
                                              {item("Вода", "л", "35.00", "5")});

  db_.delete_invoice(second);
  EXPECT_EQ(buyer_lines(db_),
            (Lines{"Ана ТП|Охрид||" + std::to_string(third),
                   "Марко ДООЕЛ|ул. Партизанска 1|4030000000001|" + std::to_string(first)}));
  EXPECT_EQ(item_lines(db_), (Lines{"Вода|л|35.00|5|" + std::to_string(third),
                                    "Чај|пар.|90.00|5|" + std::to_string(first)}));

  db_.delete_invoice(first);
  EXPECT_EQ(buyer_lines(db_), (Lines{"Ана ТП|Охрид||" + std::to_string(third)}));
  EXPECT_EQ(item_lines(db_), (Lines{"Вода|л|35.00|5|" + std::to_string(third)}));

  db_.delete_invoice(third);
  EXPECT_TRUE(db_.known_buyers().empty());
  EXPECT_TRUE(db_.known_items().empty());
}

}  // namespace
}  // namespace fakturi
