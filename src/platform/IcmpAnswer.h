#pragma once

#include <cstddef>
#include <cstdint>

// What one received ICMP message says about an echo request that we sent: an echo reply,
// or an error (unreachable, time exceeded, ...) that quotes the request's headers.
struct IcmpAnswer {
    uint32_t source = 0;  // the host or router that sent it, network byte order
    uint32_t status = 0;  // an IcmpEcho status code
    uint8_t ttl = 0;
    uint16_t dataSize = 0;  // the echoed data of a reply; 0 for errors

    // Reads a message as a raw ICMP socket delivers it (IPv4 header first). True when it
    // is an echo reply with our identifier and sequence, or an error that quotes our
    // request to `destination` (network byte order) with that identifier and sequence.
    static bool FromRawPacket(const uint8_t* packet, size_t size, uint32_t destination, uint16_t identifier,
                              uint16_t sequence, IcmpAnswer& answer);

    // Reads a message as the unprivileged ping socket delivers it: the ICMP header first,
    // the kernel having matched the identifier. True for an echo reply with `sequence`;
    // source and TTL come from the socket's message data, not from here.
    static bool FromPingSocket(const uint8_t* message, size_t size, uint16_t sequence, IcmpAnswer& answer);

    // The status code for an ICMP error type and code; 0 for messages that do not end a
    // request (echo requests, redirects, ...).
    static uint32_t ErrorStatus(uint8_t type, uint8_t code);
};

// The ones' complement sum of `size` bytes, folded to 16 bits. Sums of pieces that start
// at even offsets add up to the sum of the whole, so a packet need not be copied together.
uint32_t OnesComplementSum(const uint8_t* data, size_t size);
// The checksum field for a sum of OnesComplementSum pieces.
uint16_t InternetChecksum(uint32_t sum);
