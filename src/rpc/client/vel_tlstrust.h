// How a transport trusts the TLS certificate of the server, and what it learnt of it. Without a
// trust setting any certificate is taken (and still described); a pinned SHA-256 fingerprint or
// a CA (a file or the system's store, with the host name checked) is enforced inside the
// handshake, so a refused certificate ends the connection before a byte of a request is sent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct ssl_ctx_st;
struct x509_store_ctx_st;

enum class TVelTrustMode : uint8_t { tmNone, tmFingerprint, tmAuthority };

struct TVelTlsTrust {
  TVelTrustMode Mode = TVelTrustMode::tmNone;
  // tmFingerprint: SHA-256 of the certificate's DER form, "AB:CD:..." in upper case.
  std::string Fingerprint;
  // tmAuthority: PEM file of the trusted CAs; empty for the system's store.
  std::string CaFile;

  // The fingerprint in any accepted form (see NormaliseFingerprint).
  static TVelTlsTrust Pinned(std::string_view fingerprint);
  // "system" or empty: the system's store; anything else names a PEM file.
  static TVelTlsTrust Authority(std::string_view caFile);

  bool IsSet() const { return Mode != TVelTrustMode::tmNone; }
  // For messages: "no certificate check", "the pinned certificate SHA-256 AB:...", "the CA file
  // "x.pem"", "the system's CA store".
  std::string Describe() const;
  bool operator==(const TVelTlsTrust&) const = default;
};

// 32 bytes in hexadecimal, with or without ":" between the bytes, either letter case, optionally
// after "SHA256:" or "sha256/", to "AB:CD:...". Raises std::invalid_argument otherwise.
std::string NormaliseFingerprint(std::string_view text);

// The server's certificate as the handshake presented it. Texts are Windows-1252.
struct TVelPeerCertificate {
  std::string Subject;      // one line, "CN=mn.example.com,O=Example"
  std::string Issuer;       // the same for the issuer
  std::string NotBefore;    // "2025-01-31 12:00 UTC"
  std::string NotAfter;     // the same
  std::string Fingerprint;  // SHA-256, "AB:CD:..."
  // True when a pin or a CA confirmed it; false when it was only taken.
  bool Verified = false;

  bool Present() const { return !Fingerprint.empty(); }
};

// The check of one client's handshakes. Configure the context first, name the host before each
// handshake; the owner must outlive every handshake on the context.
class TVelTlsCheck {
 public:
  explicit TVelTlsCheck(TVelTlsTrust trust);
  TVelTlsCheck(const TVelTlsCheck&) = delete;
  TVelTlsCheck& operator=(const TVelTlsCheck&) = delete;

  // Makes every handshake on ctx run the check; loads the CA file or the system's store.
  // Raises std::runtime_error when the CA file cannot be read.
  void Configure(ssl_ctx_st* ctx);
  // The name or address the client connects to (without brackets); checked in CA mode.
  // Forgets what the last handshake presented.
  void Expect(const std::string& host);

  const TVelTlsTrust& Trust() const { return trust_; }
  const TVelPeerCertificate& Certificate() const { return certificate_; }
  // Why the last handshake's certificate was refused, naming the presented and the expected
  // fingerprint; empty when it was not refused.
  const std::string& Refusal() const { return refusal_; }
  // True when a request may go out: no trust setting, or the certificate passed.
  bool Passed() const { return !trust_.IsSet() || certificate_.Verified; }

 private:
  static int Verify(x509_store_ctx_st* store, void* self);
  bool Check(x509_store_ctx_st* store);

  const TVelTlsTrust trust_;
  std::string host_;
  TVelPeerCertificate certificate_;
  std::string refusal_;
};
