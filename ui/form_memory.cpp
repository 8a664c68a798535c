#include "ui/form_memory.h"

#include "core/amounts.h"
#include "ui/string_conversions.h"

#include <QEvent>
#include <QLineEdit>
#include <QMetaObject>

#include <exception>
#include <utility>

namespace fakturi {
namespace {

const QString SEPARATOR = QStringLiteral("  ·  ");

// "1 200.00 ден." for a stored price; the text itself when it is no amount.
QString shown_price(const std::string& price) {
  if (!stored_amount(price)) return qstr(price);
  return qstr(display_amount(price)) + QStringLiteral(" ден.");
}

QString buyer_detail(const KnownBuyer& buyer) {
  QString detail = qstr(buyer.address);
  if (!buyer.tax_no.empty()) {
    if (!detail.isEmpty()) detail += SEPARATOR;
    detail += QStringLiteral("ЕДБ ") + qstr(buyer.tax_no);
  }
  return detail;
}

QString item_detail(const KnownItem& item) {
  QString detail = qstr(item.unit);
  if (!detail.isEmpty()) detail += SEPARATOR;
  return detail + shown_price(item.price) + SEPARATOR + QStringLiteral("ДДВ ") +
         qstr(item.vat_rate) + QStringLiteral(" %");
}

}  // namespace

struct FormMemory::Lists {
  std::vector<KnownBuyer> buyers;
  std::vector<KnownItem> items;
  std::vector<CompletionEntry> names;         // one per buyer, in list order
  std::vector<CompletionEntry> tax_numbers;   // one per buyer with a tax number
  std::vector<std::size_t> tax_number_buyer;  // the buyer of each tax number
  std::vector<CompletionEntry> descriptions;  // one per item, in list order
};

FormMemory::Lists FormMemory::make_lists(std::vector<KnownBuyer> buyers,
                                         std::vector<KnownItem> items) {
  Lists lists;
  lists.names.reserve(buyers.size());
  for (std::size_t i = 0; i < buyers.size(); ++i) {
    const KnownBuyer& buyer = buyers[i];
    lists.names.push_back(completion_entry(qstr(buyer.name), buyer_detail(buyer)));
    if (!buyer.tax_no.empty()) {
      lists.tax_numbers.push_back(completion_entry(qstr(buyer.tax_no), qstr(buyer.name)));
      lists.tax_number_buyer.push_back(i);
    }
  }
  lists.descriptions.reserve(items.size());
  for (const KnownItem& item : items) {
    lists.descriptions.push_back(completion_entry(qstr(item.description), item_detail(item)));
  }
  lists.buyers = std::move(buyers);
  lists.items = std::move(items);
  return lists;
}

FormMemory::FormMemory(const Store& db, QObject* parent)
    : QObject(parent),
      db_(db.reopen()),
      lists_(std::make_unique<Lists>()),
      names_(new CompletionModel(this)),
      tax_numbers_(new CompletionModel(this)),
      descriptions_(new CompletionModel(this)) {}

FormMemory::~FormMemory() = default;

const std::vector<KnownBuyer>& FormMemory::buyers() const { return lists_->buyers; }
const std::vector<KnownItem>& FormMemory::items() const { return lists_->items; }

void FormMemory::watch_window(QWidget* field) {
  if (window_ != nullptr || painted_) return;
  window_ = field->window();
  window_->installEventFilter(this);
  // A window that goes before it ever painted leaves nothing to wait for.
  connect(window_, &QObject::destroyed, this, [this] {
    window_ = nullptr;
    painted_ = true;
  });
}

void FormMemory::attach_buyer(QLineEdit* name, QLineEdit* address, QLineEdit* tax_no) {
  watch_window(name);
  attach_completion(name, names_, [this, address, tax_no](std::size_t entry) {
    const KnownBuyer& buyer = lists_->buyers.at(entry);
    address->setText(qstr(buyer.address));
    tax_no->setText(qstr(buyer.tax_no));
  });
  attach_completion(tax_no, tax_numbers_, [this, name, address](std::size_t entry) {
    const KnownBuyer& buyer = lists_->buyers.at(lists_->tax_number_buyer.at(entry));
    name->setText(qstr(buyer.name));
    address->setText(qstr(buyer.address));
  });
}

void FormMemory::attach_item(QLineEdit* description, QLineEdit* unit, QLineEdit* price,
                             QLineEdit* vat_rate) {
  watch_window(description);
  attach_completion(description, descriptions_, [this, unit, price, vat_rate](std::size_t entry) {
    const KnownItem& item = lists_->items.at(entry);
    unit->setText(qstr(item.unit));
    price->setText(qstr(item.price));
    vat_rate->setText(qstr(item.vat_rate));
  });
}

void FormMemory::refresh() {
  if (reading_) {
    read_again_ = true;
    return;
  }
  if (window_ != nullptr) {
    // The first read starts once the window has painted; see eventFilter.
    reading_ = true;
    return;
  }
  start_read();
}

bool FormMemory::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Paint) {
    window_->removeEventFilter(this);
    window_ = nullptr;
    painted_ = true;
    // Queued: the read starts after the frame that is being painted now.
    if (reading_) QMetaObject::invokeMethod(this, &FormMemory::start_read, Qt::QueuedConnection);
  }
  return QObject::eventFilter(watched, event);
}

void FormMemory::start_read() {
  reading_ = true;
  read_again_ = false;
  // One read at a time uses the handle: start waits for the previous one.
  reader_.start(
      this,
      [db = db_.get()] {
        return std::make_shared<Lists>(make_lists(db->known_buyers(), db->known_items()));
      },
      [this](std::shared_ptr<Lists> lists, const std::exception_ptr&) {
        // A failed read leaves no lists: they are an aid to typing, the form
        // works on without new ones, and the next save or deletion reads again.
        finish_read(std::move(lists));
      });
}

void FormMemory::finish_read(std::shared_ptr<Lists> lists) {
  if (lists) put(std::move(*lists));
  if (read_again_) {
    start_read();
    return;
  }
  reading_ = false;
}

void FormMemory::set_lists(std::vector<KnownBuyer> buyers, std::vector<KnownItem> items) {
  put(make_lists(std::move(buyers), std::move(items)));
}

void FormMemory::put(Lists lists) {
  *lists_ = std::move(lists);
  // The models keep the entries; the lists keep what choosing needs.
  names_->set_entries(std::exchange(lists_->names, {}));
  tax_numbers_->set_entries(std::exchange(lists_->tax_numbers, {}));
  descriptions_->set_entries(std::exchange(lists_->descriptions, {}));
}

}  // namespace fakturi
