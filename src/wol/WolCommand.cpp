/*
 * Runs the wol command: parses the options, checks their ranges and combinations, then prints the
 * list, wakes the list entries named by name or MAC, or wakes one computer built from --mac,
 * --host, --mask and --port. Retries and delay default to the page's settings, which are read once
 * and let go before any packet is sent.
 */
#include "WolCommand.h"

#include <algorithm>
#include <optional>

#include "AddressText.h"
#include "CommandOptions.h"
#include "ExitCode.h"
#include "MagicPacket.h"
#include "ProgramFolder.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "WakeUp.h"
#include "WolList.h"
#include "WolSettings.h"
#include "WolText.h"

namespace {

const char kAbout[] =
    "Without arguments, prints the computers of the Wake on LAN list (WOL.txt in the\n"
    "program folder); --json prints them as a JSON array.\n"
    "With names or MAC addresses, sends the magic packet of every matching entry to its\n"
    "host (\"Internet\") or to its subnet's broadcast address (\"Local network\").\n"
    "With --mac and --host, wakes one computer that need not be in the list: directly,\n"
    "or with --mask through the directed broadcast of HOST's subnet; UDP port 4 unless\n"
    "--port says otherwise.\n"
    "Each computer gets --retry packets (0 to 30), --delay milliseconds apart (0 to\n"
    "3000); both default to the Wake on LAN page's settings.";

const char kExitStatus[] =
    "exit status: 0 at least one packet was sent, 1 none was sent or a name is not in\n"
    "the list, 2 usage error.";

// A MAC text matches another when both spell the same six bytes, else when the texts
// are the same whatever the letter case.
bool SameMac(const QString& a, const QString& b) {
    // When ParseMac rejects either text, the texts themselves are compared ignoring case, so a
    // target that is no MAC can still equal an entry's MAC text.
    uint8_t x[6], y[6];
    if (ParseMac(a, x) && ParseMac(b, y)) {
        return std::equal(x, x + 6, y);
    }
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

int Wake(const std::vector<WolEntry>& entries, int retry, int delayMs, QTextStream& out) {
    std::vector<int> sent;
    const int total = WakeUp(entries, retry, delayMs, false, &sent);
    // sent[i] exists for every entry: WakeUp passes no pause, so nothing stops early and each
    // entry pushes one count.
    for (size_t i = 0; i < entries.size(); ++i) {
        out << WolText::SentLine(entries[i], sent[i], retry) << "\n";
    }
    return total > 0 ? kExitOk : kExitFailed;
}

}  // namespace

int RunWolCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    CommandOptions command("wol",
                           {"corvinet wol [--json]", "corvinet wol [--retry N] [--delay MS] NAME|MAC...",
                            "corvinet wol --mac MAC --host HOST [--mask MASK] [--port N] [--retry N] [--delay MS]"},
                           kAbout, kExitStatus);
    command.Add({"json", "print the list as a JSON array"});
    command.Add({"mac", "the MAC address of the computer to wake", "MAC"});
    command.Add({"host", "its host name or IP address", "HOST"});
    command.Add({"mask", "its subnet mask: send to the subnet's broadcast address", "MASK"});
    command.Add({"port", "the UDP port (0 to 65535)", "N"});
    command.Add({"retry", "packets per computer (0 to 30)", "N"});
    command.Add({"delay", "milliseconds between packets (0 to 3000)", "MS"});
    if (const std::optional<int> done = command.Parse(args, out, err)) {
        return *done;
    }
    // The three options in the order of ranges; an option not given stays empty, so later checks
    // can tell it from an explicit 0.
    std::optional<int> numbers[3];
    const struct {
        const char* name;
        int high;
    } ranges[3] = {{"port", 65535}, {"retry", WolSettings::kMaxRetry}, {"delay", WolSettings::kMaxDelayMs}};
    for (int i = 0; i < 3; ++i) {
        if (!command.IsSet(ranges[i].name)) {
            continue;
        }
        const std::optional<qint64> number = command.Number(ranges[i].name, 0, ranges[i].high);
        if (!number) {
            return command.UsageError(err, QString("--%1 takes a number from 0 to %2, not '%3'")
                                               .arg(ranges[i].name)
                                               .arg(ranges[i].high)
                                               .arg(command.Value(ranges[i].name)));
        }
        numbers[i] = int(*number);
    }
    const auto [port, retry, delay] = numbers;
    const bool json = command.IsSet("json");
    const QString mac = command.Value("mac");
    const QString host = command.Value("host");
    const QString mask = command.Value("mask");
    const bool haveMask = command.IsSet("mask");
    const QStringList targets = command.Positional();

    // Any of --mac, --host, --mask or --port selects the single-computer form; port is an
    // optional, so even --port 0 counts as given.
    const bool single = !mac.isEmpty() || !host.isEmpty() || haveMask || port;
    if (single && (mac.isEmpty() || host.isEmpty() || !targets.isEmpty() || json)) {
        return command.UsageError(err, "--mac and --host go together, without names");
    }
    // Refuses MAC shapes whose packet would carry other bytes, such as five pairs, before anything
    // is sent.
    if (!mac.isEmpty() && !IsWolMac(mac)) {
        return command.UsageError(
            err,
            QString("--mac takes six hex pairs such as 00-11-22-33-44-55, or twelve hex digits, not '%1'").arg(mac));
    }
    // retry and delay test whether the option was given, so --retry 0 with --json is refused too.
    if (json && (!targets.isEmpty() || retry || delay)) {
        return command.UsageError(err, "--json only goes with the list");
    }
    if (!single && targets.isEmpty() && (retry || delay)) {
        return command.UsageError(err, "--retry and --delay need computers to wake");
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
        // The IntSetting is built over this store, so Get reads the loaded file; the comparison is
        // done as uint32_t, so a value above high, or one that is negative before that conversion,
        // becomes high.
        auto setting = [&](const IntSetting& s, int high) {
            return int(
                std::min<uint32_t>(IntSetting(s.Section(), s.Key(), s.Default(), &settings).Get(), uint32_t(high)));
        };
        retries = retry.value_or(setting(WolSettings::WoLRetry, WolSettings::kMaxRetry));
        delayMs = delay.value_or(setting(WolSettings::WoLDelay, WolSettings::kMaxDelayMs));
    }

    if (single) {
        WolEntry e;
        // The host text doubles as the name shown in the output line.
        e.name = host;
        e.mac = mac;
        e.host = host;
        e.mask = mask;
        e.port = uint16_t(port.value_or(WolSettings::kDefaultPort));
        // --mask sends to the directed broadcast of the host's subnet; without it the packets go
        // to the host itself.
        e.option = haveMask ? WolEntry::kLocalNetwork : WolEntry::kInternet;
        return Wake({e}, retries, delayMs, out);
    }

    // The result of Load is ignored: an unreadable file leaves the list empty, so nothing is
    // printed and every target is unknown.
    WolList list;
    list.Load();
    if (targets.isEmpty()) {
        out << (json ? WolText::ListJson(list.Entries()) : WolText::ListLines(list.Entries()));
        return kExitOk;
    }
    std::vector<WolEntry> chosen;
    for (const QString& target : targets) {
        bool found = false;
        for (const WolEntry& e : list.Entries()) {
            // One target can match several entries, by name or by MAC; all of them are woken.
            if (e.name.compare(target, Qt::CaseInsensitive) == 0 || SameMac(e.mac, target)) {
                found = true;
                // An entry already chosen through an earlier target is not added again, judged by
                // the list's identity of MAC and host.
                if (std::none_of(chosen.begin(), chosen.end(),
                                 [&](const WolEntry& c) { return c.Is(e.mac, e.host); })) {
                    chosen.push_back(e);
                }
            }
        }
        if (!found) {
            // One unknown target ends the command before any packet goes out, even when other
            // targets matched.
            err << "corvinet wol: '" << target << "' is neither a name nor a MAC address of the list\n";
            return kExitFailed;
        }
    }
    return Wake(chosen, retries, delayMs, out);
}
