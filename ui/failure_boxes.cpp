#include "ui/failure_boxes.h"

#include "core/amounts.h"
#include "core/system_errors.h"
#include "document/export.h"
#include "document/ledger_export.h"
#include "platform/desktop.h"
#include "platform/fonts.h"
#include "ui/message_boxes.h"
#include "ui/string_conversions.h"

#include <filesystem>

namespace fakturi {
namespace {

QString with_detail(const QString& sentence, const char* detail) {
  const QString text = QString::fromUtf8(detail).trimmed();
  if (text.isEmpty()) return sentence;
  return sentence + QStringLiteral("\n\nТехнички детали: ") + text;
}

}  // namespace

QString failure_text(const std::exception& failure) { return qstr(failure.what()); }

QString file_not_written_text(const std::filesystem::filesystem_error& failure) {
  return qstr("Датотеката не е запишана: " + describe(failure));
}

QString store_error_title(StoreAction action) {
  switch (action) {
    case StoreAction::read:
      return QStringLiteral("Грешка при читање на базата");
    case StoreAction::save:
      return QStringLiteral("Грешка при зачувување");
    case StoreAction::remove:
      return QStringLiteral("Грешка при бришење");
  }
  return QStringLiteral("Грешка");
}

void show_store_error(MessageBoxes& boxes, StoreAction action, const DatabaseError& error,
                      const QString& what_failed) {
  QString sentence = what_failed;
  if (sentence.isEmpty()) {
    switch (action) {
      case StoreAction::read:
        sentence = QStringLiteral("Податоците не може да се прочитаат од базата.");
        break;
      case StoreAction::save:
        sentence = QStringLiteral("Податоците не се зачувани во базата.");
        break;
      case StoreAction::remove:
        sentence = QStringLiteral("Фактурата не е избришана од базата.");
        break;
    }
  }
  boxes.error(store_error_title(action), with_detail(sentence, error.what()));
}

void show_invoice_missing(MessageBoxes& boxes) {
  boxes.information(QStringLiteral("Фактурата не постои"),
                    QStringLiteral("Фактурата повеќе не постои во базата."));
}

QString export_error_text(const QString& invoice, const std::exception_ptr& failure) {
  const QString subject = QStringLiteral("PDF за фактурата %1").arg(invoice);
  try {
    std::rethrow_exception(failure);
  } catch (const InvalidInput&) {
    // The text of InvalidInput is the parser's, in English; the sentence says it all.
    return subject + QStringLiteral(" не може да се создаде.\n") +
           QStringLiteral("Во базата кај оваа фактура е зачуван износ, количина или стапка што "
                          "не е број; можеби датотеката е менувана со друга програма.");
  } catch (...) {
    return pdf_error_text(subject, subject + QStringLiteral(" е создаден"), failure);
  }
}

QString pdf_error_text(const QString& subject, const QString& made,
                       const std::exception_ptr& failure) {
  const QString not_made = subject + QStringLiteral(" не може да се создаде.\n");
  try {
    std::rethrow_exception(failure);
  } catch (const FontNotFound& e) {
    return not_made + QString::fromUtf8(e.what());
  } catch (const std::filesystem::filesystem_error& e) {
    return not_made +
           with_detail(QStringLiteral("Не може да се запише во %1.").arg(qpath(e.path1())),
                       error_text(e.code()).c_str());
  } catch (const OpenError& e) {
    return with_detail(made + QStringLiteral(", но не може да се отвори: нема програма што "
                                             "отвора PDF датотеки."),
                       e.what());
  } catch (const std::exception& e) {
    return not_made + with_detail(QStringLiteral("Настана неочекувана грешка."), e.what());
  } catch (...) {
    return not_made + QStringLiteral("Настана неочекувана грешка.");
  }
}

QString backup_failure_reason(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return qstr(e.what());
  } catch (...) {
    return QStringLiteral("Настана непозната грешка.");
  }
}

bool show_report_failure(MessageBoxes& boxes, ReportWork work, const std::exception_ptr& failure,
                         const std::filesystem::path& target) {
  const QString export_failed = QStringLiteral("Неуспешен извоз");
  const QString pdf_not_made = QStringLiteral("Неуспешно создавање PDF");
  try {
    std::rethrow_exception(failure);
  } catch (const DatabaseError& e) {
    show_store_error(boxes, StoreAction::read, e);
  } catch (const InvalidInput&) {
    // Each PDF of a batch reports its own; the batch throws it only from
    // reading the book of a period other than the one shown.
    boxes.error(store_error_title(StoreAction::read),
                QStringLiteral("Во базата е зачуван износ или стапка што не е број; "
                               "можеби датотеката е менувана со друга програма."));
  } catch (const std::filesystem::filesystem_error& e) {
    const std::string detail = error_text(e.code());
    if (work == ReportWork::exporting) {
      boxes.error(export_failed,
                  with_detail(QStringLiteral("Датотеката не може да се запише во %1.")
                                  .arg(qpath(target)),
                              detail.c_str()));
    } else if (work == ReportWork::writing_pdfs) {
      boxes.error(pdf_not_made,
                  with_detail(QStringLiteral("Папката %1 не може да се создаде.").arg(qpath(target)),
                              detail.c_str()));
    } else {
      return false;
    }
  } catch (const ExportError& e) {
    if (work != ReportWork::exporting) return false;
    boxes.error(export_failed, qstr(e.what()));
  } catch (const FontNotFound& e) {
    if (work != ReportWork::writing_pdfs) return false;
    boxes.error(pdf_not_made, qstr(e.what()));
  } catch (...) {
    return false;
  }
  return true;
}

QString unexpected_error_text(const std::exception* failure) {
  const QString sentence = QStringLiteral(
      "Настана неочекувана грешка, па започнатото дејство не е завршено. "
      "Програмата продолжува да работи.");
  return failure ? with_detail(sentence, failure->what()) : sentence;
}

QString unexpected_error_title() { return QStringLiteral("Грешка"); }

}  // namespace fakturi
