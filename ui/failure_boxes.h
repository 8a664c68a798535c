// The boxes that report failures to the user: of the store, of a PDF export,
// and of anything a handler does not catch itself. Each says first in plain
// Macedonian what did not happen, then gives the technical detail (the text
// of the failure, which may come from SQLite or the system in English).
#pragma once

#include "core/store.h"

#include <QString>

#include <exception>
#include <filesystem>

namespace fakturi {

class MessageBoxes;

// The failure's own text, for the failures that carry a Macedonian sentence
// made for the user (of the store, the server, the desktop, the mail
// program, the certificate, e-Faktura, a date typed wrong).
QString failure_text(const std::exception& failure);

// "Датотеката не е запишана: " and what `failure` says of its file, in Macedonian.
QString file_not_written_text(const std::filesystem::filesystem_error& failure);

// What the window asked of the store when it failed.
enum class StoreAction { read, save, remove };

// The title of the error box for a failure of `action`:
// "Грешка при читање на базата", "Грешка при зачувување", "Грешка при бришење".
QString store_error_title(StoreAction action);

// Shows `error` in the error box of `action`: a sentence saying what did not
// happen, then the error's own text. `what_failed` replaces that sentence
// when the caller can say more (e.g. that no number could be suggested).
void show_store_error(MessageBoxes& boxes, StoreAction action, const DatabaseError& error,
                      const QString& what_failed = {});

// Tells the user that an invoice is no longer in the database: another
// running copy deleted it after this window last read the list.
void show_invoice_missing(MessageBoxes& boxes);

// The text of the box "Неуспешно создавање PDF" for the PDF of the invoice
// named `invoice` (its number, or its serial number when it has none), after
// `failure` ended the export: a sentence naming the invoice, then the reason
// in Macedonian, then the technical detail where there is one.
QString export_error_text(const QString& invoice, const std::exception_ptr& failure);

// The text of the box "Неуспешно создавање PDF" after `failure` ended writing
// or opening a PDF that `subject` names as a sentence begins ("Изводот",
// "Опомената"): that it cannot be made and why, or, with `made` ("Изводот е
// создаден"), that it was made but cannot be opened; the technical detail last.
QString pdf_error_text(const QString& subject, const QString& made,
                       const std::exception_ptr& failure);

// Why the automatic backup failed with `failure` (not null): the failure's
// own text, or that the failure is unknown.
QString backup_failure_reason(const std::exception_ptr& failure);

// What the reports tab was doing when a failure ended it.
enum class ReportWork {
  reading,       // the report of a period
  exporting,     // the workbook or CSV written to a chosen file
  writing_pdfs,  // the PDFs of a period written into a chosen folder
};

// Shows the box for `failure` (not null), which ended `work`; `target` is
// the export's file or the PDFs' folder. False, showing nothing, for a
// failure that `work` does not expect: the caller hands it on to the
// handler guard.
bool show_report_failure(MessageBoxes& boxes, ReportWork work, const std::exception_ptr& failure,
                         const std::filesystem::path& target = {});

// The text of the box for a failure no handler caught: a Macedonian sentence,
// then the failure's own text; `failure` may be null for a throw of a
// non-exception.
QString unexpected_error_text(const std::exception* failure);

// The title of that box: "Грешка".
QString unexpected_error_title();

}  // namespace fakturi
