// Placeholder: the new-invoice form.
#include "ui/app.h"

#include <QLineEdit>

namespace fakturi {
QLineEdit* App::entry(QWidget*, QGridLayout*, const QString&, int, int, int, bool) { return nullptr; }
void App::build_new() {}
void App::reset() {}
void App::add_item() {}
void App::remove_item() {}
Totals App::totals() const { return {}; }
void App::update_total() {}
}  // namespace fakturi
