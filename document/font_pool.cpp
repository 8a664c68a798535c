#include "document/font_pool.h"

#include "platform/system.h"

#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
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

// What tells two font files apart by what they hold: two copies of one font
// in different folders draw with the same cairo face.
struct Content {
  std::uintmax_t size = 0;
  std::size_t hash = 0;

  explicit Content(const fs::path& file) {
    try {
      const std::string bytes = read_whole_file(file);
      size = bytes.size();
      hash = std::hash<std::string_view>()(bytes);
    } catch (const fs::filesystem_error&) {
      // Loading it fails in turn, and is reported there.
    }
  }

  friend bool operator==(const Content&, const Content&) = default;
};

}  // namespace

struct PooledFonts::Pair {
  FileIdentity regular_file, bold_file;
  Content regular_content, bold_content;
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
  const Content regular_content(files.regular), bold_content(files.bold);
  const Pair* same_files = nullptr;
  {
    const std::lock_guard lock(p.mutex);
    for (const Pair& pair : p.pairs) {
      if (pair.regular_content == regular_content && pair.bold_content == bold_content) {
        same_files = &pair;
        break;
      }
    }
  }
  // Loaded outside the lock, so that other threads go on meanwhile; drawn
  // with the cairo faces of a pair of the same files, so that however many
  // writers draw at once, cairo caches the glyphs of one face per file.
  // Pairs are never removed, so `same_files` stays.
  try {
    PdfWriter::LoadedFont regular_font =
        same_files ? PdfWriter::LoadedFont(files.regular, same_files->regular)
                   : PdfWriter::LoadedFont(files.regular);
    PdfWriter::LoadedFont bold_font = same_files
                                          ? PdfWriter::LoadedFont(files.bold, same_files->bold)
                                          : PdfWriter::LoadedFont(files.bold);
    const std::lock_guard lock(p.mutex);
    pair_ = &p.pairs.emplace_back(Pair{regular, bold, regular_content, bold_content,
                                       std::move(regular_font), std::move(bold_font), true});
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
