#include "ravo_client/progress.h"

namespace ravo_client {

namespace {

class Silent : public ProgressObserver {
  public:
    void begin(const std::string &, long, const char *) override {}
    void advance(long) override {}
    void end() override {}
};

}  // namespace

ProgressObserver &SilentProgress() {
    static Silent silent;
    return silent;
}

}  // namespace ravo_client
