// The issuing company's details as the settings table keeps them: one struct
// with a field per detail, and the one place where their settings keys are
// written.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fakturi {

// A bank account for payments: the account number (жиро-сметка) and its bank.
struct BankAccount {
  std::string account;
  std::string bank;

  bool empty() const { return account.empty() && bank.empty(); }
  friend bool operator==(const BankAccount&, const BankAccount&) = default;
};

inline constexpr std::size_t BANK_ACCOUNTS = 3;

// The details printed in the header of every invoice; free texts, empty
// where nothing is stored.
struct CompanyDetails {
  std::string name;
  std::string address;
  std::string tax_no;
  std::string contact;
  // The details added later have defaults, so that the four above may be
  // given alone.
  std::string place{};   // where invoices are issued, e.g. Скопје
  std::string person{};  // the authorised person's name and surname
  std::array<BankAccount, BANK_ACCOUNTS> accounts{};
  bool vat_payer = true;  // registered for VAT; without it no item carries VAT
  std::string logo{};     // the fingerprint of the logo kept in the store; empty: none
  // The amount to pay is rounded to the whole denar (the exact sums stay).
  bool round_payable = true;

  friend bool operator==(const CompanyDetails&, const CompanyDetails&) = default;
};

// The key of the logo's fingerprint.
inline constexpr std::string_view LOGO_KEY = "company_logo";

// A company detail's settings key and its field.
struct CompanyKey {
  std::string_view key;
  std::string CompanyDetails::*field;
};

// The settings keys of the details.
inline constexpr std::string_view COMPANY_NAME_KEY = "company_name";
inline constexpr std::string_view COMPANY_ADDRESS_KEY = "company_address";
inline constexpr std::string_view COMPANY_TAX_NO_KEY = "company_tax_no";
inline constexpr std::string_view COMPANY_CONTACT_KEY = "company_contact";
inline constexpr std::string_view COMPANY_PLACE_KEY = "company_place";
inline constexpr std::string_view COMPANY_PERSON_KEY = "company_person";
// The address in its parts, the country and the VAT number, which the
// e-invoice needs beyond the one-line address every page prints; kept apart
// from the details above, as the e-Faktura frame edits them.
inline constexpr std::string_view COMPANY_STREET_KEY = "company_street";
inline constexpr std::string_view COMPANY_STREET_NUMBER_KEY = "company_street_number";
inline constexpr std::string_view COMPANY_POSTAL_CODE_KEY = "company_postal_code";
inline constexpr std::string_view COMPANY_CITY_KEY = "company_city";
inline constexpr std::string_view COMPANY_COUNTRY_KEY = "company_country_code";  // "MK" when none
inline constexpr std::string_view COMPANY_VAT_NUMBER_KEY = "company_vat_number";

// The text details' keys with their fields, in the order the company tab shows them.
inline constexpr std::array<CompanyKey, 7> COMPANY_KEYS{{
    {COMPANY_NAME_KEY, &CompanyDetails::name},
    {COMPANY_ADDRESS_KEY, &CompanyDetails::address},
    {COMPANY_TAX_NO_KEY, &CompanyDetails::tax_no},
    {COMPANY_CONTACT_KEY, &CompanyDetails::contact},
    {COMPANY_PLACE_KEY, &CompanyDetails::place},
    {COMPANY_PERSON_KEY, &CompanyDetails::person},
    {LOGO_KEY, &CompanyDetails::logo},
}};

// The keys of bank account i (0-based): company_bank_account_<i+1>, company_bank_<i+1>.
std::string bank_account_key(std::size_t i);
std::string bank_key(std::size_t i);
// "1" or "0"; a missing key, or any other text, counts as on.
inline constexpr std::string_view VAT_PAYER_KEY = "company_vat_payer";
inline constexpr std::string_view ROUND_PAYABLE_KEY = "round_payable_to_denar";

// The details among `settings`; a key with no entry gives the empty text (or
// on, for the two switches), and other keys are ignored.
CompanyDetails company_details(const std::map<std::string, std::string>& settings);

// The key and value pairs of `details`, as save_settings takes them.
std::vector<std::pair<std::string, std::string>> company_settings(const CompanyDetails& details);

}  // namespace fakturi
