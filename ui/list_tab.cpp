#include "ui/list_tab.h"

#include "core/amounts.h"
#include "core/dates.h"
#include "core/paths.h"
#include "core/payment_status.h"
#include "efaktura/code_lists.h"
#include "efaktura/from_invoice.h"
#include "efaktura/workflow.h"
#include "ui/efaktura_actions.h"
#include "ui/failure_boxes.h"
#include "ui/handler_guard.h"
#include "ui/invoice_table_model.h"
#include "ui/message_boxes.h"
#include "ui/note_dialog.h"
#include "ui/open_invoice.h"
#include "ui/payment_dialog.h"
#include "ui/string_conversions.h"
#include "ui/widgets.h"
#include "workflows/document_kinds.h"
#include "workflows/invoice_deletion.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <string>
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

// The selection of the issued-invoices table: a light blue under black text,
// so that a row's own red stays readable when it is selected (a contrast of
// 16:1 for black, 5:1 for InvoiceTableModel::overdue_colour()).
const QColor SELECTION_COLOUR(0xcc, 0xe4, 0xf7);

// Paints a cell in its row's own text colour also when it is selected: the
// style would paint every selected cell in the selection's text colour, and
// an overdue invoice would lose its red exactly when the user picks it.
class RowColourDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant foreground = index.data(Qt::ForegroundRole);
    if (foreground.canConvert<QBrush>()) {
      option->palette.setBrush(QPalette::HighlightedText, qvariant_cast<QBrush>(foreground));
    }
  }
};

// The total still owed as the line under the table shows it.
QString owed_text(const Decimal& owed) {
  return QStringLiteral("Вкупно останува: ") + qstr(display_amount(owed)) + QStringLiteral(" ден.");
}

// The part of it that is late, shown beside it.
QString late_text(const Decimal& late) {
  return QStringLiteral("Вкупно задоцнето: ") + qstr(display_amount(late)) + QStringLiteral(" ден.");
}

// " на вкупен износ од 1 234.50 ден" for payments that come to `paid`, or
// nothing when a stored amount is no number or the sum too large to show.
QString paid_sum_text(const std::optional<Decimal>& paid) {
  try {
    if (paid)
      return QStringLiteral(" на вкупен износ од ") + qstr(fmt(*paid)) + QStringLiteral(" ден");
  } catch (const InvalidInput&) {
  }
  return {};
}

}  // namespace

// The issued-invoices table.
// - A double click of the primary button anywhere in it reports itself after
//   the view has handled the clicks, so that the action sees the selection
//   the clicks left.
// - A press where there is no row leaves the selection as it was, so that a
//   double click below the rows acts on the rows the user had selected.
// - The columns shown share the width in the proportions of their starting
//   widths, so that all stay visible without a scroll bar; where the window
//   is too narrow for all, the VAT, the amount before it and what was paid
//   give way, in that order.
class InvoiceView final : public QTreeView {
 public:
  explicit InvoiceView(QWidget* parent) : QTreeView(parent) {}

  std::function<void()> on_double_click;

  // The id of the topmost selected row; none when nothing is selected.
  std::optional<std::int64_t> selected_invoice(const InvoiceTableModel& model) const {
    std::optional<int> top;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
      if (range.isValid() && (!top || range.top() < *top)) top = range.top();
    }
    if (!top || *top >= model.rowCount()) return std::nullopt;
    return model.id_at(*top);
  }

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
    constexpr int BUYER = InvoiceTableModel::customer;
    constexpr int KIND = InvoiceTableModel::kind;
    // What each column needs so that no heading and no status or usual
    // amount is cut off; the buyer's names are elided, and the kind's column
    // gives way down to its shortest name.
    std::array<int, COLUMNS> needed{};
    std::array<bool, COLUMNS> shown = wanted_;
    // The heading of a hidden section has no size hint: the columns wanted
    // are shown first, those left out hidden again below.
    for (int i = 0; i < COLUMNS; ++i) {
      if (shown[i] && isColumnHidden(i)) setColumnHidden(i, false);
    }
    // The width that shows every column whole: the kind's longest name, and
    // room for a buyer's name of about twenty letters.
    int total_needed = 0;
    for (int i = 0; i < COLUMNS; ++i) {
      needed[i] =
          std::max(header()->sectionSizeHint(i), cell_width(InvoiceTableModel::widest_text(i)));
      if (shown[i]) {
        total_needed += i == KIND    ? std::max(needed[i], longest_kind_width())
                        : i == BUYER ? std::max(needed[i], BUYER_ROOM)
                                     : needed[i];
      }
    }
    // A window too narrow for that leaves out the VAT, then the amount
    // before it, and last what was paid: the total and what is owed stay.
    for (const int column : {int(InvoiceTableModel::vat), int(InvoiceTableModel::base),
                             int(InvoiceTableModel::paid)}) {
      if (total_needed <= available) break;
      if (!shown[column]) continue;
      shown[column] = false;
      total_needed -= needed[column];
    }
    for (int i = 0; i < COLUMNS; ++i) {
      if (isColumnHidden(i) == shown[i]) setColumnHidden(i, !shown[i]);
    }
    // The columns shown share the width in the proportions of their starting widths.
    std::array<int, COLUMNS> nominal_widths{};
    int nominal = 0;
    for (int i = 0; i < COLUMNS; ++i) {
      nominal_widths[i] = shown[i] ? InvoiceTableModel::column_width(i) : 0;
      nominal += nominal_widths[i];
    }
    std::array<int, COLUMNS> widths{};
    int start = 0;
    int used = 0;
    for (int i = 0; i < COLUMNS; ++i) {
      start += nominal_widths[i];
      const int end = static_cast<int>(std::lround(double(start) * available / nominal));
      widths[i] = end - used;
      used = end;
    }
    // The buyer's column, the widest, gives up what a narrower column needs.
    // The kind's column then takes from what the buyer can spare so far as
    // the longest name of a kind needs, and in a narrow window gives way
    // too, down to the shortest.
    int lent = 0;
    for (int i = 0; i < COLUMNS; ++i) {
      if (shown[i] && i != BUYER && i != KIND && widths[i] < needed[i]) {
        lent += needed[i] - widths[i];
        widths[i] = needed[i];
      }
    }
    int spare = std::max(0, widths[BUYER] - needed[BUYER]);
    const int lent_by_buyer = std::min(lent, spare);
    widths[BUYER] -= lent_by_buyer;
    spare -= lent_by_buyer;
    lent -= lent_by_buyer;
    const int grown = std::min(spare, std::max(0, longest_kind_width() - widths[KIND]));
    widths[BUYER] -= grown;
    widths[KIND] += grown;
    const int lent_by_kind = std::min(lent, std::max(0, widths[KIND] - needed[KIND]));
    widths[KIND] -= lent_by_kind;
    for (int i = 0; i < COLUMNS; ++i) {
      if (shown[i]) setColumnWidth(i, widths[i]);
    }
  }

 public:
  // Shows `column` where the width allows it, or hides it, and shares the
  // width again.
  void show_column(int column, bool shown) {
    if (wanted_[static_cast<std::size_t>(column)] == shown) return;
    wanted_[static_cast<std::size_t>(column)] = shown;
    if (!shown) setColumnHidden(column, true);
    fit_columns();
  }

 private:
  static constexpr int BUYER_ROOM = 150;
  std::array<bool, InvoiceTableModel::COLUMN_COUNT> wanted_ = [] {
    std::array<bool, InvoiceTableModel::COLUMN_COUNT> all{};
    all.fill(true);
    return all;
  }();

  // The width of the longest name of a kind in the kind's column.
  int longest_kind_width() const {
    int widest = 0;
    for (const DocumentKind kind : ALL_KINDS) {
      widest = std::max(widest, cell_width(qstr(kind_name(kind))));
    }
    return widest;
  }

  // The width the style draws a cell of `text` in whole, its margins included.
  int cell_width(const QString& text) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = text;
    return style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width();
  }

  bool pressed_outside_rows_ = false;
};

ListTab::ListTab(const TabContext& context, QWidget* parent) : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("list_tab"));
  build_list();
}

ListTab::~ListTab() = default;

void ListTab::build_list() {
  page_layout(this);
  build_top_row();
  build_kind_row();
  build_table();
  connect_actions();
  // The search field and "Освежи" lead to the table before the buttons that
  // act on its selection.
  chain_tab_order({search_, refresh_button_, only_unpaid_, only_late_, kind_filter_, invoices_, delete_button_,
                   edit_button_, payment_button_, pdf_button_, mail_button_, credit_button_,
                   debit_button_, storno_button_, invoice_button_, efaktura_export_button_,
                   efaktura_send_button_, efaktura_status_button_});
}

// The filter by kind and the actions that issue a document referring to the
// selected one.
void ListTab::build_kind_row() {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 8, 0, 0);
  row->setSpacing(0);
  auto* caption = new QLabel(QStringLiteral("Вид"), this);
  kind_filter_ = new QComboBox(this);
  kind_filter_->setObjectName(QStringLiteral("kind_filter"));
  kind_filter_->setAccessibleName(QStringLiteral("Вид на документ"));
  caption->setBuddy(kind_filter_);
  kind_filter_->addItem(QStringLiteral("Сите"), -1);
  for (const DocumentKind kind : ALL_KINDS) {
    kind_filter_->addItem(qstr(kind_name(kind)), static_cast<int>(kind));
  }
  credit_button_ = new QPushButton(QStringLiteral("Книжно одобрение…"), this);
  debit_button_ = new QPushButton(QStringLiteral("Книжно задолжение…"), this);
  storno_button_ = new QPushButton(QStringLiteral("Сторнирај…"), this);
  invoice_button_ = new QPushButton(QStringLiteral("Издај фактура"), this);
  row->addWidget(caption);
  row->addSpacing(8);
  row->addWidget(kind_filter_);
  row->addStretch(1);
  for (QPushButton* button :
       {mail_button_, credit_button_, debit_button_, storno_button_, invoice_button_}) {
    row->addSpacing(8);
    row->addWidget(button);
  }
  static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

void ListTab::build_top_row() {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* caption = new QLabel(QStringLiteral("Пребарај"), this);
  search_ = new CharEntry(35, this);
  search_->setObjectName(QStringLiteral("search"));
  search_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  caption->setBuddy(search_);
  refresh_button_ = new QPushButton(QStringLiteral("Освежи"), this);
  only_unpaid_ = new QCheckBox(QStringLiteral("Само неплатени"), this);
  only_unpaid_->setObjectName(QStringLiteral("only_unpaid"));
  only_late_ = new QCheckBox(QStringLiteral("Само задоцнети"), this);
  only_late_->setObjectName(QStringLiteral("only_late"));
  only_late_->setToolTip(
      QStringLiteral("Фактури со неплатен остаток чиј рок за плаќање истекол до денес."));
  delete_button_ = new QPushButton(QStringLiteral("Избриши избрана"), this);
  edit_button_ = new QPushButton(QStringLiteral("Корегирај избрана"), this);
  payment_button_ = new QPushButton(QStringLiteral("Плаќање…"), this);
  pdf_button_ = accent_button(QStringLiteral("Отвори PDF"), this);
  mail_button_ = new QPushButton(QStringLiteral("Испрати по е-пошта…"), this);
  row->addWidget(caption);
  row->addSpacing(8);
  row->addWidget(search_);
  row->addSpacing(8);
  row->addWidget(refresh_button_);
  row->addSpacing(12);
  row->addWidget(only_unpaid_);
  row->addSpacing(12);
  row->addWidget(only_late_);
  row->addStretch(1);
  row->addWidget(delete_button_);
  row->addSpacing(8);
  row->addWidget(edit_button_);
  row->addSpacing(8);
  row->addWidget(payment_button_);
  row->addSpacing(8);
  row->addWidget(pdf_button_);
  static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

void ListTab::build_table() {
  invoices_ = new InvoiceView(this);
  model_ = new InvoiceTableModel(invoices_);
  invoices_->setModel(model_);
  invoices_->setItemDelegate(new RowColourDelegate(invoices_));
  QPalette palette = invoices_->palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Highlight, SELECTION_COLOUR);
    palette.setColor(group, QPalette::HighlightedText, Qt::black);
  }
  invoices_->setPalette(palette);
  invoices_->setObjectName(QStringLiteral("invoices"));
  invoices_->setAccessibleName(QStringLiteral("Издадени фактури"));
  read_only_table(invoices_, true);
  // No scroll bars; the wheel and the keys still scroll.
  invoices_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  invoices_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  invoices_->header()->setStretchLastSection(false);
  for (int i = 0; i < InvoiceTableModel::COLUMN_COUNT; ++i) {
    invoices_->setColumnWidth(i, InvoiceTableModel::column_width(i));
  }
  // A click on a heading sorts by its column, a second the other way, a
  // third back to the list's own order, newest first.
  QHeaderView* heading = invoices_->header();
  heading->setSortIndicatorClearable(true);
  heading->setSortIndicator(-1, Qt::AscendingOrder);
  heading->setSortIndicatorShown(true);
  heading->setSectionsClickable(true);
  invoices_->setSortingEnabled(true);
  // Shown while e-Faktura is on (refresh_list).
  invoices_->show_column(InvoiceTableModel::efaktura_status, false);
  auto* page = static_cast<QVBoxLayout*>(layout());
  page->addSpacing(12);
  page->addWidget(invoices_, 1);
  page->addSpacing(12);
  owed_total_ = new QLabel(this);
  owed_total_->setObjectName(QStringLiteral("owed_total"));
  owed_total_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont bold = owed_total_->font();
  bold.setBold(true);
  owed_total_->setFont(bold);
  late_total_ = new QLabel(this);
  late_total_->setObjectName(QStringLiteral("late_total"));
  late_total_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  late_total_->setFont(bold);
  auto* totals = new QHBoxLayout;
  totals->setContentsMargins(0, 0, 0, 0);
  totals->addStretch(1);
  totals->addWidget(late_total_);
  totals->addSpacing(24);
  totals->addWidget(owed_total_);
  page->addLayout(totals);
  build_efaktura_row();
}

void ListTab::build_efaktura_row() {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 8, 0, 0);
  efaktura_export_button_ = new QPushButton(QStringLiteral("Извези за е-Фактура…"), this);
  efaktura_send_button_ = new QPushButton(QStringLiteral("Испрати во е-Фактура"), this);
  efaktura_status_button_ = new QPushButton(QStringLiteral("Статус е-Фактура"), this);
  efaktura_export_button_->setObjectName(QStringLiteral("efaktura_export"));
  efaktura_send_button_->setObjectName(QStringLiteral("efaktura_send"));
  efaktura_status_button_->setObjectName(QStringLiteral("efaktura_status"));
  row->addWidget(efaktura_export_button_);
  row->addSpacing(8);
  row->addWidget(efaktura_send_button_);
  row->addSpacing(8);
  row->addWidget(efaktura_status_button_);
  row->addStretch(1);
  static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

EfakturaActions& ListTab::efaktura() {
  if (!efaktura_) {
    efaktura_ = std::make_unique<EfakturaActions>(context_.db, boxes(), context_.services.dialogs);
  }
  return *efaktura_;
}

void ListTab::connect_actions() {
  const HandlerGuard& guard = context_.guard;
  connect(refresh_button_, &QPushButton::clicked, this, guard.slot([this] { refresh_list(); }));
  connect(pdf_button_, &QPushButton::clicked, this, guard.slot([this] { print_selected(); }));
  connect(mail_button_, &QPushButton::clicked, this, guard.slot([this] { mail_selected(); }));
  connect(edit_button_, &QPushButton::clicked, this, guard.slot([this] { edit_selected(); }));
  connect(delete_button_, &QPushButton::clicked, this, guard.slot([this] { delete_selected(); }));
  connect(payment_button_, &QPushButton::clicked, this, guard.slot([this] { payment_selected(); }));
  const QString choose = QStringLiteral("Изберете фактура за е-Фактура.");
  connect(efaktura_export_button_, &QPushButton::clicked, this, guard.slot([this, choose] {
    if (const auto id = selected_or_tell(choose)) efaktura().export_invoice(*id);
  }));
  // The column shows what was sent and what the gateway last said.
  connect(efaktura_send_button_, &QPushButton::clicked, this, guard.slot([this, choose] {
    if (const auto id = selected_or_tell(choose)) {
      efaktura().send_invoice(*id);
      refresh_keeping(*id);
    }
  }));
  connect(efaktura_status_button_, &QPushButton::clicked, this, guard.slot([this, choose] {
    if (const auto id = selected_or_tell(choose)) {
      efaktura().refresh_status(*id);
      refresh_keeping(*id);
    }
  }));
  connect(only_unpaid_, &QCheckBox::toggled, this, guard.slot([this] { refresh_list(); }));
  connect(only_late_, &QCheckBox::toggled, this, guard.slot([this] { refresh_list(); }));
  connect(kind_filter_, &QComboBox::currentIndexChanged, this,
          guard.slot([this] { refresh_list(); }));
  connect(credit_button_, &QPushButton::clicked, this,
          guard.slot([this] { note_selected(DocumentKind::credit_note); }));
  connect(debit_button_, &QPushButton::clicked, this,
          guard.slot([this] { note_selected(DocumentKind::debit_note); }));
  connect(storno_button_, &QPushButton::clicked, this, guard.slot([this] { cancel_selected(); }));
  connect(invoice_button_, &QPushButton::clicked, this,
          guard.slot([this] { invoice_from_selected(); }));
  // Every key release rebuilds, also one that leaves the text as it was.
  // Releases that the keyboard's auto-repeat makes while a key is held down
  // are skipped: the release of the key itself follows and rebuilds.
  new EventHook(search_, QEvent::KeyRelease, [this](QEvent* event) {
    if (!static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
      context_.guard.run([this] { refresh_list(); });
    }
  });
  invoices_->on_double_click = guard.slot([this] { print_selected(); });
  // The heading row belongs to the table too; a double click there changes
  // no selection.
  new EventHook(invoices_->header()->viewport(), QEvent::MouseButtonDblClick,
                [this](QEvent* event) {
                  if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                    context_.guard.run([this] { print_selected(); });
                  }
                });
}

void ListTab::refresh_list() {
  // One day for what counts as paid and for what is overdue.
  const std::string today = today_storage();
  const bool only_late = only_late_->isChecked();
  InvoiceList list;
  std::map<std::int64_t, EfakturaRecord> sent;
  bool efaktura_on = false;
  try {
    // A late invoice is one not fully paid.
    list = context_.db.list_invoices_with_payments(
        utf8(search_->text()), only_unpaid_->isChecked() || only_late, today);
    efaktura_on = efaktura::efaktura_settings(context_.db.settings()).enabled;
    sent = context_.db.efaktura_records();
  } catch (const DatabaseError& e) {
    model_->clear();
    owed_total_->clear();
    late_total_->clear();
    show_store_error(boxes(), StoreAction::read, e);
    return;
  }
  if (const int kind = kind_filter_->currentData().toInt(); kind >= 0) {
    std::erase_if(list.rows,
                  [kind](const InvoiceListRow& row) { return static_cast<int>(row.kind) != kind; });
  }
  if (only_late) {
    std::erase_if(list.rows, [&](const InvoiceListRow& row) {
      return !late(row, list.round_payable, today);
    });
  }
  owed_total_->setText(owed_text(total_owed(list.rows, list.round_payable)));
  late_total_->setText(late_text(total_late(list.rows, list.round_payable, today)));
  // A sent invoice stays in view also after e-Faktura was turned off.
  invoices_->show_column(InvoiceTableModel::efaktura_status, efaktura_on || !sent.empty());
  model_->set_invoices(std::move(list), today, std::move(sent));
}

void ListTab::refresh_keeping(std::int64_t id) {
  refresh_list();
  if (const std::optional<int> row = model_->row_of(id)) {
    invoices_->setCurrentIndex(model_->index(*row, 0));
  }
}

std::optional<std::int64_t> ListTab::selected_or_tell(const QString& hint) {
  const std::optional<std::int64_t> id = invoices_->selected_invoice(*model_);
  if (!id) boxes().information(NOTHING_SELECTED_TITLE, hint);
  return id;
}

void ListTab::edit_selected() {
  const std::optional<std::int64_t> id =
      selected_or_tell(QStringLiteral("Изберете фактура за корекција."));
  if (!id) return;
  CorrectionStart start;
  try {
    start = start_correction(context_.db, *id);
  } catch (const DatabaseError& e) {
    show_store_error(boxes(), StoreAction::read, e);
    return;
  }
  if (start.kind == CorrectionStart::allowed) {
    efaktura::Readiness ready;
    try {
      ready = efaktura::ready_to_correct_in_place(context_.db, *id);
    } catch (const DatabaseError& e) {
      show_store_error(boxes(), StoreAction::read, e);
      return;
    }
    if (ready.refusal == efaktura::Refusal::none) {
      emit correction_requested(*id);
    } else if (ready.by_correction) {
      ask_correction(*id);
    } else {
      efaktura().refuse_correction(*id);
    }
    return;
  }
  const QString title = QStringLiteral("Документот не може да се корегира");
  if (start.kind == CorrectionStart::refused) {
    boxes().error(title, qstr(start.refusal));
    return;
  }
  const int choice =
      boxes().choose(title, qstr(start.refusal),
                     {QStringLiteral("Книжно одобрение…"), QStringLiteral("Книжно задолжение…"),
                      QStringLiteral("Откажи")});
  if (choice == 0) open_note(*id, DocumentKind::credit_note);
  if (choice == 1) open_note(*id, DocumentKind::debit_note);
}

void ListTab::ask_correction(std::int64_t id) {
  auto* dialog = new QDialog(this);
  dialog->setObjectName(QStringLiteral("correction_dialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QStringLiteral("Корекција на фактура"));
  auto* layout = new QVBoxLayout(dialog);
  auto* text = new QLabel(
      QStringLiteral("Фактурата е испратена во е-Фактура и не се менува на место. Корекцијата "
                     "се издава како нова фактура со свој број, која ја заменува испратената."),
      dialog);
  text->setWordWrap(true);
  layout->addWidget(text);
  auto* form = new QFormLayout;
  auto* reasons = new QComboBox(dialog);
  reasons->setObjectName(QStringLiteral("correction_reason"));
  reasons->setAccessibleName(QStringLiteral("Причина за корекција"));
  for (const efaktura::CodedText& reason : efaktura::code_lists().correction_reasons) {
    reasons->addItem(qstr(reason.code + " — " + reason.text), qstr(reason.code));
  }
  auto* comment = new QLineEdit(dialog);
  comment->setObjectName(QStringLiteral("correction_comment"));
  comment->setAccessibleName(QStringLiteral("Опис на причината"));
  form->addRow(QStringLiteral("Причина"), reasons);
  form->addRow(QStringLiteral("Опис"), comment);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(dialog);
  buttons->addButton(QStringLiteral("Отвори корекција"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("Откажи"), QDialogButtonBox::RejectRole);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  connect(buttons, &QDialogButtonBox::accepted, dialog,
          context_.guard.slot([this, dialog, reasons, comment, id] {
            const std::string code = utf8(reasons->currentData().toString());
            const std::string reason = utf8(comment->text());
            CorrectionCopy start;
            try {
              start = start_correction_copy(context_.db, id, code, reason,
                                       date_to_storage(today_display()));
            } catch (const DatabaseError& e) {
              show_store_error(boxes(), StoreAction::read, e);
              return;
            } catch (const InvalidInput& e) {
              boxes().error(QStringLiteral("Корекцијата не може да се издаде"), failure_text(e));
              return;
            }
            if (start.kind == CorrectionCopy::gone) {
              dialog->reject();
              show_invoice_missing(boxes());
              return;
            }
            // A missing description stays in the dialog to be typed; other
            // refusals close it.
            if (start.kind == CorrectionCopy::refused) {
              boxes().error(QStringLiteral("Корекцијата не може да се издаде"),
                            qstr(start.refusal));
              if (!(code == "C08" && strip_white_space(reason).empty())) dialog->reject();
              return;
            }
            dialog->accept();
            emit correction_copy_requested(id, code, reason);
          }));
  dialog->open();
}

void ListTab::note_selected(DocumentKind kind) {
  const QString hint =
      kind == DocumentKind::credit_note
          ? QStringLiteral("Изберете ја фактурата кон која се издава книжното одобрение.")
          : QStringLiteral("Изберете ја фактурата кон која се издава книжното задолжение.");
  if (const auto id = selected_or_tell(hint)) open_note(*id, kind);
}

void ListTab::open_note(std::int64_t id, DocumentKind kind) {
  NoteStart start;
  try {
    start = start_note(context_.db, id, kind, today_storage());
  } catch (const DatabaseError& e) {
    show_store_error(boxes(), StoreAction::read, e);
    return;
  }
  switch (start.kind) {
    case NoteStart::gone:
      show_invoice_missing(boxes());
      return;
    case NoteStart::refused:
      boxes().error(qstr(kind_name(kind)) + QStringLiteral(" не може да се издаде"),
                    qstr(start.refusal));
      return;
    case NoteStart::ready:
      break;
  }
  auto* dialog = new NoteDialog(context_, std::move(start), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &NoteDialog::issued, this, [this](std::int64_t note) {
    context_.guard.run([this, note] { document_stored(note); });
  });
  dialog->open();
}

void ListTab::cancel_selected() {
  const std::optional<std::int64_t> id =
      selected_or_tell(QStringLiteral("Изберете фактура за сторнирање."));
  if (!id) return;
  CancellationStart start;
  try {
    start = start_cancellation(context_.db, *id);
  } catch (const DatabaseError& e) {
    show_store_error(boxes(), StoreAction::read, e);
    return;
  }
  const InvoiceRow& stored = start.stored;
  switch (start.kind) {
    case CancellationStart::gone:
      show_invoice_missing(boxes());
      return;
    case CancellationStart::not_an_invoice:
      boxes().error(QStringLiteral("Документот не може да се сторнира"),
                    QStringLiteral("Се сторнираат само фактури и книжни документи; ") +
                        qstr(stored.number) + QStringLiteral(" е ") +
                        qstr(kind_name(stored.kind)).toLower() + QLatin1Char('.'));
      return;
    case CancellationStart::ready:
      break;
  }
  auto* dialog = new StornoDialog(context_, *id, qstr(stored.number), stored.kind, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &StornoDialog::issued, this, [this](std::int64_t storno) {
    context_.guard.run([this, storno] { document_stored(storno); });
  });
  dialog->open();
}

void ListTab::invoice_from_selected() {
  const std::optional<std::int64_t> id =
      selected_or_tell(QStringLiteral("Изберете профактура од која се издава фактура."));
  if (!id) return;
  ProformaStart start;
  try {
    start = start_from_proforma(context_.db, *id);
  } catch (const DatabaseError& e) {
    show_store_error(boxes(), StoreAction::read, e);
    return;
  }
  const QString title = QStringLiteral("Фактура не може да се издаде");
  switch (start.kind) {
    case ProformaStart::gone:
      show_invoice_missing(boxes());
      return;
    case ProformaStart::not_a_proforma:
      boxes().error(title, QStringLiteral("„Издај фактура“ издава фактура од профактура; ") +
                               qstr(start.stored.number) + QStringLiteral(" не е профактура."));
      return;
    case ProformaStart::already_invoiced:
      boxes().error(title, QStringLiteral("Профактурата ") + qstr(start.stored.number) +
                               QStringLiteral(" е веќе фактурирана (") + qstr(start.status) +
                               QStringLiteral(")."));
      return;
    case ProformaStart::ready:
      break;
  }
  emit proforma_invoice_requested(*id);
}

void ListTab::document_stored(std::int64_t id) {
  emit document_issued();
  refresh_list();
  if (const std::optional<int> row = model_->row_of(id)) {
    invoices_->setCurrentIndex(model_->index(*row, 0));
  }
}

void ListTab::delete_selected() {
  const std::optional<std::int64_t> id =
      selected_or_tell(QStringLiteral("Изберете фактура за бришење."));
  if (!id) return;
  std::optional<DeletionQuestion> question;
  try {
    question = prepare_deletion(context_.db, *id);
  } catch (const DatabaseError& e) {
    show_store_error(boxes(), StoreAction::read, e);
    return;
  }
  // Asked again when another copy changed the payments while the question
  // was open: a yes covers only the payments it named.
  while (question) {
    if (!question->refusal.empty()) {
      boxes().error(QStringLiteral("Документот не е избришан"), qstr(question->refusal));
      return;
    }
    QString text = QStringLiteral("Сигурно сакате да ја избришете фактурата ") +
                   qstr(question->number) + QStringLiteral("?\n\n");
    // The payments go with the invoice; recorded money should not vanish unsaid.
    if (!question->payments.empty()) {
      text += QStringLiteral("Со фактурата ќе се избришат и евидентираните плаќања") +
              paid_sum_text(question->paid) + QStringLiteral(".\n\n");
    }
    text += QStringLiteral("Ова не може да се врати.");
    if (!boxes().ask_yes_no(QStringLiteral("Потврда за бришење"), text)) return;
    DeletionOutcome outcome;
    try {
      outcome = fakturi::delete_invoice(context_.db, *question);
    } catch (const DatabaseError& e) {
      show_store_error(boxes(), StoreAction::remove, e);
      return;
    } catch (const RefusedChange& e) {
      boxes().error(QStringLiteral("Документот не е избришан"), failure_text(e));
      return;
    }
    if (outcome.kind == DeletionOutcome::deleted) {
      emit invoice_deleted(*id);
      refresh_list();
      return;
    }
    if (outcome.kind == DeletionOutcome::gone) break;
    question = std::move(outcome.again);
  }
  show_invoice_missing(boxes());
}

void ListTab::print_selected() {
  if (const auto id = selected_or_tell(QStringLiteral("Изберете фактура од списокот."))) {
    open_invoice(*id);
  }
}

void ListTab::payment_selected() {
  const std::optional<std::int64_t> id =
      selected_or_tell(QStringLiteral("Изберете фактура за плаќање."));
  if (!id) return;
  PaymentStart start;
  try {
    start = start_payment(context_.db, *id);
  } catch (const DatabaseError& e) {
    show_store_error(boxes(), StoreAction::read, e);
    return;
  }
  switch (start.kind) {
    case PaymentStart::gone:
      show_invoice_missing(boxes());
      return;
    case PaymentStart::refused:
      boxes().error(QStringLiteral("Плаќањето не може да се евидентира"), qstr(start.refusal));
      return;
    case PaymentStart::ready:
      break;
  }
  // Window-modal and not waited for: the event loop goes on, and the table
  // behind the dialog shows each change as it is made.
  auto* dialog = new PaymentDialog(context_, std::move(start.stored), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  const std::int64_t invoice = *id;
  connect(dialog, &PaymentDialog::payments_changed, this, context_.guard.slot([this, invoice] {
    refresh_list();
    if (const std::optional<int> row = model_->row_of(invoice)) {
      invoices_->setCurrentIndex(model_->index(*row, 0));
    }
  }));
  dialog->open();
}

void ListTab::mail_selected() {
  if (const auto id = selected_or_tell(QStringLiteral("Изберете фактура од списокот."))) {
    mail_invoice(context_, *id);
  }
}

void ListTab::open_invoice(std::int64_t id) { fakturi::open_invoice(context_, id); }

}  // namespace fakturi
