/**
 * @file ravo_driver.h
 * @brief The contract between ravoapi and a driver module.
 *
 * A driver module is a shared library that ravoapi loads for one port type.
 * It exports its entries under the names below (the type's name without the
 * trailing Fn) with C linkage. The ten required entries must all be present
 * or the module is not loaded; the optional ones are bound when present, and
 * for the network-level entries ravoapi binds its own default when a module
 * lacks them. ravoapi passes the session handle and every argument to the
 * entry unchanged and returns its result unchanged; the operations of
 * ravoapi.h of the same names describe what an entry is asked to do.
 *
 * Results are signed 16-bit values carried in int32_t, except that
 * RavoExtendedStartSession returns the 32-bit session handle (0 on failure).
 * An entry that takes the session handle answers #RAVO_E_SESSION for a
 * handle that is not its port's current session.
 */
#ifndef RAVO_DRIVER_H
#define RAVO_DRIVER_H

#include <stdint.h>

#include "ravoapi.h"

#ifdef __cplusplus
extern "C" {
#endif

/** @name Values of the bus entries' arguments and answers
 * Shared by ravoapi, which passes them on, and every driver module.
 */
/**@{*/
#define RAVO_BUS_SET 0  /**< operation of RavoTrelCom and RavoTrelLevel: set */
#define RAVO_BUS_READ 1 /**< operation of RavoTrelCom (RavoTrelLevel: any value but 0): read */

#define RAVO_SPEED_NORMAL 0    /**< RavoTrelCom speed: normal */
#define RAVO_SPEED_OVERDRIVE 1 /**< RavoTrelCom speed: overdrive */
#define RAVO_SPEED_FLEXIBLE 2  /**< RavoTrelCom speed: normal with flexible slot timing */

#define RAVO_LEVEL_NORMAL 0         /**< RavoTrelLevel level: normal pull-up */
#define RAVO_LEVEL_STRONG_PULLUP 1  /**< RavoTrelLevel level: strong pull-up */
#define RAVO_LEVEL_BREAK 2          /**< RavoTrelLevel level: line held low */
#define RAVO_LEVEL_PROGRAM 3        /**< RavoTrelLevel level: EPROM programming voltage */

#define RAVO_PRIMED_NOW 0        /**< RavoTrelLevel primed: the level applies at once */
#define RAVO_PRIMED_AFTER_BIT 1  /**< RavoTrelLevel primed: after the next bit slot */
#define RAVO_PRIMED_AFTER_BYTE 2 /**< RavoTrelLevel primed: after the next byte */

#define RAVO_RESET_NO_DEVICE 0   /**< RavoTouchReset: no device answered */
#define RAVO_RESET_PRESENCE 1    /**< RavoTouchReset: a device answered */
#define RAVO_RESET_PRESENCE_RETRIED 2 /**< RavoTouchReset: a device answered a repeated reset */
#define RAVO_RESET_NO_ECHO 3     /**< RavoTouchReset: the adapter gave no usable echo */
#define RAVO_RESET_PORT_DOWN 4   /**< RavoTouchReset: the driver found the port unusable */
#define RAVO_RESET_ALARM 5       /**< RavoTouchReset: a device answered with an alarming presence pulse */

/**
 * Tells whether a RavoTouchReset answer says that a device is there.
 * @param answer the reset's answer
 * @return nonzero for #RAVO_RESET_PRESENCE, #RAVO_RESET_PRESENCE_RETRIED and
 *         #RAVO_RESET_ALARM, else 0
 */
static inline int RavoResetFoundDevice(int32_t answer) {
    return answer == RAVO_RESET_PRESENCE || answer == RAVO_RESET_PRESENCE_RETRIED || answer == RAVO_RESET_ALARM;
}
/**@}*/

/** Longest block that RavoBlockStream and RavoBlockIO take; longer ones answer RAVO_E_BLOCK. */
#define RAVO_MAX_BLOCK_LENGTH 1024

/** @name Session handle fields
 * Bits 0-3 the port number, bits 4-7 the port type, bits 8 and up the
 * driver's own; a port selector of RavoStartSession has the low byte's layout.
 */
/**@{*/
/**
 * Port number of a session handle or port selector.
 * @param handle the handle or selector
 * @return the port number, 0 to 15
 */
static inline int RavoHandlePort(int32_t handle) { return (int)(handle & 0x0F); }
/**
 * Port type of a session handle or port selector.
 * @param handle the handle or selector
 * @return the port type, 0 to 15
 */
static inline int RavoHandlePortType(int32_t handle) { return (int)((handle >> 4) & 0x0F); }
/**
 * Port type and port number of a session handle as one value, which names
 * the port whatever session runs on it.
 * @param handle the handle or selector
 * @return port type * 16 + port number, 0 to 255
 */
static inline int RavoHandlePortKey(int32_t handle) { return (int)(handle & 0xFF); }
/**
 * Makes the handle of a driver's session: its own part above the port type
 * and port number.
 * @param driverPart the driver's own part (bits 8 and up)
 * @param portType   port type; its low four bits count
 * @param port       port number; its low four bits count
 * @return the handle
 */
static inline int32_t RavoMakeHandle(int32_t driverPart, int portType, int port) {
    return (int32_t)(driverPart * 256 + (portType & 0x0F) * 16 + (port & 0x0F));
}
/**@}*/

/* ---- Required entries ------------------------------------------------- */

/**
 * Sets the port up: opens it, detects the adapter and resets the bus.
 * @param session session handle
 * @return #RAVO_OK when set up; other values as the driver documents them
 */
typedef int32_t (*RavoSetupFn)(int32_t session);

/**
 * Sends one byte as eight bit slots, least significant bit first.
 * @param session session handle
 * @param byte    the byte to send (low 8 bits)
 * @return the byte read from the bus, or a negative code
 */
typedef int32_t (*RavoTouchByteFn)(int32_t session, int16_t byte);

/**
 * Resets the bus.
 * @param session session handle
 * @return one of the RAVO_RESET_ answers (#RAVO_RESET_PRESENCE when a device
 *         answered), or a negative code
 */
typedef int32_t (*RavoTouchResetFn)(int32_t session);

/**
 * Sends one bit time slot.
 * @param session session handle
 * @param bit     the bit to send (lowest bit)
 * @return the bit read from the bus, or a negative code
 */
typedef int32_t (*RavoTouchBitFn)(int32_t session, int16_t bit);

/**
 * Closes the port and keeps the session.
 * @param session session handle
 * @return #RAVO_OK, or a negative code
 */
typedef int32_t (*RavoCloseFn)(int32_t session);

/**
 * Tells whether the port is set up.
 * @param session session handle
 * @return #RAVO_OK when the port is set up, else 0
 */
typedef int32_t (*RavoPortSetupFn)(int32_t session);

/**
 * Starts a session on a port and makes its handle (see RavoMakeHandle),
 * never 0.
 * @param port     port number, as the application passed it
 * @param portType port type, 0 to 15
 * @param options  the application's options pointer (null from RavoStartSession)
 * @return the session handle, or 0 when no session could be started
 */
typedef int32_t (*RavoExtendedStartSessionFn)(int16_t port, int16_t portType, void *options);

/**
 * Ends a session; ravoapi has set normal bus speed before.
 * @param session session handle
 * @return #RAVO_OK when the session ended, 0 when another session owns the port
 */
typedef int32_t (*RavoEndSessionFn)(int32_t session);

/**
 * Tells whether a handle is the current session of its port.
 * @param session session handle
 * @return #RAVO_OK when it is, else 0
 */
typedef int32_t (*RavoValidSessionFn)(int32_t session);

/**
 * Writes the module's version text (reached through RavoGetTypeVersion).
 * @param text receives the zero-terminated text
 * @return #RAVO_OK
 */
typedef int32_t (*RavoGetVersionFn)(char *text);

/* ---- Optional entries without a default ------------------------------- */
/* Left unbound when the module lacks them; ravoapi's forwarder then answers
 * #RAVO_E_UNSUPPORTED (programming pulse, line record, speed, level),
 * #RAVO_E_JOB (the transfer entries) or #RAVO_E_NO_DRIVER (the others). */

/**
 * Gives the programming pulse.
 * @param session session handle
 * @return #RAVO_OK, or a negative code (#RAVO_E_UNSUPPORTED when the adapter
 *         gives no pulses)
 */
typedef int32_t (*RavoProgramPulseFn)(int32_t session);

/**
 * Reads or writes the driver's slot timing record.
 * @param session session handle
 * @param line    the record, in the driver's own layout
 * @return #RAVO_OK, or a negative code
 */
typedef int32_t (*RavoLineFn)(int32_t session, RavoLineRecord *line);

/**
 * Reads or sets the bus speed.
 * @param session   session handle
 * @param operation #RAVO_BUS_SET or #RAVO_BUS_READ
 * @param speed     #RAVO_SPEED_NORMAL, #RAVO_SPEED_OVERDRIVE or #RAVO_SPEED_FLEXIBLE
 * @return the speed after the call, or a negative code (#RAVO_E_UNSUPPORTED
 *         for a speed the adapter lacks)
 */
typedef int32_t (*RavoTrelComFn)(int32_t session, int16_t operation, int16_t speed);

/**
 * Reads or sets the bus level, now or after the next bit or byte.
 * @param session   session handle
 * @param operation #RAVO_BUS_SET, any other value reads
 * @param level     one of the RAVO_LEVEL_ values
 * @param primed    one of the RAVO_PRIMED_ values
 * @return the level after the call, or a negative code
 */
typedef int32_t (*RavoTrelLevelFn)(int32_t session, int16_t operation, int16_t level, int16_t primed);

/**
 * One step of the bit-by-bit device search in a single exchange with the
 * port. The slots go on the bus in this order: the direction slot when
 * `direction` is 0 or 1, then, when `readPair` is 1, two read slots that read
 * a bit of the numbers and its complement. A search pass is thus the command
 * byte, a step (-1, 1) for bit 1, steps (direction of bit n - 1, 1) for bits
 * 2 to 64, and a step (direction of bit 64, 0). A level primed for after the
 * next bit is applied after the step's last slot. ravoapi's default search
 * uses the step wherever the port's driver exports it, and then also sends a
 * pass it can predict as one RavoBlockStream.
 *
 * With `reserved` #RAVO_SEARCH_ASK_ONE_PASS, direction -1 and readPair 0 the
 * call puts nothing on the bus and answers 1 when the driver carries the
 * steps of a pass that follows a search command right after a reset in one
 * exchange of its own (choosing the pass's directions itself, so that a block
 * with the pass's known start would cost more than the steps), else 0.
 * @param session     session handle
 * @param reserved    0, or #RAVO_SEARCH_ASK_ONE_PASS
 * @param direction   the direction slot to write first (0 or 1), or -1 for none
 * @param readPair    1: then read the bit and its complement; 0: read nothing
 * @param reservedToo 0
 * @return with readPair 1, 2 x bit + complement as read (0: both values are
 *         present, 1 or 2: all devices agree, 3: no device answered); with
 *         readPair 0, 1
 * @return #RAVO_E_UNSUPPORTED a reserved argument other than 0, a direction
 *         outside -1 to 1, a readPair outside 0 to 1, or nothing to do
 * @return the failures of RavoTouchBit (#RAVO_E_SESSION, #RAVO_E_PORT, #RAVO_E_SLOT)
 */
typedef int32_t (*RavoSearchFn)(int32_t session, int32_t reserved, int16_t direction, int16_t readPair,
                                int16_t reservedToo);

/** RavoSearch's `reserved` value that asks how the driver carries a pass's steps. */
#define RAVO_SEARCH_ASK_ONE_PASS 1

/**
 * Programs a block of bytes at a data-memory address of the current EPROM
 * device; a program job calls it with one whole packet.
 * @param session     session handle
 * @param state       the caller's state buffer
 * @param bytes       the bytes to program
 * @param count       number of bytes
 * @param address     data-memory address of the first byte
 * @param bitsPerPass the caller's count of bits per pulse (see RavoProgramByte)
 * @return 0 or more when every byte is programmed (the fast serial driver
 *         answers how many bytes it had to program); #RAVO_E_PROGRAM when a
 *         bit that is already 0 would have to be 1; #RAVO_E_CHECK for a wrong
 *         check code; another negative code for any other failure
 * @return with count 0, a probe that puts nothing on the bus: 0 or more when
 *         the adapter can program, the refusal of its programming pulse
 *         (#RAVO_E_UNSUPPORTED) when it cannot
 */
typedef int32_t (*RavoProgramBlockFn)(int32_t session, void *state, uint8_t *bytes, int16_t count, int16_t address,
                                      int16_t *bitsPerPass);

/**
 * A transfer of the driver's own; its arguments and results are the driver's.
 * @param session      session handle
 * @param driverValue1 first 32-bit argument
 * @param driverWord1  first 16-bit argument
 * @param driverValue2 second 32-bit argument
 * @param driverValue3 third 32-bit argument
 * @param driverWord2  second 16-bit argument
 * @param driverWord3  third 16-bit argument
 * @return the driver's result
 */
typedef int32_t (*RavoTransferFn)(int32_t session, int32_t driverValue1, int16_t driverWord1, int32_t driverValue2,
                                  int32_t driverValue3, int16_t driverWord2, int16_t driverWord3);

/**
 * A transfer entry of the driver's own, as RavoTransferFn.
 * @param session      session handle
 * @param driverValue1 first 32-bit argument
 * @param driverValue2 second 32-bit argument
 * @param driverWord1  first 16-bit argument
 * @param driverWord2  second 16-bit argument
 * @return the driver's result
 */
typedef int32_t (*RavoGetTransferFn)(int32_t session, int32_t driverValue1, int32_t driverValue2, int16_t driverWord1,
                                     int16_t driverWord2);

/**
 * A transfer entry of the driver's own, as RavoTransferFn.
 * @param session      session handle
 * @param driverValue1 32-bit argument
 * @param driverWord1  16-bit argument
 * @return the driver's result
 */
typedef int32_t (*RavoSendTransferFn)(int32_t session, int32_t driverValue1, int16_t driverWord1);

/**
 * A transfer entry of the driver's own, as RavoTransferFn.
 * @param session session handle
 * @return the driver's result
 */
typedef int32_t (*RavoSendSleepFn)(int32_t session);

/**
 * A transfer entry of the driver's own, as RavoTransferFn.
 * @param session     session handle
 * @param driverWord1 16-bit argument
 * @return the driver's result
 */
typedef int32_t (*RavoLookForSleepFn)(int32_t session, int16_t driverWord1);

/**
 * A transfer entry of the driver's own, as RavoTransferFn.
 * @param session      session handle
 * @param driverValue1 32-bit argument
 * @param driverWord1  16-bit argument
 * @return the driver's result
 */
typedef int32_t (*RavoGetAckFn)(int32_t session, int32_t driverValue1, int16_t driverWord1);

/**
 * A transfer entry of the driver's own, as RavoTransferFn.
 * @param session      session handle
 * @param driverValue1 32-bit argument
 * @param driverWord1  16-bit argument
 * @return the driver's result
 */
typedef int32_t (*RavoSendAckFn)(int32_t session, int32_t driverValue1, int16_t driverWord1);

/**
 * Identifies the adapter.
 * @param session session handle
 * @param record  receives kind, variant and text
 * @return #RAVO_OK, or a negative code
 */
typedef int32_t (*RavoGetAdapterSpecFn)(int32_t session, RavoAdapterRecord *record);

/* ---- Optional entries for which ravoapi has a default ----------------- */
/* The defaults are built on the low-level entries above; the operations of
 * ravoapi.h of the same names give their results. */

/**
 * Sends a block as bit slots without a reset, replacing each byte with the
 * byte read.
 * @param session session handle
 * @param block   the bytes, changed in place
 * @param length  number of bytes, at most #RAVO_MAX_BLOCK_LENGTH
 * @return @p length, or a negative code (#RAVO_E_BLOCK for a longer block)
 */
typedef int32_t (*RavoBlockStreamFn)(int32_t session, uint8_t *block, int16_t length);

/**
 * Reads a packet starting at a page of the current device.
 * @param session   session handle
 * @param state     the caller's state buffer
 * @param page      first page
 * @param buffer    receives the data
 * @param maxLength the most data bytes the caller takes
 * @return the packet's length, or a negative code
 */
typedef int32_t (*RavoReadPacketFn)(int32_t session, void *state, int16_t page, uint8_t *buffer, int16_t maxLength);

/**
 * Writes a packet starting at a page of the current device.
 * @param session session handle
 * @param state   the caller's state buffer
 * @param page    first page
 * @param data    the data
 * @param length  number of data bytes
 * @return @p length, or a negative code
 */
typedef int32_t (*RavoWritePacketFn)(int32_t session, void *state, int16_t page, const uint8_t *data, int16_t length);

/**
 * Resets the bus, then sends a block as RavoBlockStreamFn does.
 * @param session session handle
 * @param block   the bytes, changed in place
 * @param length  number of bytes, at most #RAVO_MAX_BLOCK_LENGTH
 * @return @p length, or a negative code
 */
typedef int32_t (*RavoBlockIOFn)(int32_t session, uint8_t *block, int16_t length);

/**
 * Reads a whole data or status page of the current device.
 * @param session session handle
 * @param state   the caller's state buffer
 * @param page    page number
 * @param buffer  receives the page (at least 41 bytes)
 * @param mode    0 data page, 1 status page
 * @return the number of data bytes, or a negative code
 */
typedef int32_t (*RavoExtendedReadPageFn)(int32_t session, void *state, int16_t page, uint8_t *buffer, int16_t mode);

/**
 * Programs one byte of the current EPROM device.
 * @param session     session handle
 * @param state       the caller's state buffer
 * @param value       the byte (low 8 bits)
 * @param address     data or status memory address
 * @param mode        0 data memory, any other value status memory
 * @param bitsPerPass the caller's count of bits per pulse
 * @param force       nonzero leaves bits already at 0 where @p value has 1
 * @return #RAVO_OK, or a negative code
 */
typedef int32_t (*RavoProgramByteFn)(int32_t session, void *state, int16_t value, int16_t address, int16_t mode,
                                     int16_t *bitsPerPass, int16_t force);

/**
 * The entries that take the session handle and the state buffer alone:
 * RavoFirst, RavoNext, RavoFirstAlarm, RavoNextAlarm, RavoSkipFamily,
 * RavoAccess, RavoOverAccess, RavoStrongAccess, RavoStrongAlarmAccess.
 * @param session session handle
 * @param state   the caller's state buffer
 * @return the operation's result, as ravoapi.h gives it
 */
typedef int32_t (*RavoStateEntryFn)(int32_t session, void *state);

/**
 * Switches the port's auto-overdrive mode.
 * @param session session handle
 * @param state   the caller's state buffer
 * @param mode    1 on, 0 off
 * @return #RAVO_OK, 0 for another mode, or a negative code
 */
typedef int32_t (*RavoAutoOverDriveFn)(int32_t session, void *state, int16_t mode);

/**
 * Reads or sets the port's current registration number.
 * @param session session handle
 * @param state   the caller's state buffer
 * @param rom     the number, one byte per element; element 0 equal to 0 reads
 * @return #RAVO_OK, or a negative code
 */
typedef int32_t (*RavoRomFn)(int32_t session, void *state, int16_t rom[8]);

/**
 * Sets the search up to find a device of a family next.
 * @param session session handle
 * @param state   the caller's state buffer
 * @param family  family code
 * @return #RAVO_OK, 0 for a code of 256 or more, or a negative code
 */
typedef int32_t (*RavoFamilySearchSetupFn)(int32_t session, void *state, int16_t family);

/**
 * Positions of the entries in a port type's entry table, in table order;
 * each entry is looked up by the name shown.
 */
enum RavoEntryIndex {
    RAVO_ENTRY_SETUP,                  /**< RavoSetup, required */
    RAVO_ENTRY_TOUCH_BYTE,             /**< RavoTouchByte, required */
    RAVO_ENTRY_TOUCH_RESET,            /**< RavoTouchReset, required */
    RAVO_ENTRY_TOUCH_BIT,              /**< RavoTouchBit, required */
    RAVO_ENTRY_CLOSE,                  /**< RavoClose, required */
    RAVO_ENTRY_PROGRAM_PULSE,          /**< RavoProgramPulse, optional */
    RAVO_ENTRY_PORT_SETUP,             /**< RavoPortSetup, required */
    RAVO_ENTRY_LINE,                   /**< RavoLine, optional */
    RAVO_ENTRY_TREL_COM,               /**< RavoTrelCom, optional */
    RAVO_ENTRY_TREL_LEVEL,             /**< RavoTrelLevel, optional */
    RAVO_ENTRY_EXTENDED_START_SESSION, /**< RavoExtendedStartSession, required */
    RAVO_ENTRY_END_SESSION,            /**< RavoEndSession, required */
    RAVO_ENTRY_VALID_SESSION,          /**< RavoValidSession, required */
    RAVO_ENTRY_GET_VERSION,            /**< RavoGetVersion, required */
    RAVO_ENTRY_FIRST,                  /**< RavoFirst, default in ravoapi */
    RAVO_ENTRY_NEXT,                   /**< RavoNext, default in ravoapi */
    RAVO_ENTRY_SEARCH,                 /**< RavoSearch, optional */
    RAVO_ENTRY_ACCESS,                 /**< RavoAccess, default in ravoapi */
    RAVO_ENTRY_OVER_ACCESS,            /**< RavoOverAccess, default in ravoapi */
    RAVO_ENTRY_STRONG_ACCESS,          /**< RavoStrongAccess, default in ravoapi */
    RAVO_ENTRY_STRONG_ALARM_ACCESS,    /**< RavoStrongAlarmAccess, default in ravoapi */
    RAVO_ENTRY_ROM,                    /**< RavoRom, default in ravoapi */
    RAVO_ENTRY_FIRST_ALARM,            /**< RavoFirstAlarm, default in ravoapi */
    RAVO_ENTRY_NEXT_ALARM,             /**< RavoNextAlarm, default in ravoapi */
    RAVO_ENTRY_FAMILY_SEARCH_SETUP,    /**< RavoFamilySearchSetup, default in ravoapi */
    RAVO_ENTRY_SKIP_FAMILY,            /**< RavoSkipFamily, default in ravoapi */
    RAVO_ENTRY_AUTO_OVER_DRIVE,        /**< RavoAutoOverDrive, default in ravoapi */
    RAVO_ENTRY_READ_PACKET,            /**< RavoReadPacket, default in ravoapi */
    RAVO_ENTRY_WRITE_PACKET,           /**< RavoWritePacket, default in ravoapi */
    RAVO_ENTRY_BLOCK_IO,               /**< RavoBlockIO, default in ravoapi */
    RAVO_ENTRY_EXTENDED_READ_PAGE,     /**< RavoExtendedReadPage, default in ravoapi */
    RAVO_ENTRY_PROGRAM_BYTE,           /**< RavoProgramByte, default in ravoapi */
    RAVO_ENTRY_PROGRAM_BLOCK,          /**< RavoProgramBlock, optional */
    RAVO_ENTRY_TRANSFER,               /**< RavoTransfer, optional */
    RAVO_ENTRY_GET_TRANSFER,           /**< RavoGetTransfer, optional */
    RAVO_ENTRY_SEND_TRANSFER,          /**< RavoSendTransfer, optional */
    RAVO_ENTRY_SEND_SLEEP,             /**< RavoSendSleep, optional */
    RAVO_ENTRY_LOOK_FOR_SLEEP,         /**< RavoLookForSleep, optional */
    RAVO_ENTRY_GET_ACK,                /**< RavoGetAck, optional */
    RAVO_ENTRY_SEND_ACK,               /**< RavoSendAck, optional */
    RAVO_ENTRY_BLOCK_STREAM,           /**< RavoBlockStream, default in ravoapi */
    RAVO_ENTRY_GET_ADAPTER_SPEC,       /**< RavoGetAdapterSpec, optional */
    RAVO_ENTRY_COUNT                   /**< number of entries */
};

#ifdef __cplusplus
}
#endif

#endif /* RAVO_DRIVER_H */
