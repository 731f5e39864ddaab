// Binding of a module's entries: its exports where present, else ravoapi's
// defaults; entries without a default stay empty. Release at detach.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <vector>

#include "dispatch/default_entries.h"
#include "dispatch/driver_table.h"
#include "ravoapi.h"

namespace ravo {
namespace {

constexpr int kPortType = 5;
// The low digit is port 4 and the next is port type 5; starting with 0x54 gives the same handle in
// the last test.
constexpr int32_t kSession = 0x354;
constexpr int32_t kModuleAnswer = 77;  // what the module's optional entries answer

// RTLD_NOLOAD returns a handle only if the module is already loaded, so asking does not load it. A
// successful call still takes a reference, which must be given back or the question itself would
// keep the module resident.
bool ModuleResident() {
    void *module = dlopen("libravoact.so", RTLD_NOW | RTLD_NOLOAD);
    if (module != nullptr) dlclose(module);
    return module != nullptr;
}

class BindingTest : public ::testing::Test {
protected:
    // Starting the session is what loads the module and binds its entries. The fatal assertion
    // skips the test body if that fails, since every test here relies on it.
    void SetUp() override { ASSERT_EQ(RavoExtendedStartSession(4, kPortType, nullptr), 0x354); }
};

TEST_F(BindingTest, ExportsReplaceDefaultsAndMissingEntriesGetTheirDefault) {
    void *module = dlopen("libravoact.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr);
    const char *exported[] = {"RavoFirst", "RavoBlockStream", "RavoGetAdapterSpec"};
    // Ensures the exports exist first; otherwise two null pointers could compare equal below.
    for (const char *name : exported) ASSERT_NE(dlsym(module, name), nullptr) << name;

    EXPECT_EQ(BoundEntry(kPortType, RAVO_ENTRY_FIRST), dlsym(module, "RavoFirst"));
    EXPECT_EQ(BoundEntry(kPortType, RAVO_ENTRY_BLOCK_STREAM), dlsym(module, "RavoBlockStream"));
    EXPECT_EQ(BoundEntry(kPortType, RAVO_ENTRY_GET_ADAPTER_SPEC), dlsym(module, "RavoGetAdapterSpec"));
    const RavoEntryIndex withDefault[] = {
        RAVO_ENTRY_READ_PACKET,  RAVO_ENTRY_WRITE_PACKET,  RAVO_ENTRY_BLOCK_IO,
        RAVO_ENTRY_EXTENDED_READ_PAGE, RAVO_ENTRY_PROGRAM_BYTE, RAVO_ENTRY_STRONG_ACCESS,
        RAVO_ENTRY_STRONG_ALARM_ACCESS, RAVO_ENTRY_AUTO_OVER_DRIVE, RAVO_ENTRY_ACCESS,
        RAVO_ENTRY_OVER_ACCESS, RAVO_ENTRY_NEXT, RAVO_ENTRY_ROM, RAVO_ENTRY_FIRST_ALARM,
        RAVO_ENTRY_NEXT_ALARM, RAVO_ENTRY_FAMILY_SEARCH_SETUP, RAVO_ENTRY_SKIP_FAMILY,
    };
    for (RavoEntryIndex entry : withDefault) {
        // Without this check a missing default and an empty binding would both be null and pass
        // the next comparison.
        EXPECT_NE(DefaultEntryFor(entry), nullptr) << "entry " << entry;
        EXPECT_EQ(BoundEntry(kPortType, entry), DefaultEntryFor(entry)) << "entry " << entry;
    }
    // Entries that the module does not export and that have no default, so their slots must stay
    // null.
    const RavoEntryIndex withoutDefault[] = {
        RAVO_ENTRY_PROGRAM_PULSE, RAVO_ENTRY_LINE,        RAVO_ENTRY_TREL_COM,   RAVO_ENTRY_TREL_LEVEL,
        RAVO_ENTRY_SEARCH,        RAVO_ENTRY_PROGRAM_BLOCK, RAVO_ENTRY_TRANSFER, RAVO_ENTRY_GET_TRANSFER,
        RAVO_ENTRY_SEND_TRANSFER, RAVO_ENTRY_SEND_SLEEP,  RAVO_ENTRY_LOOK_FOR_SLEEP, RAVO_ENTRY_GET_ACK,
        RAVO_ENTRY_SEND_ACK,
    };
    for (RavoEntryIndex entry : withoutDefault) EXPECT_EQ(BoundEntry(kPortType, entry), nullptr) << entry;
    // Gives back the reference taken at the top, so that a later release can really unload the
    // module.
    dlclose(module);
}

TEST_F(BindingTest, ExportedEntriesAreCalledAndEmptyOnesAnswerTheirGroupsCode) {
    std::vector<uint8_t> state(RAVO_STATE_SIZE, 0);
    uint8_t block[4] = {};
    RavoAdapterRecord adapter{};
    EXPECT_EQ(RavoFirst(kSession, state.data()), kModuleAnswer);
    EXPECT_EQ(RavoBlockStream(kSession, block, 4), kModuleAnswer);
    EXPECT_EQ(RavoGetAdapterSpec(kSession, &adapter), kModuleAnswer);
    // The answer of an empty entry depends on its group: three codes are expected although the
    // driver is loaded and the session running.
    EXPECT_EQ(RavoTrelCom(kSession, 1, 0), RAVO_E_UNSUPPORTED);
    EXPECT_EQ(RavoSendSleep(kSession), RAVO_E_JOB);
    EXPECT_EQ(RavoSearch(kSession, 0, 0, 0, 0), RAVO_E_NO_DRIVER);
    EXPECT_EQ(RavoEndSession(kSession), 1) << "a failed speed read does not stop the end";
}

TEST_F(BindingTest, DetachReleasesTheModuleAndAttachStartsAfresh) {
    ASSERT_TRUE(ModuleResident());
    // Releasing must drop the last reference to the module, which the next line sees as no longer
    // resident.
    ReleaseDriverModules();
    EXPECT_FALSE(ModuleResident());

    // Clears the bindings, which would otherwise point into the unloaded module. The steps after
    // it show that an empty table stays empty through a reset of the bus and is filled again by a
    // session start.
    ResetDriverTables();
    EXPECT_EQ(BoundEntry(kPortType, RAVO_ENTRY_SETUP), nullptr);
    EXPECT_EQ(RavoTouchReset(kSession), RAVO_E_NO_DRIVER) << "no operation but a start loads a module";
    EXPECT_EQ(RavoStartSession(0x54), 0x354);
    EXPECT_TRUE(ModuleResident());
}

}  // namespace
}  // namespace ravo
