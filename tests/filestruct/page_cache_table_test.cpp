// The process-wide page cache under a test clock.
#include <gtest/gtest.h>

#include <cstring>

#include "filestruct/page_cache.h"
#include "platform/tick.h"

namespace ravo {
namespace {

constexpr int kSlots = 71;

uint32_t fakeNow;
uint32_t FakeTick() { return fakeNow; }

struct Rom {
    uint8_t bytes[8];
};

// Bytes 1, 2 and 7 (the ones the hash reads) zero: the chain of a page is
// page mod 71.
constexpr Rom kDevice = {{0x0C, 0x00, 0x00, 0x21, 0x43, 0x65, 0x87, 0x00}};
// Agrees with kDevice in bytes 1, 2 and 7, so shares its chains.
constexpr Rom kTwin = {{0x0A, 0x00, 0x00, 0x99, 0x43, 0x65, 0x87, 0x00}};

// A session on port 1 of port type 1, and one on port 2.
constexpr int32_t kSession = 0x0111;
constexpr int32_t kOtherPortSession = 0x0112;

class PageCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakeNow = 1000;
        platform::SetTickSource(&FakeTick);
        CacheReset();
    }
    void TearDown() override { platform::SetTickSource(nullptr); }

    static uint8_t Store(const Rom &rom, uint8_t page, uint8_t fill, uint8_t flags = 29,
                         int32_t session = kSession) {
        uint8_t data[29];
        std::memset(data, fill, sizeof data);
        return CacheStore(session, rom.bytes, page, data, flags);
    }
    static bool Fetch(const Rom &rom, uint8_t page, uint8_t statusBit = 0, uint8_t *firstByte = nullptr,
                      int32_t session = kSession) {
        uint8_t data[29] = {};
        uint8_t flags = 0;
        const bool hit =
            CacheLookup(session, rom.bytes, page, statusBit, CacheMode::Fetch, data, &flags) != kCacheMiss;
        if (firstByte != nullptr) *firstByte = data[0];
        return hit;
    }
    static bool Present(const Rom &rom, uint8_t page, uint8_t statusBit = 0) {
        return CacheLookup(kSession, rom.bytes, page, statusBit, CacheMode::Probe, nullptr, nullptr) != kCacheMiss;
    }
    // Device whose every registration byte differs by key: its own chain.
    static Rom Other(int key) {
        Rom rom{{0x0C, static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8), 1, 2, 3, 4, 5}};
        return rom;
    }
};

struct ExpiryCase {
    uint32_t storedAt;
    uint32_t age;
    bool hit;
};

TEST_F(PageCacheTest, EntryLivesEightSecondsAlsoAcrossTheTickWrap) {
    const ExpiryCase cases[] = {
        {1000, 8000, true},        {1000, 8001, false},
        {0xFFFFF000, 8000, true},  {0xFFFFF000, 8001, false},  // expiry wraps past zero
        {0xFFFFF000, 100, true},   // expiry has wrapped, the tick not yet
        {0xFFFFE0B0, 8100, false}, // expiry just below the wrap, the tick past it
    };
    for (const ExpiryCase &c : cases) {
        CacheReset();
        fakeNow = c.storedAt;
        Store(kDevice, 5, 0xAB);
        fakeNow = c.storedAt + c.age;
        EXPECT_EQ(Fetch(kDevice, 5), c.hit) << "stored at " << c.storedAt << ", age " << c.age;
        EXPECT_EQ(Present(kDevice, 5), c.hit) << "a missed fetch frees the expired entry";
    }
}

TEST_F(PageCacheTest, StoringAKeyAgainReplacesDataFlagsAndExpiry) {
    const uint8_t slot = Store(kDevice, 5, 0x11, 29);
    fakeNow += 5000;
    EXPECT_EQ(Store(kDevice, 5, 0x22, 0x41), slot);

    fakeNow += 8000;  // 13 s after the first store, 8 s after the second
    uint8_t data[29] = {};
    uint8_t flags = 0;
    EXPECT_EQ(CacheLookup(kSession, kDevice.bytes, 5, 0, CacheMode::Fetch, data, &flags), slot);
    EXPECT_EQ(flags, 0x41);
    EXPECT_EQ(data[0], 0x22);
    EXPECT_EQ(data[1], 0x00);  // only one byte copied out
}

TEST_F(PageCacheTest, DataAndStatusPagesAndTwinDevicesAreKeptApart) {
    Store(kDevice, 3, 0xD0);
    Store(kDevice, 3, 0x50, 0x80 | 8);
    EXPECT_FALSE(Fetch(kTwin, 3));
    Store(kTwin, 3, 0x70);

    uint8_t first = 0;
    EXPECT_TRUE(Fetch(kDevice, 3, 0, &first));
    EXPECT_EQ(first, 0xD0);
    EXPECT_TRUE(Fetch(kDevice, 3, 0x80, &first));
    EXPECT_EQ(first, 0x50);
    EXPECT_TRUE(Fetch(kTwin, 3, 0, &first));
    EXPECT_EQ(first, 0x70);
    EXPECT_FALSE(Fetch(kTwin, 3, 0x80));
}

TEST_F(PageCacheTest, ExpiredEntryAheadInTheChainMakesTheFetchMiss) {
    Store(kDevice, 1, 0x01);            // chain 1
    fakeNow += 100;
    Store(kDevice, 72, 0x48);           // chain 1, in front of page 1
    fakeNow += 4900;
    Store(kDevice, 1, 0x01);            // renewed, keeps its place behind page 72
    fakeNow += 3101;                    // page 72 has expired, page 1 has not

    EXPECT_FALSE(Fetch(kDevice, 1));
    EXPECT_FALSE(Present(kDevice, 72));
    EXPECT_TRUE(Present(kDevice, 1));
    EXPECT_TRUE(Fetch(kDevice, 1));
}

TEST_F(PageCacheTest, LengthsAboveTwentyNineAreNeverHit) {
    for (uint8_t length : {30, 31}) {
        EXPECT_NE(CacheStore(kSession, kDevice.bytes, length, nullptr, length), kCacheMiss) << "nothing is copied";
        EXPECT_TRUE(Present(kDevice, length));
        EXPECT_FALSE(Fetch(kDevice, length)) << "length " << int{length};
        EXPECT_TRUE(Present(kDevice, length)) << "the entry stays";
    }
}

// Fills all 71 slots; returns the round-robin position at the start.
uint8_t FillTable(bool sameTick) {
    uint8_t start = 0;
    for (int key = 0; key < kSlots; ++key) {
        if (!sameTick) ++fakeNow;
        Rom rom{{0x0C, static_cast<uint8_t>(key), 0, 1, 2, 3, 4, 5}};
        const uint8_t slot = CacheStore(kSession, rom.bytes, 0, rom.bytes, 8);
        if (key == 0) start = slot;
        EXPECT_EQ(slot, (start + key) % kSlots) << "free slots are taken in round-robin order";
    }
    return start;
}

TEST_F(PageCacheTest, FullTableEvictsTheOldestAndMovesTheRoundRobinOn) {
    const uint8_t start = FillTable(false);
    const Rom renewed{{0x0C, 0, 0, 1, 2, 3, 4, 5}};  // key 0, in the round-robin slot
    CacheStore(kSession, renewed.bytes, 0, renewed.bytes, 8);
    const Rom oldest{{0x0C, 1, 0, 1, 2, 3, 4, 5}};    // key 1, now the smallest expiry

    EXPECT_EQ(Store(Other(500), 0, 0xEE), (start + 1) % kSlots);
    EXPECT_FALSE(Present(oldest, 0));
    EXPECT_TRUE(Present(renewed, 0));

    // The position moved on by one from where it stood, not from the slot
    // taken: an empty table's first store shows it.
    CacheReset();
    EXPECT_EQ(Store(Other(501), 0, 0xEF), (start + 1) % kSlots);
}

TEST_F(PageCacheTest, FullTableOfEqualAgeEvictsTheRoundRobinSlot) {
    const uint8_t start = FillTable(true);
    const Rom first{{0x0C, 0, 0, 1, 2, 3, 4, 5}};
    EXPECT_EQ(Store(Other(500), 0, 0xEE), start);
    EXPECT_FALSE(Present(first, 0));
}

TEST_F(PageCacheTest, ResetEmptiesTheTableButKeepsTheRoundRobinPosition) {
    const uint8_t slot = Store(kDevice, 5, 0xAB);
    CacheReset();
    EXPECT_FALSE(Fetch(kDevice, 5));
    EXPECT_EQ(Store(kDevice, 6, 0xAB), (slot + 1) % kSlots);
}

TEST_F(PageCacheTest, DroppingAKeyThatIsNotCachedChangesNothing) {
    Store(kDevice, 5, 0xAB);
    CacheDrop(kTwin.bytes, 5, 0x00);          // same chain, another device
    CacheDrop(kDevice.bytes, 5 + kSlots, 0x00);  // same chain, another page
    EXPECT_TRUE(Fetch(kDevice, 5));
}

TEST_F(PageCacheTest, DropRemovesOnlyTheNamedKey) {
    Store(kDevice, 5, 0xAB);
    Store(kDevice, 5, 0xCD, 0x80 | 8);
    CacheDrop(kDevice.bytes, 5, 0x80);
    EXPECT_FALSE(Present(kDevice, 5, 0x80));
    EXPECT_TRUE(Present(kDevice, 5));
}

// An entry serves the session that stored it: not a session on another port,
// and not the next session on its own port, whose start drops it.
TEST_F(PageCacheTest, EntryServesOnlyTheSessionThatStoredIt) {
    Store(kDevice, 5, 0xAB);
    Store(kDevice, 6, 0xCD);
    EXPECT_FALSE(Fetch(kDevice, 5, 0, nullptr, kOtherPortSession));
    EXPECT_FALSE(Present(kDevice, 5)) << "the fetch dropped it";

    CacheBeginSession(kOtherPortSession);
    EXPECT_TRUE(Fetch(kDevice, 6)) << "another port's session leaves it";
    CacheBeginSession(kSession + 0x100);  // the next session on port 1
    EXPECT_FALSE(Present(kDevice, 6));
    Store(kDevice, 7, 0xEF);
    EXPECT_TRUE(Fetch(kDevice, 7));
}

}  // namespace
}  // namespace ravo
