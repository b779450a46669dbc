// The play panel's tasks against real local servers: the Microsoft sign-in and the event code.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "panel_harness.hpp"
#include "support/eventually.hpp"
#include "support/fast_net_config.hpp"
#include "support/test_server.hpp"
#include "ui/color_printer.hpp"

namespace vantori {
namespace {

using namespace std::chrono_literals;

// A server whose answers wait until the test opens the gate, so a task's first state can be
// seen before its thread finishes.
class GatedServer {
 public:
  GatedServer(const std::string& method, const std::string& path, int status, std::string body) {
    // Each answer holds its own view of the gate; the server (the last member) stops and joins
    // its threads before the gate goes.
    server.on(method, path,
              [gate = gate_, status, body](const httplib::Request&, httplib::Response& res) {
                // Bounded: a test that fails before it opens the gate must not hold the
                // server's threads.
                (void)gate.wait_for(30s);
                res.status = status;
                res.set_content(body, "application/json");
              });
  }
  ~GatedServer() { open(); }
  void open() {
    if (!opened_) gate_promise_.set_value();
    opened_ = true;
  }

 private:
  std::promise<void> gate_promise_;
  std::shared_future<void> gate_ = gate_promise_.get_future().share();
  bool opened_ = false;

 public:
  test::TestServer server;
};

using test::eventually;

class PanelTasks : public test::NetTest {};

TEST_F(PanelTasks, CuentaMicrosoftMarksBusyClearsTheErrorAndStartsTheSignIn) {
  GatedServer identity("POST", "/consumers/oauth2/v2.0/devicecode", 400,
                       R"({"error":"invalid_client","error_description":"no"})");
  Config c = test::fast_net_config();
  c.ms_identity = identity.server.url();
  set_config(c);

  test::PanelHarness p;
  p.shared->with_lock([](SharedFields& s) {
    s.error_text = "old";
    s.status_text = "kept";
  });
  p.click({100, 39});
  const auto [busy, error, status] = p.shared->with_lock([](SharedFields& s) {
    return std::tuple{s.busy, s.error_text, s.status_text};
  });
  EXPECT_TRUE(busy);
  EXPECT_FALSE(error);
  EXPECT_EQ(status, "kept");
  ASSERT_TRUE(eventually([&] { return identity.server.request_count() == 1; }));

  identity.open();
  ASSERT_TRUE(
      eventually([&] { return !p.shared->with_lock([](SharedFields& s) { return s.busy; }); }));
  EXPECT_TRUE(p.shared->with_lock([](SharedFields& s) { return s.error_text.has_value(); }));
  EXPECT_EQ(identity.server.request_count(), 1u);  // one sign-in thread only
}

TEST_F(PanelTasks, UsarSendsTheTrimmedCodeAndStoresNothingYet) {
  GatedServer events("POST", "/v1/redeem", 404, R"({"error":"Código no válido"})");
  Config c = test::fast_net_config();
  c.event_server = events.server.url();
  set_config(c);

  test::PanelHarness p;
  p.settings.account = Account{OfflineAccount{"Steve"}};
  p.shared->with_lock([](SharedFields& s) { s.error_text = "old"; });
  p.click({70, 210});  // the code field
  auto f = p.frame({70, 210}, false, "  abc");
  EXPECT_EQ(f.button_at(2, {195, 210})->fill, test::k_disabled);
  EXPECT_GT(f.glyphs(p.palette.error), 0);  // "Entre 4 y 256 caracteres"
  p.frame({70, 210}, false, "", true);      // Enter while "Usar" is disabled
  EXPECT_FALSE(p.shared->with_lock([](SharedFields& s) { return s.busy; }));

  for (int i = 0; i < 30; ++i) p.frame();  // half a second: the next click is no double click
  p.click({70, 210});
  f = p.frame({70, 210}, false, "d  ");
  EXPECT_EQ(p.event_code_input, "  abcd  ");
  EXPECT_EQ(f.glyphs(p.palette.error), 0);
  p.click({195, 210});  // Usar
  const auto [busy, error, status] = p.shared->with_lock([](SharedFields& s) {
    return std::tuple{s.busy, s.error_text, s.status_text};
  });
  EXPECT_TRUE(busy);
  EXPECT_FALSE(error);
  EXPECT_EQ(status, "Verificando código...");
  EXPECT_FALSE(p.settings.event_code);
  EXPECT_EQ(p.event_code_input, "  abcd  ");

  // The event-code thread asks the server with the trimmed code; the refusal becomes the error
  // line and the stored code stays as it was.
  ASSERT_TRUE(eventually([&] { return events.server.request_count() == 1; }));
  EXPECT_EQ(events.server.requests()[0].body, R"({"code":"abcd"})");
  events.open();
  ASSERT_TRUE(
      eventually([&] { return !p.shared->with_lock([](SharedFields& s) { return s.busy; }); }));
  EXPECT_TRUE(p.shared->with_lock([](SharedFields& s) { return s.error_text.has_value(); }));
  EXPECT_FALSE(p.settings.event_code);
}

}  // namespace
}  // namespace vantori
