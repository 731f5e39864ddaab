// Forwarders of the transfer entries; RAVO_E_JOB without module or entry.
#include "dispatch/forwarding.h"

using namespace ravo;

// C linkage leaves the parameter types out of the symbol, so a caller built with other widths or
// another order still links and passes wrong values. Keep these parameters in step with
// RavoTransferFn and the callers' declarations.
extern "C" int32_t RavoTransfer(int32_t session, int32_t a, int16_t b, int32_t c, int32_t d, int16_t e, int16_t f) {
    return Forward<RavoTransferFn>(RAVO_ENTRY_TRANSFER, kTransferGroupFailure, session, a, b, c, d, e, f);
}

// There is no state buffer among the parameters, so unlike a search pass this function neither
// looks up a port record nor asks for normal speed before the entry is called.
extern "C" int32_t RavoGetTransfer(int32_t session, int32_t a, int32_t b, int16_t c, int16_t d) {
    return Forward<RavoGetTransferFn>(RAVO_ENTRY_GET_TRANSFER, kTransferGroupFailure, session, a, b, c, d);
}

extern "C" int32_t RavoSendTransfer(int32_t session, int32_t a, int16_t b) {
    return Forward<RavoSendTransferFn>(RAVO_ENTRY_SEND_TRANSFER, kTransferGroupFailure, session, a, b);
}

extern "C" int32_t RavoSendSleep(int32_t session) {
    return Forward<RavoSendSleepFn>(RAVO_ENTRY_SEND_SLEEP, kTransferGroupFailure, session);
}

extern "C" int32_t RavoLookForSleep(int32_t session, int16_t a) {
    return Forward<RavoLookForSleepFn>(RAVO_ENTRY_LOOK_FOR_SLEEP, kTransferGroupFailure, session, a);
}

extern "C" int32_t RavoGetAck(int32_t session, int32_t a, int16_t b) {
    return Forward<RavoGetAckFn>(RAVO_ENTRY_GET_ACK, kTransferGroupFailure, session, a, b);
}

extern "C" int32_t RavoSendAck(int32_t session, int32_t a, int16_t b) {
    return Forward<RavoSendAckFn>(RAVO_ENTRY_SEND_ACK, kTransferGroupFailure, session, a, b);
}
