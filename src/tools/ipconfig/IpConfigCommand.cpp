#include "IpConfigCommand.h"

#include "CommandOptions.h"
#include "Error.h"
#include "ExitCode.h"
#include "IpConfigEngine.h"
#include "IpConfigText.h"

namespace {

const char kAbout[] =
    "Without an option, prints every network adapter as the IP Config page shows it:\n"
    "name and display name, MAC address, NIC vendor, IP addresses with their masks,\n"
    "gateways, DNS servers, DHCP server (or \"Not Enabled\"), WINS servers (or\n"
    "\"None\") and the lease times. --json prints the same as a JSON array.\n"
    "--release gives the DHCP lease of adapter NAME back; --renew releases it and\n"
    "asks for a new one. Both run the system's DHCP client or network manager.";

const char kExitStatus[] =
    "exit status: 0 done, 1 the adapters could not be read or the DHCP client\n"
    "failed, 2 usage error.";

// Every failure of the system goes through here, worded alike.
int Failed(QTextStream& err, const QString& what, const Error& error) {
    err << "corvinet ipconfig: " << what << ": " << error.Text() << "\n";
    return kExitFailed;
}

}  // namespace

int RunIpConfigCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    CommandOptions command(
        "ipconfig",
        {"corvinet ipconfig [--json]", "corvinet ipconfig --release NAME", "corvinet ipconfig --renew NAME"}, kAbout,
        kExitStatus);
    command.Add({"json", "print the adapters as a JSON array"});
    command.Add({"release", "give the DHCP lease of adapter NAME back", "NAME"});
    command.Add({"renew", "release the lease of adapter NAME and ask for a new one", "NAME"});
    if (const std::optional<int> done = command.Parse(args, out, err)) {
        return *done;
    }
    const bool json = command.IsSet("json");
    const bool release = command.IsSet("release");
    const bool renew = command.IsSet("renew");
    const QString name = command.Value(renew ? "renew" : "release");
    if (!command.Positional().isEmpty()) {
        return command.UsageError(err, "unexpected argument '" + command.Positional()[0] + "'");
    }
    if (int(json) + int(release) + int(renew) > 1) {
        return command.UsageError(err, "--json, --release and --renew go alone");
    }
    if ((release || renew) && name.isEmpty()) {
        return command.UsageError(err, QString(renew ? "--renew" : "--release") + " needs an adapter name");
    }

    IpConfigEngine engine;
    if (const Error e = engine.Refresh()) {
        return Failed(err, "cannot read the adapters", e);
    }
    if (release || renew) {
        const AdapterInfo* adapter = engine.Find(name);
        if (adapter == nullptr) {
            err << "corvinet ipconfig: no adapter named '" << name << "'\n";
            return kExitFailed;
        }
        if (const Error e = renew ? IpConfigEngine::Renew(*adapter) : IpConfigEngine::Release(*adapter)) {
            return Failed(err, (renew ? "renew of " : "release of ") + name + " failed", e);
        }
        out << (renew ? "renewed " : "released ") << name << "\n";
        return kExitOk;
    }
    if (json) {
        out << IpConfigText::Json(engine.Adapters());
    } else {
        out << IpConfigText::Lines(engine.Adapters());
    }
    return kExitOk;
}
