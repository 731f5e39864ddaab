/**
 * @file ravoapi.h
 * @brief Public interface of the ravoapi library: sessions on a port, device
 *        search and selection, page and packet transfers, the on-device file
 *        structure and EPROM program jobs for devices on a Trel bus.
 *
 * Conventions:
 * - Every operation returns a signed 16-bit result carried in an int32_t
 *   (sign-extended): 1 for done, or a positive count, byte or bit; 0 for not
 *   found, not done or no; a negative RAVO_E_* code for failures. The session
 *   starts return the 32-bit handle (0 on failure), RavoCRC the unsigned check
 *   value, RavoFirstFile returns RAVO_FILE_DELIVERED when it delivered a record.
 * - Small numbers (bytes, bits, pages, lengths, modes, flags) are int16_t.
 * - A session handle is 32 bits: bits 0-3 the port number, bits 4-7 the port
 *   type, higher bits belong to the driver module.
 * - Network, file and job operations take the caller's state buffer second:
 *   at least RAVO_STATE_SIZE bytes, or RAVO_STATE_SIZE_WITH_JOBS bytes for an
 *   application that uses program jobs or add-files. The library lays it out
 *   and initialises it on first use; clearing it resets all state.
 */
#ifndef RAVOAPI_H
#define RAVOAPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(RAVO_BUILDING_LIBRARY)
#define RAVO_API __attribute__((visibility("default")))
#else
#define RAVO_API
#endif

/** @name Sizes of the caller's state buffer */
/**@{*/
#define RAVO_STATE_SIZE 2500            /**< header and sixteen port records */
#define RAVO_STATE_SIZE_WITH_JOBS 11532 /**< plus the program-job area */
/**@}*/

/** @name Port types */
/**@{*/
#define RAVO_PORT_TYPE_SERIAL 1 /**< passive adapter on a serial port */
/**@}*/

/** @name Result codes
 * The meaning of a code depends a little on the layer that answers it; the
 * text after each name gives every meaning it has in this library.
 */
/**@{*/
#define RAVO_OK 1
#define RAVO_FILE_DELIVERED 204 /**< RavoFirstFile delivered a record */
#define RAVO_E_PORT (-1)        /**< port not set up; no session could be started; check failure passed on */
#define RAVO_E_FAMILY (-2)      /**< family not in the table, current number unreadable, or access not allowed */
#define RAVO_E_UNSUPPORTED (-3) /**< unsupported operation, level or speed; damaged structure or read still failing */
#define RAVO_E_TRANSFER (-4)    /**< page beyond the device, selection or transfer failed, bad packet; buffer too short */
#define RAVO_E_TOO_LONG (-5)    /**< packet longer than the caller's maximum; all open-file records in use */
#define RAVO_E_ADDRESS (-6)     /**< address past the device's memory; name not in the directory */
#define RAVO_E_CHECK (-7)       /**< check code or echo wrong; name already exists */
#define RAVO_E_BLOCK (-8)       /**< block longer than 1024 bytes; file handle not open */
#define RAVO_E_NOT_SERVED (-9)  /**< memory type not served, no current number, or device check refused */
#define RAVO_E_REDIRECTED (-10) /**< page redirected; not enough free pages */
#define RAVO_E_PROGRAM (-11)    /**< EPROM byte cannot take the value; packet write failed and may be repeated */
#define RAVO_E_SLOT (-12)       /**< slot characters not all written or echoed; write to a handle opened for reading */
#define RAVO_E_JOB (-13)        /**< entry missing, bad kind or operation value, no job area, programming failure */
#define RAVO_E_NAME (-14)       /**< name or extension invalid */
#define RAVO_E_PROTECTED (-15)  /**< file protected by its attribute */
#define RAVO_E_FILE_HANDLE (-16)/**< file handle not 0 to 3, or not open when closed */
#define RAVO_E_PACKET (-17)     /**< port not set up or another packet failure; overdrive selection block short */
#define RAVO_E_PATH (-18)       /**< bad directory path */
#define RAVO_E_NOT_EMPTY (-19)  /**< directory not empty */
#define RAVO_E_TOO_DEEP (-20)   /**< directory too deep */
#define RAVO_E_NO_JOB (-21)     /**< write to an EPROM device without a program job for it */
#define RAVO_E_PLACEMENT (-22)  /**< a page of a program job cannot be placed */
#define RAVO_E_TERMINATED (-24) /**< add-file already terminated */
#define RAVO_E_SESSION (-200)   /**< no port record in the state buffer, or the session is not valid */
#define RAVO_E_NO_DRIVER (-201) /**< no driver module loaded for the port type, or the entry is missing */
/**@}*/

/** The caller's record of the file operations (40 bytes). */
typedef struct FileEntry {
    uint8_t name[4];    /**< 4 characters, padded with spaces */
    uint8_t extension;  /**< 0-99 files, 100 add-file, 101 counter file, 127 directory */
    uint8_t startPage;  /**< first page of the file or directory */
    uint8_t pageCount;  /**< pages of the file; 0 for a directory */
    uint8_t attribute;  /**< 0; 1 protected file; 2 flagged directory */
    uint8_t bitmap[32]; /**< page bitmap (listings); counter bytes (counter files) */
} FileEntry;

/** Maximum depth of the current directory below the root. */
#define RAVO_MAX_DEPTH 10

/** A directory path for RavoChangeDirectory. */
typedef struct DirectoryPath {
    uint8_t count;         /**< number of names */
    uint8_t origin;        /**< '\\' from the root, '.' from the current directory */
    uint8_t names[255][4]; /**< names; ".." the parent, ". " the directory itself */
} DirectoryPath;

/** Family properties filled by GetFamilySpec (6 bytes; byte 0 is not written). */
typedef struct RavoFamilyProperties {
    uint8_t unused;
    uint8_t maxPage;          /**< highest data page number */
    uint8_t memoryType;       /**< 0 to 9 */
    uint8_t bitmapPage;       /**< page of the bitmap outside the root, 0 if none */
    uint8_t maxStatusPage;    /**< highest status-memory page number */
    uint8_t overdriveCapable; /**< 1 when the device answers at overdrive speed */
} RavoFamilyProperties;

/** Family description filled by RavoGetFamilySpec (114 bytes; bytes 12-63 are not written). */
typedef struct RavoFamilySpec {
    uint16_t pageCount;        /**< number of data pages */
    uint16_t pageLength;       /**< bytes per data page */
    uint16_t statusPageCount;  /**< number of status-memory pages */
    uint16_t statusPageLength; /**< bytes per status-memory page */
    uint16_t overdriveCapable;
    uint16_t memoryType;
    uint8_t reserved[52];
    char description[50]; /**< "part,variant,kind", zero-terminated */
} RavoFamilySpec;

/** Adapter identification filled by RavoGetAdapterSpec (92 bytes). */
typedef struct RavoAdapterRecord {
    uint16_t zero;    /**< 0 */
    uint16_t kind;    /**< adapter kind 0 or 1 */
    uint16_t variant; /**< variant of kind 0: 0, 1 or 2; 0 for kind 1 */
    uint8_t reserved[58];
    char text[28]; /**< "models,compatible models,com", zero-terminated */
} RavoAdapterRecord;

/** Slot timing of the serial driver, read and written by RavoLine (16 bytes). */
typedef struct RavoLineRecord {
    char name[7];           /**< must be "SERPAS" */
    uint8_t direction;      /**< nonzero reads the driver's values, 0 writes them */
    uint8_t normalRow[3];   /**< speed 0: 1-slot character, 0-slot character, echo mask */
    uint8_t flexibleRow[3]; /**< speed 2, same order */
    int16_t chunkSize;      /**< slot characters per block write */
} RavoLineRecord;

/** Saved position of a device search (11 bytes), for RavoSearchState. */
typedef struct RavoSearchStateRecord {
    uint8_t currentRom[8];
    uint8_t lastDiscrepancy;
    uint8_t lastFamilyDiscrepancy;
    uint8_t lastDeviceFound;
} RavoSearchStateRecord;

/* ---- Library ---------------------------------------------------------- */

/** Writes the library's 38-byte version text (with its zero) to text; returns 1. */
RAVO_API int32_t Get_Version(char *text);

/** CRC-8 (kind 0) or CRC-16 (kind 1) of count bytes, continuing from start;
 *  -13 for any other kind. */
RAVO_API int32_t RavoCRC(int16_t count, const uint8_t *buffer, uint16_t start, int16_t kind);

/* ---- Sessions and driver forwarding ------------------------------------ */

/** Starts a session; selector bits 4-7 port type, bits 0-3 port number.
 *  Returns the handle, or -1 when no session could be started. */
RAVO_API int32_t RavoStartSession(int16_t portSelector);
/** Starts a session on port (port number) of portType; returns the handle,
 *  0 when the driver could not start one, -201 without a driver module. */
RAVO_API int32_t RavoExtendedStartSession(int16_t port, int16_t portType, void *options);
/** Ends a session after setting normal bus speed. */
RAVO_API int32_t RavoEndSession(int32_t session);
/** 1 when session is the current session of its port. */
RAVO_API int32_t RavoValidSession(int32_t session);
/** Writes the driver module's version text for portType to text. */
RAVO_API int32_t RavoGetTypeVersion(int16_t portType, char *text);

RAVO_API int32_t RavoSetup(int32_t session);
RAVO_API int32_t RavoPortSetup(int32_t session);
RAVO_API int32_t RavoClose(int32_t session);
RAVO_API int32_t RavoTouchReset(int32_t session);
RAVO_API int32_t RavoTouchBit(int32_t session, int16_t bit);
RAVO_API int32_t RavoTouchByte(int32_t session, int16_t byte);
RAVO_API int32_t RavoBlockStream(int32_t session, uint8_t *block, int16_t length);
RAVO_API int32_t RavoBlockIO(int32_t session, uint8_t *block, int16_t length);
RAVO_API int32_t RavoProgramPulse(int32_t session);
RAVO_API int32_t RavoLine(int32_t session, RavoLineRecord *line);
RAVO_API int32_t RavoTrelCom(int32_t session, int16_t operation, int16_t speed);
RAVO_API int32_t RavoTrelLevel(int32_t session, int16_t operation, int16_t level, int16_t primed);
RAVO_API int32_t RavoGetAdapterSpec(int32_t session, RavoAdapterRecord *record);

/** A search step of the port's driver (see RavoSearchFn in ravo_driver.h); -201 when it has none. */
RAVO_API int32_t RavoSearch(int32_t session, int32_t reserved, int16_t direction, int16_t readPair,
                            int16_t reservedToo);
RAVO_API int32_t RavoTransfer(int32_t session, int32_t a, int16_t b, int32_t c, int32_t d, int16_t e, int16_t f);
RAVO_API int32_t RavoGetTransfer(int32_t session, int32_t a, int32_t b, int16_t c, int16_t d);
RAVO_API int32_t RavoSendTransfer(int32_t session, int32_t a, int16_t b);
RAVO_API int32_t RavoSendSleep(int32_t session);
RAVO_API int32_t RavoLookForSleep(int32_t session, int16_t a);
RAVO_API int32_t RavoGetAck(int32_t session, int32_t a, int16_t b);
RAVO_API int32_t RavoSendAck(int32_t session, int32_t a, int16_t b);

/* ---- Search and current device ---------------------------------------- */

RAVO_API int32_t RavoFirst(int32_t session, void *state);
RAVO_API int32_t RavoNext(int32_t session, void *state);
RAVO_API int32_t RavoFirstAlarm(int32_t session, void *state);
RAVO_API int32_t RavoNextAlarm(int32_t session, void *state);
RAVO_API int32_t RavoFamilySearchSetup(int32_t session, void *state, int16_t family);
RAVO_API int32_t RavoSkipFamily(int32_t session, void *state);
/** Reads (rom[0] == 0) or sets the port's current registration number. */
RAVO_API int32_t RavoRom(int32_t session, void *state, int16_t rom[8]);
/** Saves (operation nonzero) or restores (0) the search position. */
RAVO_API int32_t RavoSearchState(int32_t session, void *state, int16_t operation, RavoSearchStateRecord *record);

/* ---- Selection -------------------------------------------------------- */

RAVO_API int32_t RavoAccess(int32_t session, void *state);
RAVO_API int32_t RavoOverAccess(int32_t session, void *state);
RAVO_API int32_t RavoStrongAccess(int32_t session, void *state);
RAVO_API int32_t RavoStrongAlarmAccess(int32_t session, void *state);
RAVO_API int32_t RavoAutoOverDrive(int32_t session, void *state, int16_t mode);

/* ---- Family table ----------------------------------------------------- */

RAVO_API int32_t GetFamilySpec(int32_t session, void *state, RavoFamilyProperties *properties);
RAVO_API int32_t RavoGetFamilySpec(int32_t session, void *state, RavoFamilySpec *deviceSpec);

/* ---- Pages, packets and EPROM programming ----------------------------- */

/** Reads the packet starting at page into buffer; returns its length. */
RAVO_API int32_t RavoReadPacket(int32_t session, void *state, int16_t page, uint8_t *buffer, int16_t maxLength);
/** Writes a packet of length bytes starting at page; returns the length. */
RAVO_API int32_t RavoWritePacket(int32_t session, void *state, int16_t page, const uint8_t *data, int16_t length);
/** Reads a data page (mode 0) or status page (mode 1); buffer needs 41 bytes. */
RAVO_API int32_t RavoExtendedReadPage(int32_t session, void *state, int16_t page, uint8_t *buffer, int16_t mode);
RAVO_API int32_t RavoProgramByte(int32_t session, void *state, int16_t value, int16_t address, int16_t mode,
                                 int16_t *bitsPerPass, int16_t force);
RAVO_API int32_t RavoProgramBlock(int32_t session, void *state, uint8_t *bytes, int16_t count, int16_t address,
                                  int16_t *bitsPerPass);

/* ---- File structure --------------------------------------------------- */

RAVO_API int32_t RavoFormat(int32_t session, void *state);
RAVO_API int32_t RavoOpenFile(int32_t session, void *state, FileEntry *entry);
RAVO_API int32_t RavoReadFile(int32_t session, void *state, int16_t file, uint8_t *buffer, int16_t length);
RAVO_API int32_t RavoCloseFile(int32_t session, void *state, int16_t file);
RAVO_API int32_t RavoFirstFile(int32_t session, void *state, FileEntry *entry);
RAVO_API int32_t RavoNextFile(int32_t session, void *state, FileEntry *entry);
RAVO_API int32_t RavoChangeDirectory(int32_t session, void *state, int16_t operation, DirectoryPath *path);
RAVO_API int32_t RavoCreateFile(int32_t session, void *state, int16_t *maxSize, FileEntry *entry);
RAVO_API int32_t RavoWriteFile(int32_t session, void *state, int16_t file, const uint8_t *data, int16_t length);
RAVO_API int32_t RavoDeleteFile(int32_t session, void *state, FileEntry *entry);
RAVO_API int32_t RavoDirectoryMR(int32_t session, void *state, int16_t operation, uint8_t name[4]);
RAVO_API int32_t RavoReNameFile(int32_t session, void *state, int16_t file, FileEntry *entry);
RAVO_API int32_t RavoAttribute(int32_t session, void *state, int16_t attribute, FileEntry *entry);

/* ---- Program jobs and add-files --------------------------------------- */

RAVO_API int32_t RavoCreateProgramJob(int32_t session, void *state);
RAVO_API int32_t RavoDoProgramJob(int32_t session, void *state);
RAVO_API int32_t RavoWriteAddFile(int32_t session, void *state, int16_t file, int16_t mode, int16_t offset,
                                  const uint8_t *data, int16_t length);
RAVO_API int32_t RavoTerminateAddFile(int32_t session, void *state, FileEntry *entry);

#ifdef __cplusplus
}
#endif

#endif /* RAVOAPI_H */
