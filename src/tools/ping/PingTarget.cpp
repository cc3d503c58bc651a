#include "PingTarget.h"

#include <netinet/in.h>

#include <chrono>
#include <thread>

#include "AddressText.h"
#include "ArpResolver.h"
#include "IpHelper.h"
#include "NetbiosNodeName.h"
#include "NicVendorTable.h"
#include "Platform.h"
#include "QuickProbe.h"

PingTarget PingTarget::Resolve(const QString& host, bool resolve) {
    PingTarget t;
    if (host.isEmpty()) {
        t.outcome = Outcome::EmptyAddress;
        return t;
    }
    if (resolve && QuickProbe(host, 1000, false) < 0) {
        resolve = false;  // a host that does not answer has nothing more to tell
    }

    if (!IsDottedQuad(host)) {
        if (!ResolveHostName(host, t.address)) {
            t.outcome = Outcome::CannotResolve;
            return t;
        }
        FormatAddress(t.address, t.nameText);
    } else {
        t.address = ParseAddress(host);
        // Texts such as "10.20.30." pass the dotted-quad test but name no address; the
        // conversion then yields the broadcast address, which must not be pinged instead.
        if (t.address == INADDR_NONE && host != "255.255.255.255") {
            t.outcome = Outcome::CannotResolve;
            return t;
        }
        if (resolve) {
            QString dotted;
            FormatAddress(t.address, dotted, &t.nameText);
            if (t.nameText.isEmpty()) {
                QString workgroup;
                NetbiosNodeName(t.address, t.nameText, workgroup);
            }
        }
    }

    // ARP reaches only the hosts of our own links: behind a router nothing can answer it,
    // and asking would only hold the run back (and send datagrams to the host).
    uint32_t gateway = 0;
    if (resolve && !Platform::Ip().GetRouteGateway(t.address, gateway) && gateway == 0) {
        ArpResolver& arp = Platform::Arp();
        uint8_t mac[6] = {};
        const uint32_t source = LocalAddress();
        Error error = arp.SendArp(t.address, source, mac);
        if (error) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            error = arp.SendArp(t.address, source, mac);
        }
        if (!error) {
            t.macText = MacToText(mac);
            if (const char* vendor = NicVendorTable().Lookup(mac)) {
                t.vendorText = QString::fromLatin1(vendor);
            }
        }
    }
    return t;
}
