// The buyers and items the stored invoices remember, for completing the form.
#include "core/database.h"
#include "core/store_internal.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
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

// The distinct texts met so far, by position in the caller's list: open
// addressing over a power-of-two table whose slots keep each text's hash, so
// that a probe compares a text only when the hashes agree. Scanning a large
// file, std::unordered_map spent more time on its modulo and its scattered
// nodes than SQLite on reading the rows.
class TextIndex {
 public:
  static constexpr std::uint32_t NONE = UINT32_MAX;

  // The position of `text`, whose hash is `hash`; NONE when it is not there.
  // `text_at(position)` gives the text at a position.
  template <class TextAt>
  std::uint32_t find(std::string_view text, std::size_t hash, const TextAt& text_at) const {
    for (std::size_t slot = hash & mask_;; slot = (slot + 1) & mask_) {
      const Slot& s = slots_[slot];
      if (s.position == NONE) return NONE;
      if (s.hash == hash && text_at(s.position) == text) return s.position;
    }
  }

  // Adds a text not there yet, with its hash and position.
  void insert(std::size_t hash, std::uint32_t position) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    place(hash, position);
    ++count_;
  }

 private:
  struct Slot {
    std::size_t hash = 0;
    std::uint32_t position = NONE;
  };

  void place(std::size_t hash, std::uint32_t position) {
    std::size_t slot = hash & mask_;
    while (slots_[slot].position != NONE) slot = (slot + 1) & mask_;
    slots_[slot] = {hash, position};
  }

  void grow() {
    std::vector<Slot> old(2 * slots_.size());
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.position != NONE) place(s.hash, s.position);
    }
  }

  std::vector<Slot> slots_ = std::vector<Slot>(1024);
  std::size_t mask_ = 1023;
  std::size_t count_ = 0;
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
    TextIndex index;
    const auto description_at = [&latest](std::uint32_t at) -> std::string_view {
      return latest[at].item.description;
    };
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
      const std::size_t hash = TextHash{}(text);
      Latest* entry = nullptr;
      if (const std::uint32_t found = index.find(text, hash, description_at);
          found != TextIndex::NONE) {
        Latest& known = latest[found];
        if (invoice < known.item.last_invoice_id ||
            (invoice == known.item.last_invoice_id && at <= known.position)) {
          continue;
        }
        entry = &known;
      } else {
        index.insert(hash, static_cast<std::uint32_t>(latest.size()));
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
