/*
 * Checks that ScopedPlatform installs its own service objects into every slot of the current
 * Platform and puts the former set back when it goes out of scope, and that reaching an empty slot
 * stops the process. A table of Slot rows ties each Platform pointer member to the accessor
 * callers use and to the matching ScopedPlatform member, so both tests walk the same list.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Platform.h"
#include "ScopedPlatform.h"

namespace {

// One row of the table. empty clears the slot in a Platform, ask fetches the service through its
// accessor, and fake gives the address of the ScopedPlatform's own object. The results are
// compared as untyped pointers.
struct Slot {
    const char* name;
    std::function<void(Platform&)> empty;
    std::function<const void*()> ask;  // through the accessor that code uses
    std::function<const void*(const ScopedPlatform&)> fake;
};

template <class Member, class Accessor, class Fake>
Slot MakeSlot(const char* name, Member member, Accessor accessor, Fake fake) {
    // The lambdas capture the member pointers and the accessor by value, so the row stays usable
    // after this call returns.
    return Slot{name, [member](Platform& p) { p.*member = nullptr; },
                [accessor] { return static_cast<const void*>(&accessor()); },
                [fake](const ScopedPlatform& s) { return static_cast<const void*>(&(s.*fake)); }};
}

std::vector<Slot> Slots() {
    return {
        MakeSlot("registry", &Platform::registry, &Platform::Store, &ScopedPlatform::registry),
        MakeSlot("ui", &Platform::ui, &Platform::Ui, &ScopedPlatform::ui),
        MakeSlot("shell", &Platform::shell, &Platform::Desktop, &ScopedPlatform::shell),
        MakeSlot("ipHelper", &Platform::ipHelper, &Platform::Ip, &ScopedPlatform::ipHelper),
        MakeSlot("icmp", &Platform::icmp, &Platform::Icmp, &ScopedPlatform::icmp),
        MakeSlot("arp", &Platform::arp, &Platform::Arp, &ScopedPlatform::arp),
        MakeSlot("resolver", &Platform::resolver, &Platform::Names, &ScopedPlatform::resolver),
        MakeSlot("netbios", &Platform::netbios, &Platform::Netbios, &ScopedPlatform::netbios),
        MakeSlot("printers", &Platform::printers, &Platform::Printers, &ScopedPlatform::printers),
        MakeSlot("sockets", &Platform::sockets, &Platform::Sockets, &ScopedPlatform::sockets),
        MakeSlot("shares", &Platform::shares, &Platform::Shares, &ScopedPlatform::shares),
    };
}

}  // namespace

TEST(Platform, ScopedPlatformFillsEverySlotAndRestoresTheFormerSet) {
    // Platform is expected to hold nothing but one pointer per slot, so a size mismatch means a
    // slot exists that has no row here.
    ASSERT_EQ(sizeof(Platform), Slots().size() * sizeof(void*)) << "a slot of Platform is missing from this table";
    ScopedPlatform outer;
    {
        ScopedPlatform inner;
        for (const Slot& s : Slots()) {
            EXPECT_EQ(s.ask(), s.fake(inner)) << s.name;
        }
    }
    // Once inner is destroyed, each accessor must give outer's objects again, so a nested scope
    // restores the former set rather than clearing it.
    for (const Slot& s : Slots()) {
        EXPECT_EQ(s.ask(), s.fake(outer)) << s.name;
    }
}

// A forgotten service stops the process and names its slot, instead of skipping the work
// or reaching the machine's own service.
TEST(PlatformDeathTest, AnEmptySlotStopsTheProcessWithItsName) {
    // The threadsafe style re-runs the test binary for each death check instead of forking the
    // running process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Slot& s : Slots()) {
        // A fresh ScopedPlatform on each pass means only one slot is empty at a time.
        ScopedPlatform platform;
        s.empty(Platform::Current());
        // The death message must name the slot in the form slot 'name'.
        EXPECT_DEATH(s.ask(), std::string("slot '") + s.name + "'") << s.name;
    }
}
