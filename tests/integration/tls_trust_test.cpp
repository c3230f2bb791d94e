// Certificate trust of all three transports against meridan-sim serving certificates made here: a
// test CA with the server certificates it issues, a CA nobody trusts, a self-signed one. Accepted
// certificates carry the calls; refused ones end the handshake before the simulator sees any
// request. The target test reports what the server presented.
#include <regex>

#include "engine/vel_checkmnlogin.h"
#include "rpc/api/rpc_infolib_intf.h"
#include "rpc/client/vel_rpcclientmanager.h"
#include "rpcp_fixture.h"
#include "support/test_certificates.h"

namespace {

using namespace tickora::test;

struct TProtocol {
  const char* Name;
  uint8_t Code;
};
constexpr TProtocol kProtocols[] = {{"RPCP", TVelRpcClientManager::protRpcp},
                                    {"XML-RPC", TVelRpcClientManager::protXmlRpc},
                                    {"JSON-RPC", TVelRpcClientManager::protJson}};

// The server certificates of the tests, all for one key, and the CAs behind them.
struct TPki {
  TKey CaKey = NewKey();
  TCert Ca = NewCaCertificate(CaKey.get(), "Tickora Test CA");
  TKey StrangerKey = NewKey();
  TCert Stranger = NewCaCertificate(StrangerKey.get(), "Stranger CA");
  TKey ServerKey = NewKey();
  // Issued by the test CA for the name and the address the tests connect to.
  TCert Server = NewCertificate(ServerKey.get(), "localhost", {Ca.get(), CaKey.get()},
                                "DNS:localhost,IP:127.0.0.1");
  TCert OtherHost = NewCertificate(ServerKey.get(), "mn.other.example", {Ca.get(), CaKey.get()},
                                   "DNS:mn.other.example");
  TCert UnknownCa =
      NewCertificate(ServerKey.get(), "localhost", {Stranger.get(), StrangerKey.get()},
                     "DNS:localhost,IP:127.0.0.1");
  TCert SelfSigned = NewCertificate(ServerKey.get(), "localhost");
};

class TlsTrustTest : public RpcpFixture {
 protected:
  // A simulator presenting cert.
  TMeridanSimProcess& StartWith(X509* cert, const std::string& name) {
    const std::string certFile = Path(name + ".pem");
    WritePem(certFile, cert, nullptr);
    WritePem(Path(name + ".key"), nullptr, pki_.ServerKey.get());
    return StartSim({"--cert", certFile, "--key", Path(name + ".key")});
  }

  std::string Path(const std::string& name) const { return (workDir_ / name).string(); }

  std::string CaFile() {
    const std::string file = Path("ca.pem");
    WritePem(file, pki_.Ca.get(), nullptr);
    return file;
  }

  // One server-information call through a manager with TLS and trust, as the migration makes
  // it; returns the error ("" when the call passed) and what the client saw of the certificate.
  std::string CallThrough(const TProtocol& protocol, const TMeridanSimProcess& sim,
                          const std::string& host, const TVelTlsTrust& trust,
                          TVelPeerCertificate& seen, bool tls = true) {
    TVelRpcClientManager manager;
    manager.SetProtocol(protocol.Code);
    manager.Host = host;
    manager.Port = protocol.Code == TVelRpcClientManager::protRpcp ? sim.Port() : sim.HttpPort();
    manager.RpcpUseTls = tls;
    manager.HttpUseTls = tls;
    manager.Trust = trust;
    manager.Authenticate = true;
    manager.Username = kSimUser;
    manager.Password = kSimPassword;
    manager.ConnectTimeout = 5000;
    manager.ReadTimeout = 10000;
    manager.DataDirectory = Path("data") + "/";
    TVelRpcClient* client = manager.Acquire();
    EXPECT_NE(client, nullptr);
    if (!client) return "no client";
    const std::string error = ErrorOf([&] { rpc_infolib::TRpcInfo(*client).GetServerInfo(false); });
    seen = client->PeerCertificate;
    if (!error.empty()) {
      EXPECT_FALSE(client->IsConnected()) << protocol.Name;
    }
    manager.Release(client);
    return error;
  }

  static inline TPki pki_;
};

TEST_F(TlsTrustTest, AcceptedCertificatesCarryTheCallsOverEveryTransport) {
  const std::string serverPrint = Sha256Fingerprint(pki_.Server.get());
  std::string lowerPlain;
  for (const char c : serverPrint)
    if (c != ':') lowerPlain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  TMeridanSimProcess& issued = StartWith(pki_.Server.get(), "issued");
  TMeridanSimProcess& selfSigned = StartWith(pki_.SelfSigned.get(), "self");

  struct Case {
    const char* Name;
    TMeridanSimProcess& Sim;
    const char* Host;
    TVelTlsTrust Trust;
    X509* Presented;
  };
  const Case cases[] = {
      {"pinned", issued, "127.0.0.1", TVelTlsTrust::Pinned(serverPrint), pki_.Server.get()},
      {"pinned, lower case without colons", issued, "127.0.0.1",
       TVelTlsTrust::Pinned("sha256:" + lowerPlain), pki_.Server.get()},
      {"CA file, host name", issued, "localhost", TVelTlsTrust::Authority(CaFile()),
       pki_.Server.get()},
      {"CA file, address", issued, "127.0.0.1", TVelTlsTrust::Authority(CaFile()),
       pki_.Server.get()},
      {"no trust setting, self-signed", selfSigned, "127.0.0.1", TVelTlsTrust(),
       pki_.SelfSigned.get()},
  };
  int issuedCalls = 0;
  for (const Case& c : cases) {
    for (const TProtocol& protocol : kProtocols) {
      SCOPED_TRACE(std::string(c.Name) + " over " + protocol.Name);
      TVelPeerCertificate seen;
      EXPECT_EQ(CallThrough(protocol, c.Sim, c.Host, c.Trust, seen), "");
      EXPECT_EQ(seen.Fingerprint, Sha256Fingerprint(c.Presented));
      EXPECT_EQ(seen.Verified, c.Trust.IsSet());
      EXPECT_EQ(seen.Subject, "CN=localhost");
      EXPECT_EQ(seen.Issuer,
                c.Presented == pki_.Server.get() ? "CN=Tickora Test CA" : "CN=localhost");
      EXPECT_TRUE(std::regex_match(seen.NotAfter, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d UTC)")))
          << seen.NotAfter;
      issuedCalls += &c.Sim == &issued;
    }
  }
  // The simulator counts what arrived per remote method.
  EXPECT_EQ(Dump(issued)["calls"], nlohmann::json({{"RpcInfo.GetServerInfo", issuedCalls}}));
  EXPECT_EQ(Dump(issued)["requests"], issuedCalls);
}

TEST_F(TlsTrustTest, RefusedCertificatesEndTheHandshakeBeforeAnyRequest) {
  const std::string wrongPrint = Sha256Fingerprint(pki_.SelfSigned.get());
  struct Case {
    const char* Name;
    X509* Presented;
    const char* Host;
    TVelTlsTrust Trust;
    const char* Reason;
    std::string Expected;
  };
  const Case cases[] = {
      {"another pinned certificate", pki_.Server.get(), "127.0.0.1",
       TVelTlsTrust::Pinned(wrongPrint), "does not match the pinned fingerprint",
       "expected SHA-256 " + wrongPrint},
      {"a certificate for another host", pki_.OtherHost.get(), "localhost",
       TVelTlsTrust::Authority(CaFile()), "it is not for \"localhost\"",
       "expected a certificate for \"localhost\" from the CA file \"" + CaFile() + "\""},
      {"a certificate by an unknown CA", pki_.UnknownCa.get(), "localhost",
       TVelTlsTrust::Authority(CaFile()), "could not be verified",
       "expected a certificate for \"localhost\" from the CA file"},
      {"the system's store, which lacks the test CA", pki_.Server.get(), "localhost",
       TVelTlsTrust::Authority("system"), "could not be verified", "from the system's CA store"},
  };
  int index = 0;
  for (const Case& c : cases) {
    TMeridanSimProcess& sim = StartWith(c.Presented, "refused" + std::to_string(index++));
    for (const TProtocol& protocol : kProtocols) {
      SCOPED_TRACE(std::string(c.Name) + " over " + protocol.Name);
      TVelPeerCertificate seen;
      const std::string error = CallThrough(protocol, sim, c.Host, c.Trust, seen);
      EXPECT_NE(error.find(c.Reason), std::string::npos) << error;
      EXPECT_NE(error.find("it presented SHA-256 " + Sha256Fingerprint(c.Presented)),
                std::string::npos)
          << error;
      EXPECT_NE(error.find(c.Expected), std::string::npos) << error;
      EXPECT_NE(error.find("before anything was sent"), std::string::npos) << error;
      // The refused certificate is still described, as what the server presented.
      EXPECT_EQ(seen.Fingerprint, Sha256Fingerprint(c.Presented));
      EXPECT_FALSE(seen.Verified);
    }
    SCOPED_TRACE(c.Name);
    const nlohmann::json dump = Dump(sim);
    EXPECT_EQ(dump["requests"], 0);
    EXPECT_TRUE(dump["calls"].empty()) << dump["calls"];
  }
}

TEST_F(TlsTrustTest, TrustWithoutTlsAndAnUnreadableCaFileConnectNowhere) {
  TMeridanSimProcess& sim = StartWith(pki_.Server.get(), "server");
  for (const TProtocol& protocol : kProtocols) {
    SCOPED_TRACE(protocol.Name);
    TVelPeerCertificate seen;
    std::string error =
        CallThrough(protocol, sim, "127.0.0.1",
                    TVelTlsTrust::Pinned(Sha256Fingerprint(pki_.Server.get())), seen, false);
    EXPECT_NE(error.find("the connection is not encrypted"), std::string::npos) << error;
    error =
        CallThrough(protocol, sim, "127.0.0.1", TVelTlsTrust::Authority(Path("none.pem")), seen);
    EXPECT_NE(error.find("Cannot load the CA file \"" + Path("none.pem") + "\""), std::string::npos)
        << error;
  }
  EXPECT_EQ(Dump(sim)["requests"], 0);
}

// What the front ends show comes from the target test: the certificate, its fingerprint and
// how it was verified, or a warning; the manager keeps the trust for the migration.
TEST_F(TlsTrustTest, TargetTestReportsThePresentedCertificate) {
  TMeridanSimProcess& sim = StartWith(pki_.Server.get(), "server");
  const std::string print = Sha256Fingerprint(pki_.Server.get());
  TVelRpcClientManager manager;
  const auto run = [&](const std::string& trustFile) {
    auto test = std::make_unique<TVelCheckMNLoginThread>(&manager);
    test->Host = "127.0.0.1";
    test->Port = sim.Port();
    test->Username = kSimUser;
    test->Password = kSimPassword;
    test->UseEncryption = true;
    test->TempPath = Path("data") + "/";
    test->TrustFile = trustFile;
    test->Execute();
    return test;
  };
  const std::string trustFile = Path("trust.conf");

  // Nothing set: the test passes and warns, naming the fingerprint to pin.
  auto test = run(trustFile);
  ASSERT_FALSE(test->HasError()) << test->ErrorMessage;
  EXPECT_EQ(test->Certificate.Fingerprint, print);
  EXPECT_EQ(test->Certificate.Issuer, "CN=Tickora Test CA");
  EXPECT_FALSE(test->Certificate.Verified);
  EXPECT_FALSE(manager.Trust.IsSet());
  TVelMNLoginCertificateText text = MNLoginCertificateText(*test, TVelPinHint::phSettingsFile);
  ASSERT_EQ(text.Lines.size(), 2u);
  EXPECT_EQ(text.Lines[0].rfind("Zertifikat: CN=localhost, ausgestellt von CN=Tickora Test CA, "
                                "g\xFCltig vom ",
                                0),
            0u)
      << text.Lines[0];
  EXPECT_EQ(text.Lines[1], "SHA-256-Fingerabdruck: " + print);
  EXPECT_EQ(text.Warning,
            "Achtung: Das Zertifikat wurde nicht gepr\xFC"
            "ft. Um den Server festzulegen, die "
            "Zeile \"fingerprint=" +
                print + "\" in die Datei \"" + trustFile + "\" eintragen.");
  text = MNLoginCertificateText(*test, TVelPinHint::phOption);
  EXPECT_NE(text.Warning.find("--target-fingerprint " + print), std::string::npos);

  // Pinned through the settings file: verified, no warning, and the manager keeps the pin.
  std::ofstream(trustFile) << "# the test server\nfingerprint = " << print << "\n";
  test = run(trustFile);
  ASSERT_FALSE(test->HasError()) << test->ErrorMessage;
  EXPECT_TRUE(test->Certificate.Verified);
  EXPECT_EQ(manager.Trust, TVelTlsTrust::Pinned(print));
  text = MNLoginCertificateText(*test, TVelPinHint::phSettingsFile);
  ASSERT_EQ(text.Lines.size(), 3u);
  EXPECT_EQ(text.Lines[2], "Das Zertifikat entspricht dem festgelegten Fingerabdruck.");
  EXPECT_TRUE(text.Warning.empty());

  // Another pin: the test fails naming both fingerprints; the server saw only the two calls
  // of the passed tests.
  const std::string other = Sha256Fingerprint(pki_.SelfSigned.get());
  std::ofstream(trustFile) << "fingerprint=" << other << "\n";
  test = run(trustFile);
  EXPECT_NE(test->ErrorMessage.find("presented SHA-256 " + print), std::string::npos)
      << test->ErrorMessage;
  EXPECT_NE(test->ErrorMessage.find("expected SHA-256 " + other), std::string::npos);
  EXPECT_EQ(test->Certificate.Fingerprint, print);
  EXPECT_EQ(Dump(sim)["requests"], 2);

  // A broken settings file fails the test with its name.
  std::ofstream(trustFile) << "fingerprint=12:34\n";
  test = run(trustFile);
  EXPECT_NE(test->ErrorMessage.find(trustFile), std::string::npos) << test->ErrorMessage;
}

}  // namespace
