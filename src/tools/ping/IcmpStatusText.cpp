/*
 * Maps an ICMP echo status code to the fixed English text shown for it, so the Ping page and its
 * command word a status the same way.
 */
#include "IcmpStatusText.h"

QString IcmpStatusText(uint32_t code) {
    // The texts are kept word for word, the doubled "expired" too: users compare them
    // with what other tools print.
    switch (code) {
        // Zero is the only success code; each code from 11001 to 11018 has its own text.
        case 0:
            return "succeeded";
        case 11001:
            return "buffer too small";
        case 11002:
            return "network unreachable";
        case 11003:
            return "host unreachable";
        case 11004:
            return "protocol unreachable";
        case 11005:
            return "port unreachable";
        case 11006:
            return "no resources";
        case 11007:
            return "invalid option";
        case 11008:
            return "hardware error";
        case 11009:
            return "packet too big";
        case 11010:
            return "request timeout";
        case 11011:
            return "invalid request";
        case 11012:
            return "invalid route";
        case 11013:
            return "ttl expired expired before reaching host";
        case 11014:
            return "ttl expired expired after reaching host";
        case 11015:
            return "invalid parameter";
        case 11016:
            return "too many ICMP traffic";
        case 11017:
            return "option too big";
        case 11018:
            return "IP address is invalid";
        // Any other code, such as 11000 or 11019, still gets a text here, so a caller never has to
        // handle an empty result.
        default:
            return "unknown error";
    }
}
