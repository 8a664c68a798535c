// The desktop's open action through GIO: the default application for the
// file's type is launched and not waited for.
#include "platform/desktop.h"

#include <gio/gio.h>

#include <memory>
#include <string>

namespace fakturi {
namespace {

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct CharFree {
  void operator()(char* text) const { g_free(text); }
};

class GioDesktop final : public Desktop {
 public:
  void open(const std::filesystem::path& file) override {
    GError* raw_error = nullptr;
    std::unique_ptr<char, CharFree> uri(
        g_filename_to_uri(std::filesystem::absolute(file).c_str(), nullptr, &raw_error));
    std::unique_ptr<GError, ErrorFree> error(raw_error);
    if (!uri) throw OpenError(error ? error->message : "Датотеката не може да се отвори.");
    raw_error = nullptr;
    const gboolean launched = g_app_info_launch_default_for_uri(uri.get(), nullptr, &raw_error);
    error.reset(raw_error);
    if (!launched) throw OpenError(error ? error->message : "Датотеката не може да се отвори.");
  }
};

}  // namespace

std::unique_ptr<Desktop> make_system_desktop() { return std::make_unique<GioDesktop>(); }

}  // namespace fakturi
