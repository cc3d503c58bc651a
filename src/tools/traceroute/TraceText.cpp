/*
 * Turns a TraceHop into the texts of a list row, and list rows into the HTML report. Answered
 * decides for each probe whether it counts, and RttText, HopIcon and IpText all build on it.
 * FrameRow's columns carry a literal '@ ' prefix that ReportBody strips again, and their '#' first
 * column is how ReportBody tells frame rows from hop rows.
 */
#include "TraceText.h"

#include "AddressText.h"
#include "IcmpEcho.h"
#include "IcmpStatusText.h"
#include "Report.h"

namespace TraceText {

bool Answered(uint32_t status) {
    return status == IcmpEcho::kSuccess || status == IcmpEcho::kTtlExpiredTransit ||
           status == IcmpEcho::kTtlExpiredReassembly;
}

QString RttText(const TraceHop& hop, QChar separator) {
    QString text;
    text.reserve(3 * 11);  // no growing on the way: three times and their separators
    for (int k = 0; k < TraceHop::kProbes; ++k) {
        if (k > 0) {
            text += separator;
        }
        if (!Answered(hop.status[k])) {
            text += '*';
        } else if (hop.rtt[k] == 0) {
            text += QLatin1String("<1");
        } else {
            text += QString::number(hop.rtt[k]);
        }
    }
    return text;
}

Icon HopIcon(const TraceHop& hop) {
    uint64_t sum = 0;
    int answered = 0;
    for (int k = 0; k < TraceHop::kProbes; ++k) {
        if (Answered(hop.status[k])) {
            sum += hop.rtt[k];
            ++answered;
        }
    }
    if (answered == 0) {
        return kSilentHop;
    }
    // Integer mean of the answered probes only: times 100, 100 and 102 sum to 302 and give 100,
    // still kGoodHop, while 100, 101 and 102 give 101, already kFairHop.
    const uint64_t mean = sum / uint64_t(answered);
    Icon icon = mean < 101 ? kGoodHop : mean <= 300 ? kFairHop : kPoorHop;
    const int failed = TraceHop::kProbes - answered;
    // Lost probes lower the icon: one loss turns good into fair, two make any hop poor, so
    // answered times averaging 30 ms with one probe lost show as fair.
    if (failed == 1 && icon == kGoodHop) {
        icon = kFairHop;
    } else if (failed == 2) {
        icon = kPoorHop;
    }
    return icon;
}

QString IpText(const TraceHop& hop) {
    for (int k = 0; k < TraceHop::kProbes; ++k) {
        if (Answered(hop.status[k])) {
            QString text;
            // The hop keeps a single address, so the first answered probe only decides that it is
            // shown.
            FormatAddress(hop.address, text);
            return text;
        }
    }
    return IcmpStatusText(hop.status[0]);
}

QString HostNameText(const TraceHop& hop) {
    return hop.hostName.isEmpty() ? QString(kNoName) : hop.hostName;
}

QStringList HopRow(int index, const TraceHop& hop, bool withName) {
    // `index` is 0-based; the Hop column shows it 1-based.
    return {QString::number(index + 1),
            RttText(hop),
            IpText(hop),
            withName ? HostNameText(hop) : QString(),
            hop.whois,
            hop.location};
}

QStringList FrameRow(int traceNumber, const QDateTime& at) {
    // The quoted '@ ' is literal text in Qt's date format, so the time column reads like "@
    // 14:05:09".
    return {QString::asprintf("#%d", traceNumber), at.toString("'@ 'HH:mm:ss"), at.toString("'@ 'MM/dd/yyyy")};
}

bool PingableIpText(const QString& ipText) {
    return ipText.size() >= 7 && !ipText.startsWith('@') && !ipText.startsWith('S') && !ipText.startsWith('E');
}

void ReportBody(QString& html, const QList<QStringList>& rows) {
    static const char* const kLabels[kColumns] = {"Hop", "RTT(ms)", "IP address", "Host name", "Whois", "Location"};
    const qsizetype m = rows.size();
    int frames = 0;
    int hops = 0;
    for (qsizetype i = 0; i < m; ++i) {
        const QStringList& row = rows[i];
        const QString first = row.value(0);
        if (first.startsWith('#')) {
            ++frames;
            html += "<HR SIZE=\"1\">";
            // Frame rows alternate start and end, so the first, third and every odd '#' row is
            // labelled start; mid(1) drops the '@' that FrameRow put in front.
            ReportPair(html, first + (frames % 2 == 1 ? " start at" : " end at"),
                       row.value(1).mid(1) + "  " + row.value(2).mid(1));
        } else if (first.isEmpty()) {
            continue;  // the separator between two traces
        } else {
            // The running number of the hop rows, counted rather than worked out from the
            // row index: the hops of a trace cleared while it ran have no frame rows.
            ++hops;
            ReportLine(html, QString("%1/%2").arg(hops).arg(m));
            html += "<HR SIZE=\"1\">";
            for (int c = 0; c < kColumns; ++c) {
                ReportPair(html, kLabels[c], row.value(c));
            }
        }
    }
    // Closes the last block with a rule, but an empty list writes nothing at all.
    if (m > 0) {
        html += "<HR SIZE=\"1\">";
    }
}

}  // namespace TraceText
