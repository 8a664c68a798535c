// The server password sealed with the system's data protection (DPAPI): it
// opens again for the same account, only for that account, and a sealed text
// cut short or not of this keeper opens to nothing.
#include "platform/password_keeper.h"

#include <gtest/gtest.h>

#include <string>

namespace fakturi {
namespace {

const std::string ACCOUNT = "ana@192.168.1.10:5432/fakturi";

TEST(DpapiPasswordKeeper, OpensWhatItSealedForTheSameAccount) {
  const auto keeper = make_system_password_keeper();
  ASSERT_TRUE(keeper->available());
  // Lengths that leave each remainder in the Base64 text, Cyrillic, and the
  // characters Base64 itself writes.
  const std::string passwords[] = {"", "a", "ab", "abc", "лозинка-Ѓ2026", "=+/==", std::string(200, 'x')};
  for (const std::string& password : passwords) {
    SCOPED_TRACE(password);
    const std::string sealed = keeper->keep(ACCOUNT, password);
    EXPECT_EQ(sealed.rfind("dpapi:", 0), 0u) << sealed;
    if (password.size() > 2) {
      EXPECT_EQ(sealed.find(password), std::string::npos) << "kept in clear";
    }
    EXPECT_EQ(keeper->find(ACCOUNT, sealed), password);
  }
}

TEST(DpapiPasswordKeeper, OpensNothingForAnotherAccountOrAForeignText) {
  const auto keeper = make_system_password_keeper();
  const std::string sealed = keeper->keep(ACCOUNT, "лозинка");
  const std::pair<std::string, std::string> refused[] = {
      {"ana@192.168.1.10:5432/other", sealed},
      {"marko@192.168.1.10:5432/fakturi", sealed},
      {ACCOUNT, sealed.substr(0, sealed.size() / 2)},
      {ACCOUNT, sealed.substr(6)},      // without its mark
      {ACCOUNT, "dpapi:not*base64"},
      {ACCOUNT, "keyring"},
      {ACCOUNT, ""},
  };
  for (const auto& [account, kept] : refused) {
    SCOPED_TRACE(account + " " + kept);
    EXPECT_EQ(keeper->find(account, kept), std::nullopt);
  }
  EXPECT_EQ(keeper->find(ACCOUNT, sealed), "лозинка") << "still opens for its own account";
}

}  // namespace
}  // namespace fakturi
