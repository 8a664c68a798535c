// The PDFs of many invoices at once, written on several threads into one
// folder, each under the name a single export gives it.
#pragma once

#include "core/store.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fakturi {

// One invoice of a batch: its id, and its number for the file name.
struct BatchInvoice {
  std::int64_t id = 0;
  std::string number;
};

// An invoice whose PDF was not written, and why, in words for the user.
struct BatchFailure {
  std::int64_t id = 0;
  std::string number;
  std::string reason;
};

struct BatchResult {
  std::size_t total = 0;               // invoices asked for
  std::size_t written = 0;             // PDFs in place
  std::vector<BatchFailure> failures;  // in the order the invoices were given
  bool cancelled = false;              // stopped before every invoice was tried
};

// The threads of a batch share the fonts and each draws whole documents;
// beyond eight, writing the files and reading the store gain little more.
inline constexpr unsigned MAX_BATCH_THREADS = 8;

struct BatchOptions {
  // Threads that write; 0 means one per core of the machine, at most
  // MAX_BATCH_THREADS.
  unsigned threads = 0;
  // Called after each invoice with how many are done (written or failed) of
  // how many; from the writing threads, one call at a time.
  std::function<void(std::size_t done, std::size_t total)> progress;
  // Set to stop the batch: invoices not yet begun are left, and a PDF being
  // drawn is thrown away, so the folder holds only whole files that count as
  // written. Not owned; may be null.
  const std::atomic<bool>* cancel = nullptr;
};

// Writes the PDF of each invoice into `folder` (made with its parents when
// missing), named by invoice_file_name from the invoice as read when its turn
// comes, replacing files of those names. Every invoice is read and drawn on
// its own, so a failure of one fails only that one: it is reported in the
// result, and its destination is left as it was. Of invoices whose numbers
// give the same file name, letter case aside (one file on Windows), only the
// first is written.
// Throws, before anything is written: FontNotFound when the fonts are
// missing, std::filesystem::filesystem_error when the folder cannot be made,
// DatabaseError when the company details cannot be read or a handle or a
// reader of pages for a thread cannot be opened.
BatchResult export_pdfs(Store& db, const std::vector<BatchInvoice>& invoices,
                        const std::filesystem::path& folder, const BatchOptions& options = {});

}  // namespace fakturi
