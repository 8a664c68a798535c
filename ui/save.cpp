// Placeholder: saving the form.
#include "ui/app.h"

namespace fakturi {
void App::save(bool) {}
}  // namespace fakturi
