// The tool's smoke row of the shared table of EPROM changes
// (tests/support/eprom_scenarios.h, which the client's tests run whole):
// `ravo put --force` replaces a file of an EPROM device on a bus served in
// this process, and the device holds what the format rules lay out.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/common/bus_devices.h"
#include "tests/common/rom_numbers.h"
#include "tests/common/temporary_directory.h"
#include "tests/common/unique_rom.h"
#include "tests/common/virtual_port.h"
#include "tests/support/eprom_scenarios.h"
#include "tests/support/run_tool.h"

namespace {

TEST(ToolEpromChange, PutForceReplacesAFileInOneProgramJob) {
    const jobtest::EpromScenario &scenario = jobtest::EpromScenarioNamed("ReplaceAFile");
    testcommon::TemporaryDirectory directory("ravo-tool-eprom");
    const trelsim::Rom rom = testcommon::UniqueRom(scenario.before().family);
    testcommon::VirtualPort port(
        testcommon::Bus({trelsim::DeviceDescription{scenario.before().device(rom), {}}}, trelsim::AdapterModel::Programmer),
        directory.path() + "/bus.sock");
    const std::string local = directory.path() + "/new";
    std::ofstream(local, std::ios::binary)
        .write(reinterpret_cast<const char *>(scenario.content.data()), static_cast<std::streamsize>(scenario.content.size()));

    const ToolRun run =
        RunTool({"--device", directory.path() + "/bus.sock", "put", "--force", testcommon::RomText(rom), "/DATA.1", local});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(jobtest::Differences(scenario.after(), jobtest::ImageOf(port.server().snapshot().devices.at(0).deviceSpec)), "");
}

}  // namespace
