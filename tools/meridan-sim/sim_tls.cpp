/*
 * Builds the TLS server context: either a certificate chain and key read from PEM files, or a new
 * P-256 key with a self-signed certificate made in memory. MakeSimTlsContext sets TLS 1.2 as the
 * lowest version and then picks one of the two sources. In UseSelfSignedCertificate, each OpenSSL
 * step whose result is checked goes through Check, which throws std::runtime_error. The unique_ptr
 * deleters free the key and certificate on every path, including after they have been handed to
 * the context.
 */
#include "sim_tls.h"

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <stdexcept>

namespace ssl = boost::asio::ssl;

namespace {

struct TPkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct TX509Free {
  void operator()(X509* p) const { X509_free(p); }
};

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("TLS set-up failed: ") + what);
}

void UseSelfSignedCertificate(ssl::context& context) {
  std::unique_ptr<EVP_PKEY, TPkeyFree> key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "key generation");
  std::unique_ptr<X509, TX509Free> cert(X509_new());
  Check(cert != nullptr, "certificate");
  // The version field counts from zero, so 2 asks for an X.509 v3 certificate.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  // The certificate is valid from one hour before now until 3650 days from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3650L * 24 * 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  // A length of -1 makes OpenSSL measure the string itself, and a location of -1 appends the
  // entry.
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  // Using the subject as the issuer, and signing with the certificate's own key below, is what
  // makes it self-signed.
  X509_set_issuer_name(cert.get(), name);
  Check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signing");
  SSL_CTX* ctx = context.native_handle();
  Check(SSL_CTX_use_certificate(ctx, cert.get()) == 1, "certificate");
  Check(SSL_CTX_use_PrivateKey(ctx, key.get()) == 1, "private key");
}

}  // namespace

std::unique_ptr<ssl::context> MakeSimTlsContext(const std::string& certFile,
                                                const std::string& keyFile) {
  auto context = std::make_unique<ssl::context>(ssl::context::tls_server);
  SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION);
  if (certFile.empty()) {
    UseSelfSignedCertificate(*context);
  } else {
    context->use_certificate_chain_file(certFile);
    // With no key file, the key is read from the certificate file, so one PEM file can hold both.
    context->use_private_key_file(keyFile.empty() ? certFile : keyFile, ssl::context::pem);
  }
  return context;
}
