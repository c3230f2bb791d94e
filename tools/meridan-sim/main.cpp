// meridan-sim: a MERIDAN server for local runs and tests. See --help for the fault flags.
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "sim_backend.h"
#include "sim_http_server.h"
#include "sim_rpcp_server.h"
#include "sim_tls.h"
#include "sim_zipbomb.h"

namespace {

// Writes through a temporary file so that a reader never sees half a snapshot.
void WriteDump(const TSimBackend& backend, const std::string& file) {
  // Without --dump, nothing is written, so SIGUSR1 and the exit write no snapshot.
  if (file.empty()) return;
  const std::string temp = file + ".tmp";
  {
    // The inner scope closes the stream before the rename, so the whole text is in the temporary
    // file when it takes the snapshot's name.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << backend.DumpJson();
    // On a failed write, the previous snapshot stays in place and the temporary file is not
    // renamed.
    if (!out) {
      std::cerr << "meridan-sim: cannot write " << temp << "\n";
      return;
    }
  }
  // The temporary file lies next to the target, so the rename replaces the snapshot in one step
  // and a reader sees either the old file or the new one.
  std::rename(temp.c_str(), file.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "MERIDAN server simulator: RPCP (plain and TLS on one port), XML-RPC under /xmlrpc/ and\n"
      "JSON-RPC under /json/ on the HTTP port (plain and TLS too), over one in-memory store.\n"
      "Serves the calls of the migration (users, profiles, categories, groups, topics, text\n"
      "blocks, signatures, mail accounts, items, server info) and attachment uploads to\n"
      "ItemNewAttachment<id>; ItemAttachment<id> downloads an item's newest attachment.\n"
      "Diagnostic RPCP calls: Sim.Echo* returns its body, Sim.Name* its method name.\n"
      "Uploads to SimFile<key> are kept; downloads of SimFile<key> return them, SimData<N>\n"
      "returns N bytes. SIGUSR1 writes the --dump snapshot; SIGTERM stops (and writes it).\n"
      "The snapshot counts every request that arrived (\"requests\", refused logins too) and\n"
      "per name (\"calls\": a call's method, an upload's or download's target without its\n"
      "number, e.g. {\"RpcItems.New\": 3, \"ItemNewAttachment\": 2})."};
  // RPCP defaults to 9000; the HTTP port defaults to 0, which lets the server pick a free one.
  uint16_t port = 9000;
  uint16_t httpPort = 0;
  std::string dumpFile, certFile, keyFile, failMethod, failRecord, httpReplyType;
  TSimBackendOptions backendOptions;
  TSimRpcpOptions rpcpOptions;
  app.add_option("--port", port, "RPCP port (0 picks a free one)");
  app.add_option("--http-port", httpPort,
                 "XML-RPC/JSON-RPC port (0, the default, picks a free one)");
  // CLI11 rejects a command line without --user or --password, so the backend always has both to
  // compare against.
  app.add_option("--user", backendOptions.User, "user name every request must carry")->required();
  app.add_option("--password", backendOptions.Password, "password every request must carry")
      ->required();
  app.add_option("--dump", dumpFile, "JSON snapshot written on SIGUSR1 and at exit");
  // gethostname gets one byte less than the buffer, so the zeroed last byte keeps the name
  // terminated even when it is cut. It is set before --hostname is declared, so the option only
  // overrides it.
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  backendOptions.Hostname = host;
  app.add_option("--hostname", backendOptions.Hostname,
                 "installation name in the server information (default: this machine's)");
  app.add_option("--cert", certFile, "PEM certificate (chain) for TLS; default: self-signed");
  app.add_option("--key", keyFile, "PEM private key for --cert");
  app.add_option("--fail-method", failMethod,
                 "refuse calls, uploads and downloads whose name matches this regular expression");
  app.add_option("--fail-record", failRecord,
                 "refuse new or changed records whose name or subject, and attachments whose "
                 "file name, matches this regular expression");
  app.add_option("--fail-status", backendOptions.FailStatus, "status of refused calls")
      ->check(CLI::Range(201, 1999));
  app.add_option("--fail-message", backendOptions.FailMessage, "message of refused calls");
  app.add_option("--delay", rpcpOptions.DelayMs,
                 "delay every answer (RPCP and HTTP) by this many milliseconds");
  app.add_option("--drop-after", rpcpOptions.DropAfter,
                 "per connection (RPCP and HTTP): close instead of answering after N requests");
  app.add_option("--garbage-after", rpcpOptions.GarbageAfter,
                 "per connection (RPCP and HTTP): answer garbage after N requests");
  app.add_option("--misbehave", rpcpOptions.Misbehave,
                 "per connection (RPCP and HTTP): broken answers")
      ->check(CLI::IsMember({"negative-length", "huge-length", "short-body", "close-mid-body",
                             "long-line", "bad-version", "bad-command", "zip-bomb"}));
  app.add_option("--misbehave-after", rpcpOptions.MisbehaveAfter,
                 "number of good answers per connection before --misbehave starts");
  app.add_option("--http-reply-type", httpReplyType,
                 "content type of every HTTP call answer instead of the protocol's own");
  app.add_flag("--deflate-downloads", rpcpOptions.DeflateDownloads,
               "answer HTTP downloads with Content-Encoding deflate");
  std::string faultMethod;
  app.add_option("--fault-method", faultMethod,
                 "RPCP: the delay, drop, garbage and misbehave faults strike, and count, only "
                 "requests whose method or file name matches this regular expression");
  app.add_flag("--require-tls", rpcpOptions.RequireTls, "close plain RPCP connections at once");
  // On a parse error or --help, CLI11_PARSE returns from main with its own exit code.
  CLI11_PARSE(app, argc, argv);
  // The std::regex is only built when its option is non-empty, and a bad pattern throws
  // regex_error, so an invalid expression ends the program with exit code 2 before any port opens.
  try {
    if (!failMethod.empty()) backendOptions.FailMethod.emplace(failMethod);
    if (!failRecord.empty()) backendOptions.FailRecord.emplace(failRecord);
    if (!faultMethod.empty()) rpcpOptions.FaultMethod.emplace(faultMethod);
  } catch (const std::regex_error& e) {
    std::cerr << "meridan-sim: invalid regular expression: " << e.what() << "\n";
    return 2;
  }

  // Signals are taken by sigwait below; the server threads inherit the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGUSR1);
  // The mask is set before any server starts its threads, so they inherit it and only the sigwait
  // below takes these signals. Ignoring SIGPIPE turns a write to a closed socket into an error
  // instead of ending the process.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  try {
    // Built before the ports open, so that answers are not late.
    if (rpcpOptions.Misbehave == "zip-bomb") SimZipBomb();
    TSimBackend backend(std::move(backendOptions));
    auto tls = MakeSimTlsContext(certFile, keyFile);
    TSimRpcpServer rpcp(backend, *tls, rpcpOptions);
    // With port 0, Start picks a free port. The IPv6 server then reuses rpcp.Port(), so both
    // loopbacks answer on the same number.
    rpcp.Start("127.0.0.1", port);
    // The same port on the IPv6 loopback too, where the host offers it.
    TSimRpcpServer rpcp6(backend, *tls, rpcpOptions);
    try {
      rpcp6.Start("::1", rpcp.Port());
    } catch (const std::exception& e) {
      // A missing IPv6 loopback is only reported; the server keeps running on IPv4 alone.
      std::cerr << "meridan-sim: no IPv6 loopback: " << e.what() << "\n";
    }
    TSimHttpServer http(backend, *tls, rpcpOptions, httpReplyType);
    http.Start("127.0.0.1", httpPort);
    // std::endl flushes, so a process reading the output sees both ports while the server keeps
    // running.
    std::cout << "listening on 127.0.0.1:" << rpcp.Port() << std::endl;
    std::cout << "http on 127.0.0.1:" << http.Port() << std::endl;

    for (;;) {
      int received = 0;
      sigwait(&signals, &received);
      // SIGUSR1 writes a snapshot and goes back to waiting; SIGTERM or SIGINT leaves the loop.
      if (received == SIGUSR1) {
        WriteDump(backend, dumpFile);
        continue;
      }
      break;
    }
    rpcp.Stop();
    rpcp6.Stop();
    http.Stop();
    // The final snapshot is written only after all three servers are stopped.
    WriteDump(backend, dumpFile);
  } catch (const std::exception& e) {
    std::cerr << "meridan-sim: " << e.what() << "\n";
    // Any exception while building the store or TLS context, or while starting the servers, ends
    // the program with exit code 1.
    return 1;
  }
  return 0;
}
