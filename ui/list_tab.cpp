// The issued-invoices list: the search row, the table of stored invoices and
// the three actions on the selected invoice (PDF, correction, deletion).
#include "core/amounts.h"
#include "core/dates.h"
#include "ui/app.h"
#include "ui/failure_boxes.h"
#include "ui/invoice_table_model.h"
#include "ui/message_boxes.h"
#include "ui/qt_text.h"
#include "ui/widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace fakturi {
namespace {

const QString NOTHING_SELECTED_TITLE = QStringLiteral("Изберете фактура");

// Calls `action` for every event of `type` that reaches the watched object,
// before the object handles it; the object still handles it.
class EventHook final : public QObject {
 public:
  EventHook(QObject* watched, QEvent::Type type, std::function<void(QEvent*)> action)
      : QObject(watched), type_(type), action_(std::move(action)) {
    watched->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == type_) action_(event);
    return false;
  }

 private:
  QEvent::Type type_;
  std::function<void(QEvent*)> action_;
};

// The issued-invoices table.
// - A double click of the primary button anywhere in it reports itself after
//   the view has handled the clicks, so that the action sees the selection
//   the clicks left.
// - A press where there is no row leaves the selection as it was, so that a
//   double click below the rows acts on the rows the user had selected.
// - The columns share the width in the proportions of their starting widths,
//   so that all seven stay visible without a scroll bar.
class InvoiceView final : public QTreeView {
 public:
  explicit InvoiceView(QWidget* parent) : QTreeView(parent) {}

  std::function<void()> on_double_click;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    pressed_outside_rows_ = !indexAt(event->position().toPoint()).isValid();
    if (pressed_outside_rows_) return;
    QTreeView::mousePressEvent(event);
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    if (pressed_outside_rows_ && event->buttons() != Qt::NoButton) return;
    QTreeView::mouseMoveEvent(event);
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (pressed_outside_rows_) {
      pressed_outside_rows_ = false;
      return;
    }
    QTreeView::mouseReleaseEvent(event);
  }

  void mouseDoubleClickEvent(QMouseEvent* event) override {
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && on_double_click) on_double_click();
  }

  void resizeEvent(QResizeEvent* event) override {
    QTreeView::resizeEvent(event);
    fit_columns();
  }

 private:
  void fit_columns() {
    constexpr int COLUMNS = InvoiceTableModel::COLUMN_COUNT;
    const int available = viewport()->width();
    if (available <= 0) return;
    int nominal = 0;
    for (int i = 0; i < COLUMNS; ++i) nominal += InvoiceTableModel::column_width(i);
    std::array<int, COLUMNS> widths{};
    int start = 0;
    int used = 0;
    for (int i = 0; i < COLUMNS; ++i) {
      start += InvoiceTableModel::column_width(i);
      const int end = static_cast<int>(std::lround(double(start) * available / nominal));
      widths[i] = end - used;
      used = end;
    }
    // No heading is cut off: the buyer's column, the widest, gives up what
    // a narrower column needs for its heading.
    int lent = 0;
    for (int i = 0; i < COLUMNS; ++i) {
      const int heading = header()->sectionSizeHint(i);
      if (i != InvoiceTableModel::customer && widths[i] < heading) {
        lent += heading - widths[i];
        widths[i] = heading;
      }
    }
    widths[InvoiceTableModel::customer] =
        std::max(widths[InvoiceTableModel::customer] - lent,
                 header()->sectionSizeHint(InvoiceTableModel::customer));
    for (int i = 0; i < COLUMNS; ++i) setColumnWidth(i, widths[i]);
  }

  bool pressed_outside_rows_ = false;
};

// The id of the topmost selected row, or none when nothing is selected.
std::optional<std::int64_t> selected_invoice(const QTreeView& view,
                                             const InvoiceTableModel& model) {
  const QItemSelection selection = view.selectionModel()->selection();
  std::optional<int> top;
  for (const QItemSelectionRange& range : selection) {
    if (range.isValid() && (!top || range.top() < *top)) top = range.top();
  }
  if (!top || *top >= model.rowCount()) return std::nullopt;
  return model.id_at(*top);
}

void show_read_error(MessageBoxes& boxes, const DatabaseError& error) {
  show_store_error(boxes, StoreAction::read, error);
}

// True when every number text of the stored items reads as a decimal; a file
// edited by another tool may hold one that does not, and such an invoice
// cannot be corrected in the form, whose sums are worked out from them.
bool amounts_read(const std::vector<ItemRow>& items) {
  try {
    for (const ItemRow& item : items) {
      for (const std::string* text : {&item.quantity, &item.price, &item.vat_rate, &item.base,
                                      &item.vat_amount, &item.total}) {
        dec(*text);
      }
    }
    return true;
  } catch (const InvalidInput&) {
    return false;
  }
}

}  // namespace

void App::show_invoice_missing() {
  boxes().information(QStringLiteral("Фактурата не постои"),
                      QStringLiteral("Фактурата повеќе не постои во базата."));
}

void App::build_list() {
  auto* page = qobject_cast<QVBoxLayout*>(list_tab->layout());

  auto* top_row = new QHBoxLayout;
  top_row->setContentsMargins(0, 0, 0, 0);
  top_row->setSpacing(0);
  auto* search_caption = new QLabel(QStringLiteral("Пребарај"), list_tab);
  search = new CharEntry(35, list_tab);
  search->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  search_caption->setBuddy(search);
  auto* refresh_button = new QPushButton(QStringLiteral("Освежи"), list_tab);
  auto* delete_button = new QPushButton(QStringLiteral("Избриши избрана"), list_tab);
  auto* edit_button = new QPushButton(QStringLiteral("Корегирај избрана"), list_tab);
  auto* pdf_button = accent_button(QStringLiteral("Отвори PDF"), list_tab);
  top_row->addWidget(search_caption);
  top_row->addSpacing(8);
  top_row->addWidget(search);
  top_row->addSpacing(8);
  top_row->addWidget(refresh_button);
  top_row->addStretch(1);
  top_row->addWidget(delete_button);
  top_row->addSpacing(8);
  top_row->addWidget(edit_button);
  top_row->addSpacing(8);
  top_row->addWidget(pdf_button);
  page->addLayout(top_row);

  auto* view = new InvoiceView(list_tab);
  invoices = view;
  invoice_model = new InvoiceTableModel(view);
  invoices->setModel(invoice_model);
  invoices->setAccessibleName(QStringLiteral("Издадени фактури"));
  invoices->setRootIsDecorated(false);
  invoices->setItemsExpandable(false);
  invoices->setExpandsOnDoubleClick(false);
  invoices->setIndentation(0);
  invoices->setUniformRowHeights(true);
  invoices->setAllColumnsShowFocus(true);
  invoices->setSelectionMode(QAbstractItemView::ExtendedSelection);
  invoices->setSelectionBehavior(QAbstractItemView::SelectRows);
  invoices->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // No scroll bars; the wheel and the keys still scroll.
  invoices->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  invoices->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  invoices->header()->setStretchLastSection(false);
  invoices->header()->setSectionsMovable(false);
  for (int i = 0; i < InvoiceTableModel::COLUMN_COUNT; ++i) {
    invoices->setColumnWidth(i, InvoiceTableModel::column_width(i));
  }
  page->addSpacing(12);
  page->addWidget(invoices, 1);
  page->addSpacing(12);

  connect(refresh_button, &QPushButton::clicked, this, guarded([this] { refresh_list(); }));
  connect(pdf_button, &QPushButton::clicked, this, guarded([this] { print_selected(); }));
  connect(edit_button, &QPushButton::clicked, this, guarded([this] { edit_selected(); }));
  connect(delete_button, &QPushButton::clicked, this, guarded([this] { delete_selected(); }));
  // Every key release rebuilds, also one that leaves the text as it was.
  // Releases that the keyboard's auto-repeat makes while a key is held down
  // are skipped: the release of the key itself follows and rebuilds.
  new EventHook(search, QEvent::KeyRelease, [this](QEvent* event) {
    if (!static_cast<QKeyEvent*>(event)->isAutoRepeat()) run_guarded([this] { refresh_list(); });
  });
  view->on_double_click = guarded([this] { print_selected(); });
  // The heading row belongs to the table too; a double click there changes no
  // selection.
  new EventHook(invoices->header()->viewport(), QEvent::MouseButtonDblClick, [this](QEvent* event) {
    if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      run_guarded([this] { print_selected(); });
    }
  });
}

void App::refresh_list() {
  if (invoices == nullptr) return;
  std::vector<InvoiceSummary> rows;
  try {
    rows = db.list_invoice_summaries(utf8(search->text()));
  } catch (const DatabaseError& e) {
    invoice_model->clear();
    show_read_error(boxes(), e);
    return;
  }
  invoice_model->set_invoices(std::move(rows));
}

void App::edit_selected() {
  const std::optional<std::int64_t> id = selected_invoice(*invoices, *invoice_model);
  if (!id) {
    boxes().information(NOTHING_SELECTED_TITLE, QStringLiteral("Изберете фактура за корекција."));
    return;
  }
  std::optional<InvoiceRow> stored;
  std::vector<ItemRow> stored_items;
  try {
    std::tie(stored, stored_items) = db.invoice(*id);
  } catch (const DatabaseError& e) {
    show_read_error(boxes(), e);
    return;
  }
  if (!stored) {
    show_invoice_missing();
    return;
  }
  if (!amounts_read(stored_items)) {
    boxes().error(QStringLiteral("Фактурата не може да се корегира"),
                  QStringLiteral("Во базата кај фактурата %1 е зачуван износ, количина или стапка "
                                 "што не е број; можеби датотеката е менувана со друга програма.")
                      .arg(qstr(stored->number)));
    return;
  }

  editing_id = *id;
  number->setText(qstr(stored->number));
  issue_date->setText(qstr(date_to_display(stored->issue_date)));
  due_date->setText(qstr(date_to_display(stored->due_date)));
  customer->setText(qstr(stored->customer_name));
  customer_address->setText(qstr(stored->customer_address));
  customer_tax->setText(qstr(stored->customer_tax_no));
  note->clear();
  note->insertPlainText(qstr(stored->note));
  items->clear();
  for (const ItemRow& item : stored_items) {
    auto* row = new QTreeWidgetItem(items);
    const std::string* texts[] = {&item.description, &item.unit, &item.quantity,   &item.price,
                                  &item.vat_rate,    &item.base, &item.vat_amount, &item.total};
    for (int column = 0; column < 8; ++column) row->setText(column, qstr(*texts[column]));
  }
  update_total();
  setWindowTitle(QStringLiteral("Tovel фактури — корекција на ") + qstr(stored->number));
  tabs->setCurrentWidget(new_tab);
}

void App::delete_selected() {
  const std::optional<std::int64_t> id = selected_invoice(*invoices, *invoice_model);
  if (!id) {
    boxes().information(NOTHING_SELECTED_TITLE, QStringLiteral("Изберете фактура за бришење."));
    return;
  }
  std::optional<InvoiceRow> stored;
  try {
    stored = db.invoice(*id).first;
  } catch (const DatabaseError& e) {
    show_read_error(boxes(), e);
    return;
  }
  if (!stored) {
    show_invoice_missing();
    return;
  }
  const QString question = QStringLiteral("Сигурно сакате да ја избришете фактурата ") +
                           qstr(stored->number) + QStringLiteral("?\n\nОва не може да се врати.");
  if (!boxes().ask_yes_no(QStringLiteral("Потврда за бришење"), question)) return;
  try {
    db.delete_invoice(*id);
  } catch (const DatabaseError& e) {
    show_store_error(boxes(), StoreAction::remove, e);
    return;
  }
  if (editing_id == *id) reset();
  refresh_list();
}

void App::print_selected() {
  const std::optional<std::int64_t> id = selected_invoice(*invoices, *invoice_model);
  if (!id) {
    boxes().information(NOTHING_SELECTED_TITLE, QStringLiteral("Изберете фактура од списокот."));
    return;
  }
  open_invoice(*id);
}

}  // namespace fakturi
