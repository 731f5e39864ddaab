/*
 * Gathers the page bitmap from whichever of three places holds it into one array where 1 means
 * used. ReadDeviceBitmap chooses by memory type first, then by the flag in the root, and finally
 * clears the bits past the last page. A failed read or a wrong shape leaves the bits incomplete,
 * so callers test readable() before trusting them. Reading and repair both split the bitmap file
 * with BitmapFileSpan, so their packets cover the same bytes.
 */
#include "device_bitmap.h"

#include "ravo_client/vocabulary.h"
#include "trel/file_format.h"

namespace ravo_check {

namespace {

using ravo::kBitmapBytes;

int BitmapBytesOf(int pageCount) { return (pageCount + 7) / 8; }

// Clears the bits of pages the device does not have.
void ClearPastTheEnd(std::array<uint8_t, kBitmapBytes> &bits, int pageCount) {
    // The last byte is copied whole, so it can bring in set bits for absent pages: with 20 pages,
    // bits 20 to 23 come along in byte 2.
    for (int page = pageCount; page < ravo::kDevicePages; ++page) ravo::MarkPageFree(bits.data(), page);
}

// The bitmap file: one packet of the bitmap bytes and a continuation byte 0,
// or, for more than a packet holds, a full packet linked to a second one.
void ReadBitmapFile(DevicePages &pages, int firstPage, DeviceBitmap &bitmap) {
    const int total = BitmapBytesOf(pages.pageCount());
    int page = firstPage;
    for (int index = 0; bitmap.readable(); ++index) {
        const BitmapSpan span = BitmapFileSpan(pages.pageCount(), index);
        uint8_t packet[kMaxPagePacketLength];
        const int32_t length = pages.packet(page, packet);
        // Recorded before the checks, so that a page that fails is still claimed for the bitmap
        // and can be named in the problem.
        bitmap.filePages.push_back(page);
        if (length < 0) {
            bitmap.failure = length;
            return;
        }
        const bool last = span.first + span.count >= total;
        const uint8_t next = length > 0 ? packet[length - 1] : 0;
        // The link must agree with the size: 0 on the last packet, nonzero before it. An empty
        // packet fails on its length.
        if (length != span.count + 1 || (last ? next != 0 : next == 0)) {
            bitmap.damaged = true;
            return;
        }
        for (int i = 0; i < span.count; ++i) bitmap.bits[Index(span.first + i)] = packet[i];
        if (last) return;
        page = next;
    }
}

// EPROM: a used mark programmed (0) for each page in use.
void ReadUsedMarks(DevicePages &pages, DeviceBitmap &bitmap) {
    const int type = pages.family().memoryType;
    uint8_t status[kPageReadBufferBytes];
    if (ravo_client::HasSmallStatus(type)) {
        const int32_t r = pages.page(0, ravo::kStatusMemory, status);
        if (r < 1) {
            // A short read needs its own failure code, because an r of 0 would pass as readable.
            bitmap.failure = r < 0 ? r : RAVO_E_TRANSFER;
            return;
        }
        bitmap.bits[0] = ravo::SmallStatusUsedMarks(status[0]);
        return;
    }
    const int bytes = BitmapBytesOf(pages.pageCount());
    for (int i = 0; i * ravo::kStatusPageBytes < bytes; ++i) {
        const int32_t r = pages.page(pages.family().bitmapPage + i, ravo::kStatusMemory, status);
        if (r < ravo::kStatusPageBytes) {
            bitmap.failure = r < 0 ? r : RAVO_E_TRANSFER;
            return;
        }
        // The last status page may reach past the bitmap, hence the second bound. Inverting turns
        // a programmed 0 into used: 0xFE becomes 0x01.
        for (int k = 0; k < ravo::kStatusPageBytes && i * ravo::kStatusPageBytes + k < bytes; ++k)
            bitmap.bits[Index(i * ravo::kStatusPageBytes + k)] = static_cast<uint8_t>(~status[k]);
    }
}

}  // namespace

bool DeviceBitmap::used(int page) const { return ravo::PageMarkedUsed(bits.data(), page); }

// With 29-byte packets, 256 pages need 32 bytes: index 0 gives {0, 28}, index 1 gives {28, 4}. An
// index past the last packet gives no positive count.
BitmapSpan BitmapFileSpan(int pageCount, int index) {
    const int total = BitmapBytesOf(pageCount);
    const int perPacket = kMaxPagePacketLength - 1;
    const int first = index * perPacket;
    return {first, total - first < perPacket ? total - first : perPacket};
}

// Except on EPROM, root is read at fixed offsets, so both callers first check rootLength against
// kFirstPacketMin.
DeviceBitmap ReadDeviceBitmap(DevicePages &pages, const uint8_t *root, int rootLength) {
    DeviceBitmap bitmap;
    if (ravo_client::IsEpromMemory(pages.family().memoryType)) {
        bitmap.place = DeviceBitmap::Place::UsedMarks;
        ReadUsedMarks(pages, bitmap);
    } else if (root[ravo::kRootBitmapFlags] & ravo::kHeaderBitmapFlag) {
        bitmap.place = DeviceBitmap::Place::RootHeader;
        if (pages.family().maxPage > ravo::kMaxHeaderBitmapPage || rootLength < ravo::kHeaderSize) {
            bitmap.damaged = true;
        } else {
            for (int i = 0; i < ravo::kHeaderBitmapBytes; ++i) bitmap.bits[Index(i)] = root[ravo::kHeaderBitmap + i];
        }
    } else {
        bitmap.place = DeviceBitmap::Place::BitmapFile;
        ReadBitmapFile(pages, root[ravo::kRootBitmapFilePage], bitmap);
    }
    ClearPastTheEnd(bitmap.bits, pages.pageCount());
    return bitmap;
}

}  // namespace ravo_check
