#include "net/http_agent.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "embedded/ca_bundle.hpp"
#include "net/root_store.hpp"
#include "state/config.hpp"
#include "state/worker_guard.hpp"

namespace vantori {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int k_max_redirects = 5;
// Idle connections each thread keeps for its next requests: a thread runs one request at a
// time, so a few hosts' worth; 16 download threads then keep at most 96 in all.
constexpr long k_max_connections = 6;
// Bytes read from the socket at a time for a streamed body (the client's default is 16 KiB).
// Each running request holds one such buffer, filled whole: 512 KiB made 16 downloads hold 8 MiB
// for no measurable gain in speed.
constexpr long k_streamed_buffer = 128 * 1024;

// The shared caches of every request (names resolved, TLS sessions, the roots), made once and
// never destroyed: detached workers may still be inside a request while the process ends.
// Connections are kept per thread instead (see thread_multi): one shared pool had every download
// thread wait on its lock in turn for each request.
class Agent {
 public:
  Agent()
      : user_agent_(fmt::format("{}/{}", k_launcher_name, k_launcher_version)),
        built_in_roots_(make_root_store(bundle_text(), {})) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    share_ = curl_share_init();
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Agent::lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Agent::unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }

  [[nodiscard]] CURLSH* share() const { return share_; }
  [[nodiscard]] const std::string& user_agent() const { return user_agent_; }

  // The store of the built-in roots, with `extra` added when not empty; a reference of the
  // request's own, as the store of other extra roots may take this one's place meanwhile.
  [[nodiscard]] RootStore roots(std::string_view extra) {
    if (extra.empty()) return share_root_store(built_in_roots_.get());
    std::lock_guard lock(extra_mutex_);
    if (!extra_roots_ || extra != extra_text_) {
      extra_roots_ = make_root_store(bundle_text(), extra);
      extra_text_ = extra;
    }
    return share_root_store(extra_roots_.get());
  }

 private:
  static std::string_view bundle_text() {
    const auto bundle = embedded::ca_bundle();
    return {reinterpret_cast<const char*>(bundle.data()), bundle.size()};
  }

  // The client cannot hear of a failure here, and nothing may unwind through it: a lock that
  // throws (a broken mutex, an unknown kind of data) ends the process instead.
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) noexcept {
    static_cast<Agent*>(self)->mutexes_.at(static_cast<std::size_t>(data)).lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) noexcept {
    static_cast<Agent*>(self)->mutexes_.at(static_cast<std::size_t>(data)).unlock();
  }

  CURLSH* share_ = nullptr;
  std::string user_agent_;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
  const RootStore built_in_roots_;  // parsed once, shared by every TLS connection
  // Only tests add roots: the store of the last extra roots seen.
  std::mutex extra_mutex_;
  std::string extra_text_;  // under extra_mutex_
  RootStore extra_roots_;   // under extra_mutex_
};

Agent& agent() {
  static Agent* const instance = new Agent();  // thread-safe first use; intentionally leaked
  return *instance;
}

// Each request runs on an easy handle of its own, made for it: a handle that was reset after
// an earlier request still holds pieces of that one (libcurl 7.88 keeps a pointer into a freed
// header buffer across curl_easy_reset, and a folded header line then frees it twice). What a
// request leaves for the next one lives in its thread's multi handle (connections) and in the
// share.
struct EasyHandle {
  CURL* curl = curl_easy_init();
  EasyHandle() = default;
  EasyHandle(const EasyHandle&) = delete;
  EasyHandle& operator=(const EasyHandle&) = delete;
  ~EasyHandle() { curl_easy_cleanup(curl); }
};

// The multi handle that runs this thread's requests, one at a time, and keeps their connections
// open for the thread's next requests. Made once per thread, so a request costs no new multi
// handle (with its wake-up socket pair) as curl_easy_perform's does; its connections close when
// the thread ends.
CURLM* thread_multi() {
  struct Multi {
    CURLM* multi = curl_multi_init();
    Multi() { curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, k_max_connections); }
    Multi(const Multi&) = delete;
    Multi& operator=(const Multi&) = delete;
    ~Multi() { curl_multi_cleanup(multi); }
  };
  thread_local Multi multi;
  return multi.multi;
}

// Runs one transfer to its end on this thread's multi handle, as curl_easy_perform would.
CURLcode run_transfer(CURL* curl) {
  CURLM* multi = thread_multi();
  CURLMcode status = curl_multi_add_handle(multi, curl);
  CURLcode result = CURLE_OK;
  for (bool done = false; !done && status == CURLM_OK;) {
    int running = 0;
    status = curl_multi_perform(multi, &running);
    if (status == CURLM_OK && running == 0) {
      int left = 0;
      while (const CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == curl) {
          result = message->data.result;
          done = true;
        }
      }
    }
    if (!done && status == CURLM_OK) status = curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  curl_multi_remove_handle(multi, curl);
  if (status != CURLM_OK) {
    result = status == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_BAD_FUNCTION_ARGUMENT;
  }
  return result;
}

// What one request (one hop of a redirect chain) collects while it runs.
struct Transfer {
  HttpResponse response;
  std::optional<std::size_t> body_limit;
  CURL* curl = nullptr;
  BodySink* sink = nullptr;
  enum class Body { Undecided, Streamed, Held } body = Body::Undecided;
  std::size_t received = 0;  // body bytes, streamed or held
  bool sink_aborted = false;
  bool body_too_long = false;
  std::exception_ptr escaped;  // what a callback's work threw; the transfer ended there
  bool timed_out = false;
  bool headers_done = false;  // the blank line after the current response's headers came
  std::chrono::milliseconds read_timeout{};
  Clock::time_point started = Clock::now();
  Clock::time_point last_activity = Clock::now();
  curl_off_t last_down = 0;
  curl_off_t last_up = 0;
  std::array<char, CURL_ERROR_SIZE> error{};
};

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool has_header(const HttpResponse& response, std::string_view name) {
  return std::ranges::any_of(response.headers, [&](const Header& h) { return h.first == name; });
}

// The answer's body goes to the sink unless it is an error text or a redirect's to be dropped.
Transfer::Body body_destination(const Transfer& t) {
  if (t.sink == nullptr) return Transfer::Body::Held;
  long status = 0;
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  const bool followed = is_redirect(status) && has_header(t.response, "location");
  return status < 400 && !followed ? Transfer::Body::Streamed : Transfer::Body::Held;
}

// The bound on this answer's body. What a streamed request holds is an error or redirect body,
// read only as text, so it is bounded like one.
std::optional<std::size_t> body_limit(const Transfer& t) {
  if (t.sink == nullptr || t.body == Transfer::Body::Streamed) return t.body_limit;
  return std::min(t.body_limit.value_or(k_text_limit), k_text_limit);
}

// A body or header callback's work, run so that nothing it throws unwinds through the client:
// that would skip the client's own clean-up, and every later request on this thread's handle
// would fail. What is thrown ends the transfer (0 aborts it) and becomes its failure.
template <class Work>
std::size_t guarded(Transfer& t, Work&& work) noexcept {
  try {
    return work();
  } catch (...) {
    t.escaped = std::current_exception();
    return 0;
  }
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  t.last_activity = Clock::now();
  return guarded(t, [&]() -> std::size_t {
    if (t.body == Transfer::Body::Undecided) t.body = body_destination(t);
    if (const auto limit = body_limit(t); limit && t.received + n > *limit) {
      t.body_too_long = true;
      return 0;  // aborts the transfer
    }
    t.received += n;
    if (t.body == Transfer::Body::Streamed) {
      if (t.sink->write(std::string_view(data, n))) return n;
      t.sink_aborted = true;
      return 0;  // aborts the transfer
    }
    t.response.body.append(data, n);
    return n;
  });
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// Sizes the body buffer once from the announced length, so large files are not copied while
// the buffer grows. Bounded: the header is the server's claim, not a fact.
void reserve_body(Transfer& t, std::string_view length) {
  constexpr std::size_t k_max_reserve = 256 * 1024 * 1024;
  std::size_t n = 0;
  const auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), n);
  if (ec != std::errc{} || end != length.data() + length.size()) return;
  if (t.body_limit) n = std::min(n, *t.body_limit);
  t.response.body.reserve(std::min(n, k_max_reserve));
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  t.last_activity = Clock::now();
  return guarded(t, [&] {
    const std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
      t.response.headers.clear();  // a new response begins (after 100 Continue, say)
      t.headers_done = false;
      return n;
    }
    if (line == "\r\n" || line == "\n") {
      t.headers_done = true;
      return n;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return n;
    auto& [name, value] = t.response.headers.emplace_back(
        lower(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
    // A streamed body needs no buffer; an error body is small.
    if (name == "content-length" && t.sink == nullptr) reserve_body(t, value);
    return n;
  });
}

// Aborts a transfer on which no byte moved for the read time-out: the client's own low-speed
// limit averages over a window instead.
int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) noexcept {
  auto& t = *static_cast<Transfer*>(user);
  const auto now = Clock::now();
  if (down != t.last_down || up != t.last_up) {
    t.last_down = down;
    t.last_up = up;
    t.last_activity = now;
    return 0;
  }
  if (now - t.last_activity >= t.read_timeout) {
    t.timed_out = true;
    return 1;
  }
  return 0;
}

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  void add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

bool same_name(std::string_view a, std::string_view b) {
  return lower(a) == lower(b);
}

std::string escaped_text_of(const std::exception_ptr& escaped) {
  try {
    std::rethrow_exception(escaped);
  } catch (...) {
    return escaped_text();
  }
}

// The client refuses a header line of about CURL_MAX_HTTP_HEADER (100 KiB) or more while it
// gathers it, and names the failure only by its code: running out of memory (CURLE_TOO_LARGE
// from libcurl 8.6 on). While a response's headers still arrive, that code means such a line.
bool header_line_too_long(CURLcode code, const Transfer& t) {
#if LIBCURL_VERSION_NUM >= 0x080600
  if (code == CURLE_TOO_LARGE) return !t.headers_done;
#endif
  return code == CURLE_OUT_OF_MEMORY && !t.headers_done;
}

// The client's text of a failed transfer, or the launcher's where the client's would mislead.
std::string transport_text(CURLcode code, const Transfer& t) {
  if (header_line_too_long(code, t)) {
    return "una línea de la cabecera de la respuesta es demasiado larga";
  }
  return t.error[0] != '\0' ? t.error.data() : curl_easy_strerror(code);
}

struct Hop {
  std::optional<ExchangeFailure> failure;
  std::string redirect_url;  // the resolved target of a redirect answer
};

Hop perform(const HttpRequest& request, Transfer& t) {
  const Config& cfg = config();
  Agent& shared = agent();
  // What the handle points to is made before it, so that it outlives the handle.
  const RootStore roots = shared.roots(cfg.extra_roots);
  curl_blob extra{const_cast<char*>(cfg.extra_roots.data()), cfg.extra_roots.size(),
                  CURL_BLOB_NOCOPY};
  HeaderList headers;
  const EasyHandle handle;
  CURL* curl = handle.curl;
  t.body_limit = request.body_limit;
  t.curl = curl;
  t.sink = request.sink;
  t.read_timeout = cfg.read_timeout;

  curl_easy_setopt(curl, CURLOPT_SHARE, shared.share());
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  // Redirects are followed hop by hop here, so each hop's own address meets this rule.
  const char* schemes = request.schemes == Schemes::HttpsOnly ? "https" : "http,https";
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, schemes);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, schemes);
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(curl, CURLOPT_USERAGENT, shared.user_agent().c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(cfg.connect_timeout.count()));
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  // Certificates are checked against the shared store of roots. Nothing is read from files.
  curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &use_root_store);
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, roots.get());
  // A test's extra roots go to the client as text too, though the store checks with them: the
  // client then tells connections and TLS sessions made under other roots apart, and never
  // reuses one that was checked against roots no longer trusted.
  if (!cfg.extra_roots.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &extra);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, t.error.data());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  if (request.sink != nullptr) {
    // Streamed bodies are the large ones: larger reads mean fewer calls into the sink.
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, k_streamed_buffer);
  }

  for (const auto& [name, value] : request.headers) {
    // "Name;" is the client's way of sending a header with an empty value.
    headers.add(value.empty() ? name + ";" : name + ": " + value);
  }
  headers.add("Expect:");  // no 100-continue round trip for larger bodies
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);

  const bool send_body = !request.body.empty() || request.method == "POST";
  if (request.method == "GET" && !send_body) {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else {
    if (request.method != "POST") {
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (send_body) {
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request.body.size()));
    }
  }

  t.started = Clock::now();
  t.last_activity = t.started;
  const CURLcode code = run_transfer(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &t.response.status);

  Hop hop;
  if (t.escaped) {
    hop.failure = ExchangeFailure{ExchangeFailure::Kind::Escaped, t.response.status,
                                  escaped_text_of(t.escaped)};
  } else if (t.body_too_long) {
    hop.failure = ExchangeFailure{ExchangeFailure::Kind::BodyTooLong, t.response.status,
                                  curl_easy_strerror(CURLE_FILESIZE_EXCEEDED)};
  } else if (t.sink_aborted) {
    hop.failure = ExchangeFailure{ExchangeFailure::Kind::SinkAborted, t.response.status, {}};
  } else if (t.timed_out) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t.started);
    // The status tells an error answer whose body broke off from no answer at all.
    hop.failure = ExchangeFailure{
        ExchangeFailure::Kind::Transport, t.response.status,
        fmt::format("Operation timed out after {} milliseconds with {} bytes received",
                    elapsed.count(), t.received)};
  } else if (code != CURLE_OK) {
    const std::string text = transport_text(code, t);
    hop.failure = ExchangeFailure{ExchangeFailure::Kind::Transport, t.response.status, text};
  } else if (is_redirect(t.response.status)) {
    char* target = nullptr;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &target);
    if (target != nullptr) hop.redirect_url = target;
  }
  return hop;
}

// The request for the next hop: the target address, no Authorization, and a GET where the
// answer asks for one (303, or 301/302 after a POST).
void follow(HttpRequest& request, long status, std::string target) {
  request.url = std::move(target);
  std::erase_if(request.headers,
                [](const Header& h) { return same_name(h.first, "Authorization"); });
  if ((status == 303 && request.method != "HEAD") ||
      ((status == 301 || status == 302) && request.method == "POST")) {
    request.method = "GET";
    request.body.clear();
  }
}

}  // namespace

std::expected<HttpResponse, ExchangeFailure> exchange(const HttpRequest& request) {
  HttpRequest hop_request = request;
  BodySink* const sink = request.sink;
  for (int redirects = 0;; ++redirects) {
    if (sink != nullptr && !sink->restart()) {
      return std::unexpected(ExchangeFailure{ExchangeFailure::Kind::SinkAborted, 0, {}});
    }
    Transfer t;
    Hop hop = perform(hop_request, t);
    if (hop.failure) {
      if (hop.failure->kind == ExchangeFailure::Kind::Transport) {
        hop.failure->text = fmt::format("{}: {}", request.url, hop.failure->text);
      }
      return std::unexpected(std::move(*hop.failure));
    }
    if (hop.redirect_url.empty()) {
      // A redirect answer that could not be followed is the answer after all.
      if (sink != nullptr && t.body == Transfer::Body::Held && t.response.status < 400 &&
          !t.response.body.empty()) {
        if (!sink->write(t.response.body)) {
          return std::unexpected(ExchangeFailure{ExchangeFailure::Kind::SinkAborted, 0, {}});
        }
        t.response.body.clear();
      }
      return std::move(t.response);
    }
    if (redirects == k_max_redirects) {
      return std::unexpected(ExchangeFailure{
          ExchangeFailure::Kind::Transport, 0,
          fmt::format("{}: Maximum ({}) redirects followed", request.url, k_max_redirects)});
    }
    follow(hop_request, t.response.status, std::move(hop.redirect_url));
  }
}

}  // namespace vantori
