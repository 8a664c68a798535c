#include "ui/export_question.h"

#include "core/paths.h"
#include "ui/file_dialogs.h"
#include "ui/message_boxes.h"
#include "ui/string_conversions.h"
#include "workflows/report_export.h"

namespace fakturi {

std::optional<std::filesystem::path> ask_export_file(const TabContext& context,
                                                     const QString& title, const QString& filter,
                                                     const std::string& name,
                                                     std::string_view extension) {
  const std::optional<std::filesystem::path> chosen = context.services.dialogs->save_file(
      title, context.services.app_dir / utf8_path(name), filter);
  if (!chosen) return std::nullopt;
  const ExportTarget target = export_target(*chosen, extension, context.services.db_path);
  switch (target.kind) {
    case ExportTarget::ok:
      break;
    case ExportTarget::is_database:
      context.boxes().error(QStringLiteral("Неуспешен извоз"),
                            QStringLiteral("„%1“ е базата на програмата со сите фактури; изберете "
                                           "друга датотека за извозот.")
                                .arg(qpath(target.file.filename())));
      return std::nullopt;
    case ExportTarget::exists:
      if (!context.boxes().ask_yes_no(QStringLiteral("Датотеката постои"),
                                      QStringLiteral("Датотеката „%1“ веќе постои. Да се замени?")
                                          .arg(qpath(target.file.filename())))) {
        return std::nullopt;
      }
      break;
  }
  return target.file;
}

const char* table_extension(bool xlsx) { return xlsx ? ".xlsx" : ".csv"; }

std::optional<std::filesystem::path> ask_table_export_file(const TabContext& context, bool xlsx,
                                                           std::string_view name) {
  const char* extension = table_extension(xlsx);
  return ask_export_file(context,
                         xlsx ? QStringLiteral("Извоз во Excel") : QStringLiteral("Извоз во CSV"),
                         xlsx ? QStringLiteral("Работна книга на Excel (*.xlsx)")
                              : QStringLiteral("Текст со запирки (*.csv)"),
                         std::string(name) + extension, extension);
}

}  // namespace fakturi
