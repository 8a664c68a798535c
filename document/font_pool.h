// The invoice's two fonts, loaded once and kept for the life of the program.
//
// cairo 1.16 caches the glyphs of every face in one cache for the whole
// process (a few hundred pages of 32 glyphs), and when it is full, threads
// drawing at the same time deadlock while one evicts another's glyphs. A
// fresh face per document fills it within a few dozen documents, and so do
// eight writers with faces of their own. So every writer draws with the same
// cairo face of a file (cairo locks it for each use) and only measures with
// a face of its own: the cache then holds the glyphs the invoices use, once.
#pragma once

#include "document/pdf_writer.h"
#include "platform/fonts.h"

namespace fakturi {

// A regular and a bold face loaded from `files`, or a pair loaded from the
// same unchanged files before and not in use now; given back on destruction.
// One thread at a time draws with a pair; the pairs of the same files share
// their cairo faces.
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
