#pragma once

#include "NetbiosNameService.h"

// A connected UDP socket of its own for each query.
class LinuxNetbiosNameService : public NetbiosNameService {
  public:
    std::optional<std::vector<uint8_t>> NodeStatus(uint32_t address, const std::vector<uint8_t>& request,
                                                   int waitMs) override;
};
