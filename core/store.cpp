/*
 * Carries items and sums between their decimal form and the texts a store keeps, reads pages
 * through a store, and picks the engine for a location. On saving, item_values turns each Item
 * into texts; on reading, item_from_row and stored_sums parse such texts back. Pages are put
 * together from the store's own virtual calls, so the default reader serves either engine.
 */
#include "core/store.h"

#include "core/database.h"
#include "core/paths.h"
#include "core/server.h"

#include <utility>

namespace fakturi {

ItemValues item_values(const Item& item) {
  return {.description = item.description,
          .unit = item.unit,
          .quantity = item.quantity.to_string(),
          .price = item.price.to_string(),
          .vat_rate = plain_text(item.vat_rate),
          .base = item.base.to_string(),
          .vat_amount = item.vat_amount.to_string(),
          .total = item.total.to_string(),
          .tax_indicator = item.tax_indicator};
}

Item item_from_row(const ItemRow& row) {
  Item item;
  item.description = row.description;
  item.unit = row.unit;
  item.quantity = parse_decimal(row.quantity);
  item.price = parse_decimal(row.price);
  item.vat_rate = parse_decimal(row.vat_rate);
  item.base = parse_decimal(row.base);
  item.vat_amount = parse_decimal(row.vat_amount);
  item.total = parse_decimal(row.total);
  item.tax_indicator = row.tax_indicator;
  return item;
}

InvoiceSums stored_sums(const InvoiceRow& invoice) {
  // Filled by position: the order must stay that of the members of InvoiceSums.
  return {parse_decimal(invoice.subtotal), parse_decimal(invoice.vat_total),
          parse_decimal(invoice.grand_total)};
}

std::vector<ItemValues> item_values(const std::vector<Item>& items) {
  std::vector<ItemValues> values;
  values.reserve(items.size());
  // Order matters: the store numbers the items 1..n as they come.
  for (const Item& item : items) values.push_back(item_values(item));
  return values;
}

namespace {

// Pages read through the store's own operations.
class StorePageReader : public PageReader {
 public:
  explicit StorePageReader(Store& store) : store_(store) {}

  std::optional<PageRecord> page(std::int64_t id) override {
    auto [row, items] = store_.invoice(id);
    // Tested first because issue_record gives an empty record for a missing id, not a failure.
    if (!row) return std::nullopt;
    return PageRecord{std::move(*row), std::move(items), store_.issue_record(id)};
  }
  std::optional<std::string> logo(std::string_view fingerprint) override {
    return store_.logo(fingerprint);
  }

 private:
  Store& store_;
};

}  // namespace

std::unique_ptr<PageReader> Store::page_reader() {
  return std::make_unique<StorePageReader>(*this);
}

std::unique_ptr<Store> open_store(const std::string& location, const std::string& password) {
  // Whatever is not recognised as a server location is taken as a file path, and `password` is
  // then ignored.
  if (is_server_location(location)) return open_server_store(location, password);
  return std::make_unique<Database>(utf8_path(location));
}

}  // namespace fakturi
