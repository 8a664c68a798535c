// The known buyers and items of a file that two running copies wrote at
// once: exactly the latest details of what both kept, read whole while they
// were still writing.
#include "core/database.h"
#include "tests/reliability/child_process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace fakturi::testing {
namespace {

using namespace std::chrono_literals;

struct Written {
  std::string buyer, address, tax_no;
  struct Item {
    std::string description, unit, price, vat_rate;
  };
  std::vector<Item> items;
};

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

// Applies a worker's report to `invoices`, the content of every live invoice
// by id; a report line that is not understood is a failure.
void apply(const std::string& name, const std::string& output,
           std::map<std::int64_t, Written>& invoices) {
  std::istringstream lines(output);
  bool finished = false;
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> f = fields_of(line);
    if (f.empty()) continue;
    if ((f[0] == "S" || f[0] == "U") && f.size() >= 5 && (f.size() - 5) % 4 == 0) {
      Written& invoice = invoices[std::stoll(f[1])];
      invoice = {f[2], f[3], f[4], {}};
      for (std::size_t i = 5; i < f.size(); i += 4) {
        invoice.items.push_back({f[i], f[i + 1], f[i + 2], f[i + 3]});
      }
    } else if (f[0] == "D" && f.size() == 2) {
      invoices.erase(std::stoll(f[1]));
    } else if (f[0] == "F") {
      finished = true;
    } else if (f[0] != "R") {
      ADD_FAILURE() << name << ": " << line;
    }
  }
  EXPECT_TRUE(finished) << name << " did not finish";
}

TEST(TwoCopies, TheKnownListsHoldTheLatestDetailsOfWhatBothKept) {
  TempDir dir;
  const auto path = dir / "fakturi.db";
  Database db(path);
  const int OPS = 60;
  std::random_device seeds;
  ChildProcess first(KNOWN_LISTS_TOOL,
                     {path.string(), "A", std::to_string(OPS), std::to_string(seeds())});
  ChildProcess second(KNOWN_LISTS_TOOL,
                      {path.string(), "B", std::to_string(OPS), std::to_string(seeds())});
  ASSERT_EQ(first.read_line(30s), "R");
  ASSERT_EQ(second.read_line(30s), "R");
  first.write("go\n");
  second.write("go\n");

  // Reading while both write: each read waits for the lock it needs and
  // sees one whole state, in which no name or description comes twice.
  for (const auto until = std::chrono::steady_clock::now() + 1s;
       std::chrono::steady_clock::now() < until;) {
    std::vector<KnownBuyer> buyers;
    std::vector<KnownItem> items;
    ASSERT_NO_THROW(buyers = db.known_buyers());
    ASSERT_NO_THROW(items = db.known_items());
    std::map<std::string, int> names;
    for (const KnownBuyer& buyer : buyers) EXPECT_EQ(++names[buyer.name], 1) << buyer.name;
    std::map<std::string, int> descriptions;
    for (const KnownItem& item : items) {
      EXPECT_EQ(++descriptions[item.description], 1) << item.description;
    }
  }

  const std::string first_output = first.read_all();
  const std::string second_output = second.read_all();
  ASSERT_EQ(describe_status(first.wait()), "exited with 0") << first_output;
  ASSERT_EQ(describe_status(second.wait()), "exited with 0") << second_output;
  std::map<std::int64_t, Written> invoices;
  apply("A", first_output, invoices);
  apply("B", second_output, invoices);
  ASSERT_FALSE(invoices.empty());

  // What the lists must say, worked out from the reports alone: per name
  // the live invoice with the highest id; per description the use with the
  // highest invoice id, then position.
  std::map<std::string, std::int64_t> latest_buyer;
  std::map<std::string, std::tuple<std::int64_t, std::size_t, Written::Item>> latest_item;
  for (const auto& [id, invoice] : invoices) {
    latest_buyer[invoice.buyer] = id;  // ids ascend through the map
    for (std::size_t at = 0; at < invoice.items.size(); ++at) {
      latest_item[invoice.items[at].description] = {id, at, invoice.items[at]};
    }
  }
  std::map<std::int64_t, std::string, std::greater<>> buyers_by_id;
  for (const auto& [name, id] : latest_buyer) buyers_by_id[id] = name;
  std::vector<std::string> expected_buyers;
  for (const auto& [id, name] : buyers_by_id) {
    const Written& w = invoices.at(id);
    expected_buyers.push_back(name + "|" + w.address + "|" + w.tax_no + "|" + std::to_string(id));
  }
  std::map<std::pair<std::int64_t, std::size_t>, std::string, std::greater<>> items_by_use;
  for (const auto& [description, use] : latest_item) {
    const auto& [id, at, item] = use;
    items_by_use[{id, at}] = description + "|" + item.unit + "|" + item.price + "|" +
                             item.vat_rate + "|" + std::to_string(id);
  }
  std::vector<std::string> expected_items;
  for (const auto& [use, line] : items_by_use) expected_items.push_back(line);

  std::vector<std::string> buyers;
  for (const KnownBuyer& b : db.known_buyers()) {
    buyers.push_back(b.name + "|" + b.address + "|" + b.tax_no + "|" +
                     std::to_string(b.last_invoice_id));
  }
  std::vector<std::string> items;
  for (const KnownItem& i : db.known_items()) {
    items.push_back(i.description + "|" + i.unit + "|" + i.price + "|" + i.vat_rate + "|" +
                    std::to_string(i.last_invoice_id));
  }
  EXPECT_EQ(buyers, expected_buyers);
  EXPECT_EQ(items, expected_items);
}

}  // namespace
}  // namespace fakturi::testing
