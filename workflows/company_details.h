// Saving the company details of the company tab without writing over what
// another running copy saved meanwhile in a field this window left alone, and
// reading the file the user picked for the logo.
#pragma once

#include "core/store.h"

#include <filesystem>
#include <string>
#include <vector>

namespace fakturi {

// One field of the company details as the tab holds it.
struct CompanyField {
  std::string key;      // its settings key
  std::string typed;    // its text now, surrounding white space removed
  std::string as_read;  // its text, trimmed, when it was last read or saved
};

// Stores every field in one transaction, each trimmed, except a field left
// as it was read whose stored text another copy has changed since: that one
// keeps the other copy's text. Returns the text each field holds in the
// store now, in the order of `fields`. Throws DatabaseError, storing nothing.
std::vector<std::string> save_company_details(Store& store, const std::vector<CompanyField>& fields);

// The file picked for the logo, read.
struct LogoFile {
  enum Kind {
    read,
    too_large,     // more than MAX_LOGO_BYTES; known before reading
    unreadable,    // missing, or it cannot be read
    not_an_image,  // it does not start as a PNG or a JPEG file does
  } kind = read;
  std::string image;  // its bytes, with `read`
};

// Reads `file` whole unless it is too large. Never throws for the file.
LogoFile read_logo_file(const std::filesystem::path& file);

}  // namespace fakturi
