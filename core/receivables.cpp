#include "core/receivables.h"

#include "core/dates.h"
#include "core/payment_status.h"
#include "core/utf8.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>

namespace fakturi {
namespace {

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
long days_from_civil(int y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;
}

// The proleptic Gregorian date of a day since 1970-01-01 (H. Hinnant's algorithm).
std::string civil_from_days(long z) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long y = static_cast<long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  char text[48];
  std::snprintf(text, sizeof text, "%04ld-%02u-%02u", y + (m <= 2), m, d);
  return text;
}

// The day since 1970-01-01 of a date in the exact storage form YYYY-MM-DD
// that exists; none for any other text, which day_number reads the slow way.
// The ageing reads a hundred thousand due dates, nearly all in this form.
std::optional<long> storage_day_number(std::string_view date) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return std::nullopt;
  int parts[3] = {0, 0, 0};
  const std::size_t starts[3] = {0, 5, 8};
  const std::size_t ends[3] = {4, 7, 10};
  for (int p = 0; p < 3; ++p) {
    for (std::size_t i = starts[p]; i < ends[p]; ++i) {
      if (date[i] < '0' || date[i] > '9') return std::nullopt;
      parts[p] = parts[p] * 10 + (date[i] - '0');
    }
  }
  const int y = parts[0], m = parts[1], d = parts[2];
  if (y == 0 || m < 1 || m > 12 || d < 1) return std::nullopt;
  static constexpr int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (d > (m == 2 && leap ? 29 : DAYS[m - 1])) return std::nullopt;
  return days_from_civil(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
}

long day_number(std::string_view date);

// The day number of `date`; none when it is no date.
std::optional<long> day_number_or_none(std::string_view date) {
  if (const std::optional<long> day = storage_day_number(date)) return day;
  if (trimmed(date).empty()) return std::nullopt;
  try {
    return day_number(date);
  } catch (const InvalidInput&) {
    return std::nullopt;
  }
}

AgeBand band_of_late_days(long late) {
  if (late <= 0) return AgeBand::not_due;
  if (late <= 30) return AgeBand::days_1_30;
  if (late <= 60) return AgeBand::days_31_60;
  if (late <= 90) return AgeBand::days_61_90;
  return AgeBand::over_90;
}

// age_band with the date it is taken at read once: `as_at` none when that is no date.
AgeBand band_as_at(std::string_view due_date, std::optional<long> as_at) {
  if (!as_at) return AgeBand::not_due;
  const std::optional<long> due = day_number_or_none(due_date);
  return due ? band_of_late_days(*as_at - *due) : AgeBand::not_due;
}

long day_number(std::string_view date) {
  if (const std::optional<long> day = storage_day_number(date)) return *day;
  const std::string storage = date_to_storage(date);  // YYYY-MM-DD, checked
  return days_from_civil(std::stoi(storage.substr(0, 4)),
                         static_cast<unsigned>(std::stoi(storage.substr(5, 2))),
                         static_cast<unsigned>(std::stoi(storage.substr(8, 2))));
}

// The name of a buyer's latest invoice is the buyer's name: latest by issue
// date, then by id.
bool later(const ReceivableDocument& a, std::string_view issue_date, std::int64_t id) {
  return std::tie(a.issue_date, a.id) > std::tie(issue_date, id);
}

// Gathers rows by buyer_key without making a key text per document: the key
// is built in one buffer, looked up, and kept only for a new buyer. `Row`
// has `key`, `name` and `tax_no`, which take the latest document's buyer.
template <typename Row>
class ByBuyer {
 public:
  // The row of `document`'s buyer, its name and tax number those of the
  // latest of its documents so far; `fresh` when the row is new.
  Row& row(const ReceivableDocument& document, bool& fresh) {
    key_.clear();
    const std::string_view tax = trimmed(document.buyer_tax_no);
    if (!tax.empty()) {
      key_ += "ЕДБ ";
      key_ += tax;
    } else {
      key_ += "Име ";
      key_ += document.buyer_name;
    }
    auto found = at_.find(std::string_view(key_));
    fresh = found == at_.end();
    if (fresh) {
      found = at_.emplace(key_, rows_.size()).first;
      rows_.emplace_back().key = key_;
      latest_.emplace_back(document.issue_date, document.id);
    }
    Row& row = rows_[found->second];
    auto& latest = latest_[found->second];
    if (fresh || later(document, latest.first, latest.second)) {
      latest.first = document.issue_date;
      latest.second = document.id;
      row.name = document.buyer_name;
      row.tax_no = std::string(tax);
    }
    return row;
  }

  std::vector<Row> take() && { return std::move(rows_); }

 private:
  std::string key_;
  // Found by the key's text without making a string of it.
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };
  std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> at_;
  std::vector<Row> rows_;
  std::vector<std::pair<std::string, std::int64_t>> latest_;  // issue date, id
};

template <typename Row>
void sort_by_name(std::vector<Row>& rows) {
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return std::tie(a.name, a.key) < std::tie(b.name, b.key);
  });
}

// What was paid on `document` on or before `as_at`: all of `paid` less the
// payments it counts that are dated after the date, those up to
// `last_paid_on` (a payment dated later than the day `paid` was summed on
// is not in it).
Decimal paid_by(const ReceivableDocument& document, std::string_view as_at) {
  if (document.last_paid_on <= as_at) return document.paid;
  Decimal paid = document.paid;
  for (const ReceivedPayment& payment : document.payments)
    if (payment.paid_on > as_at && payment.paid_on <= document.last_paid_on) paid -= payment.amount;
  return paid;
}

// The name, address and tax number of `key`'s latest document.
template <typename Row>
void take_latest_buyer(const std::vector<ReceivableDocument>& documents, std::string_view key,
                       Row& row) {
  const ReceivableDocument* latest = nullptr;
  for (const ReceivableDocument& document : documents) {
    if (buyer_key(document.buyer_name, document.buyer_tax_no) != key) continue;
    if (latest == nullptr || later(document, latest->issue_date, latest->id)) latest = &document;
  }
  row.key = std::string(key);
  if (latest == nullptr) return;
  row.name = latest->buyer_name;
  row.address = latest->buyer_address;
  row.tax_no = std::string(trimmed(latest->buyer_tax_no));
}

OpenItems open_items_of(const std::vector<const ReceivableDocument*>& documents,
                        std::string_view as_at) {
  OpenItems open;
  open.as_at = std::string(as_at);
  for (const ReceivableDocument* document : documents) {
    if (document->issue_date > as_at) continue;
    const Decimal paid = paid_by(*document, as_at);
    const Decimal amount = amount_by(*document, as_at);
    if (paid == amount) continue;
    OpenItem& item = open.items.emplace_back();
    item.id = document->id;
    item.number = document->number;
    item.issue_date = document->issue_date;
    item.due_date = document->due_date;
    item.amount = amount;
    item.paid = paid;
    item.owed = amount - paid;
    try {
      item.days_late = std::max(0L, days_between(document->due_date, as_at));
    } catch (const InvalidInput&) {
      item.days_late = 0;
    }
    open.balance += item.owed;
  }
  std::sort(open.items.begin(), open.items.end(), [](const OpenItem& a, const OpenItem& b) {
    return std::tie(a.issue_date, a.id) < std::tie(b.issue_date, b.id);
  });
  return open;
}

}  // namespace

Decimal amount_by(const ReceivableDocument& document, std::string_view as_at) {
  Decimal amount = document.amount;
  for (const ReceivedNote& note : document.notes)
    if (note.issue_date <= as_at) amount += note.amount;
  return amount_to_pay(amount, document.round_payable);
}

Decimal full_amount(const ReceivableDocument& document) {
  Decimal amount = document.amount;
  for (const ReceivedNote& note : document.notes) amount += note.amount;
  return amount_to_pay(amount, document.round_payable);
}

std::string buyer_key(std::string_view name, std::string_view tax_no) {
  const std::string_view tax = trimmed(tax_no);
  if (!tax.empty()) return "ЕДБ " + std::string(tax);
  return "Име " + std::string(name);
}

long days_between(std::string_view from, std::string_view to) {
  return day_number(to) - day_number(from);
}

std::string date_plus_days(std::string_view date, long days) {
  return civil_from_days(day_number(date) + days);
}

struct BalanceSums::State {
  std::optional<long> today_day;
  ByBuyer<BuyerBalance> by_buyer;
};

BalanceSums::BalanceSums(std::string_view today)
    : state_(std::make_unique<State>(State{day_number_or_none(today), {}})) {}
BalanceSums::~BalanceSums() = default;

void BalanceSums::add(const ReceivableDocument& document) {
  bool fresh = false;
  BuyerBalance& balance = state_->by_buyer.row(document, fresh);
  ++balance.documents;
  const Decimal amount = full_amount(document);
  balance.invoiced += amount;
  balance.paid += document.paid;
  if (document.paid >= amount) {
    balance.overpaid += document.paid - amount;
    return;
  }
  const Decimal owed = amount - document.paid;
  balance.owed += owed;
  if (band_as_at(document.due_date, state_->today_day) != AgeBand::not_due) {
    balance.late += owed;
    // A due date in the storage form already is its own storage text.
    const std::string due = storage_day_number(document.due_date)
                                ? document.due_date
                                : date_to_storage(document.due_date);
    if (balance.oldest_late_due.empty() || due < balance.oldest_late_due)
      balance.oldest_late_due = due;
  }
}

std::vector<BuyerBalance> BalanceSums::take() && {
  std::vector<BuyerBalance> rows = std::move(state_->by_buyer).take();
  sort_by_name(rows);
  return rows;
}

std::vector<BuyerBalance> buyer_balances(const std::vector<ReceivableDocument>& documents,
                                         std::string_view today) {
  BalanceSums sums(today);
  for (const ReceivableDocument& document : documents) sums.add(document);
  return std::move(sums).take();
}

namespace {

// Lower case of the Latin and Cyrillic capitals; other characters as they are.
std::string folded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_code_point(text, [&](char32_t cp, std::string_view bytes) {
    if ((cp >= U'A' && cp <= U'Z') || (cp >= 0x410 && cp <= 0x42F)) {
      append_utf8(out, cp + 0x20);
    } else if (cp >= 0x400 && cp <= 0x40F) {
      append_utf8(out, cp + 0x50);
    } else {
      out += bytes;
    }
    return true;
  });
  return out;
}

}  // namespace

bool buyer_matches(const BuyerBalance& balance, std::string_view search) {
  if (search.empty()) return true;
  const std::string wanted = folded(search);
  return folded(balance.name).find(wanted) != std::string::npos ||
         folded(balance.tax_no).find(wanted) != std::string::npos;
}

void sort_balances(std::vector<BuyerBalance>& balances, BalanceColumn column, bool descending) {
  const auto amount = [column](const BuyerBalance& b) -> const Decimal& {
    switch (column) {
      case BalanceColumn::invoiced:
        return b.invoiced;
      case BalanceColumn::paid:
        return b.paid;
      case BalanceColumn::late:
        return b.late;
      default:
        return b.owed;
    }
  };
  const auto before = [&](const BuyerBalance& a, const BuyerBalance& b) {
    switch (column) {
      case BalanceColumn::name:
        return a.name < b.name;
      case BalanceColumn::tax_no:
        return a.tax_no < b.tax_no;
      case BalanceColumn::oldest_late_due: {
        // No late date reads as later than every date.
        if (a.oldest_late_due.empty() || b.oldest_late_due.empty())
          return !a.oldest_late_due.empty() && b.oldest_late_due.empty();
        return a.oldest_late_due < b.oldest_late_due;
      }
      default:
        return amount(a) < amount(b);
    }
  };
  if (descending) {
    std::stable_sort(balances.begin(), balances.end(),
                     [&](const BuyerBalance& a, const BuyerBalance& b) { return before(b, a); });
  } else {
    std::stable_sort(balances.begin(), balances.end(), before);
  }
}

BuyerBalance balance_totals(const std::vector<BuyerBalance>& balances) {
  BuyerBalance total;
  for (const BuyerBalance& row : balances) {
    total.invoiced += row.invoiced;
    total.paid += row.paid;
    total.owed += row.owed;
    total.late += row.late;
    total.overpaid += row.overpaid;
    total.documents += row.documents;
  }
  return total;
}

AgeBand age_band(std::string_view due_date, std::string_view as_at) {
  return band_as_at(due_date, day_number_or_none(as_at));
}

std::string_view age_band_text(AgeBand band) {
  switch (band) {
    case AgeBand::not_due: return "Не е достасано";
    case AgeBand::days_1_30: return "1–30 дена";
    case AgeBand::days_31_60: return "31–60";
    case AgeBand::days_61_90: return "61–90";
    case AgeBand::over_90: return "над 90";
  }
  return {};
}

struct AgeingSums::State {
  std::optional<long> as_at_day;
  Ageing result;
  ByBuyer<AgeingRow> by_buyer;
};

namespace {
// Sums of nothing show as amounts too: 0.00.
const Decimal ZERO{false, 0, -2};
}  // namespace

AgeingSums::AgeingSums(std::string_view as_at) : state_(std::make_unique<State>()) {
  state_->as_at_day = day_number_or_none(as_at);
  state_->result.as_at = std::string(as_at);
  state_->result.totals.fill(ZERO);
  state_->result.total = ZERO;
}
AgeingSums::~AgeingSums() = default;

void AgeingSums::add(const ReceivableDocument& document) {
  Ageing& result = state_->result;
  if (document.issue_date > result.as_at) return;
  const Decimal paid = paid_by(document, result.as_at);
  const Decimal amount = amount_by(document, result.as_at);
  if (paid >= amount) return;
  const Decimal open = amount - paid;
  bool fresh = false;
  AgeingRow& row = state_->by_buyer.row(document, fresh);
  if (fresh) {
    row.bands.fill(ZERO);
    row.total = ZERO;
  }
  const auto band = static_cast<std::size_t>(band_as_at(document.due_date, state_->as_at_day));
  row.bands[band] += open;
  row.total += open;
  result.totals[band] += open;
  result.total += open;
}

Ageing AgeingSums::take() && {
  Ageing result = std::move(state_->result);
  result.rows = std::move(state_->by_buyer).take();
  sort_by_name(result.rows);
  return result;
}

Ageing ageing(const std::vector<ReceivableDocument>& documents, std::string_view as_at) {
  AgeingSums sums(as_at);
  for (const ReceivableDocument& document : documents) sums.add(document);
  return std::move(sums).take();
}

BuyerCard buyer_card(const std::vector<ReceivableDocument>& documents, std::string_view key) {
  BuyerCard card;
  take_latest_buyer(documents, key, card);
  for (const ReceivableDocument& document : documents) {
    if (buyer_key(document.buyer_name, document.buyer_tax_no) != key) continue;
    CardLine& line = card.lines.emplace_back();
    line.kind = CardLine::Kind::invoice;
    line.date = document.issue_date;
    line.number = document.number;
    line.due_date = document.due_date;
    line.invoice_id = document.id;
    line.document_kind = document.kind;
    // The invoice's line carries what rounding the amount to pay adds, so
    // that the balance comes to what the buyer is asked for.
    const Decimal amount = full_amount(document);
    line.debit = amount;
    for (const ReceivedNote& note : document.notes) line.debit -= note.amount;
    card.invoiced += line.debit;
    for (const ReceivedNote& note : document.notes) {
      CardLine& changed = card.lines.emplace_back();
      changed.kind = CardLine::Kind::note;
      changed.document_kind = note.kind;
      changed.date = note.issue_date;
      changed.number = note.number;
      changed.reference = document.number;
      changed.invoice_id = note.id;
      if (note.amount.is_negative()) {
        changed.credit = -note.amount;
      } else {
        changed.debit = note.amount;
      }
      card.invoiced += note.amount;
    }
    Decimal paid;
    for (const ReceivedPayment& payment : document.payments) {
      CardLine& credit = card.lines.emplace_back();
      credit.kind = CardLine::Kind::payment;
      credit.date = payment.paid_on;
      credit.number = document.number;
      credit.note = payment.note;
      credit.payment_type = payment.payment_type;
      credit.invoice_id = document.id;
      credit.credit = payment.amount;
      paid += payment.amount;
    }
    card.paid += paid;
    if (paid > amount) card.overpaid += paid - amount;
  }
  // The payment lines of one invoice keep the order they were read in (by
  // date, then by id).
  std::stable_sort(card.lines.begin(), card.lines.end(), [](const CardLine& a, const CardLine& b) {
    return std::tie(a.date, a.kind, a.invoice_id) < std::tie(b.date, b.kind, b.invoice_id);
  });
  Decimal balance;
  for (CardLine& line : card.lines) {
    balance += line.debit;
    balance -= line.credit;
    line.balance = balance;
  }
  card.balance = card.invoiced - card.paid;
  return card;
}

OpenItems open_items(const std::vector<ReceivableDocument>& documents, std::string_view key,
                     std::string_view as_at) {
  std::vector<const ReceivableDocument*> own;
  for (const ReceivableDocument& document : documents) {
    if (buyer_key(document.buyer_name, document.buyer_tax_no) == key) own.push_back(&document);
  }
  OpenItems open = open_items_of(own, as_at);
  take_latest_buyer(documents, key, open);
  return open;
}

std::vector<OpenItems> every_open_items(const std::vector<ReceivableDocument>& documents,
                                        std::string_view as_at) {
  std::map<std::string, std::vector<const ReceivableDocument*>> by_key;
  for (const ReceivableDocument& document : documents) {
    by_key[buyer_key(document.buyer_name, document.buyer_tax_no)].push_back(&document);
  }
  std::vector<OpenItems> all;
  for (const auto& [key, own] : by_key) {
    OpenItems open = open_items_of(own, as_at);
    if (open.balance.is_zero()) continue;
    const ReceivableDocument* latest = own.front();
    for (const ReceivableDocument* document : own) {
      if (later(*document, latest->issue_date, latest->id)) latest = document;
    }
    open.key = key;
    open.name = latest->buyer_name;
    open.address = latest->buyer_address;
    open.tax_no = std::string(trimmed(latest->buyer_tax_no));
    all.push_back(std::move(open));
  }
  sort_by_name(all);
  return all;
}

OpenItems late_items(const OpenItems& open) {
  OpenItems late;
  late.key = open.key;
  late.name = open.name;
  late.address = open.address;
  late.tax_no = open.tax_no;
  late.as_at = open.as_at;
  for (const OpenItem& item : open.items) {
    if (item.days_late > 0 && item.owed > Decimal()) {
      late.items.push_back(item);
      late.balance += item.owed;
    }
  }
  return late;
}

}  // namespace fakturi
