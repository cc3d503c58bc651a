#pragma once

#include <cstdint>

// The neighbour-table type (IpHelper::NeighbourRow::type: 1 other, 2 invalid, 3 dynamic,
// 4 static) of an entry in the kernel's NUD state `state` (NUD_* bits).
uint32_t NeighbourTypeOf(int state);
