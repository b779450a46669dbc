// The process-wide libcurl agent: one shared DNS cache, TLS session cache and store of roots,
// the connections each thread keeps for its next requests, and a new easy handle for every
// request. Any worker thread may call exchange() at once with others.
#pragma once

#include <expected>
#include <string>

#include "net/http.hpp"

namespace vantori {

struct ExchangeFailure {
  enum class Kind {
    Transport,    // no response: resolution, connection, TLS, time-out, malformed, redirects
    BodyTooLong,  // a response came but its body passed the request's body_limit
    SinkAborted,  // the request's sink refused a piece or a restart
    Escaped,      // the work of a callback threw (the sink's, say): the text is escaped_text()'s
  };
  Kind kind = Kind::Transport;
  long status = 0;   // status of a response whose body could not be read whole; 0 when none came
  std::string text;  // the client's text (transport failures with the address in front)
};

// One request with its redirects (at most 5; Authorization dropped at each one).
[[nodiscard]] std::expected<HttpResponse, ExchangeFailure> exchange(const HttpRequest& request);

}  // namespace vantori
