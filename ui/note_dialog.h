// The dialogs that issue a document referring to an invoice: a credit or
// debit note (NoteDialog) and a cancellation (StornoDialog). Each shows what
// the invoice holds, asks for the reason and what changes, and issues the
// document through workflows/document_kinds.h.
#pragma once

#include "ui/tab_context.h"
#include "workflows/document_kinds.h"

#include <QDialog>

#include <cstdint>
#include <memory>

namespace fakturi {

class NoteDialog : public QDialog {
  Q_OBJECT

 public:
  // A dialog for the note `start` prepared (start.kind == ready): the buyer
  // shown, not editable; the number and date as suggested; the invoice's
  // items, each with a quantity returned (added, for a debit note) and a
  // price reduction (increase) to type; amounts at a rate besides.
  NoteDialog(const TabContext& context, NoteStart start, QWidget* parent = nullptr);
  ~NoteDialog() override;

  // Adds the amount typed in the amount row, or shows why it cannot be added.
  void add_amount();
  // Builds the note from what is typed and issues it ("Издај"): a refusal
  // is shown in an error box and keeps the dialog as it is; a number taken
  // meanwhile gives way to the next free one. Returns whether it was issued.
  bool issue();

 signals:
  // The note was stored with this id.
  void issued(std::int64_t id);

 private:
  struct Parts;
  void update_total();
  std::vector<NoteLine> lines() const;

  TabContext context_;
  NoteStart start_;
  std::unique_ptr<Parts> parts_;
};

class StornoDialog : public QDialog {
  Q_OBJECT

 public:
  // A dialog that cancels invoice `invoice` (its id, number and kind: an
  // invoice, or a credit or debit note) whole, with one of the cancellation
  // reasons and a comment.
  StornoDialog(const TabContext& context, std::int64_t invoice, const QString& number,
               DocumentKind kind, QWidget* parent = nullptr);
  ~StornoDialog() override;

  // Issues the cancellation ("Сторнирај"); a refusal is shown and keeps the
  // dialog open. Returns whether it was issued.
  bool cancel_invoice();

 signals:
  void issued(std::int64_t id);

 private:
  struct Parts;
  TabContext context_;
  std::int64_t invoice_;
  QString number_;
  bool note_ = false;  // a credit or debit note, not an invoice
  std::unique_ptr<Parts> parts_;
};

}  // namespace fakturi
