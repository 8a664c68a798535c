#include "ui/handler_guard.h"

#include "ui/failure_boxes.h"
#include "ui/message_boxes.h"

#include <exception>

namespace fakturi {

void HandlerGuard::run(const std::function<void()>& handler) const {
  try {
    handler();
  } catch (const std::exception& e) {
    boxes_.error(unexpected_error_title(), unexpected_error_text(&e));
  } catch (...) {
    boxes_.error(unexpected_error_title(), unexpected_error_text(nullptr));
  }
}

}  // namespace fakturi
