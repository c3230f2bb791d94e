// meridan-sim with its TLS certificate and key from files: both ports present that certificate,
// and a pair that cannot serve stops the start with an error.
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>

#include "rpc/api/rpc_userslib_intf.h"
#include "rpc/client/vel_xmlrpcclient.h"
#include "rpcp_fixture.h"
#include "support/test_certificates.h"

namespace {

using tickora::test::NewCertificate;
using tickora::test::NewKey;
using tickora::test::TCert;
using tickora::test::TKey;
using tickora::test::WritePem;

// The certificate a TLS 1.2 server on the loopback port presents.
TCert PeerCertificate(uint16_t port) {
  namespace asio = boost::asio;
  // Verification is off so the self-made test certificate is accepted, and the tlsv12_client
  // context limits the handshake to TLS 1.2, which the check below confirms.
  asio::io_context io;
  asio::ssl::context context(asio::ssl::context::tlsv12_client);
  context.set_verify_mode(asio::ssl::verify_none);
  asio::ssl::stream<asio::ip::tcp::socket> stream(io, context);
  stream.next_layer().connect({asio::ip::make_address("127.0.0.1"), port});
  stream.handshake(asio::ssl::stream_base::client);
  EXPECT_EQ(SSL_version(stream.native_handle()), TLS1_2_VERSION);
  // The get1 call adds a reference the caller must release, here held by TCert; the result is null
  // if the server sent no certificate, which callers assert against.
  return TCert(SSL_get1_peer_certificate(stream.native_handle()));
}

class MeridanSimCertTest : public RpcpFixture {
 protected:
  // Every file the tests write lands in the fixture's work directory.
  std::string Path(const std::string& name) const { return (workDir_ / name).string(); }
};

TEST_F(MeridanSimCertTest, BothPortsPresentTheCertificateFromTheFiles) {
  const TKey key = NewKey();
  const TCert cert = NewCertificate(key.get(), "tickora-test.example");
  // A nullptr for one part writes only the other, so certificate and key end up in separate files.
  WritePem(Path("cert.pem"), cert.get(), nullptr);
  WritePem(Path("key.pem"), nullptr, key.get());
  TMeridanSimProcess& sim = StartSim({"--cert", Path("cert.pem"), "--key", Path("key.pem")});

  // Both the RPCP port and the HTTP port are checked; X509_cmp gives 0 only when the presented
  // certificate equals the one written.
  for (const uint16_t port : {sim.Port(), sim.HttpPort()}) {
    const TCert peer = PeerCertificate(port);
    ASSERT_NE(peer, nullptr) << port;
    EXPECT_EQ(X509_cmp(peer.get(), cert.get()), 0) << port;
  }
  // The transports work over it.
  auto rpcp = NewClient(sim, true);
  EXPECT_EQ(rpcp->Call("Sim.Echo", "over tls"), "over tls");
  TVelXmlRpcClient xml;
  xml.Host = "127.0.0.1";
  xml.Port = sim.HttpPort();
  xml.UseTls = true;
  xml.Authenticate = true;
  xml.Username = kSimUser;
  xml.Password = kSimPassword;
  xml.ReadTimeout = 10000;
  // The XML-RPC client uses TLS on the HTTP port with the simulator's credentials, and must get
  // user 1.
  EXPECT_EQ(rpc_userslib::TRpcUsers(xml).GetUserInfo()->ID, 1);
}

TEST_F(MeridanSimCertTest, CertificateAndKeyInOneFileWithoutKeyOption) {
  const TKey key = NewKey();
  const TCert cert = NewCertificate(key.get(), "combined");
  // Both parts go into one file, and with no --key the simulator must still find the key there.
  WritePem(Path("both.pem"), cert.get(), key.get());
  TMeridanSimProcess& sim = StartSim({"--cert", Path("both.pem")});
  const TCert peer = PeerCertificate(sim.Port());
  ASSERT_NE(peer, nullptr);
  EXPECT_EQ(X509_cmp(peer.get(), cert.get()), 0);
}

TEST_F(MeridanSimCertTest, UnusableFilesStopTheStart) {
  const TKey key = NewKey();
  const TKey otherKey = NewKey();
  const TCert cert = NewCertificate(key.get(), "mismatch");
  WritePem(Path("cert.pem"), cert.get(), nullptr);
  WritePem(Path("other.pem"), nullptr, otherKey.get());
  // Both parts are nullptr, so this file holds no usable certificate.
  WritePem(Path("junk.pem"), nullptr, nullptr);
  const std::vector<std::vector<std::string>> cases = {
      {"--cert", Path("missing.pem"), "--key", Path("other.pem")},
      {"--cert", Path("cert.pem"), "--key", Path("missing.pem")},
      {"--cert", Path("cert.pem"), "--key", Path("other.pem")},  // key of another certificate
      {"--cert", Path("junk.pem"), "--key", Path("other.pem")},
  };
  for (const auto& flags : cases) {
    // StartSim throws when the process does not come up; the message must begin with this prefix,
    // and the two paths in the failure text name the case that failed.
    const std::string error = ErrorOf([&] { StartSim(flags); });
    EXPECT_EQ(error.rfind("meridan-sim did not start", 0), 0u) << flags[1] << " " << flags[3];
  }
}

}  // namespace
