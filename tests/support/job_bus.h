// EPROM devices on a virtual bus in this process, reached through ravoapi and
// the slot-level test driver, whose RavoProgramBlock programs a packet byte
// by byte with RavoProgramByte.
#pragma once

#include <gtest/gtest.h>

#include "dispatch/state_layout.h"
#include "tests/support/eprom_image.h"
#include "support/slot_bus.h"
#include "tests/common/unique_rom.h"

namespace jobtest {

// Makes the block programming answer RAVO_E_CHECK after `bytes` bytes of the
// given call (0 = the next call that brings bytes: a run's capability probe
// brings none and does not count); -1 disarms it.
void FailProgramBlockCall(int call, int bytes);

class JobBusTest : public nettest::SlotBusTest {
  protected:
    void SetUp() override;

    // Puts a device with this image on the bus and makes it current.
    trelsim::ModelDevice &addEprom(const EpromImage &image);
    EpromImage deviceImage() const;

    int32_t createJob() { return RavoCreateProgramJob(handle_, state()); }
    int32_t runJob() { return RavoDoProgramJob(handle_, state()); }
    bool jobOpen() { return state()[0] == 1; }
    ravo::JobArea &job() { return *reinterpret_cast<ravo::JobArea *>(state() + ravo::kJobAreaOffset); }

    // File operations on the current device.
    int32_t writeFile(const char *name, uint8_t extension, const Bytes &content);
    int32_t deleteFile(const char *name, uint8_t extension);
    // The file's bytes, or an empty vector with the failure in `code`.
    Bytes readFile(const char *name, uint8_t extension, int32_t *code = nullptr);
    int16_t createAddFile(const char *name);
    int16_t openFile(const char *name, uint8_t extension);
    int32_t append(int16_t file, const Bytes &bytes, int16_t mode = 1, int16_t offset = 0);
    int32_t terminate(const char *name);
    // Makes a subdirectory of the root the current directory.
    void enterSubdirectory(const char *name);

    trelsim::ModelDevice *device_ = nullptr;
};

using testcommon::UniqueRom;

}  // namespace jobtest
