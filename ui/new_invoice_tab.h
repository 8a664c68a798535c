// The new-invoice tab: the form in which the user writes an invoice (number,
// dates, buyer, note and items), the total in its footer, and saving it as a
// new invoice or over the stored invoice it corrects.
#pragma once

#include "core/items.h"
#include "core/store.h"
#include "ui/tab_context.h"
#include "workflows/invoice_saving.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace fakturi {

class FormMemory;
class ItemTableModel;
class ItemTableView;

class NewInvoiceTab : public QWidget {
  Q_OBJECT

 public:
  // Builds the form; the window calls reset once every tab is built.
  explicit NewInvoiceTab(const TabContext& context, QWidget* parent = nullptr);
  ~NewInvoiceTab() override;

  // Empties the form for a new invoice and ends a correction: today's dates,
  // the item defaults, no items, the next suggested number; the known buyers
  // and items are read again in the background. The number is
  // asked for first; when the store cannot give it, the form is reset all the
  // same with the number left empty, and the failure is shown.
  void reset();

  // Adds the item typed into the add row, or shows why it cannot be added.
  void add_item();
  // Removes the selected item; nothing when none is selected.
  void remove_item();

  // Checks the form and stores it (over the invoice under correction, if
  // any); confirms, then with `print_after` opens its PDF, then resets.
  // Every refusal shows one box and leaves the form as it was, but for a
  // number taken meanwhile, which gives way to the next free one. Returns
  // whether the invoice was stored.
  bool save(bool print_after = false);

  // Loads stored invoice `id` into the form for correction, replacing what
  // the form held. When the invoice is gone, cannot be read or holds a
  // number that does not read, says so and leaves the form as it was. When
  // the header or the items hold typed work that the last reset or
  // correction did not put there, asks first; "Не" leaves the form as it was.
  // Returns whether the correction began.
  bool begin_correction(std::int64_t id);

  // Fills the form with an invoice from pro-forma `id` (its buyer and items,
  // today's date, the next invoice number), linked to it, to be checked and
  // saved as a new invoice. Asks first, as begin_correction does, over typed
  // work; says so when the pro-forma is gone. Returns whether it was loaded.
  bool begin_from_proforma(std::int64_t id);

  // Fills the form with the correction of sent invoice `id` (start_correction
  // with `reason_code` and `reason`): a new invoice with its buyer, items and
  // note, today's date and the next number, saved as a correction that
  // replaces it. Shows why not when refused or gone; asks first over typed
  // work, as begin_correction does. Returns whether it was loaded.
  bool begin_correction_copy(std::int64_t id, const std::string& reason_code,
                             const std::string& reason);

  // Told that invoice `id` was deleted: reads the known buyers and items
  // again, and resets when the invoice is under correction; otherwise a
  // number field still holding the suggestion gets the next number anew.
  void invoice_deleted(std::int64_t id);

  // The id of the stored invoice under correction; none for a new invoice.
  std::optional<std::int64_t> editing_id() const { return editing_id_; }

  // Reads the company's details again: with "Обврзник за ДДВ" off, the rate
  // field shows 0 and is disabled, and every item added is at 0 %.
  void company_changed();

  // True when the form differs from what the last reset or correction put
  // there: a field's text or the items.
  bool has_unsaved_input() const;

 signals:
  // "Преглед на издадени фактури".
  void list_requested();
  // The form now corrects the stored invoice with this number.
  void correction_started(const QString& number);
  // The form no longer corrects a stored invoice.
  void correction_ended();
  // reset has run: the lists of stored invoices should be read again.
  void form_reset();

 private:
  struct EntryOptions;

  QLineEdit* entry(QWidget* parent, QGridLayout* grid, const EntryOptions& options);
  void build_new();
  QLayout* build_action_row();
  QGroupBox* build_header();
  QGroupBox* build_note();
  QGroupBox* build_items();
  QLayout* build_footer();
  void set_tab_order();

  void update_total();
  // Shows the ground for charging no VAT when an item is at 0 % or the
  // company is not registered for VAT; hides it otherwise.
  void update_exemption();
  // The ground chosen, as its tax indicator; empty for none.
  std::string exemption_code() const;
  void set_exemption_code(const std::string& code);
  // "Земи ги сегашните податоци за фирмата" was ticked: asks first.
  void confirm_current_company(bool checked);
  // The texts of the form's fields, in a fixed order.
  std::vector<QString> form_texts() const;
  std::vector<ItemValues> item_texts() const;
  // Records what the form holds now as what reset or load left.
  void remember_untouched();
  // Whether the header or the items differ from what reset or load left:
  // typed work that loading an invoice would replace (loading keeps the add row).
  bool header_or_items_changed() const;

  // Stores the checked form, asking what the outcome needs; the invoice's
  // id, or none after showing why not.
  std::optional<std::int64_t> store(CheckedDraft& form);
  // With e-Faktura on, shows what the document of the form would fail in
  // the checks before it leaves, and asks whether to store it all the same.
  // True when it passes or the user stores it anyway.
  bool efaktura_allows(const CheckedDraft& form);

  void load(std::int64_t id, const InvoiceRow& stored, std::vector<Item> items,
            const IssueDetails& issue);
  // The address kept for the buyer; empty when none is or the read fails.
  QString kept_email(const std::string& name, const std::string& tax_no);
  // Puts the kept address of the typed buyer into an empty e-mail field.
  void fill_kept_email();
  // Shows `kind` in the kind selector; only invoices and pro-formas are
  // chosen there, and a document under correction keeps its kind.
  void show_kind(DocumentKind kind, bool correcting);
  // The user chose another kind: a suggested number follows the kind's series.
  void kind_chosen();

  MessageBoxes& boxes() const { return context_.boxes(); }

  TabContext context_;
  // The buyers and items of the stored invoices, for completing the fields;
  // read again after every reset and deletion.
  FormMemory* memory_ = nullptr;
  std::optional<std::int64_t> editing_id_;
  // The form as the last reset or correction left it: its texts and items.
  std::vector<QString> untouched_form_;
  std::vector<ItemValues> untouched_items_;
  // The invoice under correction as it was loaded.
  LoadedInvoice loaded_;

  // The kind of the document in the form, what it refers to (the pro-forma
  // of an invoice issued from it, the invoice of a note under correction)
  // and the reason of a note; kept as loaded and saved with the form.
  DocumentKind kind_ = DocumentKind::invoice;
  std::optional<std::int64_t> refers_to_;
  std::string reason_code_, reason_;

  QComboBox* kind_choice_ = nullptr;
  QLineEdit* number_ = nullptr;
  QLineEdit* issue_date_ = nullptr;
  QLineEdit* due_date_ = nullptr;
  QLineEdit* supply_date_ = nullptr;
  QWidget* exemption_label_ = nullptr;
  QComboBox* exemption_ = nullptr;
  QCheckBox* current_company_ = nullptr;
  // The company as last read: whether it is registered for VAT.
  bool vat_payer_ = true;
  QLineEdit* customer_ = nullptr;
  QLineEdit* customer_address_ = nullptr;
  QLineEdit* customer_tax_ = nullptr;
  QLineEdit* customer_email_ = nullptr;
  QPlainTextEdit* note_ = nullptr;
  QLineEdit* desc_ = nullptr;
  QLineEdit* unit_ = nullptr;
  QLineEdit* qty_ = nullptr;
  QLineEdit* price_ = nullptr;
  QLineEdit* vat_ = nullptr;
  ItemTableModel* items_ = nullptr;
  ItemTableView* items_view_ = nullptr;
  QLabel* total_label_ = nullptr;
  QPushButton* save_button_ = nullptr;
  QPushButton* save_pdf_button_ = nullptr;
  QPushButton* list_button_ = nullptr;
  QPushButton* add_button_ = nullptr;
  QPushButton* remove_button_ = nullptr;
};

}  // namespace fakturi
