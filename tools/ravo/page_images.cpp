/*
 * Reads a run of pages by one of two routes, chosen from the memory type and the status flag. The
 * streamed route selects the device once, sends one start address and takes the pages in sequence;
 * the other makes a separate driver call for each page and also picks up what follows the data, a
 * counter or a redirection. Both routes throw through Require at the first failure, so the pages
 * read until then are lost to the caller.
 */
#include "page_images.h"

#include <string>

#include "errors.h"

namespace ravo_tool {

namespace {

// Memory types without a page read of their own (1, 5, 7) are read with the
// plain memory read command, which streams from the address on.
std::vector<PageImage> ReadPagesStreamed(Session &session, int memoryType, int first, int last, int pageLength,
                                         Progress *progress) {
    Require(RavoAccess(session.handle(), session.state()), "selecting the device", 1, Layer::Network);
    // Byte address of the first page: page 3 with 32-byte pages starts at 96, sent as 0x60 and
    // then 0x00. Type 5 gets the low byte only.
    uint16_t address = static_cast<uint16_t>(first * pageLength);
    std::vector<uint8_t> command = {0xF0, static_cast<uint8_t>(address & 0xFF)};
    if (memoryType != 5) command.push_back(static_cast<uint8_t>(address >> 8));
    Require(RavoBlockStream(session.handle(), command.data(), static_cast<int16_t>(command.size())),
            "sending the read command", 0, Layer::Network);
    std::vector<PageImage> pages;
    for (int page = first; page <= last; ++page) {
        PageImage image;
        image.page = page;
        // The buffer goes out as 0xFF and holds the page when the call returns. No address is sent
        // again, so the pages must be taken in order without a gap.
        image.bytes.assign(static_cast<std::size_t>(pageLength), 0xFF);
        Require(RavoBlockStream(session.handle(), image.bytes.data(), static_cast<int16_t>(pageLength)),
                "reading page " + std::to_string(page), 0, Layer::Network);
        pages.push_back(std::move(image));
        if (progress) progress->set(static_cast<long>(pages.size()));
    }
    return pages;
}

std::vector<PageImage> ReadPagesByPage(Session &session, int memoryType, int first, int last, int mode,
                                       Progress *progress) {
    std::vector<PageImage> pages;
    for (int page = first; page <= last; ++page) {
        // Starts as zeros, so trailing bytes the call does not write read as 0.
        uint8_t buffer[64] = {0};
        std::string what = std::string("reading ") + (mode ? "status page " : "page ") + std::to_string(page);
        int32_t count = Require(RavoExtendedReadPage(session.handle(), session.state(), static_cast<int16_t>(page),
                                                     buffer, static_cast<int16_t>(mode)),
                                what, 1, Layer::Network);
        PageImage image;
        image.page = page;
        // For type 6 the data is the first 32 bytes and the counter follows it, so the returned
        // count is not used as the data length.
        int dataBytes = memoryType == 6 && mode == 0 ? 32 : count;
        image.bytes.assign(buffer, buffer + dataBytes);
        if (memoryType == 6 && mode == 0) {
            // Low byte first: 01 02 00 00 gives 513. The top byte is made unsigned before the
            // shift so that it cannot run into a sign bit.
            image.counter = static_cast<long>(buffer[32] | (buffer[33] << 8) | (buffer[34] << 16) |
                                              (static_cast<uint32_t>(buffer[35]) << 24));
        }
        // The byte just after the data holds the redirection; zero means none and leaves
        // redirectedTo at -1.
        if ((memoryType == 3 || memoryType == 4) && mode == 0 && buffer[count] != 0) image.redirectedTo = buffer[count];
        pages.push_back(std::move(image));
        if (progress) progress->set(static_cast<long>(pages.size()));
    }
    return pages;
}

}  // namespace

std::vector<PageImage> ReadPages(Session &session, int memoryType, int first, int last, int pageLength, bool status,
                                 Progress *progress) {
    // Status memory goes page by page for every type, also for those whose data is streamed.
    bool streamed = !status && (memoryType == 1 || memoryType == 5 || memoryType == 7);
    return streamed ? ReadPagesStreamed(session, memoryType, first, last, pageLength, progress)
                    : ReadPagesByPage(session, memoryType, first, last, status ? 1 : 0, progress);
}

}  // namespace ravo_tool
