// A foreground program's end: SIGTERM, SIGINT and SIGHUP are blocked in every
// thread (call BlockStopSignals before starting any) and taken by
// WaitForStopSignal alone, so a service manager's stop ends the program
// cleanly.
#pragma once

namespace ravo_gateway {

void BlockStopSignals();
// Returns the signal that came.
int WaitForStopSignal();

}  // namespace ravo_gateway
