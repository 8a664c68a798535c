#include "ui/efaktura_frame.h"

#include "core/company.h"
#include "core/store.h"
#include "efaktura/from_invoice.h"
#include "efaktura/gateway.h"
#include "ui/failure_boxes.h"
#include "ui/file_dialogs.h"
#include "ui/macedonian_keyboard.h"
#include "ui/message_boxes.h"
#include "ui/string_conversions.h"
#include "ui/widgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <map>

namespace fakturi {
namespace {

struct Field {
  std::string_view key;
  const char* label;
  bool macedonian = false;
};

constexpr Field FIELDS[] = {
    {efaktura::KEY_EUJP_ID, "е-УЈП ID"},
    {efaktura::KEY_CERTIFICATE, "Сертификат (.p12, .pfx)"},
    {efaktura::KEY_GATEWAY, "Адреса на е-Фактура"},
    {COMPANY_STREET_KEY, "Улица", true},
    {COMPANY_STREET_NUMBER_KEY, "Број (адреса)"},
    {COMPANY_POSTAL_CODE_KEY, "Поштенски број"},
    {COMPANY_CITY_KEY, "Град", true},
    {COMPANY_VAT_NUMBER_KEY, "ДДВ број"},
};

}  // namespace

EfakturaFrame::EfakturaFrame(Store& store, MessageBoxes& boxes, FileDialogs* dialogs,
                             MacedonianKeyboard* keyboard, QWidget* parent)
    : QGroupBox(QStringLiteral("е-Фактура"), parent),
      store_(store),
      boxes_(boxes),
      dialogs_(dialogs) {
  setObjectName(QStringLiteral("efaktura_frame"));
  // The frame's own check box turns e-Faktura on; unchecked, its fields rest.
  setCheckable(true);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(18, 18, 18, 18);
  grid->setSpacing(0);
  grid->setColumnStretch(1, 1);
  int row = 0;
  for (const Field& f : FIELDS) {
    auto* caption = new QLabel(QString::fromUtf8(f.label), this);
    auto* field = new CharEntry(40, this);
    field->setObjectName(QString::fromUtf8(f.key.data(), qsizetype(f.key.size())));
    caption->setBuddy(field);
    if (f.macedonian && keyboard) keyboard->bind(field);
    grid->addLayout(padded(caption, QMargins(0, 5, 0, 5)), row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addLayout(padded(field, QMargins(12, 5, 12, 5)), row, 1);
    if (f.key == efaktura::KEY_CERTIFICATE) {
      auto* choose = new QPushButton(QStringLiteral("Избери…"), this);
      grid->addWidget(choose, row, 2);
      connect(choose, &QPushButton::clicked, this, [this] { choose_certificate(); });
    }
    fields_.emplace_back(std::string(f.key), field);
    ++row;
  }
  auto* save_button = accent_button(QStringLiteral("Зачувај е-Фактура"), this);
  save_button->setObjectName(QStringLiteral("efaktura_save"));
  auto* cell = new QHBoxLayout;
  cell->setContentsMargins(0, 12, 0, 0);
  cell->addStretch(1);
  cell->addWidget(save_button);
  grid->addLayout(cell, row, 1, 1, 2);
  connect(save_button, &QPushButton::clicked, this, [this] { save(); });
  load();
}

void EfakturaFrame::load() {
  const std::map<std::string, std::string> stored = store_.settings();
  const efaktura::EfakturaSettings settings = efaktura::efaktura_settings(stored);
  setChecked(settings.enabled);
  for (const auto& [key, field] : fields_) {
    const auto found = stored.find(key);
    field->setText(found != stored.end() ? qstr(found->second) : QString());
  }
  for (const auto& [key, field] : fields_) {
    if (key == efaktura::KEY_GATEWAY && field->text().trimmed().isEmpty()) field->setText(qstr(settings.gateway));
  }
}

void EfakturaFrame::save() {
  std::vector<std::pair<std::string, std::string>> values{{efaktura::KEY_ENABLED, isChecked() ? "1" : "0"}};
  for (const auto& [key, field] : fields_) {
    std::string text = utf8(field->text().trimmed());
    if (key == efaktura::KEY_GATEWAY) {
      try {
        text = efaktura::checked_base_url(text.empty() ? efaktura::DEFAULT_GATEWAY : text);
      } catch (const efaktura::GatewayError& e) {
        boxes_.error(QStringLiteral("Неисправна адреса"), failure_text(e));
        return;
      }
      field->setText(qstr(text));
    }
    values.emplace_back(key, text);
  }
  try {
    store_.save_settings(values);
  } catch (const DatabaseError& e) {
    show_store_error(boxes_, StoreAction::save, e, QStringLiteral("Поставките за е-Фактура не се зачувани."));
    return;
  }
  boxes_.information(QStringLiteral("Зачувано"), QStringLiteral("Поставките за е-Фактура се зачувани."));
}

void EfakturaFrame::choose_certificate() {
  if (!dialogs_) return;
  const auto path = dialogs_->open_file(QStringLiteral("Сертификат за потпишување"), {},
                                       QStringLiteral("Сертификат (*.p12 *.pfx)"));
  if (!path) return;
  for (const auto& [key, field] : fields_) {
    if (key == efaktura::KEY_CERTIFICATE) field->setText(qpath(*path));
  }
}

}  // namespace fakturi
