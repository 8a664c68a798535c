#include "workflows/company_details.h"

#include "core/paths.h"
#include "tests/workflows/workflow_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fakturi::testing {
namespace {

using CompanyDetails = WorkflowTest;

TEST_F(CompanyDetails, StoresTheTrimmedFieldsButKeepsWhatAnotherCopySavedInAFieldLeftAlone) {
  store->save_settings({{"company_name", "Товел"}, {"company_address", "Скопје"}, {"other", "x"}});
  // Both windows read the details; the other copy changes the address.
  other_copy->save_settings({{"company_address", "Битола"}});

  const std::vector<std::string> now = save_company_details(
      *store, {{"company_name", "  Товел ДООЕЛ ", "Товел"},
               {"company_address", "Скопје", "Скопје"},
               {"company_tax_no", "   ", ""},
               {"company_contact", "02 123", ""}});
  EXPECT_EQ(now, (std::vector<std::string>{"Товел ДООЕЛ", "Битола", "", "02 123"}));
  EXPECT_EQ(store->settings(), (std::map<std::string, std::string>{{"company_address", "Битола"},
                                                                   {"company_contact", "02 123"},
                                                                   {"company_name", "Товел ДООЕЛ"},
                                                                   {"company_tax_no", ""},
                                                                   {"other", "x"}}));

  // A field changed here wins over the other copy's change.
  other_copy->save_settings({{"company_name", "Друго"}});
  save_company_details(*store, {{"company_name", "Трето", "Товел ДООЕЛ"}});
  EXPECT_EQ(store->settings().at("company_name"), "Трето");
}

// The size is told from the file before it is read; what it holds from its
// first bytes, whatever its name says.
TEST_F(CompanyDetails, ReadsALogoFileThatStartsAsAPictureAndIsSmallEnough) {
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "rest";
  const std::string jpeg = "\xff\xd8\xff\xe0rest";
  struct Case {
    const char* name;
    std::string bytes;
    LogoFile::Kind kind;
  };
  const Case cases[] = {
      {"лого.png", png, LogoFile::read},
      {"logo.txt", jpeg, LogoFile::read},
      {"празно.png", "", LogoFile::not_an_image},
      {"text.jpg", "GIF89a", LogoFile::not_an_image},
      {"big.png", png + std::string(MAX_LOGO_BYTES - png.size(), 'x'), LogoFile::read},
      {"bigger.png", png + std::string(MAX_LOGO_BYTES - png.size() + 1, 'x'), LogoFile::too_large},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file = dir / utf8_path(c.name);
    std::ofstream(file, std::ios::binary) << c.bytes;
    const LogoFile logo = read_logo_file(file);
    EXPECT_EQ(logo.kind, c.kind);
    EXPECT_EQ(logo.image, c.kind == LogoFile::read ? c.bytes : std::string());
  }
  EXPECT_EQ(read_logo_file(dir / "missing.png").kind, LogoFile::unreadable);
}

}  // namespace
}  // namespace fakturi::testing
