// The port and interrupt services as no-ops, for code that drives the player
// itself and needs no machine behind the ports (the player benchmark, the
// RAD fuzz target). Port writes cost nothing but a count, so that a
// benchmark measures the player's own work; on the real machine every
// register write adds 28 status port reads and two port writes.
#pragma once
#include <cstdint>
// Port writes so far (two per register write).
extern uint64_t g_null_port_writes;
