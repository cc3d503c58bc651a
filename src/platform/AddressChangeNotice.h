#pragma once

// What a batch of the system's address notices changed.
struct AddressChanges {
    bool addresses = false;    // an address was added, removed or changed
    bool linkAdded = false;    // a network interface appeared
    bool linkRemoved = false;  // a network interface went away

    bool Any() const { return addresses || linkAdded || linkRemoved; }
};

// The system's notices of address and interface changes. It never blocks: the reader
// polls Fd() beside whatever ends its wait (a worker's wake event) and calls Read when it
// is readable. One reader thread at a time.
class AddressChangeNotice {
  public:
    virtual ~AddressChangeNotice() = default;

    // Readable while notices wait.
    virtual int Fd() const = 0;
    // Every notice waiting now, taken together.
    virtual AddressChanges Read() = 0;
};
