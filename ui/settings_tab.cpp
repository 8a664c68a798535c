// The company tab: the issuing company's name, address, tax number and
// contact, stored in the settings table and printed on every PDF.
#include "ui/app.h"
#include "ui/failure_boxes.h"
#include "ui/message_boxes.h"
#include "ui/qt_text.h"
#include "ui/widgets.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fakturi {
namespace {

struct CompanyField {
  const char* key;
  const char* label;
  bool macedonian;
};

// In grid row order, which is also the order of the keys in setting_vars.
constexpr CompanyField COMPANY_FIELDS[] = {
    {"company_name", "Назив на фирма", true},
    {"company_address", "Адреса", true},
    {"company_tax_no", "ЕДБ / даночен број", false},
    {"company_contact", "Телефон / е-пошта", true},
};

}  // namespace

void App::build_settings() {
  auto* page = qobject_cast<QVBoxLayout*>(settings_tab->layout());
  auto* frame =
      new QGroupBox(QStringLiteral("Податоци што ќе се прикажуваат на фактурата"), settings_tab);
  auto* grid = new QGridLayout(frame);
  grid->setContentsMargins(18, 18, 18, 18);
  grid->setSpacing(0);
  grid->setColumnStretch(1, 1);

  int row = 0;
  for (const CompanyField& company_field : COMPANY_FIELDS) {
    auto* caption = new QLabel(QString::fromUtf8(company_field.label), frame);
    auto* field = new CharEntry(60, frame);
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    caption->setBuddy(field);
    grid->addLayout(padded(caption, 0, 7, 0, 7), row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addLayout(padded(field, 12, 7, 12, 7), row, 1);
    if (company_field.macedonian) bind_macedonian_input(field);
    setting_vars.emplace_back(company_field.key, field);
    ++row;
  }
  // Grid row 4 stays empty and takes no height.
  auto* save_button = accent_button(QStringLiteral("Зачувај податоци"), frame);
  auto* button_cell = new QHBoxLayout;
  button_cell->setContentsMargins(0, 12, 0, 12);
  button_cell->addStretch(1);
  button_cell->addWidget(save_button);
  grid->addLayout(button_cell, 5, 1);
  connect(save_button, &QPushButton::clicked, this, guarded([this] { save_settings(); }));

  page->addWidget(frame);
  page->addStretch(1);

  const std::map<std::string, std::string> stored = db.settings();
  for (const auto& [key, field] : setting_vars) {
    if (const auto found = stored.find(key); found != stored.end()) {
      field->setText(qstr(found->second));
    }
  }
}

void App::save_settings() {
  std::vector<std::pair<std::string, std::string>> values;
  values.reserve(setting_vars.size());
  for (const auto& [key, field] : setting_vars) {
    values.emplace_back(key, utf8(field->text().trimmed()));
  }
  try {
    db.save_settings(values);
  } catch (const DatabaseError& e) {
    show_store_error(boxes(), StoreAction::save, e,
                     QStringLiteral("Податоците за фирмата не се зачувани."));
    return;
  }
  boxes().information(QStringLiteral("Зачувано"),
                      QStringLiteral("Податоците за фирмата се зачувани."));
}

}  // namespace fakturi
