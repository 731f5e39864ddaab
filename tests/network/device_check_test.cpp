// The device check against the program-job state, on the slot-level driver.
#include "dispatch/state_layout.h"
#include "dispatch/device_check.h"
#include "support/slot_bus.h"

namespace nettest {
namespace {

// The fixture lays the library's own structures over the raw state bytes, so tests can set up a
// program job directly and see what the check leaves of it.
class DeviceCheckTest : public SlotBusTest {
  protected:
    ravo::StateBuffer &header() { return *reinterpret_cast<ravo::StateBuffer *>(state()); }
    ravo::JobArea &job() { return *reinterpret_cast<ravo::JobArea *>(state() + ravo::kJobAreaOffset); }
    // Only the two fields that tie a job to a device are written: its number and the active flag.
    void startJobFor(const trelsim::Rom &rom) {
        std::copy(rom.begin(), rom.end(), job().jobRom);
        header().jobActive = 1;
    }
    int32_t check(const trelsim::Rom &current, int16_t mode) {
        makeCurrent(current);
        RavoFamilyProperties family{};
        return ravo::CheckDevice(handle_, state(), mode, &family);
    }
};

// Writing to an EPROM needs a job for that same device; a job for another one is ended and the
// write refused. Reading another EPROM leaves the job alone, while turning to a different memory
// type ends it.
TEST_F(DeviceCheckTest, ModesAndProgramJobs) {
    const auto eprom = MakeRom(0x0B, 1), otherEprom = MakeRom(0x0B, 2);
    struct Case {
        const char *name;
        trelsim::Rom current;
        int16_t mode;
        bool jobForEprom;
        int32_t expected;
        uint8_t jobActiveAfter;
    };
    const Case cases[] = {
        {"type 9 read", MakeRom(0x20, 1), ravo::kCheckRead, false, 1, 0},
        {"type 9 write", MakeRom(0x20, 1), ravo::kCheckWrite, false, RAVO_E_FAMILY, 0},
        {"no memory", MakeRom(0x01, 1), ravo::kCheckRead, false, RAVO_E_FAMILY, 0},
        {"EPROM write without a job", eprom, ravo::kCheckWrite, false, RAVO_E_NO_JOB, 0},
        {"EPROM write into its job", eprom, ravo::kCheckWrite, true, 1, 1},
        {"EPROM write, job for another device", otherEprom, ravo::kCheckWrite, true, RAVO_E_NO_JOB, 0},
        {"EPROM read, job for another device", otherEprom, ravo::kCheckRead, true, 1, 1},
        {"another memory type ends the job", MakeRom(0x0C, 1), ravo::kCheckRead, true, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        header().jobActive = 0;
        makeCurrent(c.current);  // RavoRom itself would end a job for another device
        if (c.jobForEprom) startJobFor(eprom);
        // The check is called directly here because the check() helper selects the device again,
        // and that would end a job for another device before CheckDevice saw it.
        RavoFamilyProperties family{};
        EXPECT_EQ(ravo::CheckDevice(handle_, state(), c.mode, &family), c.expected);
        EXPECT_EQ(header().jobActive, c.jobActiveAfter);
    }
}

// Family 0x7E would be refused too, so getting the packet error shows that the port is looked at
// first.
TEST_F(DeviceCheckTest, PortNotSetUpIsReportedBeforeTheFamily) {
    control_.setPortSetup(0);
    EXPECT_EQ(check(MakeRom(0x7E, 1), ravo::kCheckRead), RAVO_E_PACKET);
}

}  // namespace
}  // namespace nettest
