#pragma once
// The fault switch of the test routes (only with --test-routes), see server/fault_switch.h:
//   POST   /test/faults   switches a fault on: {"path" | "prefix", "kind", "method",
//                         "stall_ms", "count"}; answers 201 with the fault and its id
//   GET    /test/faults   the faults switched on, newest last
//   DELETE /test/faults   switches every fault off (204)
