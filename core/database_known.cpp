// The buyers and items the stored invoices remember, for completing the form.
#include "core/database.h"
#include "core/store_internal.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace fakturi {
namespace {

using namespace store;

// Newest invoice first: the first row of a name is its latest invoice.
constexpr const char* SELECT_BUYERS_NEWEST_FIRST = R"sql(
SELECT id, customer_name, customer_address, customer_tax_no
FROM invoices
ORDER BY id DESC
)sql";

// Items in reverse order of insertion, which mostly is newest invoice first:
// the first row of a description is then usually its latest use, and later
// rows need only be compared. A correction inserts the items of an older
// invoice anew, so the order is not relied upon.
constexpr const char* SELECT_ITEMS_NEWEST_FIRST = R"sql(
SELECT invoice_id, position, description, unit, price, vat_rate
FROM invoice_items
ORDER BY id DESC
)sql";

// Lets a set or map of std::string be searched with a string_view, without
// copying the text that SQLite holds.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};

}  // namespace

std::vector<KnownBuyer> Database::known_buyers() {
  return guarded(path_, [&] {
    Connection connection(path_);
    Transaction transaction(connection, BEGIN_READ);
    std::vector<KnownBuyer> buyers;
    std::unordered_set<std::string, TextHash, std::equal_to<>> seen;
    Query query(connection, SELECT_BUYERS_NEWEST_FIRST);
    const int id = query.column("id");
    const int name = query.column("customer_name");
    const int address = query.column("customer_address");
    const int tax_no = query.column("customer_tax_no");
    while (query.step()) {
      const std::string_view text = query.view(name);
      if (seen.find(text) != seen.end()) continue;
      seen.emplace(text);
      KnownBuyer& buyer = buyers.emplace_back();
      buyer.name = text;
      query.text(address, buyer.address);
      query.text(tax_no, buyer.tax_no);
      buyer.last_invoice_id = query.integer(id);
    }
    transaction.commit();
    return buyers;
  });
}

std::vector<KnownItem> Database::known_items() {
  struct Latest {
    KnownItem item;
    std::int64_t position = 0;
  };
  std::vector<Latest> latest;
  guarded(path_, [&] {
    Connection connection(path_);
    Transaction transaction(connection, BEGIN_READ);
    std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> index;
    Query query(connection, SELECT_ITEMS_NEWEST_FIRST);
    const int invoice_id = query.column("invoice_id");
    const int position = query.column("position");
    const int description = query.column("description");
    const int unit = query.column("unit");
    const int price = query.column("price");
    const int vat_rate = query.column("vat_rate");
    while (query.step()) {
      const std::string_view text = query.view(description);
      const std::int64_t invoice = query.integer(invoice_id);
      const std::int64_t at = query.integer(position);
      Latest* entry = nullptr;
      if (const auto found = index.find(text); found != index.end()) {
        Latest& known = latest[found->second];
        if (invoice < known.item.last_invoice_id ||
            (invoice == known.item.last_invoice_id && at <= known.position)) {
          continue;
        }
        entry = &known;
      } else {
        index.emplace(text, latest.size());
        entry = &latest.emplace_back();
        entry->item.description = text;
      }
      entry->item.last_invoice_id = invoice;
      entry->position = at;
      query.text(unit, entry->item.unit);
      query.text(price, entry->item.price);
      query.text(vat_rate, entry->item.vat_rate);
    }
    transaction.commit();
  });

  std::sort(latest.begin(), latest.end(), [](const Latest& a, const Latest& b) {
    if (a.item.last_invoice_id != b.item.last_invoice_id) {
      return a.item.last_invoice_id > b.item.last_invoice_id;
    }
    return a.position > b.position;
  });
  std::vector<KnownItem> items;
  items.reserve(latest.size());
  for (Latest& entry : latest) items.push_back(std::move(entry.item));
  return items;
}

}  // namespace fakturi
