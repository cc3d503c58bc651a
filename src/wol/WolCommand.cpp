#include "WolCommand.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <optional>

#include "AddressText.h"
#include "ExitCode.h"
#include "ProgramFolder.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "WakeUp.h"
#include "WolDestination.h"
#include "WolList.h"
#include "WolSettings.h"

namespace {

const char kUsage[] =
    "usage: corvinet wol [--json]\n"
    "       corvinet wol [--retry N] [--delay MS] NAME|MAC...\n"
    "       corvinet wol --mac MAC --host HOST [--mask MASK] [--port N] [--retry N] [--delay MS]\n"
    "\n"
    "Without arguments, prints the computers of the Wake on LAN list (WOL.txt in the\n"
    "program folder); --json prints them as a JSON array.\n"
    "With names or MAC addresses, sends the magic packet of every matching entry to its\n"
    "host (\"Internet\") or to its subnet's broadcast address (\"Local network\").\n"
    "With --mac and --host, wakes one computer that need not be in the list: directly,\n"
    "or with --mask through the directed broadcast of HOST's subnet; UDP port 4 unless\n"
    "--port says otherwise.\n"
    "Each computer gets --retry packets (0 to 30), --delay milliseconds apart (0 to\n"
    "3000); both default to the Wake on LAN page's settings.\n"
    "\n"
    "exit status: 0 at least one packet was sent, 1 none was sent or a name is not in\n"
    "the list, 2 usage error.\n";

const char* OptionText(const WolEntry& e) {
    return e.IsLocalNetwork() ? "Local network" : "Internet";
}

void PrintList(const std::vector<WolEntry>& entries, bool json, QTextStream& out) {
    if (json) {
        QJsonArray list;
        for (const WolEntry& e : entries) {
            list.append(QJsonObject{{"name", e.name},
                                    {"host", e.host},
                                    {"mac", e.mac},
                                    {"mask", e.mask},
                                    {"port", e.port},
                                    {"option", e.option},
                                    {"sendOption", OptionText(e)}});
        }
        out << QJsonDocument(list).toJson(QJsonDocument::Indented);
        return;
    }
    if (entries.empty()) {
        out << "The Wake on LAN list is empty.\n";
        return;
    }
    // The page's columns, then what the fields below the list show.
    const QStringList headings = {"Name", "IP Address", "MAC Address", "Mask", "Port", "Send option"};
    std::vector<QStringList> rows;
    for (const WolEntry& e : entries) {
        rows.push_back({e.name, e.host, e.mac, e.mask, QString::number(e.port), OptionText(e)});
    }
    std::vector<qsizetype> widths;
    for (qsizetype c = 0; c < headings.size(); ++c) {
        qsizetype w = headings[c].size();
        for (const QStringList& r : rows) {
            w = std::max(w, r[c].size());
        }
        widths.push_back(w);
    }
    auto print = [&](const QStringList& cells) {
        QString line;
        for (qsizetype c = 0; c < cells.size(); ++c) {
            line += c + 1 < cells.size() ? cells[c].leftJustified(widths[c] + 2) : cells[c];
        }
        out << line << "\n";
    };
    print(headings);
    for (const QStringList& r : rows) {
        print(r);
    }
}

// A MAC text matches another when both spell the same six bytes, else when the texts
// are the same whatever the letter case.
bool SameMac(const QString& a, const QString& b) {
    uint8_t x[6], y[6];
    if (ParseMac(a, x) && ParseMac(b, y)) {
        return std::equal(x, x + 6, y);
    }
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

std::optional<int> Number(const QString& text, int low, int high) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

int Wake(const std::vector<WolEntry>& entries, int retry, int delayMs, QTextStream& out) {
    std::vector<int> sent;
    const int total = WakeUp(entries, retry, delayMs, false, &sent);
    for (size_t i = 0; i < entries.size(); ++i) {
        const WolEntry& e = entries[i];
        out << e.name << " (" << e.mac << ") -> " << WolDestination(e) << ":" << e.port << ": " << sent[i] << " of "
            << retry << " packets sent\n";
    }
    return total > 0 ? kExitOk : kExitFailed;
}

}  // namespace

int RunWolCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    bool json = false;
    std::optional<int> retry, delay, port;
    QString mac, host, mask;
    bool haveMask = false;
    QStringList targets;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--help" || a == "-h") {
            out << kUsage;
            return kExitOk;
        }
        if (a == "--json") {
            json = true;
            continue;
        }
        if (!a.startsWith("--")) {
            targets.append(a);
            continue;
        }
        if (a != "--mac" && a != "--host" && a != "--mask" && a != "--port" && a != "--retry" && a != "--delay") {
            err << "corvinet wol: unknown option '" << a << "'\n" << kUsage;
            return kExitUsage;
        }
        if (i + 1 >= args.size()) {
            err << "corvinet wol: " << a << " needs a value\n" << kUsage;
            return kExitUsage;
        }
        const QString value = args[++i];
        std::optional<int> number;
        if (a == "--port" || a == "--retry" || a == "--delay") {
            const int high = a == "--port" ? 65535 : a == "--retry" ? WolSettings::kMaxRetry : WolSettings::kMaxDelayMs;
            number = Number(value, 0, high);
            if (!number) {
                err << "corvinet wol: " << a << " takes a number from 0 to " << high << ", not '" << value << "'\n";
                return kExitUsage;
            }
        }
        if (a == "--mac") {
            mac = value;
        } else if (a == "--host") {
            host = value;
        } else if (a == "--mask") {
            mask = value;
            haveMask = true;
        } else {
            (a == "--port" ? port : a == "--retry" ? retry : delay) = number;
        }
    }
    const bool single = !mac.isEmpty() || !host.isEmpty() || haveMask || port;
    if (single && (mac.isEmpty() || host.isEmpty() || !targets.isEmpty() || json)) {
        err << "corvinet wol: --mac and --host go together, without names\n" << kUsage;
        return kExitUsage;
    }
    if (json && (!targets.isEmpty() || retry || delay)) {
        err << "corvinet wol: --json only goes with the list\n" << kUsage;
        return kExitUsage;
    }

    // The page's retries and delay from the settings file, clamped to what the page's
    // fields accept; the file is only read. The store is gone before the first packet:
    // while it lives it holds the file's lock, and a running program could not save its
    // settings for as long as the packets take.
    int retries = 0;
    int delayMs = 0;
    {
        SettingsStore settings(ReadSettingsKeys());
        settings.Load(ProgramFile("Corvinet.ini"));
        auto setting = [&](const IntSetting& s, int high) {
            return int(
                std::min<uint32_t>(IntSetting(s.Section(), s.Key(), s.Default(), &settings).Get(), uint32_t(high)));
        };
        retries = retry.value_or(setting(WolSettings::WoLRetry, WolSettings::kMaxRetry));
        delayMs = delay.value_or(setting(WolSettings::WoLDelay, WolSettings::kMaxDelayMs));
    }

    if (single) {
        WolEntry e;
        e.name = host;
        e.mac = mac;
        e.host = host;
        e.mask = mask;
        e.port = uint16_t(port.value_or(WolSettings::kDefaultPort));
        e.option = haveMask ? WolEntry::kLocalNetwork : WolEntry::kInternet;
        return Wake({e}, retries, delayMs, out);
    }

    WolList list;
    list.Load();
    if (targets.isEmpty()) {
        if (retry || delay) {
            err << "corvinet wol: --retry and --delay need computers to wake\n" << kUsage;
            return kExitUsage;
        }
        PrintList(list.Entries(), json, out);
        return kExitOk;
    }
    std::vector<WolEntry> chosen;
    for (const QString& target : targets) {
        bool found = false;
        for (const WolEntry& e : list.Entries()) {
            if (e.name.compare(target, Qt::CaseInsensitive) == 0 || SameMac(e.mac, target)) {
                found = true;
                if (std::none_of(chosen.begin(), chosen.end(),
                                 [&](const WolEntry& c) { return c.Is(e.mac, e.host); })) {
                    chosen.push_back(e);
                }
            }
        }
        if (!found) {
            err << "corvinet wol: '" << target << "' is neither a name nor a MAC address of the list\n";
            return kExitFailed;
        }
    }
    return Wake(chosen, retries, delayMs, out);
}
