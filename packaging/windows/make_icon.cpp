// Draws the program's icon (an SVG) at the sizes Windows asks for and writes
// them as one .ico file, for the program's resources, its Start-menu entry
// and the installer. Runs on the build machine with its Qt and SVG plugin:
//
//   make_icon <icon.svg> <icon.ico>
//
// Every size is stored as a 32-bit bitmap with its transparency mask, the
// form that every reader of .ico files (NSIS's included) understands.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QSize>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int SIZES[] = {16, 20, 24, 32, 40, 48, 64, 256};

void put16(std::vector<char>& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

void put32(std::vector<char>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// A BITMAPINFOHEADER, the BGRA rows bottom up, then the AND mask (1 bit per
// pixel, rows padded to 32 bits), as an icon directory entry holds them.
std::vector<char> bitmap_entry(const QImage& image) {
  const int size = image.width();
  std::vector<char> out;
  put32(out, 40);
  put32(out, static_cast<std::uint32_t>(size));
  put32(out, static_cast<std::uint32_t>(size * 2));  // colour rows and mask rows
  put16(out, 1);
  put16(out, 32);
  for (int field = 0; field < 6; ++field) put32(out, 0);
  for (int y = size - 1; y >= 0; --y) {
    for (int x = 0; x < size; ++x) {
      const QRgb pixel = image.pixel(x, y);
      out.push_back(static_cast<char>(qBlue(pixel)));
      out.push_back(static_cast<char>(qGreen(pixel)));
      out.push_back(static_cast<char>(qRed(pixel)));
      out.push_back(static_cast<char>(qAlpha(pixel)));
    }
  }
  const int mask_row = ((size + 31) / 32) * 4;
  for (int y = size - 1; y >= 0; --y) {
    std::vector<unsigned char> row(static_cast<std::size_t>(mask_row), 0);
    for (int x = 0; x < size; ++x) {
      if (qAlpha(image.pixel(x, y)) == 0) row[static_cast<std::size_t>(x / 8)] |= 0x80 >> (x % 8);
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

}  // namespace

int main(int argc, char* argv[]) {
  QGuiApplication application(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_icon <icon.svg> <icon.ico>\n");
    return 2;
  }
  std::vector<std::vector<char>> entries;
  for (const int size : SIZES) {
    QImageReader reader(QString::fromLocal8Bit(argv[1]));
    reader.setScaledSize(QSize(size, size));
    const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) {
      std::fprintf(stderr, "make_icon: cannot draw %s: %s\n", argv[1],
                   qPrintable(reader.errorString()));
      return 1;
    }
    entries.push_back(bitmap_entry(image));
  }

  std::vector<char> file;
  put16(file, 0);
  put16(file, 1);  // an icon, not a cursor
  put16(file, static_cast<std::uint16_t>(entries.size()));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const int size = SIZES[i];
    file.push_back(static_cast<char>(size == 256 ? 0 : size));  // 0 stands for 256
    file.push_back(static_cast<char>(size == 256 ? 0 : size));
    file.push_back(0);  // no palette
    file.push_back(0);
    put16(file, 1);   // colour planes
    put16(file, 32);  // bits per pixel
    put32(file, static_cast<std::uint32_t>(entries[i].size()));
    put32(file, offset);
    offset += static_cast<std::uint32_t>(entries[i].size());
  }
  for (const auto& entry : entries) file.insert(file.end(), entry.begin(), entry.end());

  QFile out(QString::fromLocal8Bit(argv[2]));
  if (!out.open(QIODevice::WriteOnly) || out.write(file.data(), static_cast<qint64>(file.size())) !=
                                             static_cast<qint64>(file.size())) {
    std::fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
