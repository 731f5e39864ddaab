/**
 * @file ravo_driver.h
 * @brief The contract between ravoapi and a driver module.
 *
 * A driver module is a shared library that ravoapi loads for one port type.
 * It exports its entries under the names below with C linkage. The ten
 * required entries must all be present or the module is not loaded; the
 * optional ones are bound when present, and for the network-level entries
 * ravoapi binds its own default when a module lacks them.
 *
 * Results are signed 16-bit values carried in int32_t, except that
 * RavoExtendedStartSession returns the 32-bit session handle (0 on failure).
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

/** Nonzero when a RavoTouchReset answer says that a device is there. */
static inline int RavoResetFoundDevice(int32_t answer) {
    return answer == RAVO_RESET_PRESENCE || answer == RAVO_RESET_PRESENCE_RETRIED;
}
/**@}*/

/** Longest block that RavoBlockStream and RavoBlockIO take; longer ones answer RAVO_E_BLOCK. */
#define RAVO_MAX_BLOCK_LENGTH 1024

/** @name Session handle fields
 * Bits 0-3 the port number, bits 4-7 the port type, bits 8 and up the
 * driver's own; a port selector of RavoStartSession has the low byte's layout.
 */
/**@{*/
/** Port number (0 to 15) of a session handle or port selector. */
static inline int RavoHandlePort(int32_t handle) { return (int)(handle & 0x0F); }
/** Port type (0 to 15) of a session handle or port selector. */
static inline int RavoHandlePortType(int32_t handle) { return (int)((handle >> 4) & 0x0F); }
/** The handle of a driver's session: its own part above the port type and port number. */
static inline int32_t RavoMakeHandle(int32_t driverPart, int portType, int port) {
    return (int32_t)(driverPart * 256 + (portType & 0x0F) * 16 + (port & 0x0F));
}
/**@}*/

/* Required entries. */
typedef int32_t (*RavoSetupFn)(int32_t session);
typedef int32_t (*RavoTouchByteFn)(int32_t session, int16_t byte);
typedef int32_t (*RavoTouchResetFn)(int32_t session);
typedef int32_t (*RavoTouchBitFn)(int32_t session, int16_t bit);
typedef int32_t (*RavoCloseFn)(int32_t session);
typedef int32_t (*RavoPortSetupFn)(int32_t session);
typedef int32_t (*RavoExtendedStartSessionFn)(int16_t port, int16_t portType, void *options);
typedef int32_t (*RavoEndSessionFn)(int32_t session);
typedef int32_t (*RavoValidSessionFn)(int32_t session);
typedef int32_t (*RavoGetVersionFn)(char *text);

/* Optional entries without a default. */
typedef int32_t (*RavoProgramPulseFn)(int32_t session);
typedef int32_t (*RavoLineFn)(int32_t session, RavoLineRecord *line);
typedef int32_t (*RavoTrelComFn)(int32_t session, int16_t operation, int16_t speed);
typedef int32_t (*RavoTrelLevelFn)(int32_t session, int16_t operation, int16_t level, int16_t primed);
/**
 * One step of the bit-by-bit device search in a single exchange with the
 * port: RavoSearch (session, 0, direction, readPair, 0).
 *
 * The slots go on the bus in this order: the direction slot when
 * `direction` is 0 or 1 (-1: none), then, when `readPair` is 1, two read
 * slots that read a bit of the numbers and its complement. So a search pass
 * is the command byte, a step (-1, 1) for bit 1, steps (direction of bit n,
 * 1) for bits 2 to 64, and a step (direction of bit 64, 0).
 *
 * Result: with readPair 1, 2 x bit + complement as read (0: both values
 * present, 1 or 2: all devices agree, 3: no device answered); with readPair 0,
 * 1. RAVO_E_UNSUPPORTED (-3) for a second or fifth argument other than 0, a
 * direction outside -1 to 1, a readPair outside 0 to 1, or nothing to do;
 * otherwise the failures of RavoTouchBit (-200, -1, -12). A level primed for
 * after the next bit is applied after the step's last slot.
 *
 * ravoapi's default search uses the step wherever the port's driver exports
 * it, and then also sends a pass that it can predict as one RavoBlockStream.
 */
typedef int32_t (*RavoSearchFn)(int32_t session, int32_t reserved, int16_t direction, int16_t readPair,
                                int16_t reservedToo);
/**
 * Programs `count` bytes into EPROM data memory from `address` on, for the
 * current device of the session's port in the caller's state buffer.
 * Program jobs pass a packet and the address of its page's first byte.
 * Result: 0 or more when every byte holds its value (the fast serial driver
 * answers how many it had to program), RAVO_E_PROGRAM (-11) when a bit that
 * is already 0 would have to be 1, RAVO_E_CHECK (-7) for a wrong check code,
 * RAVO_E_SESSION (-200), or another negative code. With count 0 it is a
 * probe that puts nothing on the bus: 0 or more when the adapter can program,
 * the refusal of the programming pulse (RAVO_E_UNSUPPORTED) when it cannot.
 */
typedef int32_t (*RavoProgramBlockFn)(int32_t session, void *state, uint8_t *bytes, int16_t count,
                                      int16_t address, int16_t *bitsPerPass);
typedef int32_t (*RavoTransferFn)(int32_t session, int32_t a, int16_t b, int32_t c, int32_t d, int16_t e,
                                  int16_t f);
typedef int32_t (*RavoGetTransferFn)(int32_t session, int32_t a, int32_t b, int16_t c, int16_t d);
typedef int32_t (*RavoSendTransferFn)(int32_t session, int32_t a, int16_t b);
typedef int32_t (*RavoSendSleepFn)(int32_t session);
typedef int32_t (*RavoLookForSleepFn)(int32_t session, int16_t a);
typedef int32_t (*RavoGetAckFn)(int32_t session, int32_t a, int16_t b);
typedef int32_t (*RavoSendAckFn)(int32_t session, int32_t a, int16_t b);
typedef int32_t (*RavoGetAdapterSpecFn)(int32_t session, RavoAdapterRecord *record);

/* Optional entries for which ravoapi has a default. */
typedef int32_t (*RavoBlockStreamFn)(int32_t session, uint8_t *block, int16_t length);
typedef int32_t (*RavoReadPacketFn)(int32_t session, void *state, int16_t page, uint8_t *buffer,
                                    int16_t maxLength);
typedef int32_t (*RavoWritePacketFn)(int32_t session, void *state, int16_t page, const uint8_t *data,
                                     int16_t length);
typedef int32_t (*RavoBlockIOFn)(int32_t session, uint8_t *block, int16_t length);
typedef int32_t (*RavoExtendedReadPageFn)(int32_t session, void *state, int16_t page, uint8_t *buffer,
                                          int16_t mode);
typedef int32_t (*RavoProgramByteFn)(int32_t session, void *state, int16_t value, int16_t address,
                                     int16_t mode, int16_t *bitsPerPass, int16_t force);
typedef int32_t (*RavoStateEntryFn)(int32_t session, void *state); /* RavoFirst, RavoAccess, ... */
typedef int32_t (*RavoAutoOverDriveFn)(int32_t session, void *state, int16_t mode);
typedef int32_t (*RavoRomFn)(int32_t session, void *state, int16_t rom[8]);
typedef int32_t (*RavoFamilySearchSetupFn)(int32_t session, void *state, int16_t family);

/** Positions of the entries in a port type's entry table, in table order. */
enum RavoEntryIndex {
    RAVO_ENTRY_SETUP,
    RAVO_ENTRY_TOUCH_BYTE,
    RAVO_ENTRY_TOUCH_RESET,
    RAVO_ENTRY_TOUCH_BIT,
    RAVO_ENTRY_CLOSE,
    RAVO_ENTRY_PROGRAM_PULSE,
    RAVO_ENTRY_PORT_SETUP,
    RAVO_ENTRY_LINE,
    RAVO_ENTRY_TREL_COM,
    RAVO_ENTRY_TREL_LEVEL,
    RAVO_ENTRY_EXTENDED_START_SESSION,
    RAVO_ENTRY_END_SESSION,
    RAVO_ENTRY_VALID_SESSION,
    RAVO_ENTRY_GET_VERSION,
    RAVO_ENTRY_FIRST,
    RAVO_ENTRY_NEXT,
    RAVO_ENTRY_SEARCH,
    RAVO_ENTRY_ACCESS,
    RAVO_ENTRY_OVER_ACCESS,
    RAVO_ENTRY_STRONG_ACCESS,
    RAVO_ENTRY_STRONG_ALARM_ACCESS,
    RAVO_ENTRY_ROM,
    RAVO_ENTRY_FIRST_ALARM,
    RAVO_ENTRY_NEXT_ALARM,
    RAVO_ENTRY_FAMILY_SEARCH_SETUP,
    RAVO_ENTRY_SKIP_FAMILY,
    RAVO_ENTRY_AUTO_OVER_DRIVE,
    RAVO_ENTRY_READ_PACKET,
    RAVO_ENTRY_WRITE_PACKET,
    RAVO_ENTRY_BLOCK_IO,
    RAVO_ENTRY_EXTENDED_READ_PAGE,
    RAVO_ENTRY_PROGRAM_BYTE,
    RAVO_ENTRY_PROGRAM_BLOCK,
    RAVO_ENTRY_TRANSFER,
    RAVO_ENTRY_GET_TRANSFER,
    RAVO_ENTRY_SEND_TRANSFER,
    RAVO_ENTRY_SEND_SLEEP,
    RAVO_ENTRY_LOOK_FOR_SLEEP,
    RAVO_ENTRY_GET_ACK,
    RAVO_ENTRY_SEND_ACK,
    RAVO_ENTRY_BLOCK_STREAM,
    RAVO_ENTRY_GET_ADAPTER_SPEC,
    RAVO_ENTRY_COUNT
};

#ifdef __cplusplus
}
#endif

#endif /* RAVO_DRIVER_H */
