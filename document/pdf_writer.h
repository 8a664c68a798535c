// A small PDF writer with a cell-and-cursor page model, drawn with cairo.
//
// Lengths are millimetres from the top-left corner of an A4 portrait page,
// font sizes are points. Text is UTF-8, shown in TrueType fonts that are
// embedded as subsets and stay extractable (copy, search). The pages are held
// in memory and written to a file in one step by `output`.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fakturi {

// A font file that cannot be read or is not a font FreeType can load.
class FontLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// cairo could not produce the document (out of memory, a broken font).
class PdfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PdfWriter {
  struct Face;

 public:
  enum class Style { regular, bold };
  enum class Border { none, all, top };
  enum class Align { left, centre, right };

  static constexpr double PAGE_WIDTH = 210;
  static constexpr double PAGE_HEIGHT = 297;
  // Space between a cell's edge and its text.
  static constexpr double CELL_MARGIN = 1;
  static constexpr double LINE_WIDTH = 0.2;

  // An empty A4 portrait document with margins of 10, without pages and fonts.
  PdfWriter();
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  void set_margins(double left, double top, double right);
  // With `on`, a cell whose bottom would lie below PAGE_HEIGHT - `bottom`
  // begins a new page first.
  void set_auto_page_break(bool on, double bottom);

  // A TrueType file loaded once for documents drawn one after another, never
  // two at once: the writers it is added to measure with the same face and
  // draw with the same cairo face, so cairo keeps its glyphs from one
  // document to the next instead of caching those of a new face every time.
  class LoadedFont {
   public:
    // Throws FontLoadError when the file cannot be read or is no font.
    explicit LoadedFont(const std::filesystem::path& file);
    // The same, drawn with the cairo face of `drawing`, a font loaded from the
    // same file: writers on other threads may draw with that face at the same
    // time, and each measures with its own face.
    LoadedFont(const std::filesystem::path& file, const LoadedFont& drawing);

   private:
    friend class PdfWriter;
    std::shared_ptr<const Face> face_;
  };

  // Loads the TrueType file `file` as `family` in `style`.
  // Throws FontLoadError when it cannot be read or is no font,
  // std::invalid_argument when this family and style were added before.
  void add_font(std::string_view family, Style style, const std::filesystem::path& file);
  // Adds `font` as `family` in `style`; throws std::invalid_argument as above.
  void add_font(std::string_view family, Style style, const LoadedFont& font);

  // Begins a page; the cursor goes to the left and top margins.
  void add_page();

  // Chooses the font of the following text. Throws std::invalid_argument for
  // a family and style that were not added.
  void set_font(std::string_view family, Style style, double size_pt);
  // Changes the size of the chosen font. Requires a font.
  void set_font_size(double size_pt);
  void set_fill_color(int red, int green, int blue);

  // How a cell is drawn around its text.
  struct CellOptions {
    Border border = Border::none;
    Align align = Align::left;
    bool fill = false;  // painted in the fill colour
  };

  // A box of `width` × `height` at the cursor (width 0 reaches the right
  // margin) with `text` on one line, vertically centred; x then advances by
  // the width. Moves to the top of a new page first, x kept, when the box
  // would pass the page-break line. Requires a page and a font.
  void cell(double width, double height, std::string_view text) { cell(width, height, text, {}); }
  void cell(double width, double height, std::string_view text, const CellOptions& options);
  // x back to the left margin, y down by `height`; never begins a page.
  void line_feed(double height);
  void set_x(double x) { x_ = x; }
  // `text` broken at its line breaks and where a line would be wider than
  // `width` (0 reaches the right margin), each line a left-aligned cell of
  // `line_height` with the page-break test; a word wider than the line is cut
  // between characters. Afterwards x is at the left margin below the last line.
  void wrapped_cell(double width, double line_height, std::string_view text);
  // The lines, parts of `text`, that wrapped_cell would print `text` in at the
  // cursor in the current font: at least one, an empty text giving one empty
  // line. Requires a font.
  std::vector<std::string_view> break_lines(double width, std::string_view text) const;

  // The width of `text` on one line in the current font and size; a cell
  // shows it whole when this is at most its width less 2 × CELL_MARGIN.
  // Requires a font.
  double text_width(std::string_view text) const;

  // Writes the document to `path`, replacing a file there: the bytes go to a
  // temporary file in the same folder, which is then renamed over `path`, so
  // on failure an existing file keeps its content and no temporary file stays.
  // Throws std::filesystem::filesystem_error naming `path`, PdfError.
  void output(const std::filesystem::path& path) const;

 private:
  struct Font;
  struct Page;

  // The whole document as PDF bytes. Throws PdfError when cairo fails.
  std::string render() const;
  Page& page();
  double right_edge() const { return PAGE_WIDTH - right_margin_; }
  // Begins a new page when a box of `height` at the cursor would pass the
  // page-break line.
  void break_page_if_needed(double height);
  const Font& font() const;
  // The width `width` stands for at the cursor: 0 reaches the right margin.
  double resolved_width(double width) const { return width == 0 ? right_edge() - x_ : width; }

  double left_margin_ = 10;
  double top_margin_ = 10;
  double right_margin_ = 10;
  bool auto_break_ = false;
  double break_y_ = PAGE_HEIGHT;
  double x_ = 0;
  double y_ = 0;
  std::vector<std::unique_ptr<Font>> fonts_;
  const Font* font_ = nullptr;
  double font_size_ = 0;  // millimetres
  std::array<double, 3> fill_{0, 0, 0};
  std::vector<std::unique_ptr<Page>> pages_;
};

}  // namespace fakturi
