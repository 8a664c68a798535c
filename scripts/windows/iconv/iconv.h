/* iconv for the Windows build of poppler-cpp, which converts between UTF-8
   and UTF-16LE and nothing else. Windows has no iconv; this one knows those
   two directions, and iconv_open refuses every other pair with EINVAL. */
#ifndef FAKTURI_ICONV_H
#define FAKTURI_ICONV_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct fakturi_iconv* iconv_t;

/* Returns a converter from `from_code` to `to_code` ("UTF-8", "UTF-16LE"),
   or (iconv_t)-1 with errno EINVAL for any other pair. */
iconv_t iconv_open(const char* to_code, const char* from_code);

/* Converts whole characters from *in to *out, advancing both and lowering
   both counts. Returns 0 when all input is converted; otherwise (size_t)-1
   with errno E2BIG (output full), EILSEQ (invalid input, left at the bad
   character) or EINVAL (input ends inside a character). */
size_t iconv(iconv_t cd, const char** in, size_t* in_left, char** out, size_t* out_left);

int iconv_close(iconv_t cd);

#ifdef __cplusplus
}
#endif

#endif
