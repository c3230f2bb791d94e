/*
 * Decides whether to accept the server's TLS certificate and describes the certificate for
 * messages. Configure makes Verify the context's only certificate check and passes this object as
 * its argument. Expect resets the recorded state before each handshake. During the handshake,
 * Verify calls Check, which stores a description of the leaf certificate and, if it refuses, a
 * reason. The caller then reads Certificate, Refusal and Passed. NormaliseFingerprint reduces
 * every accepted fingerprint spelling to the same colon-separated upper-case form that Describe
 * produces, so the two can be compared directly as strings.
 */
#include "rpc/client/vel_tlstrust.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>

#include "text/vel_utils.h"

namespace {

// The length of a SHA-256 digest; a pinned fingerprint must have exactly this many bytes.
constexpr size_t kFingerprintBytes = 32;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Upper-case hex pairs joined by colons: the bytes 0xAB, 0x0C give "AB:0C". A count of zero gives
// an empty string.
std::string HexPairs(const unsigned char* bytes, size_t count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) text += ':';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

struct TBioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};

// One line, as RFC 2253 writes names, with non-ASCII characters as themselves.
std::string NameText(const X509_NAME* name) {
  std::unique_ptr<BIO, TBioFree> bio(BIO_new(BIO_s_mem()));
  if (!bio || !name) return {};
  // ASN1_STRFLGS_ESC_MSB is removed so that bytes with the high bit set are written raw, not
  // escaped. FromCharset then receives the text as UTF-8.
  X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
  char* data = nullptr;
  // A negative length is clamped to zero so it cannot turn into a huge size_t.
  const long size = BIO_get_mem_data(bio.get(), &data);
  return FromCharset(std::string(data, static_cast<size_t>(size > 0 ? size : 0)), "UTF-8", false);
}

std::string TimeText(const ASN1_TIME* time) {
  std::tm parts{};
  if (!time || ASN1_TIME_to_tm(time, &parts) != 1) return "?";
  char text[64];
  // tm_year counts from 1900 and tm_mon from 0, hence the two offsets.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d UTC", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min);
  return text;
}

TVelPeerCertificate Describe(X509* cert) {
  TVelPeerCertificate result;
  if (!cert) return result;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // If the digest fails, the result stays empty and Present() is false, even though a certificate
  // exists.
  if (X509_digest(cert, EVP_sha256(), digest, &length) != 1) return result;
  result.Fingerprint = HexPairs(digest, length);
  result.Subject = NameText(X509_get_subject_name(cert));
  result.Issuer = NameText(X509_get_issuer_name(cert));
  result.NotBefore = TimeText(X509_get0_notBefore(cert));
  result.NotAfter = TimeText(X509_get0_notAfter(cert));
  return result;
}

bool IsAddress(const std::string& host) {
  // Sixteen bytes hold an IPv6 address. A literal address of either family is matched against the
  // certificate's IP entries in Check.
  unsigned char buffer[16];
  return ::inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
         ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

constexpr const char* kNothingSent = " The connection was closed before anything was sent.";

}  // namespace

TVelTlsTrust TVelTlsTrust::Pinned(std::string_view fingerprint) {
  TVelTlsTrust trust;
  trust.Mode = TVelTrustMode::tmFingerprint;
  trust.Fingerprint = NormaliseFingerprint(fingerprint);
  return trust;
}

TVelTlsTrust TVelTlsTrust::Authority(std::string_view caFile) {
  TVelTlsTrust trust;
  trust.Mode = TVelTrustMode::tmAuthority;
  // Both "system" and an empty name leave CaFile empty, which Configure treats as the default
  // verify paths.
  if (caFile != "system") trust.CaFile = std::string(caFile);
  return trust;
}

std::string TVelTlsTrust::Describe() const {
  switch (Mode) {
    case TVelTrustMode::tmFingerprint:
      return "the pinned certificate SHA-256 " + Fingerprint;
    case TVelTrustMode::tmAuthority:
      return CaFile.empty() ? "the system's CA store" : "the CA file \"" + CaFile + "\"";
    case TVelTrustMode::tmNone:
      break;
  }
  return "no certificate check";
}

std::string NormaliseFingerprint(std::string_view text) {
  const std::string trimmed = Trim(text);
  std::string_view rest = trimmed;
  // At most one prefix is removed: the loop stops at the first one that matches.
  for (std::string_view prefix : {"SHA256:", "SHA256/", "SHA-256:"}) {
    if (rest.size() >= prefix.size() && SameTextAnsi(rest.substr(0, prefix.size()), prefix)) {
      rest.remove_prefix(prefix.size());
      break;
    }
  }
  unsigned char bytes[kFingerprintBytes];
  size_t count = 0;
  size_t i = 0;
  bool valid = !rest.empty();
  // Either 64 digits in a row or 32 pairs with a colon between each two.
  const bool colons = rest.find(':') != std::string_view::npos;
  while (valid && i < rest.size()) {
    // In colon mode, every byte after the first must be preceded by exactly one colon. This is how
    // "AB:CD" advances: AB, then ':', then CD.
    if (count > 0 && colons) {
      valid = rest[i] == ':';
      ++i;
    }
    // This fails on a 33rd byte, a lone trailing digit, a trailing colon, or a missing separator.
    // Valid input is exactly 64 digits, or 95 characters in colon mode.
    if (!valid || count == kFingerprintBytes || i + 2 > rest.size()) {
      valid = false;
      break;
    }
    const int high = HexValue(rest[i]);
    const int low = HexValue(rest[i + 1]);
    valid = high >= 0 && low >= 0;
    if (valid) bytes[count++] = static_cast<unsigned char>(high * 16 + low);
    i += 2;
  }
  if (!valid || count != kFingerprintBytes) {
    throw std::invalid_argument(
        "\"" + std::string(text) +
        "\" is no SHA-256 fingerprint: 32 bytes in hexadecimal are expected, like AB:CD:...");
  }
  // Rebuilding the value through HexPairs makes "abcd…" and "AB:CD:…" produce the same text that
  // Describe computes.
  return HexPairs(bytes, count);
}

TVelTlsCheck::TVelTlsCheck(TVelTlsTrust trust) : trust_(std::move(trust)) {}

void TVelTlsCheck::Configure(ssl_ctx_st* ctx) {
  if (trust_.Mode == TVelTrustMode::tmAuthority) {
    const bool loaded = trust_.CaFile.empty() ? SSL_CTX_set_default_verify_paths(ctx) == 1
                                              : SSL_CTX_load_verify_locations(
                                                    ctx, trust_.CaFile.c_str(), nullptr) == 1;
    if (!loaded) {
      // Only the first queued error is named. The queue is then cleared so the stale error does
      // not show up in later OpenSSL calls.
      const char* reason = ERR_reason_error_string(ERR_get_error());
      ERR_clear_error();
      throw std::runtime_error("Cannot load " + trust_.Describe() + ": " +
                               (reason ? reason : "unknown error"));
    }
  }
  // The check decides alone; with no trust setting it takes every certificate, as before.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  // OpenSSL keeps the raw this pointer, which is why the object must outlive every handshake on
  // ctx.
  SSL_CTX_set_cert_verify_callback(ctx, &TVelTlsCheck::Verify, this);
}

void TVelTlsCheck::Expect(const std::string& host) {
  host_ = host;
  // Resetting here means that Certificate and Refusal describe only the coming handshake.
  certificate_ = TVelPeerCertificate();
  refusal_.clear();
}

int TVelTlsCheck::Verify(x509_store_ctx_st* store, void* self) {
  try {
    return static_cast<TVelTlsCheck*>(self)->Check(store) ? 1 : 0;
  } catch (...) {
    X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
  }
}

bool TVelTlsCheck::Check(x509_store_ctx_st* store) {
  // The certificate is described before any decision is made, so the caller sees what was
  // presented even when it is refused.
  certificate_ = Describe(X509_STORE_CTX_get0_cert(store));
  refusal_.clear();
  const std::string presented =
      certificate_.Present() ? "SHA-256 " + certificate_.Fingerprint : "no certificate";
  switch (trust_.Mode) {
    case TVelTrustMode::tmNone:
      return true;
    case TVelTrustMode::tmFingerprint:
      // Both strings come from HexPairs, so plain string equality is enough.
      if (certificate_.Present() && certificate_.Fingerprint == trust_.Fingerprint) {
        certificate_.Verified = true;
        return true;
      }
      refusal_ = "The server's certificate does not match the pinned fingerprint: it presented " +
                 presented + ", expected SHA-256 " + trust_.Fingerprint + "." + kNothingSent;
      X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
      return false;
    case TVelTrustMode::tmAuthority:
      break;
  }
  std::string reason;
  // The built-in chain check was replaced by the callback, so here it is run explicitly against
  // the store that Configure loaded.
  if (X509_verify_cert(store) != 1) {
    reason = X509_verify_cert_error_string(X509_STORE_CTX_get_error(store));
  } else {
    X509* leaf = X509_STORE_CTX_get0_cert(store);
    // The name is matched only after the chain has passed.
    const bool matches = IsAddress(host_)
                             ? X509_check_ip_asc(leaf, host_.c_str(), 0) == 1
                             : X509_check_host(leaf, host_.data(), host_.size(), 0, nullptr) == 1;
    if (matches) {
      certificate_.Verified = true;
      return true;
    }
    reason = "it is not for \"" + host_ + "\"";
    // This records a host name mismatch as the handshake's verify error, in place of a generic
    // failure.
    X509_STORE_CTX_set_error(store, X509_V_ERR_HOSTNAME_MISMATCH);
  }
  refusal_ = "The server's certificate could not be verified (" + reason + "): it presented " +
             presented + " (subject " + certificate_.Subject + ", issuer " + certificate_.Issuer +
             "), expected a certificate for \"" + host_ + "\" from " + trust_.Describe() + "." +
             kNothingSent;
  return false;
}
