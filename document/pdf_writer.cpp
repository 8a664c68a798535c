#include "document/pdf_writer.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <random>
#include <system_error>
#include <unordered_map>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fstream>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fakturi {
namespace {

constexpr double MM_PER_POINT = 25.4 / 72;
constexpr double POINTS_PER_MM = 72 / 25.4;
constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

struct CairoDeleter {
  void operator()(cairo_surface_t* p) const { cairo_surface_destroy(p); }
  void operator()(cairo_t* p) const { cairo_destroy(p); }
  void operator()(cairo_font_face_t* p) const { cairo_font_face_destroy(p); }
  void operator()(cairo_font_options_t* p) const { cairo_font_options_destroy(p); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, CairoDeleter>;
using ContextPtr = std::unique_ptr<cairo_t, CairoDeleter>;
using FontFacePtr = std::unique_ptr<cairo_font_face_t, CairoDeleter>;
using FontOptionsPtr = std::unique_ptr<cairo_font_options_t, CairoDeleter>;

// One FreeType library for the process. cairo may keep a font face in its
// caches after the document that made it is gone, and the face must not
// outlive its library, so the library lives until the program ends.
FT_Library freetype() {
  static const struct Library {
    FT_Library handle = nullptr;
    Library() {
      if (FT_Init_FreeType(&handle) != 0) handle = nullptr;
    }
    ~Library() {
      if (handle != nullptr) FT_Done_FreeType(handle);
    }
  } library;
  if (library.handle == nullptr) throw FontLoadError("FreeType could not be initialised");
  return library.handle;
}

// FreeType lets threads share a library only while its faces are made and
// freed one at a time; documents are drawn on several threads at once.
std::mutex& faces_mutex() {
  static std::mutex mutex;
  return mutex;
}

// A FreeType face (with the file's bytes where FreeType reads from memory).
// Once its cairo font face exists, that face owns it and frees it when cairo
// lets go of it.
struct FaceData {
  std::string bytes;
  FT_Face face = nullptr;
  FaceData() = default;
  FaceData(const FaceData&) = delete;
  FaceData& operator=(const FaceData&) = delete;
  ~FaceData() {
    if (face == nullptr) return;
    const std::lock_guard lock(faces_mutex());
    FT_Done_Face(face);
  }
};

const cairo_user_data_key_t FACE_DATA_KEY{};

// Opens the face of `file` into `data`; false when that fails.
bool open_face(const std::filesystem::path& file, FaceData& data) {
#ifdef _WIN32
  // FreeType's file names are narrow; reading the file ourselves keeps any
  // folder name working.
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
  if (size <= 0) return false;
  data.bytes.resize(static_cast<std::size_t>(size));
  in.seekg(0);
  if (!in.read(data.bytes.data(), size)) return false;
  const std::lock_guard lock(faces_mutex());
  return FT_New_Memory_Face(freetype(), reinterpret_cast<const FT_Byte*>(data.bytes.data()),
                            static_cast<FT_Long>(data.bytes.size()), 0, &data.face) == 0;
#else
  // FreeType maps the file and reads only the tables and glyphs it needs; no
  // file handle stays open.
  const std::lock_guard lock(faces_mutex());
  return FT_New_Face(freetype(), file.c_str(), 0, &data.face) == 0;
#endif
}

// Decodes one code point from the front of `text` and drops its bytes. A byte
// sequence that is no valid UTF-8 gives U+FFFD and loses one byte.
char32_t next_code_point(std::string_view& text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 1;
  char32_t cp = REPLACEMENT_CHARACTER;
  char32_t min = 0;
  if (lead < 0x80) {
    cp = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    length = 0;
  }
  if (length > 1) {
    if (text.size() < length) {
      length = 0;
    } else {
      for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
          length = 0;
          break;
        }
        cp = (cp << 6) | (byte(i) & 0x3F);
      }
      if (length != 0 && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) {
        length = 0;
      }
    }
  }
  if (length == 0) {
    text.remove_prefix(1);
    return REPLACEMENT_CHARACTER;
  }
  text.remove_prefix(length);
  return cp;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool is_line_break(char c) { return c == '\n' || c == '\r'; }

[[noreturn]] void throw_file_error(const std::filesystem::path& path, std::error_code error) {
  throw std::filesystem::filesystem_error("cannot write the file", path, error);
}

std::error_code last_error() { return {errno, std::generic_category()}; }

// A temporary file beside the destination, removed again unless committed.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::filesystem::path& destination) : destination_(destination) {
    const std::filesystem::path folder =
        destination.has_parent_path() ? destination.parent_path() : std::filesystem::path(".");
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      // A short name of its own, so a destination name near the length limit
      // still gets a temporary file.
      char name[32];
      std::snprintf(name, sizeof name, ".pdf-%08x%08x.tmp", random(), random());
      path_ = folder / name;
#ifdef _WIN32
      const int error = ::_wsopen_s(&fd_, path_.c_str(),
                                    _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                                    _SH_DENYNO, _S_IREAD | _S_IWRITE);
      if (error != 0) fd_ = -1;
#else
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      const int error = fd_ < 0 ? errno : 0;
#endif
      if (fd_ >= 0) return;
      if (error != EEXIST) throw_file_error(destination_, {error, std::generic_category()});
    }
    throw_file_error(destination_, std::make_error_code(std::errc::file_exists));
  }

  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  ~TemporaryFile() {
    if (fd_ >= 0) close_fd();
    if (!committed_) {
      std::error_code ignored;
      std::filesystem::remove(path_, ignored);
    }
  }

  void write(std::string_view bytes) {
    while (!bytes.empty()) {
      const std::size_t chunk = std::min<std::size_t>(bytes.size(), 1 << 30);
#ifdef _WIN32
      const int written = ::_write(fd_, bytes.data(), static_cast<unsigned>(chunk));
#else
      const ssize_t written = ::write(fd_, bytes.data(), chunk);
#endif
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) throw_file_error(destination_, last_error());
      if (written == 0) throw_file_error(destination_, std::make_error_code(std::errc::io_error));
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    if (close_fd() != 0) throw_file_error(destination_, last_error());
  }

  // Renames the written file over the destination.
  void commit() {
#ifdef _WIN32
    if (!::MoveFileExW(path_.c_str(), destination_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      throw_file_error(destination_,
                       std::error_code(static_cast<int>(::GetLastError()), std::system_category()));
    }
#else
    std::error_code error;
    std::filesystem::rename(path_, destination_, error);
    if (error) throw_file_error(destination_, error);
#endif
    committed_ = true;
  }

 private:
  int close_fd() {
#ifdef _WIN32
    const int result = ::_close(fd_);
#else
    const int result = ::close(fd_);
#endif
    fd_ = -1;
    return result;
  }

  std::filesystem::path destination_;
  std::filesystem::path path_;
  int fd_ = -1;
  bool committed_ = false;
};

// Writes `bytes` to `path` through a temporary file in the same folder that is
// renamed over `path`; on failure the temporary file is removed.
void write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  if (!path.has_filename()) throw_file_error(path, std::make_error_code(std::errc::is_a_directory));
  TemporaryFile file(path);
  file.write(bytes);
  file.commit();
}

cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
  try {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  } catch (...) {
    return CAIRO_STATUS_WRITE_ERROR;
  }
}

// A cell's box with its border, or a filled box with its colour.
struct Box {
  double x, y, width, height;
  PdfWriter::Border border;
  std::array<double, 3> fill;
};

void check(cairo_status_t status) {
  if (status != CAIRO_STATUS_SUCCESS) throw PdfError(cairo_status_to_string(status));
}

}  // namespace

// A loaded font file. Shared by the writers it is added to, one at a time.
struct PdfWriter::Face {
  FontFacePtr cairo_face;  // owns the FaceData below
  FT_Face face;
  double units_per_em;
  double cap_height;  // as a fraction of the font size
  struct Glyph {
    unsigned long index;
    double advance;  // as a fraction of the font size
  };
  mutable std::unordered_map<char32_t, Glyph> glyphs;

  Glyph glyph(char32_t cp) const {
    if (cp < 0x20 || cp == 0x7F) cp = ' ';  // a control character shows as a space
    if (auto found = glyphs.find(cp); found != glyphs.end()) return found->second;
    const FT_UInt index = FT_Get_Char_Index(face, cp);
    FT_Fixed advance = 0;
    if (FT_Get_Advance(face, index, FT_LOAD_NO_SCALE, &advance) != 0) advance = 0;
    const Glyph glyph{index, static_cast<double>(advance) / units_per_em};
    glyphs.emplace(cp, glyph);
    return glyph;
  }

  // Throws FontLoadError.
  static std::shared_ptr<const Face> load(const std::filesystem::path& file);
};

// A face under the family and style it was added as.
struct PdfWriter::Font {
  std::string family;
  Style style;
  std::shared_ptr<const Face> face;
};

// What a page shows, collected while it is laid out and drawn in one go by
// `render`: the fills, the borders as one path, and the glyphs of each font
// and size as one run.
struct PdfWriter::Page {
  struct Run {
    const Font* font;
    double size;
    std::vector<cairo_glyph_t> glyphs;
    std::string text;
    std::vector<cairo_text_cluster_t> clusters;
  };
  std::vector<Box> fills;
  std::vector<Box> borders;
  std::vector<Run> runs;

  Run& run(const Font* font, double size) {
    for (Run& candidate : runs) {
      if (candidate.font == font && candidate.size == size) return candidate;
    }
    return runs.emplace_back(Run{font, size, {}, {}, {}});
  }
};

namespace {

struct Segment {
  double x0, y0, x1, y1;
};

// The edges of the bordered boxes, with edges that continue or overlap one
// another on the same line joined into one segment: a grid becomes its lines
// instead of a rectangle per cell, which keeps the page content small.
std::vector<Segment> border_segments(const std::vector<Box>& boxes) {
  constexpr double EPSILON = 1e-6;
  // (position across, start along, end along) of horizontal and vertical edges.
  std::vector<std::array<double, 3>> horizontal, vertical;
  for (const auto& box : boxes) {
    const double right = box.x + box.width, bottom = box.y + box.height;
    horizontal.push_back({box.y, box.x, right});
    if (box.border == PdfWriter::Border::all) {
      horizontal.push_back({bottom, box.x, right});
      vertical.push_back({box.x, box.y, bottom});
      vertical.push_back({right, box.y, bottom});
    }
  }
  std::vector<Segment> segments;
  const auto join = [&](std::vector<std::array<double, 3>>& edges, bool is_horizontal) {
    std::sort(edges.begin(), edges.end());
    for (std::size_t i = 0; i < edges.size();) {
      auto [across, start, end] = edges[i];
      std::size_t j = i + 1;
      for (; j < edges.size() && std::abs(edges[j][0] - across) < EPSILON &&
             edges[j][1] <= end + EPSILON;
           ++j) {
        end = std::max(end, edges[j][2]);
      }
      segments.push_back(is_horizontal ? Segment{start, across, end, across}
                                       : Segment{across, start, across, end});
      i = j;
    }
  };
  join(horizontal, true);
  join(vertical, false);
  return segments;
}

}  // namespace

PdfWriter::PdfWriter() = default;
PdfWriter::~PdfWriter() = default;

void PdfWriter::set_margins(double left, double top, double right) {
  left_margin_ = left;
  top_margin_ = top;
  right_margin_ = right;
}

void PdfWriter::set_auto_page_break(bool on, double bottom) {
  auto_break_ = on;
  break_y_ = PAGE_HEIGHT - bottom;
}

std::shared_ptr<const PdfWriter::Face> PdfWriter::Face::load(const std::filesystem::path& file) {
  auto data = std::make_unique<FaceData>();
  if (!open_face(file, *data)) {
    data->face = nullptr;
    throw FontLoadError("cannot load the font file");
  }
  FT_Face face = data->face;
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0 ||
      FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
    throw FontLoadError("not a scalable Unicode font");
  }
  FontFacePtr cairo_face(cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING));
  if (cairo_font_face_status(cairo_face.get()) != CAIRO_STATUS_SUCCESS ||
      cairo_font_face_set_user_data(cairo_face.get(), &FACE_DATA_KEY, data.get(), [](void* p) {
        delete static_cast<FaceData*>(p);
      }) != CAIRO_STATUS_SUCCESS) {
    throw FontLoadError("cairo cannot use the font");
  }
  data.release();

  auto loaded = std::make_shared<Face>();
  loaded->cairo_face = std::move(cairo_face);
  loaded->face = face;
  loaded->units_per_em = face->units_per_EM;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  loaded->cap_height = os2 != nullptr && os2->version >= 2 && os2->sCapHeight > 0
                           ? os2->sCapHeight / loaded->units_per_em
                           : 0.7 * face->ascender / loaded->units_per_em;
  return loaded;
}

PdfWriter::LoadedFont::LoadedFont(const std::filesystem::path& file) : face_(Face::load(file)) {}

void PdfWriter::add_font(std::string_view family, Style style, const std::filesystem::path& file) {
  add_font(family, style, LoadedFont(file));
}

void PdfWriter::add_font(std::string_view family, Style style, const LoadedFont& font) {
  for (const auto& added : fonts_) {
    if (added->family == family && added->style == style) {
      throw std::invalid_argument("PdfWriter: font " + std::string(family) + " was already added");
    }
  }
  fonts_.push_back(std::make_unique<Font>(Font{std::string(family), style, font.face_}));
}

void PdfWriter::add_page() {
  pages_.push_back(std::make_unique<Page>());
  x_ = left_margin_;
  y_ = top_margin_;
}

PdfWriter::Page& PdfWriter::page() {
  if (pages_.empty()) throw std::logic_error("PdfWriter: no page has been begun");
  return *pages_.back();
}

void PdfWriter::set_font(std::string_view family, Style style, double size_pt) {
  for (const auto& font : fonts_) {
    if (font->family == family && font->style == style) {
      font_ = font.get();
      font_size_ = size_pt * MM_PER_POINT;
      return;
    }
  }
  throw std::invalid_argument("PdfWriter: font " + std::string(family) + " was not added");
}

void PdfWriter::set_fill_color(int red, int green, int blue) {
  fill_ = {red / 255.0, green / 255.0, blue / 255.0};
}

void PdfWriter::break_page_if_needed(double height) {
  // Positions are sums of short decimals; the tolerance keeps a box ending
  // exactly on the line on this page.
  if (auto_break_ && y_ + height > break_y_ + 1e-9) {
    const double x = x_;
    add_page();
    x_ = x;
  }
}

void PdfWriter::cell(double width, double height, std::string_view text, Border border, Align align,
                     bool fill) {
  if (font_ == nullptr) throw std::logic_error("PdfWriter: no font chosen");
  if (width == 0) width = right_edge() - x_;
  page();
  break_page_if_needed(height);
  Page& current = page();
  if (fill) current.fills.push_back({x_, y_, width, height, Border::none, fill_});
  if (border != Border::none) current.borders.push_back({x_, y_, width, height, border, {}});
  if (!text.empty()) {
    Page::Run& run = current.run(font_, font_size_);
    const std::size_t first = run.glyphs.size();
    double pen = 0;
    while (!text.empty()) {
      const char32_t cp = next_code_point(text);
      const Face::Glyph glyph = font_->face->glyph(cp);
      run.glyphs.push_back({glyph.index, pen, 0});
      pen += glyph.advance * font_size_;
      const std::size_t before = run.text.size();
      append_utf8(run.text, cp < 0x20 || cp == 0x7F ? U' ' : cp);
      run.clusters.push_back({static_cast<int>(run.text.size() - before), 1});
    }
    double left = x_ + CELL_MARGIN;
    if (align == Align::right) left = x_ + width - CELL_MARGIN - pen;
    if (align == Align::centre) left = x_ + (width - pen) / 2;
    const double baseline = y_ + (height + font_->face->cap_height * font_size_) / 2;
    for (std::size_t i = first; i < run.glyphs.size(); ++i) {
      run.glyphs[i].x += left;
      run.glyphs[i].y = baseline;
    }
  }
  x_ += width;
}

void PdfWriter::line_feed(double height) {
  x_ = left_margin_;
  y_ += height;
}

void PdfWriter::wrapped_cell(double width, double line_height, std::string_view text) {
  if (font_ == nullptr) throw std::logic_error("PdfWriter: no font chosen");
  if (width == 0) width = right_edge() - x_;
  const double start = x_;
  const double room = (width - 2 * CELL_MARGIN) / font_size_;
  const auto put_line = [&](std::string_view line) {
    x_ = start;
    cell(width, line_height, line);
    y_ += line_height;
  };
  while (true) {
    const std::size_t end = std::find_if(text.begin(), text.end(), is_line_break) - text.begin();
    std::string_view paragraph = text.substr(0, end);
    // Greedy filling: break after the last space that still fits, or between
    // two characters when a single word is wider than the line.
    do {
      std::string_view rest = paragraph;
      double used = 0;
      std::size_t last_space = std::string_view::npos;
      std::size_t cut = paragraph.size();
      while (!rest.empty()) {
        const std::size_t at = paragraph.size() - rest.size();
        const char32_t cp = next_code_point(rest);
        used += font_->face->glyph(cp).advance;
        if (cp == ' ') last_space = at;
        if (used > room && at > 0) {
          cut = at;
          break;
        }
      }
      if (cut == paragraph.size()) {
        put_line(paragraph);
        paragraph = {};
      } else if (last_space != std::string_view::npos && last_space > 0) {
        put_line(paragraph.substr(0, last_space));
        paragraph.remove_prefix(last_space + 1);
      } else {
        put_line(paragraph.substr(0, cut));
        paragraph.remove_prefix(cut);
      }
    } while (!paragraph.empty());
    if (end == text.size()) break;
    const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    text.remove_prefix(end + (crlf ? 2 : 1));
  }
  x_ = left_margin_;
}

std::string PdfWriter::render() const {
  std::string bytes;
  bytes.reserve(std::size_t{64} << 10);
  SurfacePtr surface(cairo_pdf_surface_create_for_stream(
      append_to_string, &bytes, PAGE_WIDTH * POINTS_PER_MM, PAGE_HEIGHT * POINTS_PER_MM));
  check(cairo_surface_status(surface.get()));
  {
    ContextPtr cr(cairo_create(surface.get()));
    check(cairo_status(cr.get()));
    cairo_scale(cr.get(), POINTS_PER_MM, POINTS_PER_MM);
    FontOptionsPtr options(cairo_font_options_create());
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr.get(), options.get());
    cairo_set_line_width(cr.get(), LINE_WIDTH);
    // Square caps close the corners where a horizontal and a vertical edge meet.
    cairo_set_line_cap(cr.get(), CAIRO_LINE_CAP_SQUARE);

    for (const auto& page : pages_) {
      for (const Box& box : page->fills) {
        cairo_set_source_rgb(cr.get(), box.fill[0], box.fill[1], box.fill[2]);
        cairo_rectangle(cr.get(), box.x, box.y, box.width, box.height);
        cairo_fill(cr.get());
      }
      cairo_set_source_rgb(cr.get(), 0, 0, 0);
      if (!page->borders.empty()) {
        for (const Segment& segment : border_segments(page->borders)) {
          cairo_move_to(cr.get(), segment.x0, segment.y0);
          cairo_line_to(cr.get(), segment.x1, segment.y1);
        }
        cairo_stroke(cr.get());
      }
      for (const Page::Run& run : page->runs) {
        cairo_set_font_face(cr.get(), run.font->face->cairo_face.get());
        cairo_set_font_size(cr.get(), run.size);
        cairo_show_text_glyphs(cr.get(), run.text.data(), static_cast<int>(run.text.size()),
                               run.glyphs.data(), static_cast<int>(run.glyphs.size()),
                               run.clusters.data(), static_cast<int>(run.clusters.size()),
                               cairo_text_cluster_flags_t{});
      }
      cairo_show_page(cr.get());
    }
    check(cairo_status(cr.get()));
  }
  cairo_surface_finish(surface.get());
  check(cairo_surface_status(surface.get()));
  return bytes;
}

void PdfWriter::output(const std::filesystem::path& path) const {
  write_file_atomically(path, render());
}

}  // namespace fakturi
