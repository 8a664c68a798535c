#include "iconv.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

enum direction { UTF8_TO_UTF16LE, UTF16LE_TO_UTF8 };

struct fakturi_iconv {
  enum direction direction;
};

static int is_utf8(const char* code) {
  return strcmp(code, "UTF-8") == 0 || strcmp(code, "UTF8") == 0;
}
static int is_utf16le(const char* code) { return strcmp(code, "UTF-16LE") == 0; }

iconv_t iconv_open(const char* to_code, const char* from_code) {
  enum direction direction;
  if (is_utf8(from_code) && is_utf16le(to_code)) {
    direction = UTF8_TO_UTF16LE;
  } else if (is_utf16le(from_code) && is_utf8(to_code)) {
    direction = UTF16LE_TO_UTF8;
  } else {
    errno = EINVAL;
    return (iconv_t)-1;
  }
  iconv_t cd = malloc(sizeof *cd);
  if (cd == NULL) {
    errno = ENOMEM;
    return (iconv_t)-1;
  }
  cd->direction = direction;
  return cd;
}

int iconv_close(iconv_t cd) {
  free(cd);
  return 0;
}

/* Reads one code point; returns the bytes it took, 0 for a cut-off
   character, -1 for an invalid one. */
static int read_utf8(const unsigned char* s, size_t left, unsigned long* code) {
  static const unsigned long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  int length;
  if (s[0] < 0x80) {
    *code = s[0];
    return 1;
  } else if ((s[0] & 0xE0) == 0xC0) {
    length = 2;
    *code = s[0] & 0x1F;
  } else if ((s[0] & 0xF0) == 0xE0) {
    length = 3;
    *code = s[0] & 0x0F;
  } else if ((s[0] & 0xF8) == 0xF0) {
    length = 4;
    *code = s[0] & 0x07;
  } else {
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    if ((size_t)i >= left) return 0;
    if ((s[i] & 0xC0) != 0x80) return -1;
    *code = (*code << 6) | (s[i] & 0x3F);
  }
  if (*code < smallest[length] || *code > 0x10FFFF || (*code >= 0xD800 && *code <= 0xDFFF))
    return -1;
  return length;
}

static int read_utf16le(const unsigned char* s, size_t left, unsigned long* code) {
  if (left < 2) return 0;
  unsigned long unit = s[0] | ((unsigned long)s[1] << 8);
  if (unit >= 0xDC00 && unit <= 0xDFFF) return -1;
  if (unit < 0xD800 || unit > 0xDBFF) {
    *code = unit;
    return 2;
  }
  if (left < 4) return 0;
  unsigned long low = s[2] | ((unsigned long)s[3] << 8);
  if (low < 0xDC00 || low > 0xDFFF) return -1;
  *code = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
  return 4;
}

/* Writes one code point; returns the bytes written, or 0 when they do not fit. */
static size_t write_utf8(unsigned long code, unsigned char* out, size_t left) {
  size_t length = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
  if (length > left) return 0;
  if (length == 1) {
    out[0] = (unsigned char)code;
    return 1;
  }
  static const unsigned char lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
  for (size_t i = length - 1; i > 0; --i) {
    out[i] = (unsigned char)(0x80 | (code & 0x3F));
    code >>= 6;
  }
  out[0] = (unsigned char)(lead[length] | code);
  return length;
}

static size_t write_utf16le(unsigned long code, unsigned char* out, size_t left) {
  if (code < 0x10000) {
    if (left < 2) return 0;
    out[0] = (unsigned char)(code & 0xFF);
    out[1] = (unsigned char)(code >> 8);
    return 2;
  }
  if (left < 4) return 0;
  unsigned long high = 0xD800 + ((code - 0x10000) >> 10), low = 0xDC00 + ((code - 0x10000) & 0x3FF);
  out[0] = (unsigned char)(high & 0xFF);
  out[1] = (unsigned char)(high >> 8);
  out[2] = (unsigned char)(low & 0xFF);
  out[3] = (unsigned char)(low >> 8);
  return 4;
}

size_t iconv(iconv_t cd, const char** in, size_t* in_left, char** out, size_t* out_left) {
  if (in == NULL || *in == NULL) return 0; /* no shift state to reset */
  while (*in_left > 0) {
    const unsigned char* source = (const unsigned char*)*in;
    unsigned long code = 0;
    int taken = cd->direction == UTF8_TO_UTF16LE ? read_utf8(source, *in_left, &code)
                                                 : read_utf16le(source, *in_left, &code);
    if (taken <= 0) {
      errno = taken == 0 ? EINVAL : EILSEQ;
      return (size_t)-1;
    }
    unsigned char* target = (unsigned char*)*out;
    size_t written = cd->direction == UTF8_TO_UTF16LE ? write_utf16le(code, target, *out_left)
                                                      : write_utf8(code, target, *out_left);
    if (written == 0) {
      errno = E2BIG;
      return (size_t)-1;
    }
    *in += taken;
    *in_left -= (size_t)taken;
    *out += written;
    *out_left -= written;
  }
  return 0;
}
