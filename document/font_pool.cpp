#include "document/font_pool.h"

#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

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

}  // namespace

struct PooledFonts::Pair {
  FileIdentity regular_file, bold_file;
  PdfWriter::LoadedFont regular, bold;
  bool in_use = false;
};

namespace {

struct Pool {
  std::mutex mutex;
  std::list<PooledFonts::Pair> pairs;  // nodes stay put while others are added
};

// Never destroyed: cairo may hold the faces in its own caches until the
// program ends, and they must not go before.
Pool& pool() {
  static Pool* const pool = new Pool;
  return *pool;
}

}  // namespace

PooledFonts::PooledFonts(const FontFiles& files) {
  const FileIdentity regular(files.regular), bold(files.bold);
  Pool& p = pool();
  {
    const std::lock_guard lock(p.mutex);
    for (Pair& pair : p.pairs) {
      if (!pair.in_use && pair.regular_file == regular && pair.bold_file == bold) {
        pair.in_use = true;
        pair_ = &pair;
        return;
      }
    }
  }
  // Loaded outside the lock, so that other threads go on meanwhile.
  try {
    PdfWriter::LoadedFont regular_font(files.regular), bold_font(files.bold);
    const std::lock_guard lock(p.mutex);
    pair_ = &p.pairs.emplace_back(
        Pair{regular, bold, std::move(regular_font), std::move(bold_font), true});
  } catch (const FontLoadError&) {
    // A file that is there but cannot be used is as good as missing.
    throw FontNotFound();
  }
}

PooledFonts::~PooledFonts() {
  const std::lock_guard lock(pool().mutex);
  pair_->in_use = false;
}

const PdfWriter::LoadedFont& PooledFonts::regular() const { return pair_->regular; }
const PdfWriter::LoadedFont& PooledFonts::bold() const { return pair_->bold; }

}  // namespace fakturi
