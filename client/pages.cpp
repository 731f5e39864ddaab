#include "ravo_client/pages.h"

#include "ravo_client/errors.h"
#include "ravo_client/progress.h"
#include "ravo_client/session.h"
#include "ravo_client/vocabulary.h"

namespace ravo_client {

namespace {

constexpr uint8_t kReadMemoryCommand = 0xF0;
constexpr int kCounterBytes = 8;  // memory type 6 reads them after the page
constexpr int16_t kDataMemory = 0;
constexpr int16_t kStatusMemory = 1;

std::vector<PageImage> ReadPagesStreamed(Session &session, int memoryType, int first, int last, int pageLength,
                                         ProgressStep &step) {
    Require(RavoAccess(session.handle(), session.state()), "selecting the device", 1, Layer::Network);
    const auto address = static_cast<uint16_t>(first * pageLength);
    std::vector<uint8_t> command = {kReadMemoryCommand, static_cast<uint8_t>(address & 0xFF)};
    // One-page memory takes one address byte.
    if (memoryType != kEepromOnePage) command.push_back(static_cast<uint8_t>(address >> 8));
    Require(RavoBlockStream(session.handle(), command.data(), static_cast<int16_t>(command.size())),
            "sending the read command", 0, Layer::Network);
    std::vector<PageImage> pages;
    for (int page = first; page <= last; ++page) {
        PageImage image;
        image.page = page;
        image.bytes.assign(static_cast<std::size_t>(pageLength), 0xFF);
        Require(RavoBlockStream(session.handle(), image.bytes.data(), static_cast<int16_t>(pageLength)),
                "reading page " + std::to_string(page), 0, Layer::Network);
        pages.push_back(std::move(image));
        step.advance(static_cast<long>(pages.size()));
    }
    return pages;
}

std::vector<PageImage> ReadPagesByPage(Session &session, int memoryType, int first, int last, int16_t mode,
                                       ProgressStep &step) {
    std::vector<PageImage> pages;
    const bool counted = HasPageCounters(memoryType) && mode == kDataMemory;
    const bool redirectable = (memoryType == kEpromPagedStatus || memoryType == kEpromSmall) && mode == kDataMemory;
    for (int page = first; page <= last; ++page) {
        uint8_t buffer[64] = {0};
        const std::string what = std::string("reading ") + (mode ? "status page " : "page ") + std::to_string(page);
        const int32_t count = Require(
            RavoExtendedReadPage(session.handle(), session.state(), static_cast<int16_t>(page), buffer, mode), what,
            1, Layer::Network);
        PageImage image;
        image.page = page;
        const int dataBytes = counted ? static_cast<int>(kPageBytes) : count;
        image.bytes.assign(buffer, buffer + dataBytes);
        if (counted) {
            const uint8_t *counter = buffer + kPageBytes;
            image.counter = static_cast<long>(counter[0] | (counter[1] << 8) | (counter[2] << 16) |
                                              (static_cast<uint32_t>(counter[3]) << 24));
        }
        // The page read stores the page that replaces this one after its bytes.
        if (redirectable && buffer[count] != 0) image.redirectedTo = buffer[count];
        pages.push_back(std::move(image));
        step.advance(static_cast<long>(pages.size()));
    }
    static_assert(kPageBytes + kCounterBytes + 1 <= 64, "the page buffer holds a page, its counter and one byte more");
    return pages;
}

}  // namespace

bool ReadsAsStream(int memoryType) {
    return memoryType == kNvram || memoryType == kEepromOnePage || memoryType == kEeprom;
}

std::vector<PageImage> ReadPages(Session &session, int memoryType, int first, int last, int pageLength, bool status) {
    const std::string what = std::string("reading ") + (status ? "the status memory of " : "") +
                             (session.current() ? RomText(*session.current()) : "the device");
    ProgressStep step(session.progress(), what, last - first + 1, "page");
    return !status && ReadsAsStream(memoryType)
               ? ReadPagesStreamed(session, memoryType, first, last, pageLength, step)
               : ReadPagesByPage(session, memoryType, first, last, status ? kStatusMemory : kDataMemory, step);
}

std::vector<uint8_t> ReadMemoryImage(Session &session, bool status) {
    const RavoFamilySpec family = session.familySpec();
    const int count = status ? family.statusPageCount : family.pageCount;
    const int length = status ? family.statusPageLength : family.pageLength;
    std::vector<uint8_t> memory;
    if (count == 0) return memory;
    for (const PageImage &image : ReadPages(session, family.memoryType, 0, count - 1, length, status)) {
        memory.insert(memory.end(), image.bytes.begin(), image.bytes.end());
    }
    return memory;
}

FamilyDescription SplitDescription(const char *text) {
    FamilyDescription out;
    std::string rest = text;
    const std::size_t first = rest.find(',');
    out.part = rest.substr(0, first);
    if (first == std::string::npos) return out;
    rest = rest.substr(first + 1);
    const std::size_t second = rest.find(',');
    out.variant = rest.substr(0, second);
    if (second != std::string::npos) out.kind = rest.substr(second + 1);
    return out;
}

FamilyRecord DescribeCurrent(Session &session) { return DescribeCurrent(session.handle(), session.state()); }

FamilyRecord DescribeCurrent(int32_t handle, void *state) {
    FamilyRecord record;
    record.known = RavoGetFamilySpec(handle, state, &record.familySpec) == RAVO_OK &&
                   GetFamilySpec(handle, state, &record.properties) == RAVO_OK;
    record.familySpec.description[sizeof record.familySpec.description - 1] = '\0';
    if (record.known) record.description = SplitDescription(record.familySpec.description);
    return record;
}

std::string FamilyText(const FamilyRecord &record) {
    if (!record.known) return "family not known";
    return record.description.kind + " (" + record.description.part + ")";
}

}  // namespace ravo_client
