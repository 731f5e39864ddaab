// Names and extensions, the four open-file records, rename and attributes.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/eprom_image.h"
#include "tests/support/virtual_device.h"

namespace filestruct_test {
namespace {

// Every test gets its own device, freshly formatted, so no files or open records carry over from
// one test to another. The helpers build a new entry for each call and hand back the library's
// answer unchanged, so a test can compare it with a handle or an error code.
class FormattedDevice : public ::testing::Test {
  protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on an unformatted
    // device.
    void SetUp() override { ASSERT_EQ(RavoFormat(device.session(), device.state()), 1); }
    int32_t open(const char *name, uint8_t extension) {
        FileEntry entry = Entry(name, extension);
        return RavoOpenFile(device.session(), device.state(), &entry);
    }
    // Handles are returned as 32 bits but taken as 16. A failed open's negative answer passes
    // through here as an invalid handle.
    int32_t close(int32_t h) { return RavoCloseFile(device.session(), device.state(), static_cast<int16_t>(h)); }
    int32_t attribute(const char *name, uint8_t extension, int16_t value) {
        FileEntry entry = Entry(name, extension);
        return RavoAttribute(device.session(), device.state(), value, &entry);
    }
    // n counts from 1: listed(2) is one RavoFirstFile and one RavoNextFile, each filling the same
    // entry. The checks are EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    FileEntry listed(int n) {
        FileEntry entry{};
        EXPECT_EQ(RavoFirstFile(device.session(), device.state(), &entry), RAVO_FILE_DELIVERED);
        for (int i = 1; i < n; ++i) EXPECT_EQ(RavoNextFile(device.session(), device.state(), &entry), 1);
        return entry;
    }
    VirtualDevice device{DeviceOf(0x06)};
};

TEST_F(FormattedDevice, NamesAndExtensionsThatAreRefused) {
    struct Case {
        const char *name;
        uint8_t extension;
        int32_t expected;
    } cases[] = {
        {"AB0D", 1, RAVO_E_NAME},   // the digit 0 is not a name character
        {"AB.D", 1, RAVO_E_NAME},   // nor is the dot
        {"A\tCD", 1, RAVO_E_NAME},  // nor a control character
        {"OKAY", 102, RAVO_E_NAME}, {"OKAY", 127, RAVO_E_NAME},
        {"OKAY", 0x81, RAVO_E_NAME},                           // attribute flag at creation
        {"OKAY", 100, RAVO_E_FAMILY}, {"OKAY", 101, RAVO_E_FAMILY},  // EPROM and counter files only
    };
    int16_t maxSize = 0;
    for (const Case &c : cases) {
        FileEntry entry = Entry(c.name, c.extension);
        EXPECT_EQ(RavoCreateFile(device.session(), device.state(), &maxSize, &entry), c.expected)
            << c.name << "." << int(c.extension);
    }
    // Extensions 102 and 127 are refused as names before it matters whether the file exists; the
    // valid but absent MISS.1 below gets RAVO_E_ADDRESS instead.
    EXPECT_EQ(open("OKAY", 102), RAVO_E_NAME);
    FileEntry directory = Entry("OKAY", 127);
    EXPECT_EQ(RavoDeleteFile(device.session(), device.state(), &directory), RAVO_E_NAME);
    EXPECT_EQ(open("MISS", 1), RAVO_E_ADDRESS);
    EXPECT_EQ(Listing(device), std::vector<std::string>{});
}

// A name needs a character that is not a space, since shorter names are
// padded with spaces: four spaces are refused wherever a name comes in, and
// nothing is written.
TEST_F(FormattedDevice, BlankNamesAreRefusedWhereverANameComesIn) {
    ASSERT_EQ(WriteNewFile(device, "FILE", 1, Pattern(3)), 3);
    const Bytes before = device.memory();
    const int32_t s = device.session();
    void *state = device.state();
    const struct {
        const char *operation;
        std::function<int32_t(FileEntry &)> call;
    } cases[] = {
        {"create", [&](FileEntry &blank) { int16_t room = 0; return RavoCreateFile(s, state, &room, &blank); }},
        {"make directory", [&](FileEntry &blank) { return RavoDirectoryMR(s, state, 0, blank.name); }},
        {"remove directory", [&](FileEntry &blank) { return RavoDirectoryMR(s, state, 1, blank.name); }},
        {"open", [&](FileEntry &blank) { return RavoOpenFile(s, state, &blank); }},
        {"delete", [&](FileEntry &blank) { return RavoDeleteFile(s, state, &blank); }},
        {"attribute", [&](FileEntry &blank) { return RavoAttribute(s, state, 1, &blank); }},
        {"rename to",
         [&](FileEntry &blank) {
             const int32_t h = open("FILE", 1);
             const int32_t r = RavoReNameFile(s, state, static_cast<int16_t>(h), &blank);
             close(h);
             return r;
         }},
    };
    for (const auto &c : cases) {
        FileEntry blank = Entry("    ", 1);
        EXPECT_EQ(c.call(blank), RAVO_E_NAME) << c.operation;
    }
    EXPECT_EQ(device.memory(), before);
    EXPECT_EQ(Listing(device), std::vector<std::string>{"FILE.1"});
    ASSERT_EQ(WriteNewFile(device, " A  ", 2, {}), 0) << "spaces beside another character are name characters";
}

// Add-files come in by name when they are made and when they are terminated.
TEST(BlankNames, AddFilesRefuseThemInTheProgramJob) {
    const jobtest::EpromImage image = jobtest::EpromImage::Formatted(0x13);
    VirtualDevice device(image.device(UniqueRom(0x13)));
    ASSERT_EQ(RavoCreateProgramJob(device.session(), device.state()), 1);
    FileEntry blank = Entry("    ", 100);
    int16_t room = 0;
    EXPECT_EQ(RavoCreateFile(device.session(), device.state(), &room, &blank), RAVO_E_NAME);
    EXPECT_EQ(RavoTerminateAddFile(device.session(), device.state(), &blank), RAVO_E_NAME);
    EXPECT_EQ(RavoDoProgramJob(device.session(), device.state()), 1);
    EXPECT_EQ(device.memory(), image.memory);
}

TEST_F(FormattedDevice, LowerCaseNamesAreStoredAndFoundInUpperCase) {
    ASSERT_EQ(WriteNewFile(device, "ab d", 4, Pattern(3)), 3);
    EXPECT_EQ(Listing(device), std::vector<std::string>{"AB D.4"});
    EXPECT_EQ(ReadWholeFile(device, "AB D", 4).content, Pattern(3));
    EXPECT_EQ(ReadWholeFile(device, "aB d", 4).content, Pattern(3));
    // Differs from the stored name only in case, so the duplicate check must compare the
    // upper-case form.
    EXPECT_EQ(WriteNewFile(device, "Ab D", 4, {}), RAVO_E_CHECK) << "the name exists";
}

// A name stored in lower case (not written by this library) is found by an
// upper-case search.
TEST(StoredNames, LowerCaseEntryIsFoundByUpperCaseSearch) {
    // Bitmap byte 0x03 marks pages 0 and 1 used. The entry is abcd, extension 2, start page 1, one
    // page; page 1 holds "hi" and the final link 0.
    const Bytes root{0xAA, 0x00, 0x80, 0x03, 0x00, 0x00, 0x00, 'a', 'b', 'c', 'd', 2, 1, 1, 0x00};
    VirtualDevice device(DeviceOf(0x06, MemoryWithPackets(16, {{0, root}, {1, {'h', 'i', 0x00}}})));
    EXPECT_EQ(ReadWholeFile(device, "ABCD", 2).content, (Bytes{'h', 'i'}));
}

// Entries whose names the operations refuse (four spaces, four 0 bytes: not
// written by this library) are listed as stored, and the entries beside them
// stay listed and readable.
TEST(StoredNames, EntriesWithNamesTheRuleRefusesAreListedAsStored) {
    const Bytes root = {0xAA, 0x00, 0x80, 0x0F, 0x00, 0x00, 0x00,  // header: pages 0 to 3 used
                        ' ', ' ', ' ', ' ', 1, 1, 1,                 // "    ".1 on page 1
                        0, 0, 0, 0, 2, 2, 1,                         // 00 00 00 00.2 on page 2
                        'G', 'O', 'O', 'D', 3, 3, 1,                 // GOOD.3 on page 3
                        0x00};
    VirtualDevice device(DeviceOf(
        0x06, MemoryWithPackets(16, {{0, root}, {1, {'b', 0x00}}, {2, {'z', 0x00}}, {3, {'g', 'o', 0x00}}})));
    EXPECT_EQ(Listing(device), (std::vector<std::string>{"    .1", std::string(4, '\0') + ".2", "GOOD.3"}));
    EXPECT_EQ(ReadWholeFile(device, "GOOD", 3).content, (Bytes{'g', 'o'}));
    EXPECT_EQ(ReadWholeFile(device, "    ", 1).code, RAVO_E_NAME);
}

TEST_F(FormattedDevice, FourOpenFilesAndAFifth) {
    ASSERT_EQ(WriteNewFile(device, "FILE", 1, Pattern(40)), 40);
    int32_t handles[4];
    // Opening the same file again takes a new record each time, so the handles come out as 0, 1,
    // 2, 3.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(handles[i] = open("FILE", 1), i);
    EXPECT_EQ(open("FILE", 1), RAVO_E_TOO_LONG);
    FileEntry created = Entry("NEW ", 1);
    int16_t maxSize = 0;
    EXPECT_EQ(RavoCreateFile(device.session(), device.state(), &maxSize, &created), RAVO_E_TOO_LONG);

    uint8_t out[64];
    EXPECT_EQ(RavoWriteFile(device.session(), device.state(), static_cast<int16_t>(handles[0]), out, 1), RAVO_E_SLOT);
    // Records run from 0 to 3, so 4 is the first number past the table.
    EXPECT_EQ(RavoReadFile(device.session(), device.state(), 4, out, sizeof out), RAVO_E_FILE_HANDLE);
    // A buffer one byte short of the 40-byte file is refused, but the handle stays open: the next
    // read with room for 40 succeeds.
    EXPECT_EQ(RavoReadFile(device.session(), device.state(), static_cast<int16_t>(handles[3]), out, 39), RAVO_E_TRANSFER);
    EXPECT_EQ(RavoReadFile(device.session(), device.state(), static_cast<int16_t>(handles[3]), out, 40), 40);
    EXPECT_EQ(close(handles[2]), 1);
    EXPECT_EQ(close(handles[2]), RAVO_E_FILE_HANDLE);
    // A closed record answers differently by call: a second close gives RAVO_E_FILE_HANDLE, a read
    // gives RAVO_E_BLOCK.
    EXPECT_EQ(RavoReadFile(device.session(), device.state(), static_cast<int16_t>(handles[2]), out, 40), RAVO_E_BLOCK);
    EXPECT_EQ(close(-1), RAVO_E_FILE_HANDLE);

    const int32_t h = RavoCreateFile(device.session(), device.state(), &maxSize, &created);
    ASSERT_EQ(h, handles[2]) << "the lowest free record";
    EXPECT_EQ(RavoReadFile(device.session(), device.state(), static_cast<int16_t>(h), out, 40), RAVO_E_NOT_SERVED);
    ASSERT_EQ(RavoWriteFile(device.session(), device.state(), static_cast<int16_t>(h), out, 2), 2);
    // A created handle is good for one write; the second gets the answer that reading a closed
    // record gave above.
    EXPECT_EQ(RavoWriteFile(device.session(), device.state(), static_cast<int16_t>(h), out, 2), RAVO_E_BLOCK);
}

TEST_F(FormattedDevice, RenameKeepsTheAttributeAndRefusesAnExistingName) {
    ASSERT_EQ(WriteNewFile(device, "OLD ", 5, Pattern(30)), 30);
    ASSERT_EQ(WriteNewFile(device, "TAKE", 6, {}), 0);
    ASSERT_EQ(attribute("OLD ", 5, 1), 1);

    int32_t h = open("OLD ", 5);
    FileEntry taken = Entry("TAKE", 6);
    EXPECT_EQ(RavoReNameFile(device.session(), device.state(), static_cast<int16_t>(h), &taken), RAVO_E_CHECK);
    EXPECT_EQ(close(h), RAVO_E_FILE_HANDLE) << "the refused rename freed the handle";

    // The refused rename used up the handle, so the file has to be opened again.
    h = open("OLD ", 5);
    FileEntry addFile = Entry("NEW ", 100);
    // Unlike the clash with an existing name, a refused extension leaves the handle open: the next
    // rename uses the same h and succeeds.
    EXPECT_EQ(RavoReNameFile(device.session(), device.state(), static_cast<int16_t>(h), &addFile), RAVO_E_NAME);
    FileEntry renamed = Entry("new ", 9);
    ASSERT_EQ(RavoReNameFile(device.session(), device.state(), static_cast<int16_t>(h), &renamed), 1);
    EXPECT_EQ(close(h), RAVO_E_FILE_HANDLE);
    // The renamed file keeps its place ahead of TAKE.6, so listed(1) below is still the file whose
    // attribute was set.
    EXPECT_EQ(Listing(device), (std::vector<std::string>{"NEW .9", "TAKE.6"}));
    EXPECT_EQ(listed(1).attribute, 1);
    EXPECT_EQ(ReadWholeFile(device, "NEW ", 9).content, Pattern(30));

    FileEntry created = Entry("MADE", 1);
    int16_t maxSize = 0;
    h = RavoCreateFile(device.session(), device.state(), &maxSize, &created);
    // NEW .9 exists by now, yet the answer is RAVO_E_ADDRESS and not RAVO_E_CHECK: the missing
    // entry of the created file decides first.
    EXPECT_EQ(RavoReNameFile(device.session(), device.state(), static_cast<int16_t>(h), &renamed), RAVO_E_ADDRESS)
        << "a created, never opened handle";
}

TEST_F(FormattedDevice, AttributesOfFilesAndDirectories) {
    ASSERT_EQ(WriteNewFile(device, "KEEP", 1, Pattern(3)), 3);
    uint8_t dir[4] = {'D', 'I', 'R', ' '};
    ASSERT_EQ(RavoDirectoryMR(device.session(), device.state(), 0, dir), 1);

    // The accepted values depend on the kind of entry: here 2 is refused for a file and 1 for a
    // directory, while the reverse is accepted below.
    EXPECT_EQ(attribute("KEEP", 1, 2), RAVO_E_JOB);
    EXPECT_EQ(attribute("DIR ", 127, 1), RAVO_E_JOB);
    EXPECT_EQ(attribute("GONE", 1, 1), RAVO_E_ADDRESS);
    ASSERT_EQ(attribute("KEEP", 1, 1), 1);
    // Setting a value that is already set also answers 1.
    ASSERT_EQ(attribute("KEEP", 1, 1), 1);
    ASSERT_EQ(attribute("DIR ", 127, 2), 1);
    EXPECT_EQ(listed(1).attribute, 1);
    EXPECT_EQ(listed(2).attribute, 2);

    FileEntry keep = Entry("KEEP", 1);
    EXPECT_EQ(RavoDeleteFile(device.session(), device.state(), &keep), RAVO_E_PROTECTED);
    ASSERT_EQ(RavoDirectoryMR(device.session(), device.state(), 1, dir), 1) << "a flagged directory is removable";
    // Attribute 1 blocked the deletion above; writing 0 clears it, and the same delete call then
    // succeeds.
    ASSERT_EQ(attribute("KEEP", 1, 0), 1);
    EXPECT_EQ(RavoDeleteFile(device.session(), device.state(), &keep), 1);
    EXPECT_EQ(Listing(device), std::vector<std::string>{});
}

}  // namespace
}  // namespace filestruct_test
