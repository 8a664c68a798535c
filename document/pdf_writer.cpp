#include "document/pdf_writer.h"

#include "core/utf8.h"
#include "platform/system.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

namespace fakturi {
namespace {

constexpr double MM_PER_POINT = 25.4 / 72;
constexpr double POINTS_PER_MM = 72 / 25.4;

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

// A FreeType face (with the file's bytes where FreeType reads from memory).
// Once its cairo font face exists, that face owns it and frees it when cairo
// lets go of it.
// FreeType lets threads share a library only while its faces are made and
// freed one at a time; documents are drawn on several threads at once.
std::mutex& faces_mutex() {
  static std::mutex mutex;
  return mutex;
}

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

// Opens the face of `file` into `data`; false when that fails. FreeType reads
// the face from the bytes in memory: its own file names are narrow, and any
// folder name works this way; no file handle stays open.
bool open_face(const std::filesystem::path& file, FaceData& data) {
  try {
    data.bytes = read_whole_file(file);
  } catch (const std::filesystem::filesystem_error&) {
    return false;
  }
  const std::lock_guard lock(faces_mutex());
  return FT_New_Memory_Face(freetype(), reinterpret_cast<const FT_Byte*>(data.bytes.data()),
                            static_cast<FT_Long>(data.bytes.size()), 0, &data.face) == 0;
}

bool is_line_break(char c) { return c == '\n' || c == '\r'; }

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
// cairo draws with a face over an FT_Face of its own, which only cairo
// touches (under its own lock), so that writers on several threads can share
// it; the glyphs are measured with another FT_Face, the writer's own.
struct PdfWriter::Face {
  std::shared_ptr<cairo_font_face_t> drawing;  // owns its FaceData
  std::unique_ptr<FaceData> measuring;
  FT_Face face;  // measuring->face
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

  // The advance of `text` as a fraction of the font size.
  double width(std::string_view text) const {
    double sum = 0;
    for_each_code_point(text, [&](char32_t cp, std::string_view) {
      sum += glyph(cp).advance;
      return true;
    });
    return sum;
  }

  // Loads `file` to measure with; draws with `drawing`, or with a face of
  // its own when that is null. Throws FontLoadError.
  static std::shared_ptr<const Face> load(const std::filesystem::path& file,
                                          std::shared_ptr<cairo_font_face_t> drawing);
};

// A face under the family and style it was added as.
struct PdfWriter::Font {
  std::string family;
  Style style;
  std::shared_ptr<const Face> face;

  Face::Glyph glyph(char32_t cp) const { return face->glyph(cp); }
  double width(std::string_view text) const { return face->width(text); }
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

namespace {

// The face of `file`, a scalable font with a Unicode character map.
// Throws FontLoadError.
std::unique_ptr<FaceData> open_checked(const std::filesystem::path& file) {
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
  return data;
}

// A cairo face over a face of `file` that it owns. Throws FontLoadError.
std::shared_ptr<cairo_font_face_t> drawing_face(const std::filesystem::path& file) {
  std::unique_ptr<FaceData> data = open_checked(file);
  FontFacePtr cairo_face(cairo_ft_font_face_create_for_ft_face(data->face, FT_LOAD_NO_HINTING));
  if (cairo_font_face_status(cairo_face.get()) != CAIRO_STATUS_SUCCESS ||
      cairo_font_face_set_user_data(cairo_face.get(), &FACE_DATA_KEY, data.get(), [](void* p) {
        delete static_cast<FaceData*>(p);
      }) != CAIRO_STATUS_SUCCESS) {
    throw FontLoadError("cairo cannot use the font");
  }
  data.release();
  return {cairo_face.release(), CairoDeleter()};
}

}  // namespace

std::shared_ptr<const PdfWriter::Face> PdfWriter::Face::load(
    const std::filesystem::path& file, std::shared_ptr<cairo_font_face_t> drawing) {
  auto loaded = std::make_shared<Face>();
  loaded->measuring = open_checked(file);
  loaded->drawing = drawing ? std::move(drawing) : drawing_face(file);
  FT_Face face = loaded->measuring->face;
  loaded->face = face;
  loaded->units_per_em = face->units_per_EM;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  loaded->cap_height = os2 != nullptr && os2->version >= 2 && os2->sCapHeight > 0
                           ? os2->sCapHeight / loaded->units_per_em
                           : 0.7 * face->ascender / loaded->units_per_em;
  return loaded;
}

PdfWriter::LoadedFont::LoadedFont(const std::filesystem::path& file)
    : face_(Face::load(file, nullptr)) {}

PdfWriter::LoadedFont::LoadedFont(const std::filesystem::path& file, const LoadedFont& drawing)
    : face_(Face::load(file, drawing.face_->drawing)) {}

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

void PdfWriter::set_font_size(double size_pt) {
  font();
  font_size_ = size_pt * MM_PER_POINT;
}

const PdfWriter::Font& PdfWriter::font() const {
  if (font_ == nullptr) throw std::logic_error("PdfWriter: no font chosen");
  return *font_;
}

double PdfWriter::text_width(std::string_view text) const {
  return font().width(text) * font_size_;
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

void PdfWriter::cell(double width, double height, std::string_view text,
                     const CellOptions& options) {
  const Font& font = this->font();
  width = resolved_width(width);
  page();
  break_page_if_needed(height);
  Page& current = page();
  if (options.fill) current.fills.push_back({x_, y_, width, height, Border::none, fill_});
  if (options.border != Border::none) {
    current.borders.push_back({x_, y_, width, height, options.border, {}});
  }
  if (!text.empty()) {
    Page::Run& run = current.run(&font, font_size_);
    const std::size_t first = run.glyphs.size();
    double pen = 0;
    for_each_code_point(text, [&](char32_t cp, std::string_view) {
      const Face::Glyph glyph = font.glyph(cp);
      run.glyphs.push_back({glyph.index, pen, 0});
      pen += glyph.advance * font_size_;
      const std::size_t before = run.text.size();
      append_utf8(run.text, cp < 0x20 || cp == 0x7F ? U' ' : cp);
      run.clusters.push_back({static_cast<int>(run.text.size() - before), 1});
      return true;
    });
    double left = x_ + CELL_MARGIN;
    if (options.align == Align::right) left = x_ + width - CELL_MARGIN - pen;
    if (options.align == Align::centre) left = x_ + (width - pen) / 2;
    const double baseline = y_ + (height + font.face->cap_height * font_size_) / 2;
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

std::vector<std::string_view> PdfWriter::break_lines(double width, std::string_view text) const {
  const Font& font = this->font();
  const double room = (resolved_width(width) - 2 * CELL_MARGIN) / font_size_;
  std::vector<std::string_view> lines;
  while (true) {
    const std::size_t end = std::find_if(text.begin(), text.end(), is_line_break) - text.begin();
    std::string_view paragraph = text.substr(0, end);
    // Greedy filling: break after the last space that still fits, or between
    // two characters when a single word is wider than the line.
    do {
      double used = 0;
      std::size_t at = 0;
      std::size_t last_space = std::string_view::npos;
      std::size_t cut = paragraph.size();
      for_each_code_point(paragraph, [&](char32_t cp, std::string_view bytes) {
        used += font.glyph(cp).advance;
        if (cp == ' ') last_space = at;
        if (used > room && at > 0) {
          cut = at;
          return false;
        }
        at += bytes.size();
        return true;
      });
      if (cut == paragraph.size()) {
        lines.push_back(paragraph);
        paragraph = {};
      } else if (last_space != std::string_view::npos && last_space > 0) {
        lines.push_back(paragraph.substr(0, last_space));
        paragraph.remove_prefix(last_space + 1);
      } else {
        lines.push_back(paragraph.substr(0, cut));
        paragraph.remove_prefix(cut);
      }
    } while (!paragraph.empty());
    if (end == text.size()) break;
    const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    text.remove_prefix(end + (crlf ? 2 : 1));
  }
  return lines;
}

void PdfWriter::wrapped_cell(double width, double line_height, std::string_view text) {
  width = resolved_width(width);
  const double start = x_;
  for (const std::string_view line : break_lines(width, text)) {
    x_ = start;
    cell(width, line_height, line);
    y_ += line_height;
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
        cairo_set_font_face(cr.get(), run.font->face->drawing.get());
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
