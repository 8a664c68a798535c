#include "document/pdf_image.h"

#include "platform/system.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <system_error>

namespace fakturi {
namespace {

namespace fs = std::filesystem;

enum class Format { unknown, png, jpeg };

Format sniff(std::string_view bytes) {
  if (bytes.size() >= 8 && bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) {
    return Format::png;
  }
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xFF\xD8\xFF") return Format::jpeg;
  return Format::unknown;
}

Format by_extension(const fs::path& file) {
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".png") return Format::png;
  if (extension == ".jpg" || extension == ".jpeg" || extension == ".jpe") return Format::jpeg;
  return Format::unknown;
}

void check_size(long long width, long long height) {
  if (width <= 0 || height <= 0) throw ImageError(IMAGE_DAMAGED_MESSAGE);
  if (width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE || width * height > MAX_IMAGE_PIXELS) {
    throw ImageError(IMAGE_TOO_LARGE_MESSAGE);
  }
}

// Frees libpng's reader however the decoding ends.
struct PngImage {
  png_image image{};
  PngImage() { image.version = PNG_IMAGE_VERSION; }
  ~PngImage() { png_image_free(&image); }
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;
};

// Decodes with libpng's simplified reader, which reports errors by its return
// value: palettes, transparency chunks and 16-bit samples come out as 8-bit
// grey or RGB, with an alpha sample where the picture has any transparency.
void decode_png(std::string_view file, PdfImage::Data& data) {
  PngImage png;
  if (!png_image_begin_read_from_memory(&png.image, file.data(), file.size())) {
    throw ImageError(IMAGE_DAMAGED_MESSAGE);
  }
  check_size(png.image.width, png.image.height);
  const bool colour = (png.image.format & PNG_FORMAT_FLAG_COLOR) != 0;
  const bool alpha = (png.image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  png.image.format = colour ? (alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB)
                            : (alpha ? PNG_FORMAT_GA : PNG_FORMAT_GRAY);
  const std::size_t channels = (colour ? 3 : 1) + (alpha ? 1 : 0);
  const std::size_t pixels = std::size_t{png.image.width} * png.image.height;
  std::string decoded(pixels * channels, '\0');
  if (!png_image_finish_read(&png.image, nullptr, decoded.data(), 0, nullptr)) {
    throw ImageError(IMAGE_DAMAGED_MESSAGE);
  }
  data.kind = PdfImage::Data::Kind::pixels;
  data.width = static_cast<int>(png.image.width);
  data.height = static_cast<int>(png.image.height);
  data.components = colour ? 3 : 1;
  if (!alpha) {
    data.bytes = std::move(decoded);
    return;
  }
  const std::size_t samples = channels - 1;
  data.bytes.resize(pixels * samples);
  data.alpha.resize(pixels);
  bool opaque = true;
  for (std::size_t i = 0; i < pixels; ++i) {
    std::memcpy(&data.bytes[i * samples], &decoded[i * channels], samples);
    data.alpha[i] = decoded[i * channels + samples];
    opaque = opaque && static_cast<unsigned char>(data.alpha[i]) == 0xFF;
  }
  if (opaque) data.alpha.clear();
}

unsigned read16(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) << 8 |
         static_cast<unsigned char>(bytes[at + 1]);
}

// Reads a JPEG's segments up to its first scan for the frame's size and
// colour components, and requires the end-of-image marker after the scan, so
// that a cut-off file is refused rather than shown half grey.
void check_jpeg(std::string_view file, PdfImage::Data& data) {
  std::size_t at = 2;
  bool frame = false;
  bool adobe = false;
  while (true) {
    if (at + 4 > file.size() || static_cast<unsigned char>(file[at]) != 0xFF) {
      throw ImageError(IMAGE_DAMAGED_MESSAGE);
    }
    while (at + 1 < file.size() && static_cast<unsigned char>(file[at + 1]) == 0xFF) ++at;
    if (at + 4 > file.size()) throw ImageError(IMAGE_DAMAGED_MESSAGE);
    const unsigned marker = static_cast<unsigned char>(file[at + 1]);
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (marker == 0xD8 || marker == 0xD9) throw ImageError(IMAGE_DAMAGED_MESSAGE);
    const unsigned length = read16(file, at + 2);
    if (length < 2 || at + 2 + length > file.size()) throw ImageError(IMAGE_DAMAGED_MESSAGE);
    const std::string_view segment = file.substr(at + 4, length - 2);
    const bool start_of_frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 &&
                                marker != 0xC8 && marker != 0xCC;
    if (start_of_frame) {
      if (frame || segment.size() < 6) throw ImageError(IMAGE_DAMAGED_MESSAGE);
      // Arithmetic coding and 12-bit samples are beyond what PDF readers decode.
      if (static_cast<unsigned char>(segment[0]) != 8 || marker >= 0xC9 || marker == 0xC3 ||
          marker == 0xC7) {
        throw ImageError(IMAGE_NOT_AN_IMAGE_MESSAGE);
      }
      data.height = static_cast<int>(read16(segment, 1));
      data.width = static_cast<int>(read16(segment, 3));
      data.components = static_cast<unsigned char>(segment[5]);
      if (data.components != 1 && data.components != 3 && data.components != 4) {
        throw ImageError(IMAGE_DAMAGED_MESSAGE);
      }
      if (segment.size() < 6 + 3 * static_cast<std::size_t>(data.components)) {
        throw ImageError(IMAGE_DAMAGED_MESSAGE);
      }
      check_size(data.width, data.height);
      frame = true;
    } else if (marker == 0xEE && segment.substr(0, 5) == "Adobe") {
      adobe = true;
    } else if (marker == 0xDA) {
      if (!frame) throw ImageError(IMAGE_DAMAGED_MESSAGE);
      const std::size_t end = file.rfind("\xFF\xD9", std::string_view::npos);
      if (end == std::string_view::npos || end < at + 2 + length) {
        throw ImageError(IMAGE_DAMAGED_MESSAGE);
      }
      break;
    }
    at += 2 + length;
  }
  data.kind = PdfImage::Data::Kind::jpeg;
  data.inverted_cmyk = adobe && data.components == 4;
}

PdfImage::Data decode(std::string bytes, Format format) {
  PdfImage::Data data;
  data.digest = std::hash<std::string_view>()(bytes);
  if (format == Format::png) {
    decode_png(bytes, data);
  } else {
    check_jpeg(bytes, data);
    data.bytes = std::move(bytes);
  }
  return data;
}

}  // namespace

bool is_png_or_jpeg(std::string_view bytes) { return sniff(bytes) != Format::unknown; }

PdfImage PdfImage::from_bytes(std::string bytes) {
  const Format format = sniff(bytes);
  if (format == Format::unknown) throw ImageError(IMAGE_NOT_AN_IMAGE_MESSAGE);
  return PdfImage(std::make_shared<const Data>(decode(std::move(bytes), format)));
}

PdfImage PdfImage::from_file(const std::filesystem::path& file) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(file, error);
  if (error) throw fs::filesystem_error("cannot read the picture", file, error);
  if (size > MAX_IMAGE_FILE_BYTES) throw ImageError(IMAGE_TOO_LARGE_MESSAGE);
  std::string bytes = read_whole_file(file);
  const Format format = sniff(bytes);
  if (format == Format::unknown) throw ImageError(IMAGE_NOT_AN_IMAGE_MESSAGE);
  const Format named = by_extension(file);
  if (named != Format::unknown && named != format) {
    throw ImageError(IMAGE_NOT_WHAT_ITS_NAME_SAYS_MESSAGE);
  }
  return PdfImage(std::make_shared<const Data>(decode(std::move(bytes), format)));
}

PdfImage PdfImage::from_grey(int width, int height, std::string samples) {
  if (width <= 0 || height <= 0 ||
      samples.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    throw std::invalid_argument("PdfImage: the samples do not match the size");
  }
  Data data;
  data.kind = Data::Kind::pixels;
  data.width = width;
  data.height = height;
  data.components = 1;
  data.digest = std::hash<std::string_view>()(samples);
  data.bytes = std::move(samples);
  return PdfImage(std::make_shared<const Data>(std::move(data)));
}

int PdfImage::width() const { return data_->width; }
int PdfImage::height() const { return data_->height; }

}  // namespace fakturi
