#include "document/pdf_writer.h"

#include "core/utf8.h"
#include "platform/system.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include <harfbuzz/hb-subset.h>
#include <harfbuzz/hb.h>
#include <libdeflate.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <list>
#include <mutex>
#include <unordered_map>

namespace fakturi {
namespace {

constexpr double MM_PER_POINT = 25.4 / 72;
constexpr double POINTS_PER_MM = 72 / 25.4;
constexpr double PAGE_HEIGHT_PT = PdfWriter::PAGE_HEIGHT * POINTS_PER_MM;
constexpr double PAGE_WIDTH_PT = PdfWriter::PAGE_WIDTH * POINTS_PER_MM;
// Most different characters one face of a document can show: CIDs are two bytes.
constexpr std::size_t MAX_CIDS = 0xFFFF;
// The characters below this are looked up in tables by character.
constexpr char32_t FLAT_CHARACTERS = 0x800;

// FreeType lets threads share a library only while its faces are made and
// freed one at a time. Faces live only while a font is loaded.
std::mutex& freetype_mutex() {
  static std::mutex mutex;
  return mutex;
}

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

struct FaceCloser {
  void operator()(FT_Face face) const {
    const std::lock_guard lock(freetype_mutex());
    FT_Done_Face(face);
  }
};

struct HbDeleter {
  void operator()(hb_blob_t* p) const { hb_blob_destroy(p); }
  void operator()(hb_face_t* p) const { hb_face_destroy(p); }
  void operator()(hb_subset_input_t* p) const { hb_subset_input_destroy(p); }
  void operator()(hb_subset_plan_t* p) const { hb_subset_plan_destroy(p); }
};
template <typename T>
using HbPtr = std::unique_ptr<T, HbDeleter>;

bool is_line_break(char c) { return c == '\n' || c == '\r'; }

// A control character shows as a space, and is copied out as one.
char32_t shown(char32_t cp) { return cp < 0x20 || cp == 0x7F ? U' ' : cp; }

// Numbers as PDF writes them: at most `decimals` (up to six) decimals, no
// exponent, no trailing zeros, whatever the C locale's decimal mark.
void put_number(std::string& out, double value, int decimals = 3) {
  static constexpr long long SCALES[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  const long long scale = SCALES[decimals];
  long long scaled = std::llround(value * static_cast<double>(scale));
  if (scaled < 0) {
    out += '-';
    scaled = -scaled;
  }
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, scaled / scale).ptr);
  long long fraction = scaled % scale;
  if (fraction == 0) return;
  char text[8] = {'.'};
  for (int i = decimals; i >= 1; --i, fraction /= 10) text[i] = static_cast<char>('0' + fraction % 10);
  int length = decimals + 1;
  while (text[length - 1] == '0') --length;
  out.append(text, static_cast<std::size_t>(length));
}

void put_int(std::string& out, long long value) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void put_hex4(std::string& out, unsigned value) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  out += HEX[value >> 12 & 0xF];
  out += HEX[value >> 8 & 0xF];
  out += HEX[value >> 4 & 0xF];
  out += HEX[value & 0xF];
}

// The two-byte codes of a text as a literal string's bytes, half the size of
// hexadecimal; the delimiters and the carriage return (which a reader would
// take for a line end) are escaped.
void put_codes(std::string& out, const std::uint16_t* codes, std::size_t count) {
  char buffer[512];
  std::size_t used = 0;
  const auto put = [&](unsigned char byte) {
    if (byte == '(' || byte == ')' || byte == '\\' || byte == '\r') {
      buffer[used++] = '\\';
      if (byte == '\r') byte = 'r';
    }
    buffer[used++] = static_cast<char>(byte);
  };
  for (std::size_t i = 0; i < count; ++i) {
    if (used > sizeof buffer - 4) {
      out.append(buffer, used);
      used = 0;
    }
    put(static_cast<unsigned char>(codes[i] >> 8));
    put(static_cast<unsigned char>(codes[i] & 0xFF));
  }
  out.append(buffer, used);
}

// A text string of the document information: UTF-16BE with its byte-order
// mark, in hexadecimal, so that any character survives.
std::string text_string(std::string_view utf8) {
  std::string out = "<FEFF";
  for_each_code_point(utf8, [&](char32_t cp, std::string_view) {
    if (cp >= 0x10000) {
      put_hex4(out, 0xD800 + ((cp - 0x10000) >> 10));
      put_hex4(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      put_hex4(out, cp);
    }
    return true;
  });
  return out + ">";
}

// A PDF date, D:YYYYMMDDHHmmSSZ, in universal time.
std::string pdf_date(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto day = floor<days>(when);
  const year_month_day date(day);
  const hh_mm_ss time(floor<seconds>(when - day));
  char text[32];
  std::snprintf(text, sizeof text, "D:%04d%02u%02u%02d%02d%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

// One compressor for every stream of a document, and of the next ones. libdeflate's fastest level:
// the fonts' glyphs hardly compress at any level, and the page content's
// higher levels cost about twice the time to save some 2 % of the file.
class Deflater {
 public:
  Deflater() : compressor_(libdeflate_alloc_compressor(1)) {
    if (compressor_ == nullptr) throw std::bad_alloc();
  }
  ~Deflater() { libdeflate_free_compressor(compressor_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // `bytes` in the zlib format that FlateDecode reads.
  std::string compress(std::string_view bytes) {
    std::string out(libdeflate_zlib_compress_bound(compressor_, bytes.size()), '\0');
    const std::size_t size =
        libdeflate_zlib_compress(compressor_, bytes.data(), bytes.size(), out.data(), out.size());
    if (size == 0) throw PdfError("a stream could not be compressed");
    out.resize(size);
    return out;
  }

 private:
  libdeflate_compressor* compressor_;
};

// The compressors kept for the documents that follow: making one takes some
// 200 KB, which a batch would otherwise take and give back for every PDF. A
// document borrows one for its rendering and gives it back, so there are at
// most as many as documents were ever rendered at once. A pool rather than a
// thread_local: MinGW's emulated thread-local storage may free an object's
// storage before its destructor runs at a thread's end, and the compressor's
// pointer is then read from freed memory.
class DeflaterPool {
 public:
  class Lease {
   public:
    Lease(DeflaterPool& pool, std::unique_ptr<Deflater> deflater)
        : pool_(pool), deflater_(std::move(deflater)) {}
    ~Lease() { pool_.give_back(std::move(deflater_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Deflater& operator*() const { return *deflater_; }

   private:
    DeflaterPool& pool_;
    std::unique_ptr<Deflater> deflater_;
  };

  Lease borrow() {
    {
      const std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        std::unique_ptr<Deflater> deflater = std::move(idle_.back());
        idle_.pop_back();
        return Lease(*this, std::move(deflater));
      }
    }
    return Lease(*this, std::make_unique<Deflater>());
  }

 private:
  void give_back(std::unique_ptr<Deflater> deflater) noexcept {
    const std::lock_guard lock(mutex_);
    try {
      idle_.push_back(std::move(deflater));
    } catch (const std::bad_alloc&) {
      // Not kept: the next document makes a new one.
    }
  }

  std::mutex mutex_;
  std::vector<std::unique_ptr<Deflater>> idle_;
};

DeflaterPool& deflaters() {
  static DeflaterPool pool;
  return pool;
}

// The objects of a file, written one after another with their offsets.
class ObjectWriter {
 public:
  explicit ObjectWriter(std::size_t objects) : offsets_(objects + 1, 0) {
    out_.reserve(std::size_t{32} << 10);
    out_ += "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  }

  void begin(int number) {
    offsets_.at(static_cast<std::size_t>(number)) = out_.size();
    put_int(out_, number);
    out_ += " 0 obj\n";
  }
  void end() { out_ += "\nendobj\n"; }

  // An object of a dictionary's entries (without the brackets).
  void dictionary(int number, std::string_view entries) {
    begin(number);
    out_ += "<<";
    out_ += entries;
    out_ += ">>";
    end();
  }

  // A stream object; `entries` are the dictionary's others than its length.
  void stream(int number, std::string_view entries, std::string_view data) {
    begin(number);
    out_ += "<<";
    out_ += entries;
    out_ += "/Length ";
    put_int(out_, static_cast<long long>(data.size()));
    out_ += ">>\nstream\n";
    out_ += data;
    out_ += "\nendstream";
    end();
  }

  std::string finish(int root, int info) {
    for (std::size_t i = 1; i < offsets_.size(); ++i) {
      if (offsets_[i] == 0) throw std::logic_error("PdfWriter: an object was not written");
    }
    const std::size_t xref = out_.size();
    out_ += "xref\n0 ";
    put_int(out_, static_cast<long long>(offsets_.size()));
    out_ += "\n0000000000 65535 f\r\n";
    char entry[24];
    for (std::size_t i = 1; i < offsets_.size(); ++i) {
      std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", offsets_[i]);
      out_ += entry;
    }
    // The file identifier: the same twice, from the content, as a new file.
    char id[40];
    const std::size_t digest = std::hash<std::string_view>()(out_);
    std::snprintf(id, sizeof id, "%016zx%016zx", digest, static_cast<std::size_t>(digest * 0x9E3779B97F4A7C15ull));
    out_ += "trailer\n<</Size ";
    put_int(out_, static_cast<long long>(offsets_.size()));
    out_ += "/Root ";
    put_int(out_, root);
    out_ += " 0 R/Info ";
    put_int(out_, info);
    out_ += " 0 R/ID[<";
    out_ += id;
    out_ += "><";
    out_ += id;
    out_ += ">]>>\nstartxref\n";
    put_int(out_, static_cast<long long>(xref));
    out_ += "\n%%EOF\n";
    return std::move(out_);
  }

 private:
  std::string out_;
  std::vector<std::size_t> offsets_;
};

std::string reference(int number) {
  std::string out;
  put_int(out, number);
  out += " 0 R";
  return out;
}

// A cell's box with its border, or a filled box with its colour.
struct Box {
  double x, y, width, height;
  PdfWriter::Border border;
  std::array<double, 3> fill;
};

}  // namespace

// A loaded font file, read whole when it is loaded and only read after:
// shared by writers on any number of threads.
struct PdfWriter::Face {
  std::string bytes;
  HbPtr<hb_blob_t> blob;  // over `bytes`
  // The face prepared once for the subsetter (its character map, glyph
  // closure and tables read ahead), which every document's subset starts from.
  HbPtr<hb_face_t> prepared;
  // Held while a subset is made from `prepared`.
  mutable std::mutex subset_mutex;
  std::string postscript_name;
  double units_per_em = 0;
  double cap_height = 0;  // as a fraction of the font size
  double ascent = 0, descent = 0;  // in thousandths of the font size
  std::array<double, 4> bbox{};    // the same
  struct Glyph {
    std::uint32_t index;
    double advance;  // as a fraction of the font size
  };
  // The character map: the characters below FLAT_CHARACTERS (Latin, Greek,
  // Cyrillic and their neighbours, what invoices are written in) in a table
  // by character, the others by a lookup.
  std::vector<Glyph> flat;
  std::unordered_map<char32_t, Glyph> glyphs;
  std::vector<double> advances;  // by glyph index, fraction of the size

  // A font program subset to some of the face's glyphs, as a file embeds it.
  struct Program {
    std::vector<std::uint32_t> glyphs;      // the face's, ascending, 0 first
    std::vector<std::uint16_t> new_glyphs;  // the program's glyph of each of them
    std::string compressed;                 // in the zlib format
    std::size_t length = 0;                 // before it was compressed
  };
  // The programs made lately, the most recently used first: a document that
  // shows the same glyphs as one before it (the same invoice again, another
  // invoice of the same words) embeds the same program without making it again.
  static constexpr std::size_t KEPT_PROGRAMS = 8;
  mutable std::mutex programs_mutex;
  mutable std::list<std::shared_ptr<const Program>> programs;

  // The glyph shown for `cp`; a character the font lacks shows its
  // missing-glyph box.
  Glyph glyph(char32_t cp) const {
    cp = shown(cp);
    if (cp < flat.size()) return flat[cp];
    if (auto found = glyphs.find(cp); found != glyphs.end()) return found->second;
    return missing();
  }
  Glyph missing() const { return {0, advances.empty() ? 0 : advances[0]}; }

  // The advance of `text` as a fraction of the font size.
  double width(std::string_view text) const {
    double sum = 0;
    for_each_code_point(text, [&](char32_t cp, std::string_view) {
      sum += glyph(cp).advance;
      return true;
    });
    return sum;
  }

  // Throws FontLoadError.
  static std::shared_ptr<const Face> load(const std::filesystem::path& file);
};

// A face under the family and style it was added as, with the characters
// this document shows in it: each its own CID, in the order of first use.
struct PdfWriter::Font {
  std::string family;
  Style style;
  std::shared_ptr<const Face> face;
  // The CID of each character shown so far: below FLAT_CHARACTERS by
  // character (0 for none yet), the others by a lookup.
  mutable std::vector<std::uint16_t> flat_cids;
  mutable std::unordered_map<char32_t, std::uint16_t> cids;
  mutable std::vector<char32_t> characters;  // CID i + 1 shows characters[i]

  Face::Glyph glyph(char32_t cp) const { return face->glyph(cp); }
  double width(std::string_view text) const { return face->width(text); }

  std::uint16_t cid(char32_t cp) const {
    cp = shown(cp);
    std::uint16_t* flat = nullptr;
    if (cp < FLAT_CHARACTERS) {
      if (flat_cids.empty()) flat_cids.resize(FLAT_CHARACTERS);
      flat = &flat_cids[cp];
      if (*flat != 0) return *flat;
    } else if (auto found = cids.find(cp); found != cids.end()) {
      return found->second;
    }
    if (characters.size() >= MAX_CIDS) {
      throw PdfError("more different characters than one font of a PDF can show");
    }
    characters.push_back(cp);
    const auto id = static_cast<std::uint16_t>(characters.size());
    if (flat != nullptr) {
      *flat = id;
    } else {
      cids.emplace(cp, id);
    }
    return id;
  }
};

// What a page shows, collected while it is laid out and written in one go by
// `render`: its pictures, the fills, the borders as one path, and the text of
// each font and size as one run of pieces.
struct PdfWriter::Page {
  struct Piece {
    double x, baseline;  // millimetres
    std::uint32_t first, count;  // of the run's CIDs
  };
  struct Run {
    const Font* font;
    double size;  // millimetres
    std::vector<Piece> pieces;
    std::vector<std::uint16_t> cids;
  };
  struct Picture {
    std::size_t image;  // of the writer's images
    Placed box;
  };
  std::vector<Picture> pictures;
  std::vector<Box> fills;
  std::vector<Box> borders;
  std::vector<Run> runs;

  Run& run(const Font* font, double size) {
    for (Run& candidate : runs) {
      if (candidate.font == font && candidate.size == size) return candidate;
    }
    return runs.emplace_back(Run{font, size, {}, {}});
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
  using Edge = std::array<double, 3>;
  // By position across, then start, then end, in plain comparisons.
  const auto before = [](const Edge& a, const Edge& b) {
    if (a[0] != b[0]) return a[0] < b[0];
    if (a[1] != b[1]) return a[1] < b[1];
    return a[2] < b[2];
  };
  const auto sort = [&](std::vector<Edge>& edges) {
    if (!std::is_sorted(edges.begin(), edges.end(), before)) {
      std::sort(edges.begin(), edges.end(), before);
    }
  };
  std::vector<Edge> tops, bottoms, vertical;
  tops.reserve(boxes.size());
  bottoms.reserve(boxes.size());
  vertical.reserve(2 * boxes.size());
  for (const auto& box : boxes) {
    const double right = box.x + box.width, bottom = box.y + box.height;
    tops.push_back({box.y, box.x, right});
    if (box.border == PdfWriter::Border::all) {
      bottoms.push_back({bottom, box.x, right});
      // A cell's left edge is most often the right edge of the cell before it.
      const Edge left{box.x, box.y, bottom};
      if (vertical.empty() || vertical.back() != left) vertical.push_back(left);
      vertical.push_back({right, box.y, bottom});
    }
  }
  // A table laid out from the top down, each row from the left, gives its top
  // edges in order and its bottom edges in order: merged then, not sorted.
  sort(tops);
  sort(bottoms);
  std::vector<Edge> horizontal(tops.size() + bottoms.size());
  std::merge(tops.begin(), tops.end(), bottoms.begin(), bottoms.end(), horizontal.begin(), before);
  sort(vertical);
  std::vector<Segment> segments;
  const auto join = [&](const std::vector<Edge>& edges, bool is_horizontal) {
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
  auto loaded = std::make_shared<Face>();
  try {
    loaded->bytes = read_whole_file(file);
  } catch (const std::filesystem::filesystem_error&) {
    throw FontLoadError("cannot read the font file");
  }
  // FreeType reads the face from the bytes in memory: its own file names are
  // narrow, and any folder name works this way; no file handle stays open.
  FT_Face opened = nullptr;
  {
    const std::lock_guard lock(freetype_mutex());
    if (FT_New_Memory_Face(freetype(), reinterpret_cast<const FT_Byte*>(loaded->bytes.data()),
                           static_cast<FT_Long>(loaded->bytes.size()), 0, &opened) != 0) {
      throw FontLoadError("cannot load the font file");
    }
  }
  const std::unique_ptr<FT_FaceRec_, FaceCloser> face(opened);
  if (!FT_IS_SCALABLE(face) || !FT_IS_SFNT(face) || face->units_per_EM == 0 ||
      FT_Select_Charmap(face.get(), FT_ENCODING_UNICODE) != 0) {
    throw FontLoadError("not a scalable Unicode TrueType font");
  }
  const double em = face->units_per_EM;
  loaded->units_per_em = em;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face.get(), FT_SFNT_OS2));
  loaded->cap_height = os2 != nullptr && os2->version >= 2 && os2->sCapHeight > 0
                           ? os2->sCapHeight / em
                           : 0.7 * face->ascender / em;
  loaded->ascent = face->ascender * 1000 / em;
  loaded->descent = face->descender * 1000 / em;
  loaded->bbox = {face->bbox.xMin * 1000 / em, face->bbox.yMin * 1000 / em,
                  face->bbox.xMax * 1000 / em, face->bbox.yMax * 1000 / em};
  const char* name = FT_Get_Postscript_Name(face.get());
  for (const char* c = name != nullptr ? name : "Font"; *c != '\0'; ++c) {
    // A PDF name: printable ASCII without its delimiters.
    if (*c > ' ' && *c < 0x7F && std::strchr("()<>[]{}/%#", *c) == nullptr) {
      loaded->postscript_name += *c;
    }
  }
  if (loaded->postscript_name.empty()) loaded->postscript_name = "Font";
  // The advances as FreeType gives them without scaling, as the layout has
  // always measured them.
  const auto glyph_count = static_cast<FT_UInt>(face->num_glyphs);
  loaded->advances.resize(glyph_count);
  for (FT_UInt index = 0; index < glyph_count; ++index) {
    FT_Fixed advance = 0;
    if (FT_Get_Advance(face.get(), index, FT_LOAD_NO_SCALE, &advance) != 0) advance = 0;
    loaded->advances[index] = static_cast<double>(advance) / em;
  }
  loaded->flat.assign(FLAT_CHARACTERS, loaded->missing());
  FT_UInt index = 0;
  for (FT_ULong cp = FT_Get_First_Char(face.get(), &index); index != 0;
       cp = FT_Get_Next_Char(face.get(), cp, &index)) {
    if (index >= glyph_count) continue;
    const Glyph glyph{index, loaded->advances[index]};
    if (cp < FLAT_CHARACTERS) {
      loaded->flat[cp] = glyph;
    } else {
      loaded->glyphs.emplace(static_cast<char32_t>(cp), glyph);
    }
  }
  loaded->blob.reset(hb_blob_create(loaded->bytes.data(),
                                    static_cast<unsigned>(loaded->bytes.size()),
                                    HB_MEMORY_MODE_READONLY, nullptr, nullptr));
  const HbPtr<hb_face_t> source(hb_face_create(loaded->blob.get(), 0));
  loaded->prepared.reset(hb_subset_preprocess(source.get()));
  if (!loaded->prepared || hb_face_get_glyph_count(loaded->prepared.get()) == 0) {
    throw FontLoadError("the font cannot be prepared for subsetting");
  }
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
  fonts_.push_back(
      std::make_unique<Font>(Font{std::string(family), style, font.face_, {}, {}, {}}));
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
    const auto first = static_cast<std::uint32_t>(run.cids.size());
    double pen = 0;
    for_each_code_point(text, [&](char32_t cp, std::string_view) {
      run.cids.push_back(font.cid(cp));
      pen += font.glyph(cp).advance * font_size_;
      return true;
    });
    double left = x_ + CELL_MARGIN;
    if (options.align == Align::right) left = x_ + width - CELL_MARGIN - pen;
    if (options.align == Align::centre) left = x_ + (width - pen) / 2;
    const double baseline = y_ + (height + font.face->cap_height * font_size_) / 2;
    run.pieces.push_back(
        {left, baseline, first, static_cast<std::uint32_t>(run.cids.size()) - first});
  }
  x_ += width;
}

PdfWriter::Placed PdfWriter::image(const PdfImage& image, double x, double y, double width,
                                   double height) {
  if (!(width > 0 && height > 0)) throw std::invalid_argument("PdfWriter: an empty image box");
  Page& current = page();
  const std::shared_ptr<const PdfImage::Data>& data = image.data();
  std::size_t index = 0;
  while (index < images_.size() && images_[index] != data &&
         !(images_[index]->digest == data->digest && images_[index]->bytes == data->bytes &&
           images_[index]->alpha == data->alpha)) {
    ++index;
  }
  if (index == images_.size()) images_.push_back(data);
  const double scale = std::min(width / data->width, height / data->height);
  const Placed placed{x, y, data->width * scale, data->height * scale};
  current.pictures.push_back({index, placed});
  return placed;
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

namespace {

// The glyphs of `characters` in the subset of `face` that the document
// embeds: the subset's font program (shared with other documents that show
// the same glyphs), the subset's glyph of each CID from 0 up and the widths.
struct Subset {
  std::shared_ptr<const PdfWriter::Face::Program> program;
  std::vector<std::uint16_t> cid_to_gid;
  std::vector<double> widths;  // of CIDs 1 up, whole thousandths of the font size
};

// The font program of `face` with `glyphs` (ascending, the missing-glyph box
// first), made by HarfBuzz's subsetter and compressed by `deflater`, or the
// one made before for the same glyphs.
std::shared_ptr<const PdfWriter::Face::Program> program(const PdfWriter::Face& face,
                                                         std::vector<std::uint32_t> glyphs,
                                                         Deflater& deflater) {
  using Program = PdfWriter::Face::Program;
  const auto kept = [&]() -> std::shared_ptr<const Program> {
    for (auto entry = face.programs.begin(); entry != face.programs.end(); ++entry) {
      if ((*entry)->glyphs == glyphs) {
        face.programs.splice(face.programs.begin(), face.programs, entry);
        return *entry;
      }
    }
    return nullptr;
  };
  {
    const std::lock_guard lock(face.programs_mutex);
    if (auto found = kept()) return found;
  }
  // Made outside the kept programs' lock, so that documents on other threads
  // find theirs meanwhile, but one at a time for the face: the subsetter
  // fills caches of its own in the shared prepared face as it goes.
  auto made = std::make_shared<Program>();
  {
    const std::lock_guard subsetting(face.subset_mutex);
    const HbPtr<hb_subset_input_t> input(hb_subset_input_create_or_fail());
    if (!input) throw std::bad_alloc();
    hb_set_t* glyph_set = hb_subset_input_glyph_set(input.get());
    for (const std::uint32_t glyph : glyphs) hb_set_add(glyph_set, glyph);
    // What a PDF reader draws a CIDFontType2 with: outlines and metrics, the
    // missing-glyph box included. The reader finds the glyphs through the
    // CIDToGIDMap, so the character map goes, and with it the names, hinting,
    // layout and the tables of other platforms.
    hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_NO_HINTING | HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
    hb_set_t* dropped = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char* tag : {"cmap", "name", "post", "GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH",
                            "kern", "DSIG", "gasp", "hdmx", "LTSH", "VDMX", "PCLT", "vhea", "vmtx",
                            "morx", "feat"}) {
      hb_set_add(dropped, hb_tag_from_string(tag, 4));
    }
    const HbPtr<hb_subset_plan_t> plan(hb_subset_plan_create_or_fail(face.prepared.get(), input.get()));
    if (!plan) throw PdfError("the font cannot be subset");
    const HbPtr<hb_face_t> result(hb_subset_plan_execute_or_fail(plan.get()));
    if (!result) throw PdfError("the font cannot be subset");
    const HbPtr<hb_blob_t> blob(hb_face_reference_blob(result.get()));
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob.get(), &length);
    if (data == nullptr || length == 0) throw PdfError("the font cannot be subset");
    const hb_map_t* mapping = hb_subset_plan_old_to_new_glyph_mapping(plan.get());
    made->new_glyphs.reserve(glyphs.size());
    for (const std::uint32_t old : glyphs) {
      const hb_codepoint_t mapped = hb_map_get(mapping, old);
      made->new_glyphs.push_back(mapped == HB_MAP_VALUE_INVALID ? 0
                                                                : static_cast<std::uint16_t>(mapped));
    }
    made->compressed = deflater.compress(std::string_view(data, length));
    made->length = length;
  }
  made->glyphs = std::move(glyphs);

  const std::lock_guard lock(face.programs_mutex);
  // Another thread may have made the same one meanwhile.
  if (auto found = kept()) return found;
  face.programs.push_front(made);
  if (face.programs.size() > PdfWriter::Face::KEPT_PROGRAMS) face.programs.pop_back();
  return made;
}

Subset subset(const PdfWriter::Face& face, const std::vector<char32_t>& characters,
              Deflater& deflater) {
  std::vector<std::uint32_t> old_gids;
  old_gids.reserve(characters.size());
  for (const char32_t cp : characters) old_gids.push_back(face.glyph(cp).index);
  std::vector<std::uint32_t> glyphs(old_gids);
  glyphs.push_back(0);
  std::sort(glyphs.begin(), glyphs.end());
  glyphs.erase(std::unique(glyphs.begin(), glyphs.end()), glyphs.end());
  Subset out;
  out.program = program(face, std::move(glyphs), deflater);
  const std::vector<std::uint32_t>& kept = out.program->glyphs;
  out.cid_to_gid.reserve(characters.size() + 1);
  out.cid_to_gid.push_back(0);
  out.widths.reserve(characters.size());
  for (const std::uint32_t old : old_gids) {
    const auto at = std::lower_bound(kept.begin(), kept.end(), old) - kept.begin();
    out.cid_to_gid.push_back(out.program->new_glyphs[static_cast<std::size_t>(at)]);
    // Whole thousandths, cut rather than rounded: the glyphs of a cell then
    // stand exactly where the pages have always put them.
    out.widths.push_back(std::floor(face.advances.at(old) * 1000 + 1e-9));
  }
  return out;
}

// Six capital letters that mark a subset, different for each face of the file.
std::string subset_tag(std::size_t font, const std::vector<char32_t>& characters) {
  std::uint64_t hash = 1469598103934665603ull ^ font;
  for (const char32_t cp : characters) hash = (hash ^ cp) * 1099511628211ull;
  std::string tag;
  for (int i = 0; i < 6; ++i, hash /= 26) tag += static_cast<char>('A' + hash % 26);
  return tag;
}

// The CMap that copies each CID out as the character it was drawn for.
std::string to_unicode(const std::vector<char32_t>& characters) {
  std::string out =
      "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
      "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
  for (std::size_t first = 0; first < characters.size(); first += 100) {
    const std::size_t count = std::min<std::size_t>(100, characters.size() - first);
    put_int(out, static_cast<long long>(count));
    out += " beginbfchar\n";
    for (std::size_t i = first; i < first + count; ++i) {
      out += '<';
      put_hex4(out, static_cast<unsigned>(i + 1));
      out += "><";
      const char32_t cp = characters[i];
      if (cp >= 0x10000) {
        put_hex4(out, 0xD800 + ((cp - 0x10000) >> 10));
        put_hex4(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        put_hex4(out, cp);
      }
      out += ">\n";
    }
    out += "endbfchar\n";
  }
  out += "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
  return out;
}

// A picture's samples as PNG rows, each led by the filter that makes it
// smallest by the usual measure (the least sum of absolute differences), so
// that FlateDecode with the PNG predictors reads them back.
std::string png_rows(std::string_view samples, int width, int height, int components) {
  const auto row = static_cast<std::size_t>(width) * components;
  const auto bpp = static_cast<std::size_t>(components);
  std::string out;
  out.reserve((row + 1) * height);
  std::string candidates[5];
  for (auto& candidate : candidates) candidate.resize(row);
  const std::string zero(row, '\0');
  for (int y = 0; y < height; ++y) {
    const auto* line = reinterpret_cast<const unsigned char*>(samples.data()) + y * row;
    const auto* above =
        y == 0 ? reinterpret_cast<const unsigned char*>(zero.data()) : line - row;
    std::size_t best = 0;
    unsigned long best_sum = ~0ul;
    for (int filter = 0; filter < 5; ++filter) {
      unsigned long sum = 0;
      auto& candidate = candidates[filter];
      for (std::size_t i = 0; i < row; ++i) {
        const int a = i >= bpp ? line[i - bpp] : 0;
        const int b = above[i];
        const int c = i >= bpp ? above[i - bpp] : 0;
        int predicted = 0;
        switch (filter) {
          case 1: predicted = a; break;
          case 2: predicted = b; break;
          case 3: predicted = (a + b) / 2; break;
          case 4: {
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                      pc = std::abs(p - c);
            predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            break;
          }
          default: break;
        }
        const auto value = static_cast<unsigned char>(line[i] - predicted);
        candidate[i] = static_cast<char>(value);
        sum += value < 128 ? value : 256 - value;
      }
      if (sum < best_sum) {
        best_sum = sum;
        best = static_cast<std::size_t>(filter);
      }
    }
    out += static_cast<char>(best);
    out += candidates[best];
  }
  return out;
}

std::string predictor_parameters(int components, int width) {
  std::string out = "/Filter/FlateDecode/DecodeParms<</Predictor 15/Colors ";
  put_int(out, components);
  out += "/BitsPerComponent 8/Columns ";
  put_int(out, width);
  return out + ">>";
}

const char* colour_space(int components) {
  return components == 1 ? "/DeviceGray" : components == 4 ? "/DeviceCMYK" : "/DeviceRGB";
}

void put_colour(std::string& out, const std::array<double, 3>& colour, const char* operation) {
  for (const double c : colour) {
    put_number(out, c);
    out += ' ';
  }
  out += operation;
  out += '\n';
}

}  // namespace

std::string PdfWriter::render() const {
  const DeflaterPool::Lease lease = deflaters().borrow();
  Deflater& deflater = *lease;
  std::vector<const Font*> used;
  for (const auto& font : fonts_) {
    if (!font->characters.empty()) used.push_back(font.get());
  }
  // Object numbers: the catalog, the page tree, the information, the shared
  // resources, six per font, one or two per picture, two per page.
  constexpr int CATALOG = 1, PAGES = 2, INFO = 3, RESOURCES = 4;
  int next = 5;
  const int first_font = next;
  next += 6 * static_cast<int>(used.size());
  std::vector<int> image_objects;
  for (const auto& image : images_) {
    image_objects.push_back(next);
    next += image->alpha.empty() ? 1 : 2;
  }
  const int first_page = next;
  next += 2 * static_cast<int>(pages_.size());
  ObjectWriter out(static_cast<std::size_t>(next - 1));

  std::string entries;
  entries += "/Type/Catalog/Pages 2 0 R/PageLayout/OneColumn";
  if (!pages_.empty()) {
    // The first page at the window's full width, from its top.
    entries += "/OpenAction[" + reference(first_page) + "/FitH ";
    put_number(entries, PAGE_HEIGHT_PT);
    entries += "]";
  }
  out.dictionary(CATALOG, entries);

  entries = "/Type/Pages/Kids[";
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    entries += reference(first_page + 2 * static_cast<int>(i)) + " ";
  }
  entries += "]/Count ";
  put_int(entries, static_cast<long long>(pages_.size()));
  out.dictionary(PAGES, entries);

  entries.clear();
  if (!info_.title.empty()) entries += "/Title" + text_string(info_.title);
  if (!info_.author.empty()) entries += "/Author" + text_string(info_.author);
  if (!info_.creator.empty()) entries += "/Creator" + text_string(info_.creator);
  entries += "/Producer" + text_string(info_.creator.empty() ? "PdfWriter" : info_.creator);
  const std::string created =
      pdf_date(info_.created.value_or(std::chrono::system_clock::now()));
  entries += "/CreationDate(" + created + ")/ModDate(" + created + ")";
  out.dictionary(INFO, entries);

  entries = "/ProcSet[/PDF/Text/ImageB/ImageC]/Font<<";
  for (std::size_t i = 0; i < used.size(); ++i) {
    entries += "/F";
    put_int(entries, static_cast<long long>(i + 1));
    entries += ' ';
    entries += reference(first_font + 6 * static_cast<int>(i));
  }
  entries += ">>";
  if (!images_.empty()) {
    entries += "/XObject<<";
    for (std::size_t i = 0; i < images_.size(); ++i) {
      entries += "/Im";
      put_int(entries, static_cast<long long>(i + 1));
      entries += ' ';
      entries += reference(image_objects[i]);
    }
    entries += ">>";
  }
  out.dictionary(RESOURCES, entries);

  for (std::size_t i = 0; i < used.size(); ++i) {
    const Font& font = *used[i];
    const Face& face = *font.face;
    const int base = first_font + 6 * static_cast<int>(i);
    const Subset sub = subset(face, font.characters, deflater);
    const std::string name = subset_tag(i, font.characters) + "+" + face.postscript_name;
    out.dictionary(base, "/Type/Font/Subtype/Type0/BaseFont/" + name +
                             "/Encoding/Identity-H/DescendantFonts[" + reference(base + 1) +
                             "]/ToUnicode " + reference(base + 2));
    entries = "/Type/Font/Subtype/CIDFontType2/BaseFont/" + name +
              "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>"
              "/FontDescriptor " +
              reference(base + 3) + "/CIDToGIDMap " + reference(base + 5) + "/DW ";
    put_number(entries, face.advances.empty() ? 0 : face.advances[0] * 1000);
    entries += "/W[1[";
    for (std::size_t w = 0; w < sub.widths.size(); ++w) {
      if (w != 0) entries += ' ';
      put_number(entries, sub.widths[w]);
    }
    entries += "]]";
    out.dictionary(base + 1, entries);
    out.stream(base + 2, "/Filter/FlateDecode", deflater.compress(to_unicode(font.characters)));
    entries = "/Type/FontDescriptor/FontName/" + name + "/Flags 32/FontBBox[";
    for (std::size_t b = 0; b < 4; ++b) {
      if (b != 0) entries += ' ';
      put_number(entries, face.bbox[b]);
    }
    entries += "]/ItalicAngle 0/Ascent ";
    put_number(entries, face.ascent);
    entries += "/Descent ";
    put_number(entries, face.descent);
    entries += "/CapHeight ";
    put_number(entries, face.cap_height * 1000);
    entries += "/StemV " + std::string(font.style == Style::bold ? "120" : "80") + "/FontFile2 " +
               reference(base + 4);
    out.dictionary(base + 3, entries);
    entries = "/Filter/FlateDecode/Length1 ";
    put_int(entries, static_cast<long long>(sub.program->length));
    out.stream(base + 4, entries, sub.program->compressed);
    std::string map;
    map.reserve(sub.cid_to_gid.size() * 2);
    for (const std::uint16_t gid : sub.cid_to_gid) {
      map += static_cast<char>(gid >> 8);
      map += static_cast<char>(gid & 0xFF);
    }
    out.stream(base + 5, "/Filter/FlateDecode", deflater.compress(map));
  }

  for (std::size_t i = 0; i < images_.size(); ++i) {
    const PdfImage::Data& image = *images_[i];
    entries = "/Type/XObject/Subtype/Image/Width ";
    put_int(entries, image.width);
    entries += "/Height ";
    put_int(entries, image.height);
    entries += "/BitsPerComponent 8/ColorSpace";
    entries += colour_space(image.components);
    if (image.kind == PdfImage::Data::Kind::jpeg) {
      if (image.inverted_cmyk) entries += "/Decode[1 0 1 0 1 0 1 0]";
      entries += "/Filter/DCTDecode";
      out.stream(image_objects[i], entries, image.bytes);
      continue;
    }
    if (!image.alpha.empty()) entries += "/SMask " + reference(image_objects[i] + 1);
    entries += predictor_parameters(image.components, image.width);
    out.stream(image_objects[i], entries,
               deflater.compress(png_rows(image.bytes, image.width, image.height,
                                          image.components)));
    if (!image.alpha.empty()) {
      entries = "/Type/XObject/Subtype/Image/Width ";
      put_int(entries, image.width);
      entries += "/Height ";
      put_int(entries, image.height);
      entries += "/BitsPerComponent 8/ColorSpace/DeviceGray" + predictor_parameters(1, image.width);
      out.stream(image_objects[i] + 1, entries,
                 deflater.compress(png_rows(image.alpha, image.width, image.height, 1)));
    }
  }

  std::string content;
  for (std::size_t p = 0; p < pages_.size(); ++p) {
    const Page& page = *pages_[p];
    const int number = first_page + 2 * static_cast<int>(p);
    entries = "/Type/Page/Parent 2 0 R/MediaBox[0 0 ";
    put_number(entries, PAGE_WIDTH_PT);
    entries += ' ';
    put_number(entries, PAGE_HEIGHT_PT);
    entries += "]/Resources 4 0 R/Contents " + reference(number + 1);
    out.dictionary(number, entries);

    content.clear();
    for (const Page::Picture& picture : page.pictures) {
      content += "q ";
      put_number(content, picture.box.width * POINTS_PER_MM);
      content += " 0 0 ";
      put_number(content, picture.box.height * POINTS_PER_MM);
      content += ' ';
      put_number(content, picture.box.x * POINTS_PER_MM);
      content += ' ';
      put_number(content, PAGE_HEIGHT_PT - (picture.box.y + picture.box.height) * POINTS_PER_MM);
      content += " cm/Im";
      put_int(content, static_cast<long long>(picture.image + 1));
      content += " Do Q\n";
    }
    for (const Box& box : page.fills) {
      put_colour(content, box.fill, "rg");
      put_number(content, box.x * POINTS_PER_MM);
      content += ' ';
      put_number(content, PAGE_HEIGHT_PT - (box.y + box.height) * POINTS_PER_MM);
      content += ' ';
      put_number(content, box.width * POINTS_PER_MM);
      content += ' ';
      put_number(content, box.height * POINTS_PER_MM);
      content += " re f\n";
    }
    content += "0 g\n";
    if (!page.borders.empty()) {
      // Square caps close the corners where a horizontal and a vertical edge meet.
      put_number(content, LINE_WIDTH * POINTS_PER_MM);
      content += " w 2 J 0 G\n";
      for (const Segment& segment : border_segments(page.borders)) {
        put_number(content, segment.x0 * POINTS_PER_MM);
        content += ' ';
        put_number(content, PAGE_HEIGHT_PT - segment.y0 * POINTS_PER_MM);
        content += " m ";
        put_number(content, segment.x1 * POINTS_PER_MM);
        content += ' ';
        put_number(content, PAGE_HEIGHT_PT - segment.y1 * POINTS_PER_MM);
        content += " l\n";
      }
      content += "S\n";
    }
    if (!page.runs.empty()) {
      content += "BT\n";
      // Each piece moves from the start of the one before it, so that the
      // positions stay short.
      double line_x = 0, line_y = 0;
      for (const Page::Run& run : page.runs) {
        const auto font = std::find(used.begin(), used.end(), run.font) - used.begin();
        content += "/F";
        put_int(content, static_cast<long long>(font + 1));
        content += ' ';
        put_number(content, run.size * POINTS_PER_MM);
        content += " Tf\n";
        for (const Page::Piece& piece : run.pieces) {
          // To a millionth of a point, so that sums of moves stay where the
          // layout put each piece.
          const double x = std::round(piece.x * POINTS_PER_MM * 1e6) / 1e6;
          const double y = std::round((PAGE_HEIGHT_PT - piece.baseline * POINTS_PER_MM) * 1e6) / 1e6;
          put_number(content, x - line_x, 6);
          content += ' ';
          put_number(content, y - line_y, 6);
          content += " Td(";
          line_x = x;
          line_y = y;
          put_codes(content, run.cids.data() + piece.first, piece.count);
          content += ")Tj\n";
        }
      }
      content += "ET\n";
    }
    out.stream(number + 1, "/Filter/FlateDecode", deflater.compress(content));
  }
  return out.finish(CATALOG, INFO);
}

void PdfWriter::output(const std::filesystem::path& path) const {
  // A PDF is never locked, so a file replaced may be let go of later.
  write_file_atomically(path, render(), Replaced::released_later);
}

}  // namespace fakturi
