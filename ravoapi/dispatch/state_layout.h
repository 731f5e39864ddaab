// Byte layout of the caller's state buffer: the one place that knows where
// each field lives. Every record is made of bytes only (alignment 1), so it can
// be laid over any caller pointer; 16-bit fields are read and written through
// Load16/Store16 in the machine's byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dispatch/page_format.h"
#include "ravoapi.h"
#include "trel/commands.h"

namespace ravo {

inline uint16_t Load16(const uint8_t (&field)[2]) {
    uint16_t value;
    std::memcpy(&value, field, sizeof value);
    return value;
}

inline void Store16(uint8_t (&field)[2], uint16_t value) { std::memcpy(field, &value, sizeof value); }

constexpr uint16_t kStateMagic = 0x5AA5;
constexpr int kPortSlots = 16;
constexpr int kFileHandleRecords = 5;  // 0-3 for the application, 4 for RavoDirectoryMR
constexpr int kDirectoryMRRecord = 4;
constexpr int kMaxDirDepth = 10;
constexpr int kJobPages = kDevicePages;
constexpr uint8_t kFreeSlot = 0xFF;

// Open-file record and lookup locator (12 bytes).
struct FileHandle {
    uint8_t name[4];  // byte 0 not 0: record in use
    uint8_t extension;
    uint8_t startPage;
    uint8_t pageCount;
    uint8_t attribute;
    uint8_t entryPage;
    uint8_t entryOffset;
    uint8_t openedForRead;
    uint8_t prevEntryPage;
};

// One level of the current directory path (6 bytes).
struct DirPathLevel {
    uint8_t name[4];
    uint8_t startPage;
    uint8_t attribute;
};

struct PortRecord {
    uint8_t lastDiscrepancy;
    uint8_t crc8Acc;
    uint8_t crc16Acc[2];
    uint8_t currentRom[kRomBytes];
    uint8_t lastFamilyDiscrepancy;
    uint8_t autoOverdrive;
    uint8_t lastDeviceFound;
    uint8_t listPosition;
    FileHandle fileHandles[kFileHandleRecords];
    uint8_t dirDepth;
    DirPathLevel dirPath[kMaxDirDepth];  // level d at dirPath[d - 1]
    uint8_t pathRom[kRomBytes];
    uint8_t internalDirOp;
    uint8_t chainPage;
    uint8_t lastReadPage;
    uint8_t chainBytes[2];
    uint8_t pagesWritten;
    // Bit h set: open-file record h (0 to 3) was opened on a device that the
    // port's file operations have left since (pathRom moved on); the record
    // can then only be closed. Byte 151, unused by the fields above.
    uint8_t staleHandles;
    uint8_t pageRetries;
    uint8_t continueRead;
};

// Pending state of one page in a program job (35 bytes).
struct JobPageRecord {
    uint8_t status;  // bits 0-5 what is pending, bit 6 read mark, bit 7 keep mark
    uint8_t length;
    uint8_t image[kMaxPagePacketLength];  // page bytes 1 to 29
    uint8_t changeMask[4];  // changed page bytes (pending 3, 4), or the read fingerprint
};

struct JobArea {
    uint8_t jobRom[kRomBytes];
    uint8_t jobBitmap[kBitmapBytes];
    uint8_t jobBaseBitmap[kBitmapBytes];
    JobPageRecord jobPages[kJobPages];
};

struct PortSlot {
    uint8_t portType;
    uint8_t portNumber;
};

// Header and port records: the first 2500 bytes, which any operation may touch.
struct StateBuffer {
    uint8_t jobActive;
    uint8_t unused1;
    uint8_t stateMagic[2];
    PortSlot slots[kPortSlots];
    PortRecord records[kPortSlots];
};

// The job area follows the header and port records.
constexpr std::size_t kJobAreaOffset = RAVO_STATE_SIZE;

static_assert(sizeof(FileHandle) == 12);
static_assert(sizeof(DirPathLevel) == 6);
static_assert(sizeof(PortRecord) == 154);
static_assert(offsetof(PortRecord, currentRom) == 4);
static_assert(offsetof(PortRecord, listPosition) == 15);
static_assert(offsetof(PortRecord, fileHandles) == 16);
static_assert(offsetof(PortRecord, dirDepth) == 76);
static_assert(offsetof(PortRecord, dirPath) == 77);
static_assert(offsetof(PortRecord, pathRom) == 137);
static_assert(offsetof(PortRecord, internalDirOp) == 145);
static_assert(offsetof(PortRecord, chainBytes) == 148);
static_assert(offsetof(PortRecord, pagesWritten) == 150);
static_assert(offsetof(PortRecord, staleHandles) == 151);
static_assert(offsetof(PortRecord, pageRetries) == 152);
static_assert(offsetof(PortRecord, continueRead) == 153);
static_assert(sizeof(JobPageRecord) == 35);
static_assert(sizeof(JobArea) == 9032);
static_assert(offsetof(JobArea, jobPages) == 72);
static_assert(offsetof(StateBuffer, slots) == 4);
static_assert(offsetof(StateBuffer, records) == 36);
static_assert(sizeof(StateBuffer) == RAVO_STATE_SIZE);
static_assert(kJobAreaOffset + sizeof(JobArea) == RAVO_STATE_SIZE_WITH_JOBS);

}  // namespace ravo
