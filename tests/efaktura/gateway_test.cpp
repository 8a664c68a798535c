#include "efaktura/gateway.h"

#include "efaktura/document.h"
#include "sample_documents.h"
#include "standin_gateway.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fakturi::efaktura {
namespace {

using namespace testing;

class EfakturaGateway : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string d = dir_.path().string();
    ASSERT_TRUE(make_certificate(d, "company", "0A1B2C"));
    ASSERT_TRUE(make_certificate(d, "other", "0D0E0F"));
    options_.public_key = d + "/company.pub";
    options_.serial = "0A1B2C";
    options_.log = d + "/answers.log";
  }

  std::unique_ptr<Signer> signer(const char* name = "company") {
    return open_pkcs12((dir_.path() / (std::string(name) + ".p12")).string(), "x");
  }

  GatewaySettings settings(const StandinGateway& gateway) const { return {gateway.base_url(), options_.eujp_id}; }

  std::string answers() const {
    std::ifstream in(options_.log);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fakturi::testing::TempDir dir_;
  StandinOptions options_;
  std::unique_ptr<HttpTransport> transport_ = curl_transport();
};

// The gateway's clock runs three hours ahead of ours: a request stamped with
// our own clock would fall outside its five minutes, one stamped with its
// time does not.
TEST_F(EfakturaGateway, SendsADocumentStampedWithTheServersTimeAndReadsItsStatus) {
  options_.clock_offset = 3 * 3600;
  StandinGateway gateway(options_);
  GatewayClient client(settings(gateway), *transport_);
  auto company = signer();

  const SendReceipt receipt = client.send(build_document(ordinary_invoice(), ""), *company);
  EXPECT_EQ(receipt.euid.size(), 36u);
  EXPECT_EQ(receipt.qr_link, gateway.base_url() + "/euid/" + receipt.euid);
  EXPECT_EQ(receipt.message, "Фактура успешно зачувана");
  EXPECT_EQ(receipt.received_at.back(), 'Z');

  const DocumentStatus status = client.current_status(receipt.euid, "<EDB13>", *company);
  EXPECT_EQ(status.code, "01");
  EXPECT_EQ(status.name, "Испратена (Нова)");

  // A storno of it is taken, and the original shows as cancelled.
  SourceDocument storno = storno_of_ordinary();
  storno.original_euid = receipt.euid;
  client.send(build_document(storno, ""), *company);
  EXPECT_EQ(client.current_status(receipt.euid, "<EDB13>", *company).code, "07");

  // Seven requests one after another, none of them too soon.
  EXPECT_EQ(answers().find(" 429 "), std::string::npos) << answers();
  EXPECT_EQ(answers().find("E40122"), std::string::npos) << answers();
}

TEST_F(EfakturaGateway, ARefusalCarriesTheGatewaysCode) {
  StandinGateway gateway(options_);
  GatewayClient client(settings(gateway), *transport_);
  auto company = signer();
  auto other = signer("other");
  const Document invoice = build_document(ordinary_invoice(), "");
  client.send(invoice, *company);

  struct Case {
    const char* what;
    Document document;
    Signer* signer;
    const char* code;
  };
  Document unknown_original = build_document(storno_of_ordinary(), "");
  const Case cases[] = {
      {"the same document again", invoice, company.get(), "E1023"},
      {"a certificate that is not the registered one", invoice, other.get(), "E5012"},
      {"a storno of a document the gateway does not know", unknown_original, company.get(), "E1021"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      client.send(c.document, *c.signer);
      ADD_FAILURE() << "accepted";
    } catch (const GatewayError& e) {
      EXPECT_EQ(e.kind, GatewayError::Kind::rejected);
      EXPECT_EQ(e.code, c.code);
      EXPECT_NE(std::string(e.what()).find(c.code), std::string::npos) << e.what();
    }
  }
}

TEST_F(EfakturaGateway, TooManyRequestsIsToldAsSuch) {
  StandinGateway gateway(options_);
  // Two copies of the program for the same user, each keeping its own pace.
  GatewayClient first(settings(gateway), *transport_);
  GatewayClient second(settings(gateway), *transport_);
  first.server_time();
  try {
    second.server_time();
    ADD_FAILURE() << "a second request within the second was answered";
  } catch (const GatewayError& e) {
    EXPECT_EQ(e.kind, GatewayError::Kind::too_many_requests);
    EXPECT_STREQ(e.what(), "е-Фактура прима најмногу едно барање во секунда. Обидете се повторно за 1 секунди.");
  }
}

TEST_F(EfakturaGateway, NoAnswerIsANetworkFailure) {
  std::string url;
  {
    StandinGateway gone(options_);
    url = gone.base_url();
  }
  GatewayClient client({url, "1"}, *transport_);
  try {
    client.server_time();
    ADD_FAILURE() << "answered";
  } catch (const GatewayError& e) {
    EXPECT_EQ(e.kind, GatewayError::Kind::network);
    // Told in Macedonian, not in the transfer library's English.
    EXPECT_STREQ(e.what(), "Врската со е-Фактура не успеа: серверот не прифаќа врска.");
  }
}

TEST(EfakturaGatewayAddress, OnlyHttpsLeavesThisComputer) {
  const std::pair<const char*, const char*> good[] = {
      {"https://efakturatest.ujp.gov.mk/", "https://efakturatest.ujp.gov.mk"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http://localhost:9000/", "http://localhost:9000"},
  };
  for (const auto& [in, out] : good) EXPECT_EQ(checked_base_url(in), out);
  for (const char* bad : {"http://efakturatest.ujp.gov.mk", "http://127.0.0.1.example.com", "ftp://127.0.0.1",
                          "", "https://", "efakturatest.ujp.gov.mk", "https://host name"}) {
    EXPECT_THROW(checked_base_url(bad), GatewayError) << bad;
  }
}

}  // namespace
}  // namespace fakturi::efaktura
