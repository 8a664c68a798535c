// Placeholder: the issued-invoices list.
#include "ui/app.h"

namespace fakturi {
void App::build_list() {}
void App::refresh_list() {}
void App::edit_selected() {}
void App::delete_selected() {}
void App::print_selected() {}
}  // namespace fakturi
