// The issued-invoices tab: the search row with the filter to invoices not
// fully paid and the filter by kind, the table of stored documents with what
// is still owed under it, the actions on the selected document (its PDF, its
// correction, its deletion, its payments, a credit or debit note to it, its
// cancellation, an invoice from a pro-forma), and the export of its PDF.
#pragma once

#include "core/document_kinds.h"
#include "ui/tab_context.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace fakturi {

class EfakturaActions;
class InvoiceTableModel;
class InvoiceView;

class ListTab : public QWidget {
  Q_OBJECT

 public:
  // Builds the tab with an empty table; refresh_list fills it.
  explicit ListTab(const TabContext& context, QWidget* parent = nullptr);
  ~ListTab() override;

  // Reads the invoices matching the search text as typed (with "Само
  // неплатени", only those not fully paid; with "Само задоцнети", only those
  // late as at today) and shows them, newest first or sorted as the user
  // chose, with the total still owed on them and what of it is late under
  // the table; the column "Статус е-Фактура" while e-Faktura is on or an
  // invoice was sent. A failed read leaves the table empty and is shown.
  void refresh_list();

  // The actions on the topmost selected invoice; with none selected each
  // tells the user to select one.
  // Asks for the invoice's correction in the form.
  void edit_selected();
  // Deletes the invoice after a yes/no question.
  void delete_selected();
  // Writes the invoice's PDF and opens it.
  void print_selected();
  // Sends the selected invoice's PDF by e-mail (mail_invoice).
  void mail_selected();
  // Opens the invoice's payments ("Плаќање…"); the table follows every
  // payment recorded or deleted there, the invoice staying selected.
  void payment_selected();

  // Opens the dialog of a credit or debit note (`kind`) to the selected
  // invoice; says why not when the invoice takes no note.
  void note_selected(DocumentKind kind);
  // Asks for the reason and cancels the selected invoice ("Сторнирај…").
  void cancel_selected();
  // Asks the form for an invoice from the selected pro-forma ("Издај фактура").
  void invoice_from_selected();

  // Writes the PDF of invoice `id` into the PDF folder and opens it with the
  // desktop, showing every failure itself.
  void open_invoice(std::int64_t id);

 signals:
  // "Издај фактура" on pro-forma `id`.
  void proforma_invoice_requested(std::int64_t id);
  // A note or a cancellation was issued: the reports and the form's
  // suggestions should be read again.
  void document_issued();
  // "Корегирај избрана" on invoice `id`, which the tax authority does not hold.
  void correction_requested(std::int64_t id);
  // "Корегирај избрана" on invoice `id`, which the tax authority holds, with
  // the reason chosen: its correction is to open in the form as a new invoice.
  void correction_copy_requested(std::int64_t id, const std::string& reason_code,
                                 const std::string& reason);
  // Invoice `id` has been deleted from the store.
  void invoice_deleted(std::int64_t id);

 private:
  void build_list();
  void build_top_row();
  void build_kind_row();
  // Opens the note dialog of `kind` over invoice `id`.
  void open_note(std::int64_t id, DocumentKind kind);
  // Asks the reason of the correction of sent invoice `id` in a dialog of its
  // own; the correction opens in the form once the rules allow it.
  void ask_correction(std::int64_t id);
  // Lists again after a note or a cancellation, the document `id` selected.
  void document_stored(std::int64_t id);
  // Lists again with invoice `id` selected, where it is still listed.
  void refresh_keeping(std::int64_t id);
  void build_table();
  void connect_actions();
  // The selected invoice's id; none, after telling the user `hint`, when
  // nothing is selected.
  std::optional<std::int64_t> selected_or_tell(const QString& hint);

  MessageBoxes& boxes() const { return context_.boxes(); }
  // The e-Faktura actions, made at their first use.
  EfakturaActions& efaktura();
  void build_efaktura_row();

  TabContext context_;
  std::unique_ptr<EfakturaActions> efaktura_;
  QLineEdit* search_ = nullptr;
  QCheckBox* only_unpaid_ = nullptr;
  QCheckBox* only_late_ = nullptr;
  QLabel* owed_total_ = nullptr;
  QLabel* late_total_ = nullptr;
  QPushButton* payment_button_ = nullptr;
  InvoiceView* invoices_ = nullptr;
  InvoiceTableModel* model_ = nullptr;
  QPushButton* refresh_button_ = nullptr;
  QPushButton* delete_button_ = nullptr;
  QPushButton* edit_button_ = nullptr;
  QPushButton* pdf_button_ = nullptr;
  QPushButton* efaktura_export_button_ = nullptr;
  QPushButton* efaktura_send_button_ = nullptr;
  QPushButton* efaktura_status_button_ = nullptr;
  QPushButton* mail_button_ = nullptr;
  QComboBox* kind_filter_ = nullptr;
  QPushButton* credit_button_ = nullptr;
  QPushButton* debit_button_ = nullptr;
  QPushButton* storno_button_ = nullptr;
  QPushButton* invoice_button_ = nullptr;
};

}  // namespace fakturi
