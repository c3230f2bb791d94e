// Keys and certificates made in the test with OpenSSL's C API: self-signed ones, a test CA and
// the server certificates it issues, their PEM files and SHA-256 fingerprints.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace tickora::test {

struct TPkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct TX509Free {
  void operator()(X509* p) const { X509_free(p); }
};
using TKey = std::unique_ptr<EVP_PKEY, TPkeyFree>;
using TCert = std::unique_ptr<X509, TX509Free>;

inline TKey NewKey() {
  TKey key(EVP_EC_gen("P-256"));
  if (!key) throw std::runtime_error("key generation failed");
  return key;
}

// The certificate's signer: none for a self-signed certificate.
struct TIssuer {
  X509* Cert = nullptr;
  EVP_PKEY* Key = nullptr;
};

// A certificate for key, valid from a minute ago for a day, signed by issuer (or by key itself);
// altNames are subjectAltName entries such as "DNS:localhost,IP:127.0.0.1". A CA certificate
// may sign others.
inline TCert MakeCertificate(EVP_PKEY* key, const std::string& commonName, TIssuer issuer,
                             const std::string& altNames, bool isCa) {
  TCert cert(X509_new());
  X509_set_version(cert.get(), 2);
  static long serial = 4711;
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  X509* signerCert = issuer.Cert ? issuer.Cert : cert.get();
  EVP_PKEY* signerKey = issuer.Key ? issuer.Key : key;
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signerCert));

  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, signerCert, cert.get(), nullptr, nullptr, 0);
  auto add = [&](int nid, const std::string& value) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext) throw std::runtime_error("bad extension " + value);
    X509_add_ext(cert.get(), ext, -1);
    X509_EXTENSION_free(ext);
  };
  add(NID_subject_key_identifier, "hash");
  if (isCa) {
    add(NID_basic_constraints, "critical,CA:TRUE");
    add(NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add(NID_basic_constraints, "CA:FALSE");
    add(NID_ext_key_usage, "serverAuth");
    if (issuer.Cert) add(NID_authority_key_identifier, "keyid");
  }
  if (!altNames.empty()) add(NID_subject_alt_name, altNames);
  if (X509_sign(cert.get(), signerKey, EVP_sha256()) <= 0)
    throw std::runtime_error("signing failed");
  return cert;
}

inline TCert NewCertificate(EVP_PKEY* key, const std::string& commonName, TIssuer issuer = {},
                            const std::string& altNames = {}) {
  return MakeCertificate(key, commonName, issuer, altNames, false);
}

inline TCert NewCaCertificate(EVP_PKEY* key, const std::string& commonName) {
  return MakeCertificate(key, commonName, {}, {}, true);
}

// Writes the certificate and/or the key (either may be null) to path as PEM.
inline void WritePem(const std::string& path, X509* cert, EVP_PKEY* key) {
  FILE* file = std::fopen(path.c_str(), "w");
  if (!file) throw std::runtime_error("cannot write " + path);
  bool ok = true;
  if (cert) ok = PEM_write_X509(file, cert) == 1;
  if (key) ok = ok && PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  std::fclose(file);
  if (!ok) throw std::runtime_error("cannot write PEM to " + path);
}

// "AB:CD:..." of the certificate's DER form, as an operator reads it off `openssl x509
// -fingerprint -sha256`.
inline std::string Sha256Fingerprint(X509* cert) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (X509_digest(cert, EVP_sha256(), digest, &length) != 1)
    throw std::runtime_error("digest failed");
  std::string text;
  char pair[4];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, i ? ":%02X" : "%02X", digest[i]);
    text += pair;
  }
  return text;
}

}  // namespace tickora::test
