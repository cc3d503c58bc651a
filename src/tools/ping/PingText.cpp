/*
 * Formats the Ping tool's counter labels and the output line for each echo. Each label function
 * puts one PingLabels field after its caption, and StatisticsLine joins all six with spaces.
 * EchoLine writes into the caller's fixed array through the Line helper, which appends text and
 * unsigned numbers and counts the characters.
 */
#include "PingText.h"

#include <QStringList>

namespace PingText {

namespace {

QString Label(const char* caption, uint32_t value) {
    return QLatin1String(caption) + QString::number(int(value));
}

// One output line, built in a fixed buffer.
class Line {
  public:
    // Writing starts at the first character of `text`, and only the length is kept. No terminating
    // null is ever written, so callers must rely on Size().
    explicit Line(char* text) : text_(text) {}
    size_t Size() const { return size_; }

    Line& operator<<(const char* s) {
        while (*s != '\0') {
            text_[size_++] = *s++;
        }
        return *this;
    }
    Line& operator<<(uint32_t n) {
        char digits[10];
        int count = 0;
        // Digits come out lowest first and are copied back in reverse. For 305 the buffer holds
        // '5','0','3' and the line gets "305". The do-while makes 0 print as "0", and ten slots
        // hold the largest uint32_t, 4294967295.
        do {
            digits[count++] = char('0' + n % 10);
            n /= 10;
        } while (n != 0);
        while (count > 0) {
            text_[size_++] = digits[--count];
        }
        return *this;
    }
    // Dotted text of an IPv4 address in network byte order.
    Line& Address(uint32_t address) {
        const auto* b = reinterpret_cast<const uint8_t*>(&address);
        return *this << b[0] << "." << b[1] << "." << b[2] << "." << b[3];
    }

  private:
    char* text_;
    size_t size_ = 0;
};

}  // namespace

QString TxText(const PingLabels& labels) {
    return Label("Tx: ", labels.tx);
}

QString RxText(const PingLabels& labels) {
    return Label("Rx: ", labels.rx);
}

QString LostText(const PingLabels& labels) {
    return Label("Lost: ", labels.lost);
}

QString MinText(const PingLabels& labels) {
    return Label("Min: ", labels.min);
}

QString MaxText(const PingLabels& labels) {
    return Label("Max: ", labels.max);
}

QString AvgText(const PingLabels& labels) {
    return Label("Avg: ", labels.avg);
}

QString StatisticsLine(const PingLabels& l) {
    return QStringList({TxText(l), RxText(l), LostText(l), MinText(l), MaxText(l), AvgText(l)}).join(' ');
}

size_t EchoLine(int replies, const IcmpEcho::Reply& reply, char (&text)[kEchoLineCapacity]) {
    Line line(text);
    // A zero or negative reply count means no answer came, so `reply` is not read at all.
    if (replies <= 0) {
        line << "Request timed out.\r\n";
    } else if (reply.status != IcmpEcho::kSuccess) {
        line << "Reply from ";
        line.Address(reply.source) << ":Destination Host Unreachable.\r\n";
    } else {
        line << "Reply from ";
        line.Address(reply.source) << ": bytes=" << reply.dataSize << " ";
        // A round trip of 0 ms is shown as "time<10ms", not as "time=0ms".
        if (reply.roundTripMs != 0) {
            line << "time=" << reply.roundTripMs << "ms ";
        } else {
            line << "time<10ms ";
        }
        line << "TTL=" << uint32_t(reply.ttl) << "\r\n";
    }
    return line.Size();
}

}  // namespace PingText
