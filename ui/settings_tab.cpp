#include "ui/settings_tab.h"

#include "core/backup.h"
#include "core/company.h"
#include "core/fingerprint.h"
#include "core/paths.h"
#include "core/server.h"
#include "ui/backup_frame.h"
#include "ui/database_frame.h"
#include "ui/efaktura_frame.h"
#include "ui/failure_boxes.h"
#include "ui/file_dialogs.h"
#include "ui/handler_guard.h"
#include "ui/macedonian_keyboard.h"
#include "ui/message_boxes.h"
#include "ui/string_conversions.h"
#include "ui/widgets.h"
#include "workflows/company_details.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <filesystem>
#include <map>

namespace fakturi {
namespace {

struct CompanyFieldLayout {
  std::string_view key;  // also the field's object name
  const char* label;
  bool macedonian;
};

// The text details in grid row order, before the bank accounts.
constexpr CompanyFieldLayout COMPANY_FIELDS[] = {
    {COMPANY_KEYS[0].key, "Назив на фирма", true},
    {COMPANY_KEYS[1].key, "Адреса", true},
    {COMPANY_KEYS[2].key, "ЕДБ / даночен број", false},
    {COMPANY_KEYS[3].key, "Телефон / е-пошта", true},
    {COMPANY_KEYS[4].key, "Место", true},
    {COMPANY_KEYS[5].key, "Одговорно лице", true},
};

// The preview's box, in pixels: the page's 40 × 20 mm at about 4 px to the mm.
constexpr int PREVIEW_WIDTH = 160;
constexpr int PREVIEW_HEIGHT = 80;

QString switch_text(const QCheckBox* box) {
  return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
}

}  // namespace

SettingsTab::SettingsTab(const TabContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("settings_tab"));
  build_settings();
  load_settings();
}

QLineEdit* SettingsTab::add_text_field(QWidget* frame, QGridLayout* grid, int row, std::string key,
                                      const QString& label, bool macedonian, int chars) {
  auto* caption = new QLabel(label, frame);
  auto* field = new CharEntry(chars, frame);
  field->setObjectName(qstr(key));
  field->setAccessibleName(label);
  field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  caption->setBuddy(field);
  grid->addLayout(padded(caption, QMargins(0, 7, 0, 7)), row, 0, Qt::AlignLeft | Qt::AlignVCenter);
  grid->addLayout(padded(field, QMargins(12, 7, 12, 7)), row, 1);
  if (macedonian) context_.keyboard.bind(field);
  setting_vars_.push_back({std::move(key), [field] { return field->text().trimmed(); },
                           [field](const QString& text) { field->setText(text); }});
  return field;
}

void SettingsTab::build_settings() {
  // The frames keep their own heights; where the window is too low for all
  // of them, the tab scrolls.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget(scroll);
  content->setAutoFillBackground(false);
  QVBoxLayout* page = page_layout(content);
  scroll->setWidget(content);
  outer->addWidget(scroll);
  auto* frame =
      new QGroupBox(QStringLiteral("Податоци што ќе се прикажуваат на фактурата"), content);
  frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* grid = new QGridLayout(frame);
  grid->setContentsMargins(18, 18, 18, 18);
  grid->setSpacing(0);
  grid->setColumnStretch(1, 1);

  int row = 0;
  for (const CompanyFieldLayout& company_field : COMPANY_FIELDS) {
    add_text_field(frame, grid, row++, std::string(company_field.key),
                   QString::fromUtf8(company_field.label), company_field.macedonian);
  }
  build_bank_accounts(frame, grid, row);
  row += static_cast<int>(BANK_ACCOUNTS);

  // The two switches share a row.
  auto* switches = new QHBoxLayout;
  switches->setContentsMargins(12, 7, 12, 7);
  switches->setSpacing(24);
  const auto add_switch = [&](std::string_view key, const QString& label) {
    auto* box = new QCheckBox(label, frame);
    box->setObjectName(qstr(key));
    box->setAccessibleName(label);
    box->setChecked(true);
    switches->addWidget(box);
    setting_vars_.push_back({std::string(key), [box] { return switch_text(box); },
                             [box](const QString& text) { box->setChecked(text != "0"); }});
  };
  add_switch(VAT_PAYER_KEY, QStringLiteral("Обврзник за ДДВ"));
  add_switch(ROUND_PAYABLE_KEY, QStringLiteral("Заокружи го износот за плаќање на денар"));
  switches->addStretch(1);
  grid->addLayout(switches, row++, 1);
  // The logo beside the first rows, at the right.
  build_logo(frame, grid, 0);

  auto* save_button = accent_button(QStringLiteral("Зачувај податоци"), frame);
  auto* button_cell = new QHBoxLayout;
  button_cell->setContentsMargins(0, 12, 0, 12);
  button_cell->addStretch(1);
  button_cell->addWidget(save_button);
  grid->addLayout(button_cell, row, 1);
  connect(save_button, &QPushButton::clicked, this,
          context_.guard.slot([this] { save_settings(); }));

  page->addWidget(frame);
  page->addSpacing(14);
  efaktura_ = new EfakturaFrame(context_.db, context_.boxes(), context_.services.dialogs,
                                &context_.keyboard, this);
  page->addWidget(efaktura_);
  build_database(page);
  build_backups(page);
  page->addStretch(1);
}

// One row per account: its number, then its bank; the fields of the second
// and third are named "Жиро-сметка 2", "Банка 2" and so on.
void SettingsTab::build_bank_accounts(QWidget* frame, QGridLayout* grid, int row) {
  for (std::size_t i = 0; i < BANK_ACCOUNTS; ++i) {
    const QString suffix = i == 0 ? QString() : QStringLiteral(" %1").arg(i + 1);
    const QString account_label = QStringLiteral("Жиро-сметка") + suffix;
    const QString bank_label = QStringLiteral("Банка") + suffix;
    auto* caption = new QLabel(account_label, frame);
    auto* account = new CharEntry(20, frame);
    account->setObjectName(qstr(bank_account_key(i)));
    account->setAccessibleName(account_label);
    caption->setBuddy(account);
    auto* bank_caption = new QLabel(bank_label, frame);
    auto* bank = new CharEntry(30, frame);
    bank->setObjectName(qstr(bank_key(i)));
    bank->setAccessibleName(bank_label);
    bank->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bank_caption->setBuddy(bank);
    context_.keyboard.bind(bank);
    auto* cell = new QHBoxLayout;
    cell->setContentsMargins(12, 7, 12, 7);
    cell->setSpacing(0);
    cell->addWidget(account);
    cell->addSpacing(18);
    cell->addWidget(bank_caption);
    cell->addSpacing(6);
    cell->addWidget(bank, 1);
    grid->addLayout(padded(caption, QMargins(0, 7, 0, 7)), row + static_cast<int>(i), 0,
                    Qt::AlignLeft | Qt::AlignVCenter);
    grid->addLayout(cell, row + static_cast<int>(i), 1);
    for (QLineEdit* field : {account, bank}) {
      setting_vars_.push_back({field == account ? bank_account_key(i) : bank_key(i),
                               [field] { return field->text().trimmed(); },
                               [field](const QString& text) { field->setText(text); }});
    }
  }
}

// The logo's preview at the size the page gives it at most, and its
// buttons, in a column of its own beside the rows from `row` on.
void SettingsTab::build_logo(QWidget* frame, QGridLayout* grid, int row) {
  auto* caption = new QLabel(QStringLiteral("Лого"), frame);
  logo_preview_ = new QLabel(frame);
  logo_preview_->setObjectName(QStringLiteral("company_logo"));
  logo_preview_->setAccessibleName(QStringLiteral("Лого"));
  logo_preview_->setFixedSize(PREVIEW_WIDTH, PREVIEW_HEIGHT);
  logo_preview_->setAlignment(Qt::AlignCenter);
  logo_preview_->setFrameShape(QFrame::StyledPanel);
  caption->setBuddy(logo_preview_);
  auto* choose = new QPushButton(QStringLiteral("Избери…"), frame);
  choose->setObjectName(QStringLiteral("choose_logo"));
  auto* remove = new QPushButton(QStringLiteral("Отстрани"), frame);
  remove->setObjectName(QStringLiteral("remove_logo"));
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addWidget(choose);
  buttons->addWidget(remove);
  buttons->addStretch(1);
  auto* column = new QVBoxLayout;
  column->setContentsMargins(12, 7, 0, 7);
  column->setSpacing(6);
  column->addWidget(caption);
  column->addWidget(logo_preview_);
  column->addLayout(buttons);
  column->addStretch(1);
  grid->addLayout(column, row, 2, 4, 1, Qt::AlignTop);
  connect(choose, &QPushButton::clicked, this, context_.guard.slot([this] { choose_logo(); }));
  connect(remove, &QPushButton::clicked, this, context_.guard.slot([this] { remove_logo(); }));
  setting_vars_.push_back({std::string(LOGO_KEY), [this] { return logo_; },
                           [this](const QString& fingerprint) { show_logo(fingerprint); }});
}

void SettingsTab::show_logo_image(const QString& fingerprint, const std::string& image) {
  logo_ = fingerprint;
  QPixmap picture;
  if (!image.empty() && picture.loadFromData(reinterpret_cast<const uchar*>(image.data()),
                                             static_cast<uint>(image.size()))) {
    logo_preview_->setPixmap(picture.scaled(PREVIEW_WIDTH, PREVIEW_HEIGHT, Qt::KeepAspectRatio,
                                            Qt::SmoothTransformation));
  } else {
    logo_preview_->setPixmap(QPixmap());
    logo_preview_->setText(fingerprint.isEmpty() ? QStringLiteral("(нема лого)")
                                                 : QStringLiteral("(сликата не се чита)"));
  }
}

void SettingsTab::show_logo(const QString& fingerprint) {
  chosen_logo_.reset();
  std::string image;
  if (!fingerprint.isEmpty()) {
    try {
      image = context_.db.logo(utf8(fingerprint)).value_or(std::string());
    } catch (const DatabaseError& e) {
      show_store_error(context_.boxes(), StoreAction::read, e);
    }
  }
  show_logo_image(fingerprint, image);
}

void SettingsTab::choose_logo() {
  const std::optional<std::filesystem::path> file =
      context_.services.dialogs->open_file(QStringLiteral("Избери лого"), context_.services.app_dir,
                                           QStringLiteral("Слики (*.png *.jpg *.jpeg)"));
  if (!file) return;
  const QString title = QStringLiteral("Логото не е избрано");
  LogoFile logo = read_logo_file(*file);
  if (logo.kind == LogoFile::too_large) {
    context_.boxes().error(title, QString::fromUtf8(LOGO_TOO_LARGE_MESSAGE));
    return;
  }
  if (logo.kind == LogoFile::unreadable) {
    context_.boxes().error(title, QStringLiteral("Датотеката не може да се прочита."));
    return;
  }
  std::string& image = logo.image;
  QPixmap picture;
  if (logo.kind == LogoFile::not_an_image ||
      !picture.loadFromData(reinterpret_cast<const uchar*>(image.data()),
                            static_cast<uint>(image.size()))) {
    context_.boxes().error(title, QStringLiteral("Датотеката не е слика во PNG или JPEG формат."));
    return;
  }
  const QString fingerprint = qstr(sha256_hex(image));
  show_logo_image(fingerprint, image);
  chosen_logo_ = std::move(image);
}

void SettingsTab::remove_logo() {
  chosen_logo_.reset();
  show_logo_image(QString(), std::string());
}

void SettingsTab::build_database(QVBoxLayout* page) {
  const Services& services = context_.services;
  auto* frame = new DatabaseFrame(
      DatabaseServices{context_.db.location(), services.app_dir, services.db_path, services.boxes,
                       services.dialogs, services.keeper, services.switch_book},
      this);
  page->addSpacing(14);
  page->addWidget(frame);
}

void SettingsTab::build_backups(QVBoxLayout* page) {
  const Services& services = context_.services;
  BackupServices backup_services{services.db_path,
                                 services.backup_folder(),
                                 services.boxes,
                                 services.dialogs,
                                 services.desktop,
                                 [this] { return unsaved_work(); }};
  if (is_server_location(context_.db.location())) {
    // A backup of a server book is one snapshot of it, written as a file book.
    Store& store = context_.db;
    backup_services.copy_server_book = [&store](const std::filesystem::path& destination) {
      back_up_book(store, destination);
    };
  }
  auto* backups = new BackupFrame(std::move(backup_services), this);
  page->addSpacing(14);
  page->addWidget(backups);
  connect(backups, &BackupFrame::restored, this, context_.guard.slot([this] {
    load_settings();
    efaktura_->load();
    emit data_restored();
  }));
}

// Stored keys other than the tab's are left alone; a key with no stored row
// leaves its field empty (and a switch on).
void SettingsTab::load_settings() {
  const std::map<std::string, std::string> stored = context_.db.settings();
  stored_.clear();
  for (const SettingField& field : setting_vars_) {
    const auto found = stored.find(field.key);
    field.show(found != stored.end() ? qstr(found->second) : QString());
    stored_.push_back(field.text());
  }
}

void SettingsTab::set_unsaved_elsewhere(std::function<QStringList()> unsaved) {
  unsaved_elsewhere_ = std::move(unsaved);
}

bool SettingsTab::has_unsaved_details() const {
  for (std::size_t i = 0; i < setting_vars_.size(); ++i) {
    if (setting_vars_[i].text() != stored_.at(i)) return true;
  }
  return false;
}

QStringList SettingsTab::unsaved_work() const {
  QStringList sentences;
  if (has_unsaved_details()) {
    sentences << QStringLiteral(
        "Променетите податоци за фирмата не се зачувани и ќе се заменат со оние од копијата.");
  }
  if (unsaved_elsewhere_) sentences << unsaved_elsewhere_();
  return sentences;
}

bool SettingsTab::save_settings() {
  std::vector<CompanyField> fields;
  fields.reserve(setting_vars_.size());
  for (std::size_t i = 0; i < setting_vars_.size(); ++i) {
    const SettingField& field = setting_vars_[i];
    fields.push_back({field.key, utf8(field.text()), utf8(stored_.at(i))});
  }
  std::vector<std::string> now;
  try {
    // The logo goes into the store before the settings name it.
    if (chosen_logo_ && !logo_.isEmpty()) context_.db.save_logo(*chosen_logo_);
    now = save_company_details(context_.db, fields);
  } catch (const DatabaseError& e) {
    show_store_error(context_.boxes(), StoreAction::save, e,
                     QStringLiteral("Податоците за фирмата не се зачувани."));
    return false;
  }
  chosen_logo_.reset();
  // The fields keep the text as typed, but for those another copy changed
  // meanwhile, which show that copy's text.
  for (std::size_t i = 0; i < setting_vars_.size(); ++i) {
    const SettingField& field = setting_vars_[i];
    if (qstr(now[i]) != field.text()) field.show(qstr(now[i]));
    stored_[i] = field.text();
  }
  context_.boxes().information(QStringLiteral("Зачувано"),
                               QStringLiteral("Податоците за фирмата се зачувани."));
  emit company_details_changed();
  return true;
}

}  // namespace fakturi
