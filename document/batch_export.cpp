#include "document/batch_export.h"

#include "core/amounts.h"
#include "core/paths.h"
#include "core/system_errors.h"
#include "core/utf8.h"
#include "document/export.h"
#include "document/invoice_pdf.h"
#include "document/pdf_writer.h"
#include "platform/fonts.h"
#include "platform/system.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace fakturi {
namespace {

namespace fs = std::filesystem;

bool cancelled(const BatchOptions& options) {
  return options.cancel != nullptr && options.cancel->load(std::memory_order_relaxed);
}

// The file name each invoice's PDF would take, as it is listed.
std::string planned_name(const BatchInvoice& invoice) {
  InvoiceRow row;
  row.id = invoice.id;
  row.number = invoice.number;
  return invoice_file_name(row);
}

class Batch {
 public:
  Batch(Store& db, const std::vector<BatchInvoice>& invoices, fs::path folder,
        const BatchOptions& options)
      : db_(db), invoices_(invoices), folder_(std::move(folder)), options_(options) {
    fonts_ = find_arial_fonts();
    fs::create_directories(folder_);
    company_ = company_details(db_.settings());
    // Read once for the whole batch rather than once for every PDF.
    efaktura_ = db_.efaktura_records();
    // The first invoice of a file name keeps it; the later ones fail up front.
    std::map<std::string, std::size_t> first_of_name;
    for (std::size_t i = 0; i < invoices_.size(); ++i) {
      const auto [first, inserted] =
          first_of_name.emplace(case_folded(planned_name(invoices_[i])), i);
      if (!inserted) {
        clashes_.emplace_back(i, "Истиот назив на датотека го има и фактурата " +
                                     invoices_[first->second].number + ".");
      }
    }
  }

  BatchResult run() {
    result_.total = invoices_.size();
    skip_.assign(invoices_.size(), false);
    for (const auto& [index, reason] : clashes_) {
      skip_[index] = true;
      fail(index, reason);
    }
    unsigned threads = options_.threads;
    if (threads == 0) threads = std::min(std::thread::hardware_concurrency(), MAX_BATCH_THREADS);
    threads = std::clamp<unsigned>(threads, 1, std::max<std::size_t>(invoices_.size(), 1));
    {
      // Each further thread reads through a handle of its own, and every
      // thread through a page reader of its own, opened here so that a
      // failure to open one is thrown before anything is written.
      std::vector<std::unique_ptr<Store>> handles;
      for (unsigned i = 1; i < threads; ++i) handles.push_back(db_.reopen());
      std::vector<std::unique_ptr<PageReader>> readers;
      readers.push_back(db_.page_reader());
      for (const auto& handle : handles) readers.push_back(handle->page_reader());
      std::vector<std::jthread> workers;
      for (std::size_t i = 1; i < readers.size(); ++i) {
        workers.emplace_back([this, reader = readers[i].get()] { work(*reader); });
      }
      work(*readers.front());
    }
    std::sort(failures_.begin(), failures_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& failure : failures_) result_.failures.push_back(std::move(failure.second));
    result_.cancelled = done_ < invoices_.size();
    return std::move(result_);
  }

 private:
  // Takes the next invoice until none is left or the batch is cancelled.
  void work(PageReader& reader) {
    while (!cancelled(options_)) {
      const std::size_t index = next_.fetch_add(1);
      if (index >= invoices_.size()) return;
      if (skip_[index]) continue;
      std::optional<std::string> reason = write(reader, invoices_[index]);
      if (reason && reason->empty()) return;  // cancelled while drawing
      const std::lock_guard lock(mutex_);
      if (reason) {
        failures_.emplace_back(
            index, BatchFailure{invoices_[index].id, invoices_[index].number, std::move(*reason)});
      } else {
        ++result_.written;
      }
      report_locked();
    }
  }

  // Writes one PDF. None when it is in place, the reason when it failed, an
  // empty reason when the batch was cancelled while it was drawn.
  std::optional<std::string> write(PageReader& reader, const BatchInvoice& invoice) {
    try {
      std::optional<PageRecord> record = reader.page(invoice.id);
      if (!record) return "Фактурата повеќе не постои во базата.";
      const fs::path destination = folder_ / utf8_path(invoice_file_name(record->invoice));
      const auto answer = efaktura_.find(invoice.id);
      const PageDetails details = page_details(
          std::move(record->issue), company_,
          answer == efaktura_.end() ? std::nullopt : std::optional(answer->second),
          [&](const std::string& fingerprint) { return logo(reader, fingerprint); });
      const std::string bytes = render_pdf(record->invoice, record->items, details, fonts_);
      // Written under a name of its own and renamed into place once the batch
      // is known to go on, so that a PDF being written when the batch is
      // cancelled leaves nothing, not even a replaced earlier file. The
      // program never locks a PDF, so a file replaced may be let go of later.
      FileBeside part(destination, ".part-{random}.pdf");
      part.write(bytes);
      if (cancelled(options_)) return std::string();
      part.commit(Replaced::released_later);
      return std::nullopt;
    } catch (const fs::filesystem_error& e) {
      // A folder where the file goes: Windows reports it as a denied access.
      std::error_code ignored;
      const std::error_code code = fs::is_directory(e.path1(), ignored)
                                       ? std::make_error_code(std::errc::is_a_directory)
                                       : e.code();
      return "Не може да се запише во " + path_utf8(e.path1()) + " (" + error_text(code) + ").";
    } catch (const FontNotFound& e) {
      return e.what();
    } catch (const InvalidInput&) {
      return "Фактурата има износ или стапка што не е број.";
    } catch (const DatabaseError& e) {
      return std::string("Грешка при читање на базата: ") + e.what();
    } catch (const PdfError& e) {
      return std::string("PDF-от не може да се создаде: ") + e.what();
    } catch (const std::bad_alloc&) {
      return "Нема доволно меморија.";
    } catch (const std::exception& e) {
      return e.what();
    }
  }

  // The picture of `fingerprint`, read and decoded once for the batch: a
  // fingerprint names the same bytes for as long as it is stored.
  std::optional<PdfImage> logo(PageReader& reader, const std::string& fingerprint) {
    {
      const std::lock_guard lock(logos_mutex_);
      if (const auto found = logos_.find(fingerprint); found != logos_.end()) return found->second;
    }
    std::optional<PdfImage> image = stored_logo(reader.logo(fingerprint));
    const std::lock_guard lock(logos_mutex_);
    return logos_.emplace(fingerprint, std::move(image)).first->second;
  }

  void fail(std::size_t index, std::string reason) {
    const std::lock_guard lock(mutex_);
    failures_.emplace_back(
        index, BatchFailure{invoices_[index].id, invoices_[index].number, std::move(reason)});
    report_locked();
  }

  void report_locked() {
    ++done_;
    if (options_.progress) options_.progress(done_, invoices_.size());
  }

  Store& db_;
  const std::vector<BatchInvoice>& invoices_;
  fs::path folder_;
  const BatchOptions& options_;
  FontFiles fonts_;
  CompanyDetails company_;  // today's, for the invoices saved without their seller
  std::map<std::int64_t, EfakturaRecord> efaktura_;  // the tax authority's answers
  std::vector<std::pair<std::size_t, std::string>> clashes_;
  std::vector<bool> skip_;  // set before the threads start, only read by them

  std::mutex logos_mutex_;  // guards logos_
  std::map<std::string, std::optional<PdfImage>> logos_;

  std::atomic<std::size_t> next_{0};
  std::mutex mutex_;  // guards what follows
  std::size_t done_ = 0;
  BatchResult result_;
  std::vector<std::pair<std::size_t, BatchFailure>> failures_;
};

}  // namespace

BatchResult export_pdfs(Store& db, const std::vector<BatchInvoice>& invoices,
                        const std::filesystem::path& folder, const BatchOptions& options) {
  return Batch(db, invoices, folder, options).run();
}

}  // namespace fakturi
