#include "ui/backup_frame.h"

#include "core/backup.h"
#include "core/dates.h"
#include "core/paths.h"
#include "core/system_errors.h"
#include "platform/desktop.h"
#include "ui/automatic_backup.h"
#include "ui/failure_boxes.h"
#include "ui/file_dialogs.h"
#include "ui/handler_guard.h"
#include "ui/message_boxes.h"
#include "ui/string_conversions.h"
#include "workflows/report_export.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QStringList>
#include <QTime>
#include <QVBoxLayout>

#include <chrono>
#include <cstdint>
#include <optional>
#include <system_error>
#include <utility>

namespace fakturi {
namespace {

const QString FILTER = QStringLiteral("База на податоци (*.db);;Сите датотеки (*)");

// The wait cursor while a copy runs; the usual one back before any box.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { release(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
  void release() {
    if (held_) QApplication::restoreOverrideCursor();
    held_ = false;
  }

 private:
  bool held_ = true;
};

// The user's documents folder, where a backup chosen by hand starts.
std::filesystem::path documents_folder() {
  return utf8_path(utf8(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
}

QString describe(const BackupInfo& info) {
  const QString last = info.last_issue_date.empty() ? QStringLiteral("нема")
                                                    : qstr(date_to_display(info.last_issue_date));
  const QString company =
      info.company_name.empty() ? QStringLiteral("(не е внесена)") : qstr(info.company_name);
  return QStringLiteral(
             "Фактури: %1\nПоследен број: %2\nДатум на последната фактура: %3\nПлаќања: %4\n"
             "Фирма: %5")
      .arg(QString::number(info.invoices),
           info.last_number.empty() ? QStringLiteral("нема") : qstr(info.last_number), last,
           QString::number(info.payments), company);
}

// "1 фактура", "2 фактури"; "1 плаќање", "5 плаќања".
QString counted(std::int64_t count, const char* one, const char* many) {
  const bool singular = count == 1;
  return QString::number(count) + QLatin1Char(' ') + QString::fromUtf8(singular ? one : many);
}

// "Ќе се изгубат 1 фактура (010/2026) и 1 плаќање."
QString describe(const RestoreLoss& loss) {
  if (loss.invoice_numbers.empty() && loss.payments == 0) {
    return QStringLiteral(
        "Со враќањето не се губи ниту една фактура ни плаќање од сегашната база.");
  }
  QStringList parts;
  const auto invoices = static_cast<std::int64_t>(loss.invoice_numbers.size());
  if (invoices > 0) {
    constexpr std::size_t NAMED = 5;
    QStringList numbers;
    for (std::size_t i = 0; i < loss.invoice_numbers.size() && i < NAMED; ++i) {
      numbers << qstr(loss.invoice_numbers[i]);
    }
    QString named = numbers.join(QStringLiteral(", "));
    if (loss.invoice_numbers.size() > NAMED) {
      named += QStringLiteral(" и уште %1").arg(loss.invoice_numbers.size() - NAMED);
    }
    parts << counted(invoices, "фактура", "фактури") + QStringLiteral(" (") + named +
                 QLatin1Char(')');
  }
  if (loss.payments > 0) parts << counted(loss.payments, "плаќање", "плаќања");
  const bool one = parts.size() == 1 && (invoices == 1 || loss.payments == 1);
  return (one ? QStringLiteral("Ќе се изгуби ") : QStringLiteral("Ќе се изгубат ")) +
         parts.join(QStringLiteral(" и ")) + QLatin1Char('.');
}

// When the backup was made: the time in an automatic backup's name, else the
// time the file was last written.
QString made_on(const std::filesystem::path& file) {
  if (const auto taken = automatic_backup_time(path_utf8(file.filename()))) {
    using namespace std::chrono;
    const local_days day = floor<days>(*taken);
    const year_month_day date(day);
    const hh_mm_ss<seconds> time(*taken - day);
    return QDateTime(QDate(static_cast<int>(date.year()), static_cast<int>(unsigned(date.month())),
                           static_cast<int>(unsigned(date.day()))),
                     QTime(static_cast<int>(time.hours().count()),
                           static_cast<int>(time.minutes().count())))
        .toString(QStringLiteral("dd.MM.yyyy во HH:mm"));
  }
  return QFileInfo(qpath(file)).lastModified().toString(QStringLiteral("dd.MM.yyyy во HH:mm"));
}

}  // namespace

BackupFrame::BackupFrame(BackupServices services, QWidget* parent)
    : QGroupBox(QStringLiteral("Резервни копии"), parent),
      services_(std::move(services)),
      guard_(*services_.boxes) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(18, 18, 18, 18);
  layout->setSpacing(12);

  auto* about =
      new QLabel(QStringLiteral("Програмата сама прави резервна копија на базата, по една за секој "
                                "ден во кој базата е менувана (при стартување, додека работи или "
                                "при затворање), во папката „%1“ до програмата. Се чуваат "
                                "последните 30 копии и по една за секој од последните 12 месеци. "
                                "За поголема сигурност, направете копија и на друг диск или USB.")
                     .arg(qstr(AUTOMATIC_BACKUP_FOLDER)),
                 this);
  about->setWordWrap(true);
  layout->addWidget(about);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  const std::pair<QString, void (BackupFrame::*)()> actions[] = {
      {QStringLiteral("Направи резервна копија…"), &BackupFrame::back_up},
      {QStringLiteral("Врати од резервна копија…"), &BackupFrame::restore},
      {QStringLiteral("Отвори ја папката"), &BackupFrame::open_folder},
  };
  for (const auto& [text, action] : actions) {
    if (services_.copy_server_book && action == &BackupFrame::restore) continue;
    auto* button = new QPushButton(text, this);
    buttons->addWidget(button);
    // A failure the action does not expect ends it; the window goes on.
    connect(button, &QPushButton::clicked, this,
            guard_.slot([this, action = action] { (this->*action)(); }));
  }
  buttons->addStretch(1);
  layout->addLayout(buttons);
}

void BackupFrame::back_up() {
  const QString title = QStringLiteral("Направи резервна копија");
  const QString name = QStringLiteral("fakturi-%1.db").arg(qstr(today_storage()));
  std::optional<std::filesystem::path> chosen =
      services_.dialogs->save_file(title, documents_folder() / utf8_path(utf8(name)), FILTER);
  if (!chosen) return;
  // Without ".db" the dialog for restoring would not show the copy. The
  // database itself is refused below, without a question first.
  const ExportTarget target = export_target(*chosen, ".db", services_.db_path);
  if (target.kind == ExportTarget::exists &&
      !boxes().ask_yes_no(title, QStringLiteral("Датотеката „%1“ веќе постои. Да се замени?")
                                     .arg(qpath(target.file.filename())))) {
    return;
  }
  try {
    WaitCursor wait;
    if (services_.copy_server_book) {
      services_.copy_server_book(target.file);
    } else {
      backup_database(services_.db_path, target.file);
    }
  } catch (const DatabaseError& e) {
    boxes().error(QStringLiteral("Неуспешна резервна копија"), failure_text(e));
    return;
  }
  boxes().information(QStringLiteral("Резервната копија е направена"),
                      QStringLiteral("Резервната копија е зачувана во:\n%1").arg(qpath(target.file)));
}

void BackupFrame::restore() {
  const QString title = QStringLiteral("Враќање од резервна копија");
  std::error_code ignored;
  const std::filesystem::path start =
      std::filesystem::is_directory(services_.backup_folder, ignored)
          ? services_.backup_folder
          : documents_folder();
  const auto chosen = services_.dialogs->open_file(title, start, FILTER);
  if (!chosen) return;

  const QString refused = QStringLiteral("Резервната копија не може да се врати");
  BackupInfo info;
  try {
    WaitCursor wait;
    info = inspect_backup(*chosen);
  } catch (const DatabaseError& e) {
    boxes().error(refused, failure_text(e));
    return;
  }
  // What the database holds now, beside the backup, and what would be lost.
  QString current;
  QString lost;
  try {
    WaitCursor wait;
    current = describe(describe_database(services_.db_path));
    lost = describe(restore_loss(*chosen, services_.db_path));
  } catch (const DatabaseError& e) {
    boxes().error(refused, failure_text(e));
    return;
  }
  // The backup made first keeps what is stored, not what is only typed.
  const QStringList unsaved = services_.unsaved_work ? services_.unsaved_work() : QStringList();
  const QString question =
      QStringLiteral(
          "Во резервната копија „%1“, направена на %2, има:\n\n%3\n\nСега во базата има:\n\n%4"
          "\n\n%5\n\n%6Сегашните податоци ќе се заменат со податоците од копијата. Пред тоа "
          "програмата ќе ги зачува во папката „%7“.\n\nДа се врати од оваа копија?")
          .arg(qpath(chosen->filename()), made_on(*chosen), describe(info), current, lost,
               unsaved.isEmpty() ? QString()
                                 : unsaved.join(QLatin1Char(' ')) + QStringLiteral("\n\n"),
               qstr(AUTOMATIC_BACKUP_FOLDER));
  if (!boxes().ask_yes_no(title, question)) return;

  std::filesystem::path kept;
  try {
    WaitCursor wait;
    kept = restore_keeping_copy(*chosen, services_.db_path, services_.backup_folder, local_now());
  } catch (const DatabaseError& e) {
    boxes().error(QStringLiteral("Неуспешно враќање"), failure_text(e));
    return;
  }
  emit restored();
  boxes().information(QStringLiteral("Вратено"),
                      QStringLiteral("Податоците се вратени од резервната копија „%1“.\n\n"
                                     "Претходните податоци се зачувани во:\n%2")
                          .arg(qpath(chosen->filename()), qpath(kept)));
}

void BackupFrame::open_folder() {
  const QString title = QStringLiteral("Папката не може да се отвори");
  std::error_code error;
  std::filesystem::create_directories(services_.backup_folder, error);
  if (error) {
    boxes().error(title, QStringLiteral("Папката „%1“ не може да се создаде (%2).")
                             .arg(qpath(services_.backup_folder), qstr(error_text(error))));
    return;
  }
  try {
    services_.desktop->open(services_.backup_folder);
  } catch (const OpenError& e) {
    boxes().error(title, failure_text(e));
  }
}

}  // namespace fakturi
