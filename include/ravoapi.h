/**
 * @file ravoapi.h
 * @brief Public interface of the ravoapi library: sessions on a port, device
 *        search and selection, page and packet transfers, the on-device file
 *        structure and EPROM program jobs for devices on a Trel bus.
 *
 * Conventions:
 * - Every operation returns a signed 16-bit result carried in an int32_t
 *   (sign-extended): #RAVO_OK (1) for done, or a positive count, byte or bit;
 *   0 for not found, not done or no; a negative RAVO_E_* code for failures.
 *   The session starts return the 32-bit handle, RavoCRC the unsigned check
 *   value, RavoFirstFile returns #RAVO_FILE_DELIVERED when it delivered a
 *   record.
 * - Small numbers (bytes, bits, pages, lengths, modes, flags) are int16_t.
 * - A session handle is 32 bits: bits 0-3 the port number, bits 4-7 the port
 *   type, higher bits belong to the driver module.
 * - Network, file and job operations take the caller's state buffer second:
 *   at least #RAVO_STATE_SIZE bytes, or #RAVO_STATE_SIZE_WITH_JOBS bytes for
 *   an application that uses program jobs or add-files. The library lays it
 *   out and initialises it on first use; clearing it resets all state. A
 *   null pointer where the call needs one is refused before anything else:
 *   each operation below gives the code it answers.
 * - The low-level operations are carried out by the driver module of the
 *   handle's port type. Their results below are those of the serial driver
 *   of port type 1 (#RAVO_PORT_TYPE_SERIAL); another driver module answers
 *   as its own documentation says. Where a module lacks a network-level
 *   operation (search, selection, pages, packets, byte programming), the
 *   library's own implementation serves, with the results given here.
 * - Every operation on the current device works on the port's current
 *   registration number, set by a search or by RavoRom.
 */
#ifndef RAVOAPI_H
#define RAVOAPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Marks the exported functions; the library's own build makes them visible. */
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
 * text after each name gives every meaning it has in this library, and each
 * operation below says which meaning applies to it.
 */
/**@{*/
#define RAVO_OK 1               /**< done */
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
#define RAVO_E_CHANGED (-23)    /**< the device changed since the program job read it; nothing programmed */
#define RAVO_E_TERMINATED (-24) /**< add-file already terminated */
#define RAVO_E_SHORTED (-25)    /**< the bus is shorted (a reset through the active adapter found the line held low) */
#define RAVO_E_ADAPTER (-26)    /**< the active adapter stopped answering and did not answer a master reset either */
#define RAVO_E_SESSION (-200)   /**< no port record in the state buffer, or the session is not valid */
#define RAVO_E_NO_DRIVER (-201) /**< no driver module loaded for the port type, or the entry is missing */
/**@}*/

/** The caller's record of the file operations (40 bytes). */
typedef struct FileEntry {
    uint8_t name[4];    /**< 4 characters A-Z, 1-9 or " !#$%&'-@^_`{}~" (a-z taken as A-Z), padded with
                             spaces, not all spaces; a listing delivers a stored name as it is */
    uint8_t extension;  /**< 0-99 files, 100 add-file (EPROM), 101 counter file (page counters), 127 directory */
    uint8_t startPage;  /**< first page of the file or directory */
    uint8_t pageCount;  /**< pages of the file; 0 for a directory and for an add-file still growing */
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
    uint8_t unused;           /**< left as the caller had it */
    uint8_t maxPage;          /**< highest data page number */
    uint8_t memoryType;       /**< 0 to 9: how the memory is read, written and programmed (0 no memory) */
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
    uint16_t overdriveCapable; /**< 1 when the device answers at overdrive speed */
    uint16_t memoryType;       /**< 0 to 9, as in RavoFamilyProperties */
    uint8_t reserved[52];      /**< not written */
    char description[50];      /**< "part,variant,kind", zero-terminated */
} RavoFamilySpec;

/** Adapter identification filled by RavoGetAdapterSpec (92 bytes). */
typedef struct RavoAdapterRecord {
    uint16_t zero;        /**< 0 */
    uint16_t kind;        /**< adapter kind 0 or 1 (passive adapters), 2 (the active adapter) */
    uint16_t variant;     /**< variant of kind 0: 0, 1 or 2; 0 for kind 1; the chip's revision for kind 2 */
    uint16_t abilities;   /**< RAVO_ADAPTER_ flags; written by the fast serial driver only */
    uint32_t lineRate;    /**< the serial line's rate in bit/s; written by the fast serial driver only */
    uint8_t reserved[52]; /**< not written */
    char text[28];        /**< "models,compatible models,com", zero-terminated */
} RavoAdapterRecord;

/** @name Abilities of an adapter (RavoAdapterRecord::abilities) */
/**@{*/
#define RAVO_ADAPTER_OVERDRIVE 0x01     /**< makes overdrive time slots */
#define RAVO_ADAPTER_STRONG_PULLUP 0x02 /**< gives the strong pull-up */
#define RAVO_ADAPTER_PROGRAM_PULSE 0x04 /**< gives the EPROM programming pulse */
/**@}*/

/** Adapter kind of the active adapter, a bus master chip behind the serial line. */
#define RAVO_ADAPTER_KIND_ACTIVE 2

/** Slot timing of the serial driver, read and written by RavoLine (16 bytes). */
typedef struct RavoLineRecord {
    char name[7];           /**< must be "SERPAS" */
    uint8_t direction;      /**< nonzero reads the driver's values, 0 writes them */
    uint8_t normalRow[3];   /**< speed 0: 1-slot character, 0-slot character, echo mask */
    uint8_t flexibleRow[3]; /**< speed 2, same order */
    int16_t chunkSize;      /**< slot characters per block write, 8 to 1024 */
} RavoLineRecord;

/** Saved position of a device search (11 bytes), for RavoSearchState. */
typedef struct RavoSearchStateRecord {
    uint8_t currentRom[8];         /**< the current registration number */
    uint8_t lastDiscrepancy;       /**< bit (1-64) of the last 0 branch taken; 0 starts over */
    uint8_t lastFamilyDiscrepancy; /**< the last 0 branch within the family code (bits 1-8); 0 none */
    uint8_t lastDeviceFound;       /**< 1 when the last pass found the last device */
} RavoSearchStateRecord;

/* ---- Library ---------------------------------------------------------- */

/**
 * Writes the library's version text, 37 characters and a zero, to @p text.
 * Needs no session, state buffer or driver module.
 *
 * @param text receives the version text (at least 38 bytes)
 * @return #RAVO_OK the text was written
 * @return #RAVO_E_TRANSFER @p text is null
 */
RAVO_API int32_t Get_Version(char *text);

/**
 * Computes the bus's CRC-8 (kind 0) or CRC-16 (kind 1) of a block,
 * continuing from a start value, so that a block split over several calls
 * gives the code of the whole. Needs no session.
 *
 * @param count  number of bytes; 0 or less gives the start value back
 * @param buffer the bytes
 * @param start  accumulator to continue from (its low byte for the CRC-8)
 * @param kind   0 CRC-8, 1 CRC-16
 * @return the check value, 0 to 255 (CRC-8) or 0 to 65535 (CRC-16)
 * @return #RAVO_E_TRANSFER @p buffer is null while @p count is positive
 * @return #RAVO_E_JOB @p kind is neither 0 nor 1
 */
RAVO_API int32_t RavoCRC(int16_t count, const uint8_t *buffer, uint16_t start, int16_t kind);

/* ---- Sessions and driver forwarding ------------------------------------ */

/**
 * Starts a session on the port that a selector names, loading the port
 * type's driver module on first use.
 *
 * @param portSelector bits 4-7 the port type, bits 0-3 the port number
 * @return the session handle (nonzero)
 * @return 0 the driver could not start a session (the serial driver: the
 *         serial port cannot be opened)
 * @return #RAVO_E_PORT no driver module could be loaded for the port type
 */
RAVO_API int32_t RavoStartSession(int16_t portSelector);

/**
 * Starts a session on a port, loading the port type's driver module on first
 * use. A new session on a port takes it over: the earlier handle stops being
 * valid.
 *
 * @param port     port number (the serial driver: 0 to 15)
 * @param portType port type; only its low four bits count
 * @param options  passed to the driver unchanged (the serial driver ignores it)
 * @return the session handle (nonzero)
 * @return 0 the driver could not start a session (the serial driver: port
 *         number outside 0 to 15, or the serial port cannot be opened)
 * @return #RAVO_E_NO_DRIVER no driver module could be loaded for the port type,
 *         or it has no session start
 */
RAVO_API int32_t RavoExtendedStartSession(int16_t port, int16_t portType, void *options);

/**
 * Sets normal bus speed and ends a session; the serial driver closes the
 * port.
 *
 * @param session session handle
 * @return #RAVO_OK the session ended (also when the port had none)
 * @return 0 another session owns the port, which stays open
 * @return #RAVO_E_NO_DRIVER no driver module for the handle's port type
 */
RAVO_API int32_t RavoEndSession(int32_t session);

/**
 * Tells whether a handle is the current session of its port.
 *
 * @param session session handle
 * @return #RAVO_OK the handle is the port's current session
 * @return 0 it is not
 * @return #RAVO_E_NO_DRIVER no driver module for the handle's port type
 */
RAVO_API int32_t RavoValidSession(int32_t session);

/**
 * Writes the version text of a port type's driver module, loading the module
 * on first use.
 *
 * @param portType port type; only its low four bits count
 * @param text     receives the text (the serial driver writes 39 bytes)
 * @return #RAVO_OK the text was written
 * @return #RAVO_E_TRANSFER @p text is null
 * @return #RAVO_E_NO_DRIVER no driver module could be loaded for the port type
 */
RAVO_API int32_t RavoGetTypeVersion(int16_t portType, char *text);

/**
 * Sets the port up: the serial driver opens the port at slot speed, detects
 * the adapter and its kind, and resets the bus. A session start already does
 * this once.
 *
 * @param session session handle
 * @return #RAVO_OK set up (or already set up)
 * @return 2 set up, but the closing reset gave no usable echo
 * @return 3 the port cannot be opened or no adapter answers
 * @return #RAVO_E_SESSION the session is not valid
 * @return #RAVO_E_NO_DRIVER no driver module for the handle's port type
 */
RAVO_API int32_t RavoSetup(int32_t session);

/**
 * Tells whether the port is set up.
 *
 * @param session session handle (the serial driver looks only at its port number)
 * @return #RAVO_OK the port is set up
 * @return 0 it is not
 * @return #RAVO_E_NO_DRIVER no driver module for the handle's port type
 */
RAVO_API int32_t RavoPortSetup(int32_t session);

/**
 * Closes the port but keeps the session; a later RavoSetup opens it again
 * and detects the adapter anew.
 *
 * @param session session handle
 * @return #RAVO_OK closed
 * @return #RAVO_E_SESSION the session is not valid
 * @return #RAVO_E_NO_DRIVER no driver module for the handle's port type
 */
RAVO_API int32_t RavoClose(int32_t session);

/**
 * Resets the bus and reports whether a device answered with a presence pulse.
 *
 * @param session session handle
 * @return 0 no device answered
 * @return 1 a device answered
 * @return 2 no usable echo twice, with the adapter answering in between
 * @return 3 no usable echo
 * @return #RAVO_E_PORT the port is not set up
 * @return #RAVO_E_SESSION the session is not valid
 * @return #RAVO_E_NO_DRIVER no driver module for the handle's port type
 */
RAVO_API int32_t RavoTouchReset(int32_t session);

/**
 * Sends one bit time slot and reads the bit the bus carried; sending 1 reads
 * what the devices drive.
 *
 * @param session session handle
 * @param bit     the bit to send; only its lowest bit counts
 * @return the bit read, 0 or 1
 * @return #RAVO_E_SLOT the slot character was not written or not echoed
 * @return #RAVO_E_PORT the port is not set up
 * @return #RAVO_E_SESSION the session is not valid
 * @return #RAVO_E_NO_DRIVER no driver module for the handle's port type
 */
RAVO_API int32_t RavoTouchBit(int32_t session, int16_t bit);

/**
 * Sends one byte as eight bit slots, least significant bit first, and reads
 * the byte the bus carried; sending 0xFF reads what the devices drive.
 *
 * @param session session handle
 * @param byte    the byte to send; only its low 8 bits count
 * @return the byte read, 0 to 255
 * @return #RAVO_E_SLOT the slot characters were not all written or echoed
 * @return #RAVO_E_PORT the port is not set up
 * @return #RAVO_E_SESSION the session is not valid
 * @return #RAVO_E_NO_DRIVER no driver module for the handle's port type
 */
RAVO_API int32_t RavoTouchByte(int32_t session, int16_t byte);

/**
 * Sends a block of bytes as bit slots and replaces each byte in place with
 * the byte read; without a reset.
 *
 * @param session session handle
 * @param block   the bytes, changed in place
 * @param length  number of bytes, at most 1024; 0 or less sends nothing
 * @return @p length
 * @return #RAVO_E_BLOCK @p length is above 1024
 * @return #RAVO_E_SLOT a chunk of slot characters was not written or not all
 *         echoed (the bytes of chunks before it hold their read values)
 * @return #RAVO_E_PORT the port is not set up
 * @return #RAVO_E_SESSION the session is not valid
 * @return #RAVO_E_TRANSFER @p block is null while @p length is positive
 * @return #RAVO_E_UNSUPPORTED no driver module for the handle's port type
 */
RAVO_API int32_t RavoBlockStream(int32_t session, uint8_t *block, int16_t length);

/**
 * Resets the bus and, when a device answers, sends a block as RavoBlockStream
 * does.
 *
 * @param session session handle
 * @param block   the bytes, changed in place
 * @param length  number of bytes, at most 1024
 * @return @p length
 * @return #RAVO_E_BLOCK @p length is above 1024
 * @return #RAVO_E_CHECK no device answered the reset, or the reset gave no usable echo
 * @return #RAVO_E_SLOT the slot characters were not all written or echoed
 * @return #RAVO_E_PORT the port is not set up
 * @return #RAVO_E_SESSION the session is not valid
 * @return #RAVO_E_TRANSFER @p block is null while @p length is positive
 * @return #RAVO_E_NO_DRIVER no driver module for the handle's port type
 */
RAVO_API int32_t RavoBlockIO(int32_t session, uint8_t *block, int16_t length);

/**
 * Gives the programming pulse that programs the EPROM bits just written.
 *
 * @param session session handle
 * @return #RAVO_OK pulse given
 * @return #RAVO_E_UNSUPPORTED the adapter gives no programming pulses (kind 1),
 *         or the port type's driver has none
 * @return #RAVO_E_PORT the port is not set up
 * @return #RAVO_E_SESSION the session is not valid
 */
RAVO_API int32_t RavoProgramPulse(int32_t session);

/**
 * Reads or replaces the serial driver's slot timing: the characters of the
 * two speeds and the chunk size of block writes, for all ports at once. The
 * fast serial driver (port type 5) writes whole blocks instead on ports
 * behind a USB serial converter, whatever the chunk size says.
 *
 * @param session session handle
 * @param line    the record; its direction says whether it is read or written
 * @return #RAVO_OK done
 * @return #RAVO_E_UNSUPPORTED the record's name is not "SERPAS", a chunk size
 *         to write lies outside 8 to 1024 (nothing is taken over), or the
 *         port type's driver has no line record
 * @return #RAVO_E_PORT the port is not set up
 * @return #RAVO_E_SESSION the session is not valid
 * @return #RAVO_E_TRANSFER @p line is null
 */
RAVO_API int32_t RavoLine(int32_t session, RavoLineRecord *line);

/**
 * Reads or sets the bus speed of the port.
 *
 * @param session   session handle
 * @param operation 0 sets @p speed, 1 reads the speed
 * @param speed     0 normal, 1 overdrive, 2 normal with shorter 0 slots; the
 *                  serial driver has no overdrive
 * @return the port's speed after the call
 * @return #RAVO_E_UNSUPPORTED an operation or speed the adapter does not
 *         support, or the port type's driver has no speed control
 * @return #RAVO_E_PORT the port is not set up
 * @return #RAVO_E_SESSION the session is not valid
 */
RAVO_API int32_t RavoTrelCom(int32_t session, int16_t operation, int16_t speed);

/**
 * Reads or sets the level of the bus line, now or after the next bit or
 * byte; a level other than normal ends when the next slot starts.
 *
 * @param session   session handle
 * @param operation 0 sets @p level, any other value reads the level
 * @param level     0 normal, 1 strong pull-up, 2 held low, 3 programming level
 * @param primed    0 now, 1 after the next bit, 2 after the next byte
 * @return the port's level after the call (a primed change is not yet in force)
 * @return #RAVO_E_UNSUPPORTED a level or primed value outside its range, a
 *         level the adapter kind cannot give, or the port type's driver has
 *         no level control
 * @return #RAVO_E_PORT the port is not set up
 * @return #RAVO_E_SESSION the session is not valid
 */
RAVO_API int32_t RavoTrelLevel(int32_t session, int16_t operation, int16_t level, int16_t primed);

/**
 * Identifies the adapter on the port: its kind, its variant and a text of
 * the models it stands for.
 *
 * @param session session handle
 * @param record  receives kind, variant and text; other bytes stay as they were
 * @return #RAVO_OK filled
 * @return #RAVO_E_PORT the port is not set up
 * @return #RAVO_E_SLOT the identification block came back short (record unchanged)
 * @return #RAVO_E_SESSION the session is not valid (from the identification block)
 * @return #RAVO_E_TRANSFER @p record is null
 * @return #RAVO_E_NO_DRIVER no driver module for the handle's port type
 */
RAVO_API int32_t RavoGetAdapterSpec(int32_t session, RavoAdapterRecord *record);

/**
 * Forwards one step of the device search to the driver's own entry, when it
 * has one (the fast serial driver, port type 5); see RavoSearchFn in
 * ravo_driver.h for its arguments and results.
 *
 * @param session     session handle
 * @param reserved    0
 * @param direction   the direction slot to write first (0 or 1), or -1 for none
 * @param readPair    1: then read the bit and its complement; 0: read nothing
 * @param reservedToo 0
 * @return the driver's result
 * @return #RAVO_E_NO_DRIVER no driver module for the port type, or it has no
 *         such entry (the serial driver has none)
 */
RAVO_API int32_t RavoSearch(int32_t session, int32_t reserved, int16_t direction, int16_t readPair,
                            int16_t reservedToo);

/**
 * Forwards a transfer to the driver's own entry, when it has one. The
 * transfer entries (this one and RavoGetTransfer, RavoSendTransfer,
 * RavoSendSleep, RavoLookForSleep, RavoGetAck, RavoSendAck) pass their
 * arguments to the driver unchanged; what they mean is the driver's.
 *
 * @param session      session handle
 * @param driverValue1 first 32-bit argument for the driver
 * @param driverWord1  first 16-bit argument for the driver
 * @param driverValue2 second 32-bit argument for the driver
 * @param driverValue3 third 32-bit argument for the driver
 * @param driverWord2  second 16-bit argument for the driver
 * @param driverWord3  third 16-bit argument for the driver
 * @return the driver's result
 * @return #RAVO_E_JOB no driver module for the port type, or it has no such
 *         entry (the serial driver has none of the transfer entries)
 */
RAVO_API int32_t RavoTransfer(int32_t session, int32_t driverValue1, int16_t driverWord1, int32_t driverValue2,
                              int32_t driverValue3, int16_t driverWord2, int16_t driverWord3);

/**
 * Forwards to the driver's own entry of this name, as RavoTransfer does.
 *
 * @param session      session handle
 * @param driverValue1 first 32-bit argument for the driver
 * @param driverValue2 second 32-bit argument for the driver
 * @param driverWord1  first 16-bit argument for the driver
 * @param driverWord2  second 16-bit argument for the driver
 * @return the driver's result
 * @return #RAVO_E_JOB no driver module for the port type, or it has no such entry
 */
RAVO_API int32_t RavoGetTransfer(int32_t session, int32_t driverValue1, int32_t driverValue2, int16_t driverWord1,
                                 int16_t driverWord2);

/**
 * Forwards to the driver's own entry of this name, as RavoTransfer does.
 *
 * @param session      session handle
 * @param driverValue1 32-bit argument for the driver
 * @param driverWord1  16-bit argument for the driver
 * @return the driver's result
 * @return #RAVO_E_JOB no driver module for the port type, or it has no such entry
 */
RAVO_API int32_t RavoSendTransfer(int32_t session, int32_t driverValue1, int16_t driverWord1);

/**
 * Forwards to the driver's own entry of this name, as RavoTransfer does.
 *
 * @param session session handle
 * @return the driver's result
 * @return #RAVO_E_JOB no driver module for the port type, or it has no such entry
 */
RAVO_API int32_t RavoSendSleep(int32_t session);

/**
 * Forwards to the driver's own entry of this name, as RavoTransfer does.
 *
 * @param session     session handle
 * @param driverWord1 16-bit argument for the driver
 * @return the driver's result
 * @return #RAVO_E_JOB no driver module for the port type, or it has no such entry
 */
RAVO_API int32_t RavoLookForSleep(int32_t session, int16_t driverWord1);

/**
 * Forwards to the driver's own entry of this name, as RavoTransfer does.
 *
 * @param session      session handle
 * @param driverValue1 32-bit argument for the driver
 * @param driverWord1  16-bit argument for the driver
 * @return the driver's result
 * @return #RAVO_E_JOB no driver module for the port type, or it has no such entry
 */
RAVO_API int32_t RavoGetAck(int32_t session, int32_t driverValue1, int16_t driverWord1);

/**
 * Forwards to the driver's own entry of this name, as RavoTransfer does.
 *
 * @param session      session handle
 * @param driverValue1 32-bit argument for the driver
 * @param driverWord1  16-bit argument for the driver
 * @return the driver's result
 * @return #RAVO_E_JOB no driver module for the port type, or it has no such entry
 */
RAVO_API int32_t RavoSendAck(int32_t session, int32_t driverValue1, int16_t driverWord1);

/* ---- Search and current device ---------------------------------------- */

/**
 * Starts a new search of the devices on the port and makes the first device
 * found the current one. A search always runs at normal speed.
 *
 * @param session session handle
 * @param state   the caller's state buffer
 * @return #RAVO_OK a device was found and is now the current one
 * @return 0 no device answered, or the pass failed (devices left the bus, bad
 *         check code, family code 0); the next search starts over
 * @return #RAVO_E_PORT the port is not set up
 * @return #RAVO_E_SESSION the session is not valid
 * @return #RAVO_E_NO_DRIVER no driver module for the port type, @p state is
 *         null, or no free port record in it
 */
RAVO_API int32_t RavoFirst(int32_t session, void *state);

/**
 * Goes on with the search where the previous pass stopped and makes the next
 * device the current one; after the last device it answers 0 once, without
 * bus traffic, and the search starts over.
 *
 * @param session session handle
 * @param state   the caller's state buffer
 * @return #RAVO_OK a device was found and is now the current one
 * @return 0 the last device was found before, no device answered, or the
 *         pass failed; the next search starts over
 * @return #RAVO_E_PORT the port is not set up
 * @return #RAVO_E_SESSION the session is not valid
 * @return #RAVO_E_NO_DRIVER no driver module for the port type, @p state is
 *         null, or no free port record in it
 */
RAVO_API int32_t RavoNext(int32_t session, void *state);

/**
 * As RavoFirst, among the devices in an alarm condition only.
 *
 * @param session session handle
 * @param state   the caller's state buffer
 * @return #RAVO_OK a device was found and is now the current one
 * @return 0 no device in an alarm condition answered, or the pass failed
 * @return #RAVO_E_PORT the port is not set up
 * @return #RAVO_E_SESSION the session is not valid
 * @return #RAVO_E_NO_DRIVER no driver module for the port type, @p state is
 *         null, or no free port record in it
 */
RAVO_API int32_t RavoFirstAlarm(int32_t session, void *state);

/**
 * As RavoNext, among the devices in an alarm condition only.
 *
 * @param session session handle
 * @param state   the caller's state buffer
 * @return #RAVO_OK a device was found and is now the current one
 * @return 0 the last device was found before, none answered, or the pass failed
 * @return #RAVO_E_PORT the port is not set up
 * @return #RAVO_E_SESSION the session is not valid
 * @return #RAVO_E_NO_DRIVER no driver module for the port type, @p state is
 *         null, or no free port record in it
 */
RAVO_API int32_t RavoNextAlarm(int32_t session, void *state);

/**
 * Sets the search up so that the next RavoNext finds a device of a family,
 * when one is on the bus. A family code of 0 leaves the current number as it
 * is.
 *
 * @param session session handle
 * @param state   the caller's state buffer
 * @param family  family code, 0 to 255
 * @return #RAVO_OK set up
 * @return 0 @p family is 256 or more; nothing changed
 * @return #RAVO_E_PORT the port is not set up
 * @return #RAVO_E_SESSION the session is not valid, @p state is null, or no
 *         free port record in it
 * @return #RAVO_E_NO_DRIVER no driver module for the handle's port type
 */
RAVO_API int32_t RavoFamilySearchSetup(int32_t session, void *state, int16_t family);

/**
 * Makes the next RavoNext pass over the remaining devices of the current
 * device's family; when no other family is left, the search ends.
 *
 * @param session session handle
 * @param state   the caller's state buffer
 * @return #RAVO_OK done
 * @return #RAVO_E_PORT the port is not set up
 * @return #RAVO_E_SESSION the session is not valid, @p state is null, or no
 *         free port record in it
 * @return #RAVO_E_NO_DRIVER no driver module for the handle's port type
 */
RAVO_API int32_t RavoSkipFamily(int32_t session, void *state);

/**
 * Reads or sets the port's current registration number. Setting it also
 * starts a file listing over and ends a program job for another device; the
 * number's check code is not tested.
 *
 * @param session session handle
 * @param state   the caller's state buffer
 * @param rom     the number, one byte per element in its low 8 bits, family
 *                code first; element 0 equal to 0 reads the current number
 *                into the array, anything else sets it
 * @return #RAVO_OK done
 * @return #RAVO_E_SESSION the session is not valid, @p state is null, or no
 *         free port record in it
 * @return #RAVO_E_TRANSFER @p rom is null
 * @return #RAVO_E_NO_DRIVER no driver module for the handle's port type
 */
RAVO_API int32_t RavoRom(int32_t session, void *state, int16_t rom[8]);

/**
 * Saves or restores the whole position of the port's search, so that two
 * searches can be interleaved on one port. The session is not checked.
 *
 * @param session   session handle
 * @param state     the caller's state buffer
 * @param operation nonzero saves the position into @p record, 0 restores it
 * @param record    the saved position
 * @return #RAVO_OK done
 * @return 0 @p state or @p record is null, or no free port record in @p state
 */
RAVO_API int32_t RavoSearchState(int32_t session, void *state, int16_t operation, RavoSearchStateRecord *record);

/* ---- Selection -------------------------------------------------------- */

/**
 * Selects the current device with a reset and its number at normal speed,
 * or at overdrive speed when the port is in auto-overdrive mode and the
 * family allows it.
 *
 * @param session session handle
 * @param state   the caller's state buffer
 * @return #RAVO_OK selected
 * @return 0 not selected: no current number, no device answered, or the echo
 *         did not match
 * @return #RAVO_E_PORT the port is not set up
 * @return #RAVO_E_SESSION the session is not valid, @p state is null, or no
 *         free port record in it
 * @return #RAVO_E_NO_DRIVER no driver module for the handle's port type
 */
RAVO_API int32_t RavoAccess(int32_t session, void *state);

/**
 * Selects the current device and switches it and the bus to overdrive speed.
 * A failure after the switch leaves the bus at overdrive speed.
 *
 * @param session session handle
 * @param state   the caller's state buffer
 * @return #RAVO_OK selected, and the bus runs at overdrive speed
 * @return 0 no device answered, wrong echo, overdrive refused by the driver,
 *         or the number not confirmed
 * @return #RAVO_E_NOT_SERVED no current number could be read
 * @return #RAVO_E_PACKET the number's block did not move 8 bytes
 * @return #RAVO_E_PORT the port is not set up
 * @return #RAVO_E_SESSION the session is not valid, @p state is null, or no
 *         free port record in it
 * @return #RAVO_E_NO_DRIVER no driver module for the handle's port type
 */
RAVO_API int32_t RavoOverAccess(int32_t session, void *state);

/**
 * Tests that the current device is on the bus by walking the search tree
 * along its number in one transfer.
 *
 * @param session session handle
 * @param state   the caller's state buffer
 * @return #RAVO_OK the device answered along its number
 * @return 0 not found
 * @return #RAVO_E_NOT_SERVED no current number could be read
 * @return #RAVO_E_PORT the port is not set up
 * @return #RAVO_E_SESSION the session is not valid, @p state is null, or no
 *         free port record in it
 * @return #RAVO_E_NO_DRIVER no driver module for the handle's port type
 */
RAVO_API int32_t RavoStrongAccess(int32_t session, void *state);

/**
 * As RavoStrongAccess, answering only for a device in an alarm condition.
 *
 * @param session session handle
 * @param state   the caller's state buffer
 * @return #RAVO_OK the device answered along its number and is in an alarm condition
 * @return 0 not found, or not in an alarm condition
 * @return #RAVO_E_NOT_SERVED no current number could be read
 * @return #RAVO_E_PORT the port is not set up
 * @return #RAVO_E_SESSION the session is not valid, @p state is null, or no
 *         free port record in it
 * @return #RAVO_E_NO_DRIVER no driver module for the handle's port type
 */
RAVO_API int32_t RavoStrongAlarmAccess(int32_t session, void *state);

/**
 * Switches the port's auto-overdrive mode; switching it off sets normal
 * speed.
 *
 * @param session session handle
 * @param state   the caller's state buffer
 * @param mode    1 on, 0 off
 * @return #RAVO_OK mode set
 * @return 0 @p mode is neither 0 nor 1; nothing changed
 * @return #RAVO_E_PORT the port is not set up
 * @return #RAVO_E_SESSION the session is not valid, @p state is null, or no
 *         free port record in it
 * @return #RAVO_E_NO_DRIVER no driver module for the handle's port type
 */
RAVO_API int32_t RavoAutoOverDrive(int32_t session, void *state, int16_t mode);

/* ---- Family table ----------------------------------------------------- */

/**
 * Looks up the family properties of the current device in the family table.
 * Family codes 0x80 to 0xFF share the records of 0x00 to 0x7F.
 *
 * @param session    session handle
 * @param state      the caller's state buffer
 * @param properties receives bytes 1 to 5; unchanged on failure
 * @return #RAVO_OK filled
 * @return 0 the current number cannot be read
 * @return #RAVO_E_FAMILY the table has no entry for the family
 * @return #RAVO_E_SESSION the session is not valid, or @p state is null
 * @return #RAVO_E_TRANSFER @p properties is null
 */
RAVO_API int32_t GetFamilySpec(int32_t session, void *state, RavoFamilyProperties *properties);

/**
 * Describes the current device's family: page counts and lengths, overdrive,
 * memory type and a text.
 *
 * @param session    session handle
 * @param state      the caller's state buffer
 * @param deviceSpec receives the description; unchanged on failure
 * @return #RAVO_OK filled
 * @return 0 the current number cannot be read
 * @return #RAVO_E_FAMILY the table has no entry for the family
 * @return #RAVO_E_SESSION the session is not valid, or @p state is null
 * @return #RAVO_E_TRANSFER @p deviceSpec is null
 */
RAVO_API int32_t RavoGetFamilySpec(int32_t session, void *state, RavoFamilySpec *deviceSpec);

/* ---- Pages, packets and EPROM programming ----------------------------- */

/**
 * Reads the packet that starts at byte 0 of a page of the current device: a
 * length field, the data and a CRC-16 seeded with the page number, over as
 * many pages as it takes. While a program job is open, the file operations
 * read through the job; this call always reads the device.
 *
 * @param session   session handle
 * @param state     the caller's state buffer
 * @param page      first page of the packet
 * @param buffer    receives the data (at least @p maxLength bytes); byte 0
 *                  receives the replacing page when the page is redirected
 * @param maxLength the most data bytes the caller takes
 * @return the packet's length, 0 to 508
 * @return #RAVO_E_TRANSFER the page is beyond the device, the selection or a
 *         transfer failed, the length field is above 508 or the packet's
 *         check code is wrong; or @p buffer is null
 * @return #RAVO_E_TOO_LONG the packet is longer than @p maxLength
 * @return #RAVO_E_CHECK a page's check code or address echo is wrong
 * @return #RAVO_E_REDIRECTED the page is redirected; @p buffer byte 0 holds the
 *         replacing page
 * @return #RAVO_E_SLOT the status page read that finds a redirection (memory
 *         type 2) did not get its slot characters written or echoed
 * @return #RAVO_E_NOT_SERVED the device cannot be read (family not in the table,
 *         memory type without packets) or no current number
 * @return #RAVO_E_PORT the port is not set up
 * @return #RAVO_E_SESSION the session is not valid, @p state is null, or no
 *         free port record in it
 * @return #RAVO_E_NO_DRIVER no driver module for the handle's port type
 */
RAVO_API int32_t RavoReadPacket(int32_t session, void *state, int16_t page, uint8_t *buffer, int16_t maxLength);

/**
 * Writes a packet starting at byte 0 of a page of a device written through
 * its scratchpad: every page is written, verified and copied in turn. A
 * failure on a later page leaves the earlier pages written.
 *
 * @param session session handle
 * @param state   the caller's state buffer
 * @param page    first page of the packet
 * @param data    the packet's data
 * @param length  number of data bytes, 0 to 508
 * @return @p length
 * @return #RAVO_E_ADDRESS the packet would run past the device's last page;
 *         nothing written
 * @return #RAVO_E_TRANSFER @p length is outside 0 to 508, @p data is null, the
 *         selection failed, or the scratchpad read back or copy echo differs
 * @return #RAVO_E_CHECK the device's check code is wrong, no device answered
 *         the reset, or the device did not confirm the copy
 * @return #RAVO_E_NOT_SERVED the device cannot be written this way (family not
 *         in the table, no memory, EPROM) or no current number
 * @return #RAVO_E_SLOT the slot characters were not all written or echoed
 * @return #RAVO_E_PORT the port is not set up
 * @return #RAVO_E_SESSION the session is not valid, @p state is null, or no
 *         free port record in it
 * @return #RAVO_E_NO_DRIVER no driver module for the handle's port type
 */
RAVO_API int32_t RavoWritePacket(int32_t session, void *state, int16_t page, const uint8_t *data, int16_t length);

/**
 * Reads one whole page of the current device with the device's own check
 * code: a data page (mode 0) or a status-memory page of an EPROM device
 * (mode 1). In mode 0 one byte more is stored after the data: the replacing
 * page when the page is redirected, else 0.
 *
 * @param session session handle
 * @param state   the caller's state buffer
 * @param page    page number
 * @param buffer  receives the page (at least 41 bytes)
 * @param mode    0 data page, 1 status page
 * @return the number of data bytes: 32, 40 (page counters) or 8 (8-byte pages,
 *         status pages)
 * @return #RAVO_E_TRANSFER the page is beyond the device or the selection failed;
 *         or @p buffer is null
 * @return #RAVO_E_CHECK a check code or address echo is wrong, or no device
 *         answered the reset
 * @return #RAVO_E_NOT_SERVED family not in the table, the memory type has no
 *         page reads, or @p mode is not served for it
 * @return #RAVO_E_SLOT the slot characters were not all written or echoed
 * @return #RAVO_E_PORT the port is not set up
 * @return #RAVO_E_SESSION the session is not valid, @p state is null, or no
 *         free port record in it
 * @return #RAVO_E_NO_DRIVER no driver module for the handle's port type
 */
RAVO_API int32_t RavoExtendedReadPage(int32_t session, void *state, int16_t page, uint8_t *buffer, int16_t mode);

/**
 * Programs one byte of an EPROM device's data or status memory, a few bits
 * per programming pulse, in as many passes as it takes. Bits go from 1 to 0
 * only.
 *
 * @param session     session handle
 * @param state       the caller's state buffer
 * @param value       the byte; only its low 8 bits count
 * @param address     address in data memory (page p starts at 32 p) or status memory
 * @param mode        0 data memory, any other value status memory
 * @param bitsPerPass the caller's count of bits per pulse, 2, 4 or 8 (any other
 *                    value becomes 2); halved when a pulse leaves a bit
 *                    unprogrammed, and kept for the next call
 * @param force       nonzero leaves bits that the device already holds at 0
 *                    where @p value has 1; 0 refuses such a value
 * @return #RAVO_OK every bit that is 0 in @p value is now 0 in the device
 * @return #RAVO_E_ADDRESS @p address is past the device's data memory
 * @return #RAVO_E_PROGRAM @p force is 0 and @p value needs a 1 where the device
 *         holds 0
 * @return #RAVO_E_TRANSFER the selection failed, the bits did not take within
 *         the passes allowed, or a 0 byte did not read back as 0; or
 *         @p bitsPerPass is null
 * @return #RAVO_E_CHECK the device's check code or an echo is wrong, or no
 *         device answered the reset
 * @return #RAVO_E_NOT_SERVED family not in the table, not an EPROM device, or
 *         no current number
 * @return #RAVO_E_UNSUPPORTED the adapter gives no programming pulses
 * @return #RAVO_E_SLOT the slot characters were not all written or echoed
 * @return #RAVO_E_PORT the port is not set up
 * @return #RAVO_E_SESSION the session is not valid, @p state is null, or no
 *         free port record in it
 * @return #RAVO_E_NO_DRIVER no driver module for the handle's port type
 */
RAVO_API int32_t RavoProgramByte(int32_t session, void *state, int16_t value, int16_t address, int16_t mode,
                                 int16_t *bitsPerPass, int16_t force);

/**
 * Programs a block of bytes at a data-memory address of an EPROM device,
 * through the driver's own entry; program jobs use it for whole packets.
 *
 * @param session     session handle
 * @param state       the caller's state buffer
 * @param bytes       the bytes to program
 * @param count       number of bytes
 * @param address     data-memory address of the first byte
 * @param bitsPerPass the caller's count of bits per pulse, as in RavoProgramByte
 * @return 0 or more: the whole block is programmed
 * @return #RAVO_E_PROGRAM the memory cannot take the bytes (bits that are 0
 *         would have to be 1)
 * @return #RAVO_E_CHECK the device's check code or an echo is wrong
 * @return #RAVO_E_SESSION the session is not valid, or @p state is null
 * @return #RAVO_E_TRANSFER @p bytes is null while @p count is positive, or
 *         @p bitsPerPass is null
 * @return #RAVO_E_NO_DRIVER no driver module for the port type, or it has no
 *         block programming (the serial driver has none)
 */
RAVO_API int32_t RavoProgramBlock(int32_t session, void *state, uint8_t *bytes, int16_t count, int16_t address,
                                  int16_t *bitsPerPass);

/* ---- File structure --------------------------------------------------- */
/* The file operations work on the current directory of the current device.
 * On an EPROM device the changes land in the program job of the state
 * buffer and reach the device with RavoDoProgramJob. Their common failures:
 * #RAVO_E_SESSION (session not valid, state buffer null or full),
 * #RAVO_E_PACKET (port not set up, or another failure of a packet transfer),
 * #RAVO_E_FAMILY (family not in the table or number unreadable),
 * #RAVO_E_UNSUPPORTED (damaged structure, or a read still failing after
 * four tries), #RAVO_E_PORT (a check code failed) and, for changes,
 * #RAVO_E_PROGRAM (a packet write still failing after six tries; the call
 * may be repeated) and #RAVO_E_NO_JOB (EPROM device without a program job
 * for it). */

/**
 * Lays down an empty file structure on the current device: a root directory
 * and, where the family keeps it outside the root, the page bitmap. On EPROM
 * the new structure goes into the program job.
 *
 * @param session session handle
 * @param state   the caller's state buffer
 * @return #RAVO_OK formatted
 * @return #RAVO_E_FAMILY family not in the table, number unreadable, or a
 *         memory type that cannot be written
 * @return #RAVO_E_NO_JOB EPROM device without a program job for it
 * @return #RAVO_E_UNSUPPORTED the family's bitmap pages lie outside its memory
 * @return #RAVO_E_PROGRAM a packet write still failed after six tries
 * @return #RAVO_E_PORT a check code failed while writing
 * @return #RAVO_E_PACKET the port is not set up, or another write failure
 * @return #RAVO_E_SESSION the session is not valid, @p state is null, or no
 *         free port record in it
 */
RAVO_API int32_t RavoFormat(int32_t session, void *state);

/**
 * Opens a file of the current directory for reading.
 *
 * @param session session handle
 * @param state   the caller's state buffer
 * @param entry   name and extension of the file; the name is changed to upper case
 * @return the file handle, 0 to 3
 * @return #RAVO_E_NAME the name is not valid, @p entry is null, or the extension
 *         (bit 7 aside) is above 101
 * @return #RAVO_E_FAMILY an add-file (100) or counter file (101) on a device of
 *         another memory type; family not in the table, no memory, or number
 *         unreadable
 * @return #RAVO_E_TOO_LONG four files are open
 * @return #RAVO_E_ADDRESS the file is not in the current directory
 * @return #RAVO_E_UNSUPPORTED the directory is damaged or cannot be read
 * @return #RAVO_E_PORT a check code failed while reading the directory
 * @return #RAVO_E_PACKET the port is not set up, or another read failure
 * @return #RAVO_E_SESSION the session is not valid, @p state is null, or no
 *         free port record in it
 */
RAVO_API int32_t RavoOpenFile(int32_t session, void *state, FileEntry *entry);

/**
 * Reads a whole open file by its chain of pages; counter files also deliver
 * their counter bytes after the content.
 *
 * @param session session handle
 * @param state   the caller's state buffer
 * @param file    file handle from RavoOpenFile
 * @param buffer  receives the content
 * @param length  size of @p buffer in bytes
 * @return the number of bytes read
 * @return #RAVO_E_FILE_HANDLE @p file is not 0 to 3
 * @return #RAVO_E_BLOCK the handle is not open
 * @return #RAVO_E_NOT_SERVED the handle was made by RavoCreateFile, not opened
 * @return #RAVO_E_TRANSFER @p buffer is too short, or null
 * @return #RAVO_E_UNSUPPORTED the file's chain is damaged or cannot be read
 * @return #RAVO_E_PORT a check code failed
 * @return #RAVO_E_FAMILY family not in the table, no memory, or number unreadable
 * @return #RAVO_E_PACKET the port is not set up, or another read failure
 * @return #RAVO_E_SESSION the session is not valid, @p state is null, or no
 *         free port record in it
 */
RAVO_API int32_t RavoReadFile(int32_t session, void *state, int16_t file, uint8_t *buffer, int16_t length);

/**
 * Closes a file handle, whether opened for reading or made by RavoCreateFile.
 *
 * @param session session handle
 * @param state   the caller's state buffer
 * @param file    file handle
 * @return #RAVO_OK closed
 * @return #RAVO_E_FILE_HANDLE @p file is not 0 to 3, or not open
 * @return #RAVO_E_SESSION the session is not valid, @p state is null, or no
 *         free port record in it
 */
RAVO_API int32_t RavoCloseFile(int32_t session, void *state, int16_t file);

/**
 * Starts a listing of the current directory and delivers its first record;
 * outside the root that is the directory itself ("."). Records come with
 * their names as stored, also names the other file operations refuse
 * (blank, or with bytes outside the name characters), so that one such
 * entry does not hide the rest of the directory.
 *
 * @param session session handle
 * @param state   the caller's state buffer
 * @param entry   receives the record and the page bitmap
 * @return #RAVO_FILE_DELIVERED a record was delivered
 * @return 0 the directory is empty
 * @return #RAVO_E_TRANSFER @p entry is null
 * @return #RAVO_E_UNSUPPORTED the directory or the bitmap is damaged or cannot be read
 * @return #RAVO_E_PORT a check code failed
 * @return #RAVO_E_FAMILY family not in the table, no memory, or number unreadable
 * @return #RAVO_E_PACKET the port is not set up, or another read failure
 * @return #RAVO_E_SESSION the session is not valid, @p state is null, or no
 *         free port record in it
 */
RAVO_API int32_t RavoFirstFile(int32_t session, void *state, FileEntry *entry);

/**
 * Delivers the next record of the listing; outside the root the parent ("..")
 * comes second. Starts the listing when none has begun.
 *
 * @param session session handle
 * @param state   the caller's state buffer
 * @param entry   receives the record and the page bitmap
 * @return #RAVO_OK a record was delivered
 * @return #RAVO_FILE_DELIVERED the listing had not begun and its first record
 *         was delivered
 * @return 0 no more records; the next call starts over
 * @return #RAVO_E_TRANSFER @p entry is null
 * @return #RAVO_E_UNSUPPORTED the directory or the bitmap is damaged or cannot
 *         be read, or its chain never ends
 * @return #RAVO_E_PORT a check code failed
 * @return #RAVO_E_FAMILY family not in the table, no memory, or number unreadable
 * @return #RAVO_E_PACKET the port is not set up, or another read failure
 * @return #RAVO_E_SESSION the session is not valid, @p state is null, or no
 *         free port record in it
 */
RAVO_API int32_t RavoNextFile(int32_t session, void *state, FileEntry *entry);

/**
 * Reads the current directory's path, or changes the current directory
 * along a path from the root or from the current directory. The path is
 * kept per port and starts over at the root on another device.
 *
 * @param session   session handle
 * @param state     the caller's state buffer
 * @param operation 1 reads the path into @p path, 0 changes to @p path
 * @param path      the path
 * @return #RAVO_OK done
 * @return #RAVO_E_PATH @p operation is not 0 or 1, @p path is null, a name is
 *         not a directory there, ".." at the root, or the path is deeper than
 *         #RAVO_MAX_DEPTH
 * @return #RAVO_E_UNSUPPORTED a directory is damaged or cannot be read
 * @return #RAVO_E_PORT a check code failed
 * @return #RAVO_E_FAMILY family not in the table, no memory, or number unreadable
 * @return #RAVO_E_PACKET the port is not set up, or another read failure
 * @return #RAVO_E_SESSION the session is not valid, @p state is null, or no
 *         free port record in it
 */
RAVO_API int32_t RavoChangeDirectory(int32_t session, void *state, int16_t operation, DirectoryPath *path);

/**
 * Reserves a file handle for a new file of the current directory; one
 * RavoWriteFile then writes all of its content and enters it. A counter file
 * gets its page at once.
 *
 * @param session session handle
 * @param state   the caller's state buffer
 * @param maxSize receives the most content bytes the file can take (may be null)
 * @param entry   name and extension of the new file; the name is changed to
 *                upper case, a counter file's page and counter bytes are filled in
 * @return the file handle, 0 to 3
 * @return #RAVO_E_NAME the name is not valid, @p entry is null, or the
 *         extension is 102 or more
 * @return #RAVO_E_FAMILY an add-file (100) or counter file (101) on a device of
 *         another memory type; family not in the table, number unreadable, or
 *         a memory type that cannot be written
 * @return #RAVO_E_CHECK the file exists, or is open or being created under
 *         another handle
 * @return #RAVO_E_TOO_LONG all four file handles are in use
 * @return #RAVO_E_REDIRECTED no free page for a counter file
 * @return #RAVO_E_NO_JOB EPROM device without a program job for it
 * @return #RAVO_E_UNSUPPORTED the directory or bitmap is damaged or cannot be read
 * @return #RAVO_E_PORT a check code failed
 * @return #RAVO_E_PACKET the port is not set up, or another read failure
 * @return #RAVO_E_SESSION the session is not valid, @p state is null, or no
 *         free port record in it
 */
RAVO_API int32_t RavoCreateFile(int32_t session, void *state, int16_t *maxSize, FileEntry *entry);

/**
 * Writes the whole content of a file reserved by RavoCreateFile, enters it in
 * the current directory and closes the handle. An interrupted write leaves
 * what was on the device before; a call that answers #RAVO_E_PROGRAM may be
 * repeated.
 *
 * @param session session handle
 * @param state   the caller's state buffer
 * @param file    file handle from RavoCreateFile
 * @param data    the content
 * @param length  number of bytes
 * @return @p length: written
 * @return #RAVO_E_FILE_HANDLE @p file is not 0 to 3
 * @return #RAVO_E_BLOCK the handle is not in use
 * @return #RAVO_E_SLOT the handle was opened for reading
 * @return #RAVO_E_JOB the file is an add-file (written with RavoWriteAddFile)
 * @return #RAVO_E_TRANSFER @p length is negative, or @p data is null
 * @return #RAVO_E_REDIRECTED not enough free space, a counter file above 28
 *         bytes, or its page taken meanwhile
 * @return #RAVO_E_NO_JOB EPROM device without a program job for it
 * @return #RAVO_E_PROGRAM a packet write still failed after six tries
 * @return #RAVO_E_UNSUPPORTED the directory or bitmap is damaged or cannot be read
 * @return #RAVO_E_PORT a check code failed
 * @return #RAVO_E_FAMILY family not in the table, number unreadable, or a
 *         memory type that cannot be written
 * @return #RAVO_E_PACKET the port is not set up, or another transfer failure
 * @return #RAVO_E_SESSION the session is not valid, @p state is null, or no
 *         free port record in it
 */
RAVO_API int32_t RavoWriteFile(int32_t session, void *state, int16_t file, const uint8_t *data, int16_t length);

/**
 * Deletes a file of the current directory and frees its pages.
 *
 * @param session session handle
 * @param state   the caller's state buffer
 * @param entry   name and extension of the file
 * @return #RAVO_OK deleted
 * @return #RAVO_E_NAME the name is not valid, @p entry is null, or the
 *         extension is 127 (directories go with RavoDirectoryMR)
 * @return #RAVO_E_ADDRESS the file is not in the current directory
 * @return #RAVO_E_PROTECTED the file is protected by its attribute
 * @return #RAVO_E_FAMILY an add-file on a device that is not EPROM; family not
 *         in the table, number unreadable, or a memory type that cannot be written
 * @return #RAVO_E_NO_JOB EPROM device without a program job for it
 * @return #RAVO_E_PROGRAM a packet write still failed after six tries
 * @return #RAVO_E_UNSUPPORTED the directory, the file's chain or the bitmap is
 *         damaged or cannot be read
 * @return #RAVO_E_PORT a check code failed
 * @return #RAVO_E_PACKET the port is not set up, or another transfer failure
 * @return #RAVO_E_SESSION the session is not valid, @p state is null, or no
 *         free port record in it
 */
RAVO_API int32_t RavoDeleteFile(int32_t session, void *state, FileEntry *entry);

/**
 * Makes or removes a subdirectory of the current directory.
 *
 * @param session   session handle
 * @param state     the caller's state buffer
 * @param operation 0 makes, 1 removes
 * @param name      the directory's name (4 bytes); changed to upper case
 * @return #RAVO_OK done
 * @return #RAVO_E_NAME the name is not valid, or @p name is null
 * @return #RAVO_E_JOB @p operation is not 0 or 1
 * @return #RAVO_E_TOO_DEEP the current directory is already #RAVO_MAX_DEPTH deep
 * @return #RAVO_E_CHECK the name exists
 * @return #RAVO_E_ADDRESS the directory to remove is not there
 * @return #RAVO_E_NOT_EMPTY the directory to remove is not empty
 * @return #RAVO_E_REDIRECTED no free page for the new directory
 * @return #RAVO_E_NO_JOB EPROM device without a program job for it
 * @return #RAVO_E_PROGRAM a packet write still failed after six tries
 * @return #RAVO_E_UNSUPPORTED a directory or the bitmap is damaged or cannot be read
 * @return #RAVO_E_PORT a check code failed
 * @return #RAVO_E_FAMILY family not in the table, number unreadable, or a
 *         memory type that cannot be written
 * @return #RAVO_E_PACKET the port is not set up, or another transfer failure
 * @return #RAVO_E_SESSION the session is not valid, @p state is null, or no
 *         free port record in it
 */
RAVO_API int32_t RavoDirectoryMR(int32_t session, void *state, int16_t operation, uint8_t name[4]);

/**
 * Gives a file opened for reading a new name and extension.
 *
 * @param session session handle
 * @param state   the caller's state buffer
 * @param file    file handle from RavoOpenFile
 * @param entry   the new name and extension; the name is changed to upper case
 * @return #RAVO_OK renamed
 * @return #RAVO_E_FILE_HANDLE @p file is not 0 to 3
 * @return #RAVO_E_NAME the name is not valid, @p entry is null, the new
 *         extension has bit 7 set or is 101 or more, or a change to or from
 *         extension 100
 * @return #RAVO_E_BLOCK the handle is not open
 * @return #RAVO_E_ADDRESS the handle was made by RavoCreateFile, not opened, or
 *         its directory entry is no longer there
 * @return #RAVO_E_CHECK the new name exists in the current directory
 * @return #RAVO_E_NO_JOB EPROM device without a program job for it
 * @return #RAVO_E_PROGRAM a packet write still failed after six tries
 * @return #RAVO_E_UNSUPPORTED the directory is damaged or cannot be read
 * @return #RAVO_E_PORT a check code failed
 * @return #RAVO_E_FAMILY family not in the table, number unreadable, or a
 *         memory type that cannot be written
 * @return #RAVO_E_PACKET the port is not set up, or another transfer failure
 * @return #RAVO_E_SESSION the session is not valid, @p state is null, or no
 *         free port record in it
 */
RAVO_API int32_t RavoReNameFile(int32_t session, void *state, int16_t file, FileEntry *entry);

/**
 * Sets or clears the attribute of a file (protection) or subdirectory (flag)
 * of the current directory.
 *
 * @param session   session handle
 * @param state     the caller's state buffer
 * @param attribute 0 or 1 for a file, 0 or 2 for a subdirectory
 * @param entry     name and extension of the file or subdirectory
 * @return #RAVO_OK set (also when it already was)
 * @return #RAVO_E_NAME the name is not valid, or @p entry is null
 * @return #RAVO_E_JOB @p attribute is not allowed for the kind of entry
 * @return #RAVO_E_ADDRESS the entry is not in the current directory
 * @return #RAVO_E_NO_JOB EPROM device without a program job for it
 * @return #RAVO_E_PROGRAM a packet write still failed after six tries
 * @return #RAVO_E_UNSUPPORTED the directory is damaged or cannot be read
 * @return #RAVO_E_PORT a check code failed
 * @return #RAVO_E_FAMILY family not in the table, number unreadable, or a
 *         memory type that cannot be written
 * @return #RAVO_E_PACKET the port is not set up, or another transfer failure
 * @return #RAVO_E_SESSION the session is not valid, @p state is null, or no
 *         free port record in it
 */
RAVO_API int32_t RavoAttribute(int32_t session, void *state, int16_t attribute, FileEntry *entry);

/* ---- Program jobs and add-files --------------------------------------- */
/* One program job per state buffer, for one EPROM device; the buffer must
 * hold #RAVO_STATE_SIZE_WITH_JOBS bytes. */

/**
 * Opens a program job for the current EPROM device: empties the page cache,
 * copies the device's page bitmap into the job area and names the device.
 * From then on the file operations on it collect their changes in the job.
 *
 * @param session session handle
 * @param state   the caller's state buffer, with the job area
 * @return #RAVO_OK job open
 * @return #RAVO_E_FAMILY the device is not EPROM
 * @return #RAVO_E_NOT_SERVED family not in the table, or number unreadable
 * @return #RAVO_E_UNSUPPORTED the root or bitmap is damaged or cannot be read
 * @return #RAVO_E_PORT a check code failed while reading the bitmap
 * @return #RAVO_E_PACKET the port is not set up, or another read failure
 * @return #RAVO_E_SESSION the session is not valid, @p state is null, or no
 *         free port record in it
 */
RAVO_API int32_t RavoCreateProgramJob(int32_t session, void *state);

/**
 * Programs everything the job collected into the job's device and closes the
 * job: new packets into free pages, or into a free page with the old page's
 * redirection byte pointing there, and the used mark of every page written.
 *
 * Before the first byte the run checks that the device still holds what the
 * job read from it: the used marks, every directory packet the job read and
 * every add-file page it extends. If another program changed the device in
 * between (for example with a job of its own), the answer is #RAVO_E_CHANGED
 * with nothing programmed and the job left open; such a job cannot be run any
 * more: discard it with RavoCreateProgramJob and make the changes again.
 *
 * Order: pages that nothing reaches yet first, then add-file pages changed in
 * place, last the redirection bytes, one per changed directory packet, each
 * making that packet's change visible at once. Redirections that add entries
 * go before those that take entries away, so a file moved from one directory
 * to another is in both at worst, never in neither. (A job that moves files
 * both ways between the same two directories has no such order: cut between
 * its two redirections, one of the files can be in neither until the job is
 * run again.)
 *
 * A run that fails part-way (the device left, power failed, a transfer
 * failed) leaves the structure whole: each directory packet the job changes
 * shows either its old or its new entries, so the device holds a subset of
 * the job's directory changes (and of an add-file's new bytes). The job
 * stays open and records what is done; calling RavoDoProgramJob again with
 * the same state buffer programs what is left and completes the job. Until
 * then, do not discard the buffer.
 *
 * Keeping a job across sessions or processes: keep all
 * #RAVO_STATE_SIZE_WITH_JOBS bytes of the state buffer unchanged (byte 0
 * says whether a job is open; bytes 2 and 3 mark the buffer as set up,
 * without them the next call clears the header and with it the open job;
 * bytes 4 to 2499 are the port records; the job itself is bytes 2500 to
 * 11531, with the job's device number in its first 8 bytes). The buffer
 * holds no pointer and no session handle, only numbers in this machine's
 * byte order, so it may be saved to a file and read back on the same kind of
 * machine. To resume: start a session on a port of the bus the device is on,
 * make the job's device current (RavoRom with the 8 bytes at offset 2500, or
 * a search that finds it; making any other device current ends the job), and
 * call RavoDoProgramJob with the kept buffer. Nothing of the job is kept
 * anywhere else.
 *
 * @param session session handle
 * @param state   the caller's state buffer, with the job area
 * @return #RAVO_OK everything programmed; the job is closed
 * @return #RAVO_E_CHANGED the device changed since the job read it; nothing
 *         was programmed
 * @return #RAVO_E_NO_JOB no job is open for the current device
 * @return #RAVO_E_NOT_SERVED the job's device could not be made current again
 * @return #RAVO_E_REDIRECTED not enough free pages
 * @return #RAVO_E_PLACEMENT a page cannot be placed (protection, redirection
 *         conflict, or no end of redirections)
 * @return #RAVO_E_PORT a programming call reported a wrong check code
 * @return #RAVO_E_JOB programming failed otherwise, or the driver has no block
 *         programming
 * @return #RAVO_E_UNSUPPORTED the status memory cannot be read
 * @return #RAVO_E_FAMILY family not in the table, number unreadable, or no
 *         writable memory
 * @return #RAVO_E_PACKET the port is not set up, or another read failure
 * @return #RAVO_E_SESSION the session is not valid, @p state is null, or no
 *         free port record in it
 */
RAVO_API int32_t RavoDoProgramJob(int32_t session, void *state);

/**
 * Records bytes of an open add-file (extension 100) in the program job; they
 * reach the device with RavoDoProgramJob. New bytes are ANDed into bytes
 * already recorded for their positions, except in mode 1. A call that fails
 * leaves the job and the file handle exactly as they were before it; it may
 * be repeated. Pages that a cut run already turned into packets are passed
 * over while the file's entry still lists it as open.
 *
 * @param session session handle
 * @param state   the caller's state buffer, with the job area
 * @param file    file handle of the add-file, 0 to 3
 * @param mode    1 appends after the last byte (@p offset not used); 0 writes
 *                at @p offset, lengthening the chain with erased pages; any
 *                other value writes at @p offset, or at the start of a new
 *                page after the last one when @p offset lies beyond it
 * @param offset  byte offset in the file's content
 * @param data    the bytes
 * @param length  number of bytes
 * @return @p length: all bytes recorded in the job
 * @return 0 @p length is 0; nothing recorded
 * @return #RAVO_E_FILE_HANDLE @p file is not 0 to 3
 * @return #RAVO_E_BLOCK the handle is not in use
 * @return #RAVO_E_JOB the file is not an add-file
 * @return #RAVO_E_TERMINATED the file, or a page of its chain, was terminated
 * @return #RAVO_E_TRANSFER @p length is negative, @p data is null, or
 *         @p offset is negative outside mode 1
 * @return #RAVO_E_REDIRECTED no room for the bytes
 * @return #RAVO_E_NO_JOB the device is not EPROM, or no job is open for it
 * @return #RAVO_E_UNSUPPORTED the chain, directory or bitmap is damaged or
 *         cannot be read
 * @return #RAVO_E_PORT a page read for the job failed its check
 * @return #RAVO_E_FAMILY family not in the table, number unreadable, or no
 *         writable memory
 * @return #RAVO_E_PACKET the port is not set up, or another read failure
 * @return #RAVO_E_SESSION the session is not valid, @p state is null, or no
 *         free port record in it
 */
RAVO_API int32_t RavoWriteAddFile(int32_t session, void *state, int16_t file, int16_t mode, int16_t offset,
                                  const uint8_t *data, int16_t length);

/**
 * Ends the growth of an add-file for good, in the program job: every page
 * becomes an ordinary packet and the directory entry takes the page count.
 * A file whose termination a cut run left half done (pages already packets,
 * the entry still counting 0 pages) is terminated again, with or without the
 * job of that run. A call that fails leaves the job as it was.
 *
 * @param session session handle
 * @param state   the caller's state buffer, with the job area
 * @param entry   name and extension (100) of the add-file
 * @return #RAVO_OK terminated in the job
 * @return #RAVO_E_NAME the name is not valid, @p entry is null, or the
 *         extension is not 100
 * @return #RAVO_E_ADDRESS the file is not in the current directory
 * @return #RAVO_E_TERMINATED the file was terminated, or a page of its chain
 *         is not an open add-file page
 * @return #RAVO_E_NO_JOB the device is not EPROM, or no job is open for it
 * @return #RAVO_E_UNSUPPORTED the chain or directory is damaged or cannot be read
 * @return #RAVO_E_PORT a check code failed
 * @return #RAVO_E_FAMILY family not in the table, number unreadable, or no
 *         writable memory
 * @return #RAVO_E_PACKET the port is not set up, or another read failure
 * @return #RAVO_E_SESSION the session is not valid, @p state is null, or no
 *         free port record in it
 */
RAVO_API int32_t RavoTerminateAddFile(int32_t session, void *state, FileEntry *entry);

#ifdef __cplusplus
}
#endif

#endif /* RAVOAPI_H */
