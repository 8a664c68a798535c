#include "document/font_cache.h"

#include <list>
#include <mutex>
#include <system_error>
#include <utility>

namespace fakturi {
namespace {

namespace fs = std::filesystem;

// What tells one font file from another: its path, size and time of change,
// so that a file replaced on disk is loaded anew.
struct FileIdentity {
  fs::path path;
  std::uintmax_t size = 0;
  fs::file_time_type changed;

  explicit FileIdentity(const fs::path& file) : path(file) {
    std::error_code error;
    size = fs::file_size(file, error);
    changed = fs::last_write_time(file, error);
  }

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct Entry {
  FileIdentity regular, bold;
  std::shared_ptr<const InvoiceFonts> fonts;
};

// A few pairs, the most recently used first: the program uses one pair, and a
// replaced file leaves its old faces behind only until they fall off the end.
constexpr std::size_t KEPT = 4;

struct Cache {
  std::mutex mutex;    // guards entries
  std::mutex loading;  // held while a pair is loaded
  std::list<Entry> entries;

  // The pair's faces when they are kept; takes `mutex`.
  std::shared_ptr<const InvoiceFonts> find(const FileIdentity& regular, const FileIdentity& bold) {
    const std::lock_guard lock(mutex);
    for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
      if (entry->regular == regular && entry->bold == bold) {
        entries.splice(entries.begin(), entries, entry);
        return entry->fonts;
      }
    }
    return nullptr;
  }
};

Cache& cache() {
  static Cache cache;
  return cache;
}

}  // namespace

std::shared_ptr<const InvoiceFonts> shared_fonts(const FontFiles& files) {
  const FileIdentity regular(files.regular), bold(files.bold);
  Cache& c = cache();
  if (auto found = c.find(regular, bold)) return found;
  // One pair is loaded at a time: the threads of a batch all begin with the
  // fonts, and each loading them for itself would hold a copy of both files
  // and their prepared faces at once. The others wait here and take the
  // faces the first one loaded; pairs kept before are found meanwhile.
  const std::lock_guard loading(c.loading);
  if (auto found = c.find(regular, bold)) return found;
  std::shared_ptr<const InvoiceFonts> fonts;
  try {
    fonts = std::make_shared<const InvoiceFonts>(
        InvoiceFonts{PdfWriter::LoadedFont(files.regular), PdfWriter::LoadedFont(files.bold)});
  } catch (const FontLoadError&) {
    // A file that is there but cannot be used is as good as missing.
    throw FontNotFound();
  }
  const std::lock_guard lock(c.mutex);
  c.entries.push_front(Entry{regular, bold, fonts});
  if (c.entries.size() > KEPT) c.entries.pop_back();
  return fonts;
}

}  // namespace fakturi
