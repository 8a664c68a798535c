// The invoice's two fonts, loaded once and kept for the life of the program.
//
// cairo 1.16 caches every face's glyphs in one cache for the whole process,
// and when that cache is full, threads drawing at the same time can
// deadlock while it evicts. A fresh face per document fills it within a few
// dozen documents; faces kept and used again fill it only with the glyphs
// the invoices use, once per writer drawing at the same time.
#pragma once

#include "document/pdf_writer.h"
#include "platform/fonts.h"

namespace fakturi {

// A regular and a bold face loaded from `files`, or a pair loaded from the
// same unchanged files before and not in use now; given back on destruction.
// One thread at a time draws with a pair.
class PooledFonts {
 public:
  // Throws FontNotFound when either file cannot be loaded.
  explicit PooledFonts(const FontFiles& files);
  ~PooledFonts();
  PooledFonts(const PooledFonts&) = delete;
  PooledFonts& operator=(const PooledFonts&) = delete;

  const PdfWriter::LoadedFont& regular() const;
  const PdfWriter::LoadedFont& bold() const;

  struct Pair;

 private:
  Pair* pair_;
};

}  // namespace fakturi
