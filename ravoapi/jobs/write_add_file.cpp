// RavoWriteAddFile: records content bytes of an add-file in the program job,
// appended after the last written byte or placed at an offset (ANDed into
// what the position already holds, as an EPROM bit can only become 0).
#include "dispatch/current_device.h"
#include "dispatch/device_check.h"
#include "dispatch/port_records.h"
#include "filestruct/file_handles.h"
#include "jobs/add_file.h"
#include "jobs/job_pages.h"
#include "ravoapi.h"

namespace ravo {
namespace {

// Links a new page after the cursor's full page and moves the cursor there.
int32_t TakeNewPage(int32_t handle, void *buffer, AddFileSpace &space, AddFileCursor &cursor) {
    uint8_t next = 0;
    uint8_t second = 0;
    space.room -= kContentPerPage;
    if (space.room < 0 || FirstFreePages(space.bitmap, next, second, space.maxPage) != 0) return RAVO_E_REDIRECTED;
    const int32_t r = JobSetByte(handle, buffer, cursor.page, kAddFileLinkByte, next, kJobSetValue);
    if (r != 1) return r;
    MarkPage(handle, buffer, next, kMarkUsed, space.bitmap);
    cursor.page = next;
    cursor.position = 1;
    return 1;
}

// Goes on position by position, lengthening the chain, until the cursor
// stands at offset.
int32_t AdvanceTo(int32_t handle, void *buffer, int offset, AddFileSpace &space, AddFileCursor &cursor) {
    while (cursor.offset < offset) {
        if (cursor.position == kFullPosition) {
            const int32_t r = TakeNewPage(handle, buffer, space, cursor);
            if (r != 1) return r;
        } else {
            ++cursor.position;
            ++cursor.offset;
        }
    }
    return 1;
}

int32_t RecordBytes(int32_t handle, void *buffer, const uint8_t *data, int16_t length, int16_t andFlag,
                    AddFileSpace &space, AddFileCursor &cursor) {
    int written = 0;
    for (;;) {
        MarkPage(handle, buffer, cursor.page, kMarkUsed, space.bitmap);
        for (; cursor.position < kFullPosition; ++cursor.position) {
            const int32_t r = JobSetByte(handle, buffer, cursor.page, cursor.position, data[written], andFlag);
            if (r != 1) return r;
            if (++written == length) return 1;
        }
        const int32_t r = TakeNewPage(handle, buffer, space, cursor);
        if (r != 1) return r;
    }
}

// The checks of the open-file record; RAVO_OK when it names an open add-file.
int32_t CheckRecord(const PortRecord &record, int16_t file) {
    const bool internal = record.internalDirOp != 0 && file == kDirectoryMRRecord;
    if (!IsApplicationHandle(file) && !internal) return RAVO_E_FILE_HANDLE;
    const FileHandle &open = record.fileHandles[file];
    if (!InUse(open)) return RAVO_E_BLOCK;
    if (open.extension != kAddFileExtension) return RAVO_E_JOB;
    if (open.pageCount != 0) return RAVO_E_TERMINATED;
    return 1;
}

int32_t FindPosition(int32_t handle, void *buffer, FileHandle &open, int16_t mode, int16_t offset, int16_t length,
                     AddFileSpace &space, AddFileCursor &cursor) {
    if (open.openedForRead == 1) return LocateInChain(handle, buffer, open, mode, offset, space.maxPage, cursor);
    const int32_t r = MakeAddFileEntry(handle, buffer, open, length, space, cursor);
    // From now on the file has its entry and first page: a repeated write
    // must find them rather than make a second entry.
    if (r == 1) open.openedForRead = 1;
    return r;
}

int32_t RecordWrite(int32_t handle, void *buffer, FileHandle &open, uint8_t maxPage, int16_t mode, int16_t offset,
                    const uint8_t *data, int16_t length) {
    AddFileSpace space;
    space.maxPage = maxPage;
    int32_t r = ReadBitmap(handle, buffer, space.bitmap);
    if (r < 0) return r;
    space.room = FreeBytes(handle, buffer, space.bitmap);
    if (space.room < 0) return space.room;

    AddFileCursor cursor;
    r = FindPosition(handle, buffer, open, mode, offset, length, space, cursor);
    if (r != 1) return r;
    if (mode == kLengthenMode) r = AdvanceTo(handle, buffer, offset, space, cursor);
    const int16_t andFlag = mode == kAppendMode ? kJobSetValue : kJobAndValue;
    if (r == 1) r = RecordBytes(handle, buffer, data, length, andFlag, space, cursor);
    if (r == 1) r = WriteBitmap(handle, buffer, space.bitmap);
    return r < 0 ? r : 1;
}

}  // namespace
}  // namespace ravo

using namespace ravo;

int32_t RavoWriteAddFile(int32_t session, void *state, int16_t file, int16_t mode, int16_t offset,
                         const uint8_t *data, int16_t length) {
    RavoFamilyProperties props{};
    PortRecord *record = nullptr;
    const int32_t ready = CheckFileOperation(session, state, kCheckWrite, props, record);
    if (ready != RAVO_OK) return ready;
    if (!IsEpromMemory(props.memoryType)) return RAVO_E_NO_JOB;
    if (JobAreaOf(session, state) == nullptr) return RAVO_E_JOB;
    int32_t r = CheckRecord(*record, file);
    if (r != 1) return r;
    r = CheckRecordDevice(session, state, *record, file);
    if (r != RAVO_OK) return r;
    if (length < 0 || (length > 0 && data == nullptr) || (mode != kAppendMode && offset < 0)) return RAVO_E_TRANSFER;
    if (length == 0) return 0;

    // A failed write leaves the job and the open-file record as they were
    // before the call: a link recorded before the failure would otherwise
    // lead to a page for which the job holds nothing, which no run marks
    // used and a run may give to a moved packet.
    FileHandle &open = record->fileHandles[file];
    const FileHandle openBefore = open;
    JobArea *job = JobAreaOf(session, state);
    const JobArea jobBefore = *job;
    r = RecordWrite(session, state, open, props.maxPage, mode, offset, data, length);
    if (r == 1) return length;
    *job = jobBefore;
    open = openBefore;
    return r;
}
