// The simulator's TLS server context: a certificate loaded from files or made at start.
#pragma once

#include <boost/asio/ssl/context.hpp>
#include <memory>
#include <string>

// Empty file names make a fresh self-signed certificate for "localhost".
std::unique_ptr<boost::asio::ssl::context> MakeSimTlsContext(const std::string& certFile,
                                                             const std::string& keyFile);
