// The log lines of peers connecting and leaving, at most one per address a
// second.
//
// Peers that connect and drop over and over (many of them from one address,
// say) would otherwise grow the log without end. A line for an address that
// had one less than a second ago is held back; once the second has passed the
// latest held line is written (by `flush`), with the number of the lines in
// between that were left out. Main thread only.
#pragma once

#include "shared/containers.h"
#include "shared/strings.h"

struct peerlogger
{
    // Written lines go to `write`.
    explicit peerlogger(void (*write)(const char *text)) : write(write) {}

    // The line about the peer address `address` at time `now` (milliseconds,
    // never going back): written at once or held.
    void line(uint address, long long now, const char *text);
    // Writes the held lines whose address's second has passed; forgets
    // addresses that were quiet for a second.
    void flush(long long now);
    // Addresses remembered now (bounded).
    int tracked() const { return addresses.length; }

private:
    void (*write)(const char *text);
    struct entry
    {
        uint address;
        long long written;  // when the last line of this address was written
        int held;           // lines held since, the latest in `text`
        fixedstring text;
    };
    growarray<entry> addresses;
    void emit(entry &e, long long now);
};

// The server's log of peer lines: through `serverlog`, on the ENet clock.
void logpeerline(uint address, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Called by the server step every frame.
void flushpeerlog();
