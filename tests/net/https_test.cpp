// TLS: a server whose certificate chains to no embedded root is refused.
#include <gtest/gtest.h>

#include <httplib.h>

#include <memory>

#include "net/http.hpp"
#include "state/config.hpp"
#include "support/fast_net_config.hpp"
#include "support/fixtures.hpp"
#include "support/serving_thread.hpp"
#include "support/tls_server.hpp"

namespace vantori {
namespace {

TEST(Https, SelfSignedServerIsRefusedWithTheClientsText) {
  set_config(test::fast_net_config());
  test::TempDir dir;
  ASSERT_TRUE(test::make_self_signed(dir.path()));
  const auto server = std::make_shared<httplib::SSLServer>((dir.path() / "cert.pem").c_str(),
                                                           (dir.path() / "key.pem").c_str());
  ASSERT_TRUE(server->is_valid());
  server->set_keep_alive_timeout(1);
  server->Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("secret", "text/plain");
  });
  const auto bound = test::bind_loopback(*server);
  ASSERT_TRUE(bound) << bound.error();
  const int port = bound->port;
  test::ServingThread serving(server, *bound);
  const auto started = serving.wait_serving();
  ASSERT_TRUE(started) << started.error();

  const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/";
  EXPECT_EQ(get_text(url),
            std::unexpected(url + ": SSL certificate problem: self-signed certificate"));

  const auto stopped = serving.stop();
  EXPECT_TRUE(stopped) << stopped.error();
  set_config(default_config());
}

// A server whose certificate is issued by a root nobody trusts is refused with the client's
// text; once a test adds that root, the same server is trusted.
TEST(Https, ACertificateFromAnUnknownRootIsRefusedUntilTheRootIsAdded) {
  test::TlsServer server(test::TlsCertificate::FromTestRoot);
  server.on("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("secret", "application/octet-stream");
  });
  const std::string url = server.url("/");
  set_config(test::fast_net_config());
  EXPECT_EQ(
      get_text(url),
      std::unexpected(url + ": SSL certificate problem: unable to get local issuer certificate"));
  Config c = test::fast_net_config();
  c.extra_roots = test::read_file(server.certificate());
  set_config(c);
  EXPECT_EQ(get_text(url), "secret");
  set_config(default_config());
}

// A test's extra root is trusted beside the embedded ones, and only while it is configured.
TEST(Https, ExtraRootTrustsALocalServer) {
  test::TlsServer server;
  server.on("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("secret", "application/octet-stream");
  });
  Config c = test::fast_net_config();
  c.extra_roots = test::read_file(server.certificate());
  set_config(c);
  EXPECT_EQ(get_text(server.url("/")), "secret");
  set_config(test::fast_net_config());
  EXPECT_FALSE(get_text(server.url("/")));
  set_config(default_config());
}

// An https-only request refuses a redirect to plain http with the client's text and never
// reaches the http server; an ordinary request follows it.
TEST(Https, HttpsOnlyRequestRefusesARedirectToHttp) {
  test::TlsServer tls;
  test::TestServer plain;
  plain.serve("/evil", "evil");
  tls.on("/program", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(plain.url("/evil"));
  });
  tls.on("/safe", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("good", "application/octet-stream");
  });
  tls.on("/hop", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(tls.url("/safe"));
  });
  Config c = test::fast_net_config();
  c.extra_roots = test::read_file(tls.certificate());
  set_config(c);
  std::string body;
  BodySink sink{[&] {
                  body.clear();
                  return true;
                },
                [&](std::string_view piece) {
                  body += piece;
                  return true;
                }};

  const auto refused = get_streamed(tls.url("/program"), sink, std::nullopt, Schemes::HttpsOnly);
  EXPECT_EQ(refused, std::unexpected(tls.url("/program") +
                                     ": Protocol \"http\" not supported or disabled in libcurl"));
  EXPECT_EQ(plain.request_count("/evil"), 0U);
  EXPECT_EQ(body, "");

  // https hops stay allowed.
  ASSERT_TRUE(get_streamed(tls.url("/hop"), sink, std::nullopt, Schemes::HttpsOnly));
  EXPECT_EQ(body, "good");
  // Without the rule the same redirect is followed.
  ASSERT_TRUE(get_streamed(tls.url("/program"), sink));
  EXPECT_EQ(body, "evil");
  set_config(default_config());
}

}  // namespace
}  // namespace vantori
