/*
 * Builds the node status question for "*" and reads the answer's name table: NbtPacket handles the
 * wire format, Parse splits the first answer record's data into names, and ParseNodeStatusAnswer
 * picks the computer and group names among those with suffix 0.
 */
#include "NbtNodeStatus.h"

#include "NbtPacket.h"

#include <algorithm>

namespace {

constexpr uint16_t kTypeNodeStatus = 0x0021;
constexpr uint16_t kClassInternet = 0x0001;
constexpr size_t kEntrySize = 18;
constexpr qsizetype kMaxName = 64;

}  // namespace

std::vector<NbtNodeStatus> NbtNodeStatus::Parse(const std::vector<uint8_t>& data) {
    std::vector<NbtNodeStatus> names;
    if (data.empty()) {
        return names;
    }
    // The count byte is capped by what the data holds: 40 bytes with a count of 5 give (40 - 1) /
    // 18 = 2 names.
    const size_t count = std::min<size_t>(data[0], (data.size() - 1) / kEntrySize);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* entry = data.data() + 1 + i * kEntrySize;
        NbtNodeStatus n;
        n.name.assign(reinterpret_cast<const char*>(entry), 15);
        // An all-space name gives npos, and npos + 1 == 0 empties it.
        n.name.erase(n.name.find_last_not_of(' ') + 1);
        n.suffix = entry[15];
        n.flags = entry[16];
        names.push_back(std::move(n));
    }
    return names;
}

std::vector<uint8_t> BuildNodeStatusRequest(uint16_t transactionId) {
    NbtPacket request;
    request.transactionId = transactionId;
    // Header 12 bytes, encoded name 34 (length byte, 32 letters, terminator), type and class 4: 50
    // bytes in all.
    request.questionCount = 1;
    request.question.name = "*";
    request.questionType = kTypeNodeStatus;
    request.questionClass = kClassInternet;
    std::vector<uint8_t> bytes;
    request.Encode(bytes);  // cannot fail: every field is fixed
    return bytes;
}

bool ParseNodeStatusAnswer(const uint8_t* datagram, size_t size, uint16_t transactionId, QString& computerName,
                           QString& groupName) {
    computerName.clear();
    groupName.clear();
    NbtPacket answer;
    if (!NbtPacket::Decode(datagram, size, answer) || !answer.response || answer.transactionId != transactionId) {
        return false;
    }
    // A response with no answer record still succeeds, with both names empty.
    if (answer.answers.empty()) {
        return true;
    }
    bool haveComputer = false, haveGroup = false;
    for (const NbtNodeStatus& n : NbtNodeStatus::Parse(answer.answers[0].data)) {
        // Stops once both are found; each keeps the first match in table order.
        if (haveComputer && haveGroup) {
            break;
        }
        if (n.suffix != 0) {
            continue;
        }
        // Names are single-byte text in the sender's code page; Latin-1 keeps every byte.
        const QString text = QString::fromLatin1(n.name.data(), qsizetype(n.name.size())).left(kMaxName);
        if ((n.flags & NbtNodeStatus::kGroupFlag) != 0) {
            if (!haveGroup) {
                groupName = text;
                haveGroup = true;
            }
        } else if (!haveComputer) {
            computerName = text;
            haveComputer = true;
        }
    }
    return true;
}
