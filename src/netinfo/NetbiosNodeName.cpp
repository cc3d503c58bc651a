/*
 * Asks one host for its node status under a fresh random transaction id and reads the computer and
 * group names from the answer.
 */
#include "NetbiosNodeName.h"

#include <QRandomGenerator>

#include "NbtNodeStatus.h"
#include "NetbiosNameService.h"
#include "Platform.h"

uint16_t NextNbtTransactionId() {
    return uint16_t(QRandomGenerator::global()->bounded(32767));
}

void NetbiosNodeName(uint32_t address, QString& computerName, QString& workgroup, int waitMs) {
    computerName.clear();
    workgroup.clear();
    const uint16_t id = NextNbtTransactionId();
    const std::optional<std::vector<uint8_t>> answer =
        Platform::Netbios().NodeStatus(address, BuildNodeStatusRequest(id), waitMs);
    if (answer) {
        // Its result is ignored: it clears both names itself, so a mismatched or undecodable
        // answer leaves them empty.
        ParseNodeStatusAnswer(answer->data(), answer->size(), id, computerName, workgroup);
    }
}
