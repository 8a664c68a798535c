// Runs the window's handlers so that no exception reaches Qt's event loop: a
// failure a handler does not catch itself is shown, and the window goes on.
#pragma once

#include <functional>
#include <utility>

namespace fakturi {

class MessageBoxes;

class HandlerGuard {
 public:
  // `boxes` must outlive the guard.
  explicit HandlerGuard(MessageBoxes& boxes) : boxes_(boxes) {}

  // Runs `handler`; a failure it lets through is shown in the error box
  // "Грешка", a Macedonian sentence first and the failure's own text after.
  void run(const std::function<void()>& handler) const;

  // A slot that runs `handler` guarded, for connecting signals.
  template <class F>
  auto slot(F handler) const {
    return [this, handler = std::move(handler)](auto&&...) { run(handler); };
  }

 private:
  MessageBoxes& boxes_;
};

}  // namespace fakturi
