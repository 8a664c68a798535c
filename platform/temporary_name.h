// The names of the short-lived files the system calls make beside a file.
#pragma once

#include <cstdio>
#include <random>
#include <string>

namespace fakturi {

// A random hidden file name of 24 characters, ".<what>-<16 hex digits>.tmp", short
// enough that a folder near the path length limit still takes it.
inline std::string temporary_name(const char* what) {
  static thread_local std::random_device random;
  char name[48];
  std::snprintf(name, sizeof name, ".%.8s-%08x%08x.tmp", what, static_cast<unsigned>(random()),
                static_cast<unsigned>(random()));
  return name;
}

// How many names a caller tries before it gives up on a folder full of them.
inline constexpr int TEMPORARY_NAME_ATTEMPTS = 100;

}  // namespace fakturi
