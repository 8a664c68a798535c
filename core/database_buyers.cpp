// The file store's buyers: the e-mail address kept for each, and the details
// of its e-invoice.
#include "core/database.h"
#include "core/receivables.h"
#include "core/store_internal.h"

namespace fakturi {
namespace {

using store::Connection;
using store::guarded;
using store::Query;

constexpr const char* SELECT_BUYER_EMAIL = R"sql(SELECT email FROM buyers WHERE key = ?)sql";

constexpr const char* SAVE_BUYER_EMAIL = R"sql(
INSERT INTO buyers (key, tax_no, name, email) VALUES (?1, ?2, ?3, ?4)
ON CONFLICT (key) DO UPDATE SET tax_no = excluded.tax_no, name = excluded.name,
                                email = excluded.email
)sql";

constexpr const char* SELECT_BUYER_ADDRESS = R"sql(
SELECT street, street_number, postal_code, city, country_code, vat_number
FROM buyers WHERE key = ?
)sql";

constexpr const char* SAVE_BUYER_ADDRESS = R"sql(
INSERT INTO buyers (key, tax_no, name, street, street_number, postal_code, city, country_code,
                    vat_number)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)
ON CONFLICT (key) DO UPDATE SET tax_no = excluded.tax_no, name = excluded.name,
    street = excluded.street, street_number = excluded.street_number,
    postal_code = excluded.postal_code, city = excluded.city,
    country_code = excluded.country_code, vat_number = excluded.vat_number
)sql";

// The tax number as the key holds it: without the spaces around it.
std::string trimmed_tax_no(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

}  // namespace

std::string Database::buyer_email(const std::string& name, const std::string& tax_no) {
  return guarded(path_, [&] {
    Connection connection(path_);
    const std::string key = buyer_key(name, tax_no);
    Query query(connection, SELECT_BUYER_EMAIL);
    query.bind(1, std::string_view(key));
    return query.step() ? query.text(0) : std::string();
  });
}

void Database::save_buyer_email(const std::string& name, const std::string& tax_no,
                                const std::string& email) {
  guarded(path_, [&] {
    Connection connection(path_);
    SQLite::Statement save(connection.db(), SAVE_BUYER_EMAIL);
    save.bind(1, buyer_key(name, tax_no));
    save.bind(2, trimmed_tax_no(tax_no));
    save.bind(3, name);
    save.bind(4, email);
    save.exec();
  });
}

std::optional<BuyerAddress> Database::buyer_address(const std::string& name,
                                                    const std::string& tax_no) {
  return guarded(path_, [&]() -> std::optional<BuyerAddress> {
    Connection connection(path_);
    const std::string key = buyer_key(name, tax_no);
    Query query(connection, SELECT_BUYER_ADDRESS);
    query.bind(1, std::string_view(key));
    if (!query.step()) return std::nullopt;
    BuyerAddress a{query.text(0), query.text(1), query.text(2),
                   query.text(3), query.text(4), query.text(5)};
    if (a.empty()) return std::nullopt;
    return a;
  });
}

void Database::save_buyer_address(const std::string& name, const std::string& tax_no,
                                  const BuyerAddress& address) {
  guarded(path_, [&] {
    Connection connection(path_);
    SQLite::Statement save(connection.db(), SAVE_BUYER_ADDRESS);
    save.bind(1, buyer_key(name, tax_no));
    save.bind(2, trimmed_tax_no(tax_no));
    save.bind(3, name);
    save.bind(4, address.street);
    save.bind(5, address.number);
    save.bind(6, address.postal_code);
    save.bind(7, address.city);
    save.bind(8, address.country_code);
    save.bind(9, address.vat_number);
    save.exec();
  });
}

}  // namespace fakturi
