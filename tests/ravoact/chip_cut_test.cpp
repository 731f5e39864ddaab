// Operations on the active adapter cut at characters the driver sends (each
// of the first and last few, and some hundred spread over the rest):
// the chip drops its answer to it and to the next few (the first exchange of
// the master reset that follows among them). The operation fails with a
// clear code or gets through; the device then holds the old content or the
// new, never a mix, read from its memory by the format rules; and a cut
// program job finishes when it is run again, the file then read from the
// device's memory by the rules.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>

#include "port_bus.h"
#include "ravo_driver.h"
#include "tests/common/file_entry.h"
#include "tests/common/packet_bytes.h"
#include "tests/support/eprom_image.h"

namespace acttest {
namespace {

using jobtest::Bytes;
using jobtest::DirectoryEntry;
using jobtest::EpromImage;

constexpr int16_t kPort = 7;
constexpr uint8_t kNvram = 0x06;  // 16 pages, the bitmap in the root
constexpr uint8_t kEprom = 0x13;  // memory type 3, 16 pages
constexpr int kPage = 32;

// Each of the first and last 8 characters, and about 100 cuts between:
// every cut costs a set-up and the time-outs of the lost answers.
uint64_t NextCut(uint64_t at, uint64_t characters) {
    constexpr uint64_t kEnds = 8, kSpread = 100;
    if (at < kEnds || at + kEnds >= characters) return at + 1;
    const uint64_t step = characters / kSpread;
    const uint64_t next = at + (step > 1 ? step : 1);
    return next + kEnds > characters ? characters - kEnds : next;
}

// The answers of this character and the next few are lost.
trelsim::EchoFault Cut(uint64_t at) { return {trelsim::EchoFaultKind::Drop, at, 0, 4}; }

// A formatted 16-page NVRAM device holding DATA.1 with `content` (at most
// 28 bytes) in page 1: root header with the bitmap (pages 0 and 1 used),
// the entry, then the file's packet with its chain's end.
Bytes NvramWithFile(const Bytes &content) {
    Bytes memory(16 * kPage, 0xFF);
    const Bytes root = testcommon::PacketBytes(0, {0xAA, 0x00, 0x80, 0x03, 0, 0, 0, 'D', 'A', 'T', 'A', 1, 1, 1, 0x00});
    Bytes file = content;
    file.push_back(0);
    const Bytes page1 = testcommon::PacketBytes(1, file);
    std::copy(root.begin(), root.end(), memory.begin());
    std::copy(page1.begin(), page1.end(), memory.begin() + kPage);
    return memory;
}

// The packet at the start of a page, when its length and check code hold.
std::optional<Bytes> PacketAt(const Bytes &memory, int page) {
    const Bytes stored(memory.begin() + page * kPage, memory.begin() + (page + 1) * kPage);
    const int length = stored[0];
    if (length > kPage - 3) return std::nullopt;
    const Bytes data(stored.begin() + 1, stored.begin() + 1 + length);
    if (testcommon::PacketBytes(page, data) != Bytes(stored.begin(), stored.begin() + length + 3)) return std::nullopt;
    return data;
}

// Where a page's content is: on EPROM a page may be redirected, in a chain.
using PageOf = std::function<int(int)>;
int Itself(int page) { return page; }

// DATA.1 of a 16-page device by the format rules: its entry after the root's
// 7-byte header, then its pages' packets, each ending in the next page's
// number (0 at the end). Nothing when the root or a page is broken or the
// file is not there.
std::optional<Bytes> DataFile(const Bytes &memory, const PageOf &pageOf = Itself) {
    const std::optional<Bytes> root = PacketAt(memory, pageOf(0));
    if (!root || root->size() < 8) return std::nullopt;
    for (std::size_t at = 7; at + 7 <= root->size() - 1; at += 7) {
        if (std::memcmp(root->data() + at, "DATA", 4) != 0 || (*root)[at + 4] != 1) continue;
        Bytes content;
        for (int page = (*root)[at + 5], pages = 0; page != 0 && pages < 16; ++pages) {
            const std::optional<Bytes> packet = PacketAt(memory, pageOf(page));
            if (!packet || packet->empty()) return std::nullopt;
            content.insert(content.end(), packet->begin(), packet->end() - 1);
            page = packet->back();
        }
        return content;
    }
    return std::nullopt;
}

// A bus of its own for every cut, the device as it was and current, the
// library's page cache emptied (opening a program job on the second EPROM
// device does that), so that nothing of an earlier cut is remembered.
class ChipCutTest : public ::testing::Test {
  protected:
    void start(const trelsim::DeviceSpec &device) {
        description_.adapter = trelsim::AdapterModel::Active;
        description_.active.programmingVoltage = true;
        const trelsim::DeviceSpec emptier = EpromImage::Formatted(kEprom).device(MakeRom(kEprom, 0xCA));
        description_.devices = {{device, {}}, {emptier, {}}};
        device_ = device;
        bus_.reset();
        bus_ = std::make_unique<PortBus>(description_, kPort, kFastType);
        ASSERT_GT(bus_->session(), 0);
        ASSERT_TRUE(bus_->makeCurrent(emptier.rom));
        RavoCreateProgramJob(bus_->session(), bus_->state());
        std::memset(bus_->state(), 0, RAVO_STATE_SIZE_WITH_JOBS);
        ASSERT_TRUE(bus_->makeCurrent(device_.rom));
    }
    void again() { start(device_); }
    // Characters the operation sends on an uncut line.
    uint64_t charactersOf(const std::function<void()> &prepare, const std::function<int32_t()> &operation) {
        again();
        prepare();
        const uint64_t before = bus_->stats().characters;
        EXPECT_GE(operation(), 0);
        return bus_->stats().characters - before;
    }

    trelsim::BusDescription description_;
    trelsim::DeviceSpec device_;
    std::unique_ptr<PortBus> bus_;
};

TEST_F(ChipCutTest, FileReplacedOnNvramIsOldOrNew) {
    const Bytes before = jobtest::Text("the old content"), after = jobtest::Text("the new, longer content");
    trelsim::DeviceSpec device;
    device.rom = MakeRom(kNvram, 0xC07);
    device.memory = NvramWithFile(before);
    start(device);
    auto replace = [&]() -> int32_t {
        FileEntry entry = testcommon::Entry("DATA", 1);
        RavoDeleteFile(bus_->session(), bus_->state(), &entry);
        int16_t room = 0;
        entry = testcommon::Entry("DATA", 1);
        const int32_t file = RavoCreateFile(bus_->session(), bus_->state(), &room, &entry);
        if (file < 0) return file;
        return RavoWriteFile(bus_->session(), bus_->state(), static_cast<int16_t>(file), after.data(),
                             static_cast<int16_t>(after.size()));
    };
    const uint64_t characters = charactersOf([] {}, replace);
    ASSERT_GT(characters, 0u);
    for (uint64_t at = 0; at < characters; at = NextCut(at, characters)) {
        SCOPED_TRACE("cut at character " + std::to_string(at));
        again();
        bus_->server().injectEchoFault(Cut(at));
        const int32_t result = replace();
        EXPECT_TRUE(result < 0 || result == static_cast<int32_t>(after.size())) << result;
        // Deleted before the new one was complete, the file may be gone;
        // when it is there, it is whole.
        const std::optional<Bytes> content = DataFile(bus_->device(0).memory);
        if (result > 0) {
            EXPECT_EQ(content, after);
        }
        if (content) {
            EXPECT_TRUE(*content == before || *content == after);
        }
    }
}

TEST_F(ChipCutTest, CutProgramJobFinishesWhenRunAgain) {
    const Bytes content = jobtest::Text("programmed once");
    start(EpromImage::Formatted(kEprom).device(MakeRom(kEprom, 0xC08)));
    // The job is made on an uncut line; running it is what gets cut.
    auto prepare = [&] {
        ASSERT_EQ(RavoCreateProgramJob(bus_->session(), bus_->state()), 1);
        FileEntry entry = testcommon::Entry("DATA", 1);
        int16_t room = 0;
        const int32_t file = RavoCreateFile(bus_->session(), bus_->state(), &room, &entry);
        ASSERT_GE(file, 0);
        ASSERT_EQ(RavoWriteFile(bus_->session(), bus_->state(), static_cast<int16_t>(file), content.data(),
                                static_cast<int16_t>(content.size())),
                  static_cast<int32_t>(content.size()));
    };
    auto run = [&] { return RavoDoProgramJob(bus_->session(), bus_->state()); };
    // The file in page 1, the root moved to page 2 and page 0 redirected there.
    EpromImage expected = EpromImage::Formatted(kEprom);
    Bytes packet = content;
    packet.push_back(0);
    expected.putPacket(1, packet);
    expected.markUsed(1);
    expected.putPacket(2, expected.root(DirectoryEntry("DATA", 1, 1, 1)));
    expected.redirect(0, 2);
    expected.markUsed(2);
    // After a cut the run may have to place pages elsewhere; the file is
    // then read through the redirections.
    auto fileOf = [](const EpromImage &image) {
        return DataFile(image.memory, [&image](int page) {
            for (int hops = 0; image.redirection(page) != 0 && hops < image.pages; ++hops) page = image.redirection(page);
            return page;
        });
    };
    const uint64_t characters = charactersOf(prepare, run);
    ASSERT_GT(characters, 0u);
    EXPECT_EQ(jobtest::Differences(expected, jobtest::ImageOf(bus_->device(0))), "");
    for (uint64_t at = 0; at < characters; at = NextCut(at, characters)) {
        SCOPED_TRACE("cut at character " + std::to_string(at));
        again();
        prepare();
        bus_->server().injectEchoFault(Cut(at));
        const int32_t result = run();
        EXPECT_TRUE(result < 0 || result == 1) << result;
        if (static_cast<uint8_t *>(bus_->state())[0] == 1) {
            EXPECT_EQ(run(), 1) << "finishing the run";
        }
        const EpromImage image = jobtest::ImageOf(bus_->device(0));
        EXPECT_EQ(fileOf(image), content);
        if (result == 1) {
            EXPECT_EQ(jobtest::Differences(expected, image), "") << "an uncut run's image";
        }
    }
}

}  // namespace
}  // namespace acttest
