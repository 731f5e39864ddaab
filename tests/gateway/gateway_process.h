// fake_gateway in a process of its own, its standard error kept in a file.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/common/temporary_directory.h"

namespace gatewaytest {

class GatewayProcess {
  public:
    explicit GatewayProcess(std::vector<std::string> arguments);
    ~GatewayProcess();
    GatewayProcess(const GatewayProcess &) = delete;
    GatewayProcess &operator=(const GatewayProcess &) = delete;

    bool running() const { return pid_ > 0; }
    void Signal(int signal);
    // Waits for the end; its exit status, or 128 + signal, -1 after timeout.
    int Wait(int timeoutMs = 10000);
    std::string Log() const;

  private:
    testcommon::TemporaryDirectory directory_{"ravo-gateway-process"};
    pid_t pid_ = -1;
};

}  // namespace gatewaytest
