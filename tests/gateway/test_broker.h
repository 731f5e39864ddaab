// A mosquitto broker for one test: started by the test with a configuration
// of its own in a temporary directory, listening on 127.0.0.1 only, at a port
// that was free; stopped (SIGTERM) when the test ends. It can be stopped and
// started again on the same port, and keeps its retained messages and
// sessions across that when made with persistence. No other test is given
// its port meanwhile.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/common/temporary_directory.h"

namespace gatewaytest {

struct BrokerConfig {
    bool persistence = false;
    // Users and their passwords; with any, anonymous clients are refused.
    std::vector<std::pair<std::string, std::string>> users;
    std::string acl;  // the ACL file's text; empty: none
    // TLS on the listener: the broker's certificate and key, and the CA.
    std::string tlsCertFile, tlsKeyFile, tlsCaFile;
};

class TestBroker {
  public:
    explicit TestBroker(BrokerConfig config = {});
    ~TestBroker();
    TestBroker(const TestBroker &) = delete;
    TestBroker &operator=(const TestBroker &) = delete;

    // Starts the broker and waits until it takes connections; false (with
    // the reason in error()) when it does not.
    bool Start();
    // SIGTERM, then waits for it to end.
    void Stop();

    int port() const { return port_; }
    std::string url() const { return "mqtt://127.0.0.1:" + std::to_string(port_); }
    const std::string &directory() const { return directory_.path(); }
    const std::string &error() const { return error_; }
    // The broker's log so far.
    std::string Log() const;

  private:
    bool WriteConfig();

    BrokerConfig config_;
    testcommon::TemporaryDirectory directory_{"ravo-broker"};
    int port_ = 0;
    int reservation_ = -1;  // holds port_ for the broker's life
    pid_t pid_ = -1;
    std::string error_;
};

// Runs a program (argv[0] a full path) with its output dropped: true when it
// ended with status 0.
bool RunQuietly(const std::vector<std::string> &argv);

// The mosquitto program: $RAVO_MOSQUITTO, else /usr/sbin/mosquitto, else
// from PATH; empty when there is none.
std::string MosquittoProgram();

}  // namespace gatewaytest
