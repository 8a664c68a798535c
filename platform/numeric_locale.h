// The C library's number formatting on this thread, kept to the point as the
// decimal mark whatever locale the program runs in. Libraries that write
// numbers with printf into files (libxlsxwriter) would otherwise write
// "1234,5" under a locale such as Macedonian, which Qt sets at start-up.
#pragma once

namespace fakturi {

// While it lives, printf and its kin on this thread format numbers as in
// the "C" locale; the thread's locale before it is restored on destruction.
class ClassicNumbers {
 public:
  ClassicNumbers();
  ~ClassicNumbers();
  ClassicNumbers(const ClassicNumbers&) = delete;
  ClassicNumbers& operator=(const ClassicNumbers&) = delete;

 private:
  void* saved_ = nullptr;
  void* classic_ = nullptr;
};

}  // namespace fakturi
