/*
 * Merges edited company fields into the settings by comparing three texts for each, and loads a
 * picked logo with the outcome as a kind; the two functions share no state.
 */
#include "workflows/company_details.h"

#include "core/amounts.h"
#include "document/pdf_image.h"

#include <fstream>
#include <iterator>
#include <map>
#include <system_error>
#include <utility>

namespace fakturi {

std::vector<std::string> save_company_details(Store& store,
                                              const std::vector<CompanyField>& fields) {
  const std::map<std::string, std::string> now = store.settings();
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<std::string> stored;
  values.reserve(fields.size());
  stored.reserve(fields.size());
  for (const CompanyField& field : fields) {
    const std::string typed(strip_white_space(field.typed));
    const auto found = now.find(field.key);
    // With as_read "A", typed "A" and "B" in the store, B stays and is returned; had the user
    // typed "C", C would replace B. A key the store does not hold yet is written.
    if (typed == field.as_read && found != now.end() && found->second != field.as_read) {
      stored.push_back(found->second);
    } else {
      values.emplace_back(field.key, typed);
      stored.push_back(typed);
    }
  }
  store.save_settings(values);
  return stored;
}

LogoFile read_logo_file(const std::filesystem::path& file) {
  LogoFile logo;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  // A failed size query decides nothing here: opening the file below tells whether it is
  // unreadable.
  if (!error && size > MAX_LOGO_BYTES) {
    logo.kind = LogoFile::too_large;
    return logo;
  }
  std::ifstream in(file, std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.is_open() || in.bad()) {
    logo.kind = LogoFile::unreadable;
  } else if (!is_png_or_jpeg(image)) {
    logo.kind = LogoFile::not_an_image;
  } else {
    logo.image = std::move(image);
  }
  return logo;
}

}  // namespace fakturi
