// Placeholder: the company tab.
#include "ui/app.h"

namespace fakturi {
void App::build_settings() {}
void App::save_settings() {}
}  // namespace fakturi
