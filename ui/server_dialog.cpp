#include "ui/server_dialog.h"

#include "core/paths.h"
#include "ui/failure_boxes.h"
#include "ui/file_dialogs.h"
#include "ui/message_boxes.h"
#include "ui/string_conversions.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

namespace fakturi {
namespace {

const QString TITLE = QStringLiteral("Поврзи со сервер");

}  // namespace

ServerDialog::ServerDialog(MessageBoxes& boxes, FileDialogs& dialogs,
                           const std::optional<ServerLogin>& login, bool can_keep_password,
                           QWidget* parent)
    : QDialog(parent), boxes_(boxes), dialogs_(dialogs) {
  setWindowTitle(TITLE);
  setModal(true);
  const ServerLogin start = login.value_or(ServerLogin{});

  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout();
  host_ = new QLineEdit(qstr(start.host), this);
  host_->setObjectName(QStringLiteral("server_host"));
  host_->setPlaceholderText(QStringLiteral("на пр. server.kancelarija.lan или 192.168.1.10"));
  port_ = new QSpinBox(this);
  port_->setObjectName(QStringLiteral("server_port"));
  port_->setRange(1, 65535);
  port_->setValue(start.port);
  database_ = new QLineEdit(qstr(start.database), this);
  database_->setObjectName(QStringLiteral("server_database"));
  user_ = new QLineEdit(qstr(start.user), this);
  user_->setObjectName(QStringLiteral("server_user"));
  password_ = new QLineEdit(this);
  password_->setObjectName(QStringLiteral("server_password"));
  password_->setEchoMode(QLineEdit::Password);
  form->addRow(QStringLiteral("Сервер"), host_);
  form->addRow(QStringLiteral("Порта"), port_);
  form->addRow(QStringLiteral("База на податоци"), database_);
  form->addRow(QStringLiteral("Најава"), user_);
  form->addRow(QStringLiteral("Лозинка"), password_);
  layout->addLayout(form);

  auto* encryption = new QGroupBox(QStringLiteral("Шифрирање"), this);
  auto* inner = new QVBoxLayout(encryption);
  verify_full_ = new QRadioButton(
      QStringLiteral("Шифрирано, со проверка на серверот преку неговиот сертификат (препорачано)"),
      encryption);
  verify_full_->setObjectName(QStringLiteral("server_verify_full"));
  auto* certificate_row = new QHBoxLayout();
  certificate_ = new QLineEdit(qstr(start.root_certificate), encryption);
  certificate_->setObjectName(QStringLiteral("server_certificate"));
  certificate_->setPlaceholderText(QStringLiteral("датотека со сертификатот на серверот"));
  choose_ = new QPushButton(QStringLiteral("Избери…"), encryption);
  certificate_row->addWidget(certificate_, 1);
  certificate_row->addWidget(choose_);
  require_ = new QRadioButton(QStringLiteral("Шифрирано, без проверка на серверот"), encryption);
  require_->setObjectName(QStringLiteral("server_require"));
  inner->addWidget(verify_full_);
  inner->addLayout(certificate_row);
  inner->addWidget(require_);
  layout->addWidget(encryption);
  (start.encryption == ServerEncryption::require ? require_ : verify_full_)->setChecked(true);

  keep_ = new QCheckBox(QStringLiteral("Запомни ја лозинката на овој компјутер"), this);
  keep_->setObjectName(QStringLiteral("server_keep_password"));
  keep_->setEnabled(can_keep_password);
  if (!can_keep_password) {
    keep_->setToolTip(QStringLiteral(
        "Овој компјутер нема каде безбедно да ја чува лозинката; таа ќе се прашува при секое "
        "стартување."));
  }
  layout->addWidget(keep_);

  auto* buttons = new QHBoxLayout();
  auto* check = new QPushButton(QStringLiteral("Провери ја врската"), this);
  auto* connect_button = new QPushButton(QStringLiteral("Поврзи"), this);
  connect_button->setProperty("accent", true);
  connect_button->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Откажи"), this);
  buttons->addWidget(check);
  buttons->addStretch(1);
  buttons->addWidget(connect_button);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  connect(check, &QPushButton::clicked, this, &ServerDialog::check);
  connect(connect_button, &QPushButton::clicked, this, &ServerDialog::connect_to_server);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(choose_, &QPushButton::clicked, this, &ServerDialog::choose_certificate);
  connect(require_, &QRadioButton::toggled, this, [this](bool on) {
    if (on) encryption_changed();
    certificate_->setEnabled(!on);
    choose_->setEnabled(!on);
  });
  certificate_->setEnabled(!require_->isChecked());
  choose_->setEnabled(!require_->isChecked());
  resize(620, sizeHint().height());
}

ServerLogin ServerDialog::login() const {
  ServerLogin login;
  login.host = host_->text().trimmed().toStdString();
  login.port = port_->value();
  login.database = database_->text().trimmed().toStdString();
  login.user = user_->text().trimmed().toStdString();
  login.encryption = require_->isChecked() ? ServerEncryption::require : ServerEncryption::verify_full;
  if (login.encryption == ServerEncryption::verify_full) {
    login.root_certificate = certificate_->text().trimmed().toStdString();
  }
  return login;
}

std::string ServerDialog::password() const { return password_->text().toStdString(); }

bool ServerDialog::keep_password() const { return keep_->isEnabled() && keep_->isChecked(); }

void ServerDialog::encryption_changed() {
  const bool sure = boxes_.ask_yes_no(
      QStringLiteral("Врска без проверка на серверот"),
      QStringLiteral(
          "Врската ќе биде шифрирана, но програмата нема да провери дали навистина зборува со "
          "вашиот сервер. Некој на мрежата би можел да се претстави како серверот и да ги дознае "
          "лозинката и фактурите.\n\nДа се користи врска без проверка на серверот?"));
  if (!sure) verify_full_->setChecked(true);
}

void ServerDialog::choose_certificate() {
  const std::optional<std::filesystem::path> file =
      dialogs_.open_file(QStringLiteral("Сертификат на серверот"), {},
                         QStringLiteral("Сертификати (*.crt *.pem *.cer);;Сите датотеки (*)"));
  if (file) certificate_->setText(qpath(*file));
}

QString ServerDialog::missing() const {
  const ServerLogin l = login();
  if (l.host.empty()) return QStringLiteral("Внесете го серверот.");
  if (l.database.empty()) return QStringLiteral("Внесете ја базата на податоци.");
  if (l.user.empty()) return QStringLiteral("Внесете ја најавата.");
  if (l.encryption == ServerEncryption::verify_full) {
    std::error_code error;
    if (l.root_certificate.empty() ||
        !std::filesystem::is_regular_file(utf8_path(l.root_certificate), error)) {
      return QStringLiteral(
          "Изберете ја датотеката со сертификатот на серверот (ја дава оној што го поставил "
          "серверот), или изберете врска без проверка на серверот.");
    }
  }
  return {};
}

void ServerDialog::check() {
  if (const QString why = missing(); !why.isEmpty()) {
    boxes_.error(TITLE, why);
    return;
  }
  try {
    const std::string found = check_server(server_uri(login()), password());
    boxes_.information(QStringLiteral("Провери ја врската"), qstr(found));
  } catch (const DatabaseError& e) {
    boxes_.error(QStringLiteral("Провери ја врската"), failure_text(e));
  }
}

void ServerDialog::connect_to_server() {
  if (const QString why = missing(); !why.isEmpty()) {
    boxes_.error(TITLE, why);
    return;
  }
  accept();
}

}  // namespace fakturi
