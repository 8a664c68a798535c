// A picture for a PDF page (a company's logo): a PNG or a JPEG file, read and
// checked whole before anything is drawn with it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace fakturi {

// The file is no picture the page can show; what() says why, in Macedonian,
// for the user.
class ImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* IMAGE_NOT_AN_IMAGE_MESSAGE =
    "Датотеката не е слика во PNG или JPEG формат.";
inline constexpr const char* IMAGE_NOT_WHAT_ITS_NAME_SAYS_MESSAGE =
    "Содржината на датотеката не одговара на наставката на нејзиното име.";
inline constexpr const char* IMAGE_DAMAGED_MESSAGE = "Сликата е оштетена или скратена.";
inline constexpr const char* IMAGE_TOO_LARGE_MESSAGE =
    "Сликата е преголема (најмногу 10 000 точки по страна и 25 милиони точки вкупно).";

// Pictures larger than these are refused before they are decoded.
inline constexpr int MAX_IMAGE_SIDE = 10000;
inline constexpr long long MAX_IMAGE_PIXELS = 25'000'000;
inline constexpr std::uintmax_t MAX_IMAGE_FILE_BYTES = 64ull << 20;

// True when `bytes` start as a PNG or a JPEG file does; says nothing of the rest.
bool is_png_or_jpeg(std::string_view bytes);

// An image decoded (PNG) or checked (JPEG, embedded as it is), immutable:
// copies share it, also between threads.
class PdfImage {
 public:
  // The PNG or JPEG in `file`. Throws ImageError when it is neither, when its
  // content is another format than its name's extension (.png, .jpg, .jpeg)
  // says, when it is damaged or truncated, or larger than the limits above;
  // std::filesystem::filesystem_error naming `file` when it cannot be read.
  static PdfImage from_file(const std::filesystem::path& file);
  // The same for a picture's bytes, told apart by their content.
  static PdfImage from_bytes(std::string bytes);
  // A grey picture the program draws itself: `samples` holds one byte per
  // pixel (0 black, 255 white), row by row. Throws std::invalid_argument
  // when the sizes are not positive or do not match the samples.
  static PdfImage from_grey(int width, int height, std::string samples);

  int width() const;   // pixels
  int height() const;  // pixels

  struct Data;
  const std::shared_ptr<const Data>& data() const { return data_; }

 private:
  explicit PdfImage(std::shared_ptr<const Data> data) : data_(std::move(data)) {}
  std::shared_ptr<const Data> data_;
};

// What the writer embeds.
struct PdfImage::Data {
  enum class Kind { jpeg, pixels };
  Kind kind = Kind::pixels;
  int width = 0;
  int height = 0;
  int components = 0;           // 1 grey, 3 RGB, 4 CMYK (JPEG only)
  bool inverted_cmyk = false;   // an Adobe JPEG's CMYK, stored inverted
  std::string bytes;            // the JPEG file, or the rows of 8-bit samples
  std::string alpha;            // one 8-bit sample per pixel; empty when opaque
  std::size_t digest = 0;       // of the file's bytes, to embed a picture once
};

}  // namespace fakturi
