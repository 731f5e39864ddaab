// Reading the pages of a chain ahead against reading them page by page:
// files on a 256-page NVRAM device written and deleted until their chains
// jump about, and on a 256-page EPROM device (memory type 3) chains built
// from the format rules with consecutive runs, jumps, redirected pages, a
// damaged page and entries whose page count is wrong. Every result, every
// byte read and every byte of the state buffer must be what the read gives
// with nothing read ahead, whatever else crosses the port in between.
//
// Each call runs twice on the same bus, with an empty page cache each time:
// with read-ahead on one buffer, with it off on another; the two buffers
// bind the same port.
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "dispatch/port_records.h"
#include "filestruct/page_cache.h"
#include "network/read_ahead.h"
#include "support/slot_bus.h"
#include "tests/common/file_entry.h"
#include "tests/common/packet_bytes.h"
#include "tests/common/patterns.h"
#include "tests/common/rom_numbers.h"
#include "tests/support/eprom_image.h"

namespace nettest {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kNvramFamily = 0x0C;  // memory type 1, 256 pages
constexpr uint8_t kEpromFamily = 0x0F;  // memory type 3, 256 pages
constexpr int kContentPerPage = 28;     // a page's packet: content and the continuation
constexpr int16_t kReadBuffer = 256 * kContentPerPage;

class ReadAheadPropertyTest : public SlotBusTest {
  protected:
    void SetUp() override {
        SlotBusTest::SetUp();
        reference_.assign(RAVO_STATE_SIZE_WITH_JOBS, 0);
    }
    void TearDown() override {
        ravo::SetReadAheadForTests(true);
        SlotBusTest::TearDown();
    }

    // The call with read-ahead and without, each from an empty page cache;
    // false (with a failure added) when the results, the bytes the calls
    // filled or the state buffers differ. blocks_ counts the block
    // transfers of the calls with read-ahead, referenceBlocks_ the others.
    bool both(const std::string &what, const std::function<int32_t(void *, uint8_t *)> &call) {
        Bytes aheadOut(kReadBuffer, 0x5A), stepOut(kReadBuffer, 0x5A);
        ravo::CacheReset();
        const int32_t before = calls("RavoBlockStream");
        ravo::SetReadAheadForTests(true);
        const int32_t ahead = call(state(), aheadOut.data());
        blocks_ += calls("RavoBlockStream") - before;
        ravo::CacheReset();
        ravo::SetReadAheadForTests(false);
        const int32_t referenceBefore = calls("RavoBlockStream");
        const int32_t stepped = call(reference_.data(), stepOut.data());
        referenceBlocks_ += calls("RavoBlockStream") - referenceBefore;
        ravo::SetReadAheadForTests(true);
        if (ahead != stepped) {
            ADD_FAILURE() << what << ": " << ahead << " read ahead, " << stepped << " page by page";
            return false;
        }
        if (aheadOut != stepOut) {
            ADD_FAILURE() << what << ": the bytes read differ";
            return false;
        }
        if (!std::equal(reference_.begin(), reference_.end(), state())) {
            ADD_FAILURE() << what << ": the state buffers differ";
            return false;
        }
        return true;
    }

    bool makeBothCurrent(const trelsim::Rom &rom) {
        return both("current " + std::to_string(rom[0]), [&](void *s, uint8_t *) {
            int16_t number[8];
            for (int i = 0; i < 8; ++i) number[i] = rom[i];
            return RavoRom(handle_, s, number);
        });
    }

    // Opens, reads whole and closes the file; the read's answer.
    bool readFile(const std::string &name) {
        return both("read " + name, [&](void *s, uint8_t *out) {
            FileEntry entry = testcommon::Entry(name, 1);
            const int32_t file = RavoOpenFile(handle_, s, &entry);
            if (file < 0) return file;
            const int32_t read = RavoReadFile(handle_, s, static_cast<int16_t>(file), out, kReadBuffer);
            RavoCloseFile(handle_, s, static_cast<int16_t>(file));
            return read;
        });
    }

    // Something else on the port between reads, now and then; `current`
    // is the device the reads go on with.
    bool otherTraffic(std::mt19937 &random, const trelsim::Rom &current) {
        switch (random() % 4) {
            case 0:
                return both("search", [&](void *s, uint8_t *) { return RavoFirst(handle_, s); }) &&
                       makeBothCurrent(current);
            case 1: {
                const auto page = static_cast<int16_t>(random() % 64);
                return both("page read", [&](void *s, uint8_t *out) { return RavoExtendedReadPage(handle_, s, page, out, 0); });
            }
            default:
                return true;
        }
    }

    std::vector<uint8_t> reference_;
    int32_t blocks_ = 0, referenceBlocks_ = 0;
};

std::string FileName(int i) { return "F" + std::string(1, static_cast<char>('A' + i / 26)) + static_cast<char>('A' + i % 26) + "X"; }

Bytes Content(std::mt19937 &random, int bytes) {
    Bytes content(static_cast<size_t>(bytes));
    for (uint8_t &byte : content) byte = static_cast<uint8_t>(random());
    return content;
}

// An EPROM device whose files are chains laid out here: content pages of 28
// bytes and a continuation, on runs of consecutive pages with jumps between
// them; some pages redirected to a later page that holds their packet.
struct EpromChains {
    jobtest::EpromImage image{kEpromFamily};
    std::vector<std::string> names;
};

EpromChains BuildEpromChains(std::mt19937 &random) {
    EpromChains chains;
    chains.image = jobtest::EpromImage::Formatted(kEpromFamily);
    std::vector<bool> taken(256, false);
    taken[0] = true;
    auto freePageFrom = [&](int from) {
        for (int p = from; p < 256; ++p)
            if (!taken[p]) return p;
        for (int p = 1; p < from; ++p)
            if (!taken[p]) return p;
        return -1;
    };
    Bytes entries;
    int page = 1 + static_cast<int>(random() % 8);
    // Three entries fill the root's one page.
    for (int file = 0; file < 3; ++file) {
        const int pages = 1 + static_cast<int>(random() % 60);
        std::vector<int> chain;
        for (int k = 0; k < pages; ++k) {
            // Mostly the next page; now and then a jump.
            const int wanted = random() % 6 == 0 ? 1 + static_cast<int>(random() % 255) : page;
            const int p = freePageFrom(wanted);
            if (p < 0) break;
            taken[p] = true;
            chain.push_back(p);
            page = p + 1;
        }
        if (chain.empty()) break;
        for (size_t k = 0; k < chain.size(); ++k) {
            Bytes data(kContentPerPage);
            for (uint8_t &byte : data) byte = static_cast<uint8_t>(random());
            data.push_back(k + 1 < chain.size() ? static_cast<uint8_t>(chain[k + 1]) : 0);
            const int at = chain[k];
            // A page redirected to a free page further on, which holds its packet.
            const int to = random() % 10 == 0 ? freePageFrom(at + 1) : -1;
            if (to > at) {
                taken[to] = true;
                chains.image.redirect(static_cast<uint8_t>(at), static_cast<uint8_t>(to));
                chains.image.putPacket(static_cast<uint8_t>(to), data);
                chains.image.markUsed(static_cast<uint8_t>(to));
            } else {
                chains.image.putPacket(static_cast<uint8_t>(at), data);
            }
            chains.image.markUsed(static_cast<uint8_t>(at));
        }
        // A page count that says less or more than the chain has, now and then.
        int count = static_cast<int>(chain.size());
        if (random() % 5 == 0) count = std::max(1, count + static_cast<int>(random() % 9) - 4);
        const std::string name = FileName(file);
        const Bytes entry = jobtest::DirectoryEntry(name.c_str(), 1, static_cast<uint8_t>(chain[0]),
                                                    static_cast<uint8_t>(count));
        entries.insert(entries.end(), entry.begin(), entry.end());
        chains.names.push_back(name);
        // One damaged page in a chain now and then: its packet fails its check.
        if (random() % 4 == 0 && chain.size() > 2) {
            const int damaged = chain[1 + random() % (chain.size() - 2)];
            chains.image.memory[static_cast<size_t>(damaged) * 32 + 5] ^= 0x01;
        }
    }
    chains.image.putPacket(0, chains.image.root(entries));
    return chains;
}

TEST_F(ReadAheadPropertyTest, EveryResultByteAndStateByteAsPageByPage) {
    constexpr int kSeeds = 12;
    for (int seed = 0; seed < kSeeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(static_cast<unsigned>(seed));
        bus_.devices().clear();

        // The NVRAM device: files written, some deleted, more written into
        // the holes, so that later chains jump.
        trelsim::DeviceSpec nvram;
        nvram.rom = testcommon::MakeRom(kNvramFamily, 0x4EAD0 + static_cast<uint64_t>(seed));
        add(nvram);
        makeCurrent(nvram.rom);
        ravo::SetReadAheadForTests(false);
        ASSERT_EQ(RavoFormat(handle_, state()), 1);
        std::vector<std::string> names;
        for (int i = 0; i < 12; ++i) {
            const std::string name = FileName(i);
            FileEntry entry = testcommon::Entry(name, 1);
            int16_t room = 0;
            const int32_t file = RavoCreateFile(handle_, state(), &room, &entry);
            ASSERT_GE(file, 0) << name;
            const Bytes content = Content(random, 1 + static_cast<int>(random() % (20 * kContentPerPage)));
            ASSERT_EQ(RavoWriteFile(handle_, state(), static_cast<int16_t>(file), content.data(),
                                    static_cast<int16_t>(content.size())),
                      static_cast<int32_t>(content.size()));
            names.push_back(name);
            if (i % 3 == 2) {
                const size_t gone = random() % names.size();
                FileEntry old = testcommon::Entry(names[gone], 1);
                ASSERT_EQ(RavoDeleteFile(handle_, state(), &old), 1);
                names.erase(names.begin() + static_cast<long>(gone));
            }
        }
        ravo::SetReadAheadForTests(true);

        const EpromChains eprom = BuildEpromChains(random);
        const trelsim::Rom epromRom = testcommon::MakeRom(kEpromFamily, 0xE9A0 + static_cast<uint64_t>(seed));
        add(eprom.image.device(epromRom));

        std::copy(state(), state() + RAVO_STATE_SIZE_WITH_JOBS, reference_.begin());
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(makeBothCurrent(nvram.rom));
            for (const std::string &name : names) {
                ASSERT_TRUE(readFile(name));
                ASSERT_TRUE(otherTraffic(random, nvram.rom));
            }
            ASSERT_TRUE(makeBothCurrent(epromRom));
            for (const std::string &name : eprom.names) {
                ASSERT_TRUE(readFile(name));
                ASSERT_TRUE(otherTraffic(random, epromRom));
            }
        }
    }
    // The reads did read ahead: fewer blocks than page by page.
    EXPECT_LT(blocks_, referenceBlocks_);
}

// The pages read ahead serve only the continued read of exactly the next
// page with nothing else on the port since: once a reset went out, the
// device's output is no longer where the caller believes it, and the read
// addresses the device afresh.
TEST_F(ReadAheadPropertyTest, AfterOtherTrafficAContinuedReadAddressesTheDevice) {
    constexpr int kFirst = 10, kPages = 6;
    Bytes memory(256 * 32, 0xFF);
    std::vector<Bytes> packets;
    for (int p = kFirst; p < kFirst + kPages; ++p) {
        packets.push_back(testcommon::Pattern(29, static_cast<uint8_t>(p)));
        const Bytes stored = testcommon::PacketBytes(p, packets.back());
        std::copy(stored.begin(), stored.end(), memory.begin() + p * 32);
    }
    trelsim::DeviceSpec device;
    device.rom = testcommon::MakeRom(kNvramFamily, 0xAD);
    device.memory = memory;
    add(device);
    makeCurrent(device.rom);
    ravo::PortRecord *record = ravo::FindPortRecord(handle_, state());
    ASSERT_NE(record, nullptr);
    uint8_t out[29];
    auto readPage = [&](int page) {
        const int32_t r = RavoReadPacket(handle_, state(), static_cast<int16_t>(page), out, 29);
        return r == 29 && Bytes(out, out + 29) == packets[page - kFirst];
    };

    ASSERT_TRUE(readPage(kFirst));
    record->continueRead = kPages - 1;  // as a chain read sets it: the pages to come
    ASSERT_TRUE(readPage(kFirst + 1));  // reads two pages ahead
    const int32_t blocks = calls("RavoBlockStream"), resets = calls("RavoTouchReset");
    ASSERT_TRUE(readPage(kFirst + 2));
    EXPECT_EQ(calls("RavoBlockStream"), blocks) << "read ahead before";
    RavoTouchReset(handle_);
    ASSERT_TRUE(readPage(kFirst + 3));
    EXPECT_EQ(calls("RavoTouchReset"), resets + 2) << "the test's reset, then the read's own";
}

}  // namespace
}  // namespace nettest
