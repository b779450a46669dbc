// The roots that server certificates must chain to, as one OpenSSL certificate store that every
// TLS connection shares: parsed once, instead of handed to the client as text for every request.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string_view>

struct x509_store_st;  // OpenSSL's X509_STORE

namespace vantori {

struct RootStoreFree {
  void operator()(x509_store_st* store) const;
};
using RootStore = std::unique_ptr<x509_store_st, RootStoreFree>;

// The store of the PEM certificates in `bundle` followed by those in `extra`, checking as the
// client's own store does: chains are built from trusted certificates first, and any trusted
// certificate (an intermediate too) may end a chain. Empty when a certificate cannot be added.
[[nodiscard]] RootStore make_root_store(std::string_view bundle, std::string_view extra);

// A new reference to `store`, for a request that must keep it while it runs.
[[nodiscard]] RootStore share_root_store(x509_store_st* store);

// A CURLOPT_SSL_CTX_FUNCTION: gives the connection's TLS context the store passed as its data
// (CURLOPT_SSL_CTX_DATA), in place of the empty one the client made.
CURLcode use_root_store(CURL* curl, void* ssl_ctx, void* store) noexcept;

}  // namespace vantori
