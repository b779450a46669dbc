#include "net/root_store.hpp"

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <climits>

namespace vantori {

namespace {

// Adds every certificate of the PEM text; false when one cannot be read or added.
bool add_certificates(X509_STORE* store, std::string_view pem) {
  if (pem.empty()) return true;
  if (pem.size() > INT_MAX) return false;
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (bio == nullptr) return false;
  STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (infos == nullptr) return false;
  bool added = true;
  for (int i = 0; i < sk_X509_INFO_num(infos) && added; ++i) {
    const X509_INFO* info = sk_X509_INFO_value(infos, i);
    if (info->x509 != nullptr) added = X509_STORE_add_cert(store, info->x509) == 1;
  }
  sk_X509_INFO_pop_free(infos, X509_INFO_free);
  return added;
}

}  // namespace

void RootStoreFree::operator()(x509_store_st* store) const {
  X509_STORE_free(store);
}

RootStore make_root_store(std::string_view bundle, std::string_view extra) {
  RootStore store(X509_STORE_new());
  if (!store) return {};
  // The flags libcurl sets on the store it fills from CURLOPT_CAINFO_BLOB.
  X509_STORE_set_flags(store.get(), X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
  if (!add_certificates(store.get(), bundle) || !add_certificates(store.get(), extra)) return {};
  return store;
}

RootStore share_root_store(x509_store_st* store) {
  if (store == nullptr || X509_STORE_up_ref(store) != 1) return {};
  return RootStore(store);
}

CURLcode use_root_store(CURL*, void* ssl_ctx, void* store) noexcept {
  auto* const roots = static_cast<X509_STORE*>(store);
  // No store (the roots could not be read): no connection is trusted.
  if (roots == nullptr || X509_STORE_up_ref(roots) != 1) return CURLE_SSL_CACERT_BADFILE;
  SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(ssl_ctx), roots);  // takes that reference
  return CURLE_OK;
}

}  // namespace vantori
