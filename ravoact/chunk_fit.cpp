// The fast driver fits the chunk of its block writes to each port: behind a
// USB serial converter a whole block goes out in one exchange
// (ravoser/bus/port_chunks.h).
#include "ravoser/bus/port_chunks.h"

namespace {

[[maybe_unused]] const bool kChunksFitPorts = (ravo::ser::FitChunksToPorts(), true);

}  // namespace
