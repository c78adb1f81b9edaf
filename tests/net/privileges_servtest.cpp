/*
 * The server's rules on privileges, master modes, kicks, address masks, timed bans and pausing are
 * exercised by calling its functions directly, along with script commands and master server lines.
 * Return values, player fields and the harness's records `sent`, `drops` and `bans` show the
 * outcome. Script variables, ban lists and the clock are global to the program, so the fixture
 * sets them to known values before each test. Timed bans need the library's own function, called
 * by its __real_ name past the harness's wrapper, and a clock that the test moves by hand.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/gameserver.h"
#include "net/joining.h"
#include "net/messages.h"
#include "net/privileges.h"
#include "net/server.h"
#include "net/servplayer.h"
#include "physics/physics.h"
#include "script/script.h"
#include "serverharness.h"
#include "shell/clock.h"

using namespace serverharness;
using server::servplayer;

// The library's own timed ban, behind the harness's recording wrapper.
extern "C" void __real__ZN6server6addbanEji(uint address, int duration);

namespace
{
    // The first octet lands in the lowest byte: ip(10, 0, 0, 3) is 0x0300000A.
    uint ip(int a, int b, int c, int d) { return uint(a) | uint(b) << 8 | uint(c) << 16 | uint(d) << 24; }

    // (receiver, text) of every server text sent.
    std::vector<std::pair<int, std::string>> texts()
    {
        std::vector<std::pair<int, std::string>> out;
        // A receiver of -1 means the text went to everyone.
        for(const sentmessage &m : sentoftype(msgservertext)) out.push_back({m.cn, textof(m)});
        return out;
    }

    struct privileges : fixture
    {
        void SetUp() override
        {
            initargidents();
            fixture::SetUp();
            // Puts back whatever an earlier test may have changed, including variables that
            // TearDown leaves alone, such as restrictpausegame.
            runscript("publicserver 0; restrictpausegame 1; adminpass \"\"; clearipbans; cleargbans");
            server::clearpasswordfailures();
            server::masterbans.shrink(0);
            server::allowedips.shrink(0);
            // A fixed start time makes expiry times predictable; it moves on when a test adds to
            // it.
            totalmillis = 1000;
        }
        void TearDown() override
        {
            runscript("publicserver 0; adminpass \"\"; clearipbans");
            server::masterbans.shrink(0);
            server::clearpasswordfailures();
            // Drops the timed bans that are left, before the fixture below takes the harness down.
            server::onserverempty();
            fixture::TearDown();
        }
        servplayer *named(int cn, const char *name, uint address = 0)
        {
            servplayer *ci = addclient(cn, "", -1, 0, address);
            copybounded(ci->name, name);
            return ci;
        }
        bool claim(servplayer *ci, const char *hash = "")
        {
            // Null names mark this as a plain claim, without authentication. A release is the same
            // call with the second argument false.
            return server::claimprivilege(ci, true, hash, nullptr, nullptr, server::privmaster, false, false);
        }
        bool release(servplayer *ci)
        {
            return server::claimprivilege(ci, false, "", nullptr, nullptr, server::privmaster, false, false);
        }
        std::string hashfor(const servplayer *ci, const char *password)
        {
            char out[49];
            // The client number and session id go into the hash with the password, so it has to be
            // computed for the very player who claims. The buffer holds 48 characters and the
            // terminator.
            server::passwordhash(ci->clientnumber, int(ci->sessionid), password, out);
            return out;
        }
    };
}

TEST_F(privileges, claimandrelease)
{
    servplayer *a = named(0, "alice"), *b = named(1, "bob");
    ASSERT_TRUE(claim(a));
    EXPECT_EQ(a->privilege, server::privmaster);
    // The claim and the privilege list go to everyone in one message.
    std::vector<sentmessage> got = sentoftype(msgservertext);
    ASSERT_EQ(got.size(), 1u);
    std::vector<int> rest;
    // textof returns the text and leaves the ints behind it in `rest`, where the privilege list is
    // found.
    EXPECT_EQ(textof(got[0], &rest), "alice claimed master");
    EXPECT_EQ(got[0].cn, -1);
    // The list is a 0, then pairs of client number and privilege, closed by -1. After the release
    // below no pair is left.
    EXPECT_EQ(rest, (std::vector<int>{msgprivileges, 0, 0, server::privmaster, -1}));

    sent.clear();
    EXPECT_FALSE(claim(b));
    // Alice still holds master, yet the answer changes for a spectator: that check comes before
    // the one for an existing master.
    b->playstate = statespectator;
    EXPECT_FALSE(claim(b));
    EXPECT_EQ(texts(), (std::vector<std::pair<int, std::string>>{{1, "Master is already claimed."},
                                                                 {1, "Spectators may not claim master."}}));
    EXPECT_EQ(b->privilege, server::privnone);
    EXPECT_FALSE(release(b));

    // Releasing the last privilege opens the server again.
    server::changemastermode(a, 3);
    EXPECT_EQ(server::mastermode, 3);
    // Entering mode 3 put the addresses of both connected clients on the allowed list; the release
    // has to empty it along with resetting the mode.
    EXPECT_EQ(server::allowedips.length, 2);
    sent.clear();
    ASSERT_TRUE(release(a));
    EXPECT_EQ(server::mastermode, 0);
    EXPECT_EQ(server::allowedips.length, 0);
    got = sentoftype(msgservertext);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(textof(got[0], &rest), "alice relinquished master");
    EXPECT_EQ(rest, (std::vector<int>{msgprivileges, 0, -1}));
}

TEST_F(privileges, adminpasswordanditsfailurelimit)
{
    runscript("adminpass hunter2");
    servplayer *a = named(0, "alice"), *b = named(1, "bob");
    ASSERT_TRUE(claim(a));
    // The admin password claims over another master.
    ASSERT_TRUE(claim(b, hashfor(b, "hunter2").c_str()));
    EXPECT_EQ(b->privilege, server::privadmin);
    EXPECT_EQ(texts().back().second, "bob claimed admin");

    // Wrong hashes are plain master claims and count against the address:
    // once locked out, even the right password is not looked at.
    servplayer *c = named(2, "carol");
    // Each attempt is also refused as a master claim, since that privilege is already held by
    // others.
    for(int i = 0; i < server::maxpasswordfailures; i++) EXPECT_FALSE(claim(c, hashfor(c, "guess").c_str()));
    EXPECT_TRUE(server::passwordlocked(addressof(2)));
    // The right password fails too, and with it the fallback to a plain claim, so carol ends up
    // with no privilege at all.
    EXPECT_FALSE(claim(c, hashfor(c, "hunter2").c_str()));
    EXPECT_EQ(c->privilege, server::privnone);
    // An empty hash is no attempt.
    servplayer *d = named(3, "dave");
    // Twice the limit of plain claims leaves the address unlocked, so the count must skip empty
    // hashes.
    for(int i = 0; i < 2 * server::maxpasswordfailures; i++) claim(d);
    EXPECT_FALSE(server::passwordlocked(addressof(3)));
}

TEST_F(privileges, mastermodesandtheirmask)
{
    // (publicserver, privilege, local, mode, applied)
    struct modecase
    {
        // With publicserver 1 a master gets mode 1 but not 2, and with 2 gets mode 2 but not 3. An
        // admin, or a local client without any privilege, still gets mode 3 under publicserver 1.
        int publicserver, privilege;
        bool local;
        int mode;
        bool applied;
    } cases[] = {
        {0, server::privmaster, false, 3, true},  {1, server::privmaster, false, 1, true},
        {1, server::privmaster, false, 2, false}, {2, server::privmaster, false, 2, true},
        {2, server::privmaster, false, 3, false}, {1, server::privadmin, false, 3, true},
        {1, server::privnone, true, 3, true},
    };
    for(const modecase &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.publicserver << " " << c.privilege << " " << c.local << " " << c.mode);
        setvar("publicserver", c.publicserver);
        // Starting from 0 makes a refusal visible: the mode is then still 0, and no case asks for
        // 0.
        server::mastermode = 0;
        sent.clear();
        servplayer *a = named(0, "alice");
        a->privilege = c.privilege;
        a->islocal = c.local;
        server::changemastermode(a, c.mode);
        EXPECT_EQ(server::mastermode, c.applied ? c.mode : 0);
        // An applied mode shows as one message with its number; a refused one as a text to the
        // asking client and no other text.
        if(c.applied)
        {
            ASSERT_EQ(sentoftype(msgmastermode).size(), 1u);
            EXPECT_EQ(sentoftype(msgmastermode)[0].values, (std::vector<int>{msgmastermode, c.mode}));
        }
        else
            EXPECT_EQ(texts(), (std::vector<std::pair<int, std::string>>{
                                   {0, "mastermode " + std::to_string(c.mode) + " is disabled on this server"}}));
        // The next round adds client 0 again, so the list must be empty by then.
        server::servplayers.setlength(0);
    }

    // A public server asks for authentication before a plain claim.
    setvar("publicserver", 1);
    sent.clear();
    servplayer *b = named(1, "bob");
    EXPECT_FALSE(claim(b));
    EXPECT_EQ(texts(), (std::vector<std::pair<int, std::string>>{
                           {1, "This server requires you to use the \"/auth\" command to claim master."}}));
    // The same player who was just refused succeeds with an authentication name, and receives the
    // privilege passed in, privauth, rather than master.
    EXPECT_TRUE(server::claimprivilege(b, true, "", "bob", "", server::privauth, false, false));
    EXPECT_EQ(b->privilege, server::privauth);
    EXPECT_EQ(texts().back().second, "bob claimed auth as '\fs\f5bob\fr'");
}

TEST_F(privileges, kickrules)
{
    // (kicker privilege, kicker local, target privilege, target local, allowed)
    struct kickcase
    {
        // Equal rank is enough between two auths, but an admin cannot be kicked even by another
        // admin, nor can a local client. Being local lets a kicker without any privilege remove an
        // auth.
        int kicker;
        bool kickerlocal;
        int target;
        bool targetlocal, allowed;
    } cases[] = {
        {server::privnone, false, server::privnone, false, false},
        {server::privmaster, false, server::privnone, false, true},
        {server::privmaster, false, server::privauth, false, false},
        {server::privauth, false, server::privauth, false, true},
        {server::privnone, true, server::privauth, false, true},
        {server::privadmin, false, server::privadmin, false, false},
        {server::privadmin, false, server::privnone, true, false},
    };
    for(const kickcase &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.kicker << " " << c.kickerlocal << " " << c.target << " " << c.targetlocal);
        servplayer *a = named(0, "alice"), *b = named(1, "bob");
        a->privilege = c.kicker;
        a->islocal = c.kickerlocal;
        b->privilege = c.target;
        b->islocal = c.targetlocal;
        // The last argument asks for a trial: the result says whether the kick would be allowed,
        // and no ban may be placed, which the next check confirms.
        EXPECT_EQ(server::trykick(a, 1, "", nullptr, nullptr, server::privnone, true), c.allowed);
        EXPECT_TRUE(bans.empty());
        server::servplayers.setlength(0);
    }
    // An authentication's privilege stands in for a lower own one.
    servplayer *a = named(0, "alice"), *b = named(1, "bob");
    b->privilege = server::privauth;
    EXPECT_TRUE(server::trykick(a, 1, "", "al", "", server::privauth, true));
    // Client 0 is the kicker itself, so not even an admin's authentication lets this one through.
    EXPECT_FALSE(server::trykick(a, 0, "", "al", "", server::privadmin, true));
}

TEST_F(privileges, kickbansthetargetsaddress)
{
    uint shared = ip(192, 168, 1, 5);
    servplayer *a = named(0, "alice", shared), *b = named(1, "bob", shared), *c = named(2, "carol", shared);
    servplayer *d = named(3, "dave", shared);
    // Erin keeps the harness's default address and so must be left out of the ban's effects.
    named(4, "erin");
    a->privilege = server::privmaster;
    c->privilege = server::privadmin;
    d->privilege = server::privauth;
    // This time the kick is real, and it returns false although it goes through: only the trial
    // form reports permission. The broadcast, the ban and the drop are what prove it.
    EXPECT_FALSE(server::trykick(a, 1, "cheating", nullptr, nullptr, server::privnone, false));
    EXPECT_EQ(texts(), (std::vector<std::pair<int, std::string>>{{-1, "alice kicked bob because: cheating"}}));
    ASSERT_EQ(bans.size(), 1u);
    EXPECT_EQ(bans[0].address, shared);
    // Four hours in milliseconds, 14400000.
    EXPECT_EQ(bans[0].duration, 4 * 60 * 60 * 1000);
    // Everyone behind the address goes but the kicker, admins and those the
    // kicker does not outrank.
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].cn, 1);
    // Alice is the kicker, carol an admin, and dave's auth stands above alice's master, which
    // leaves bob alone to be dropped.
    EXPECT_EQ(drops[0].reason, disconnectkicked);
    (void)b;
}

TEST_F(privileges, addressmasks)
{
    // (text, accepted, address, mask)
    struct maskcase
    {
        const char *text;
        bool accepted;
        uint address, mask;
    } cases[] = {
        {"10.0.0.0/8", true, ip(10, 0, 0, 0), ip(255, 0, 0, 0)},
        {"192.168", true, ip(192, 168, 0, 0), ip(255, 255, 0, 0)},
        {"1.2.3.4/0", true, ip(1, 2, 3, 4), ip(255, 255, 255, 255)},
        {"1.2.3.4", true, ip(1, 2, 3, 4), ip(255, 255, 255, 255)},
        {"10.1.2.3/12", true, ip(10, 0, 0, 0), ip(255, 240, 0, 0)},
        {"10.1.2.3/40", true, ip(10, 1, 2, 3), ip(255, 255, 255, 255)},
        {"10.1.2.3/-4", true, ip(10, 1, 2, 3), ip(255, 255, 255, 255)},
        {"300.1", true, ip(44, 1, 0, 0), ip(255, 255, 0, 0)},
        {"10.x.3", true, ip(10, 0, 3, 0), ip(255, 0, 255, 0)},
        {"10/8", true, ip(10, 0, 0, 0), ip(255, 0, 0, 0)},
        {"1.2.3.4.5", true, ip(1, 2, 3, 4), ip(255, 255, 255, 255)},
        // No octet: such a mask would match every address.
        {"", false, 0, 0},
        {"x", false, 0, 0},
        {"...", false, 0, 0},
        {"/8", false, 0, 0},
        {"a.b.c.d/24", false, 0, 0},
    };
    for(const maskcase &c : cases)
    {
        SCOPED_TRACE(c.text);
        server::ipmask m;
        // Fatal on a mismatch, so the mask is compared only after it was accepted and filled in.
        ASSERT_EQ(server::parseipmask(c.text, m), c.accepted);
        if(!c.accepted) continue;
        EXPECT_EQ(m.address, c.address);
        EXPECT_EQ(m.mask, c.mask);
    }
}

TEST_F(privileges, masklistsdropandrefuse)
{
    // Harness addresses are 10.0.0.n.
    named(0, "alice");
    // An admin and a local client are exempt: their addresses match the ban below, yet they stay
    // connected.
    named(1, "bob")->privilege = server::privadmin;
    named(2, "carol")->islocal = true;
    named(3, "dave");
    runscript("ipban x");
    EXPECT_TRUE(drops.empty());
    // Had the unreadable text been stored as an empty mask, this unrelated address would match it.
    EXPECT_FALSE(server::isbanned(ip(8, 8, 8, 8)));

    runscript("ipban 10.0.0.0/8");
    ASSERT_EQ(drops.size(), 2u);
    // The higher client number is dropped first, so these checks depend on the order.
    EXPECT_EQ(drops[0].cn, 3);
    EXPECT_EQ(drops[1].cn, 0);
    EXPECT_EQ(drops[0].reason, disconnectipbanned);
    EXPECT_TRUE(server::isbanned(ip(10, 200, 1, 1)));
    EXPECT_FALSE(server::isbanned(ip(11, 0, 0, 1)));
    runscript("clearipbans");
    EXPECT_FALSE(server::isbanned(ip(10, 200, 1, 1)));

    // The master server's lines.
    drops.clear();
    // The number is the length of the command word, 7 for "addgban" and 10 for "cleargbans", and
    // the last argument is the text after it.
    server::onmasterline("addgban garbage", 7, "garbage");
    EXPECT_TRUE(drops.empty());
    EXPECT_FALSE(server::isbanned(ip(10, 0, 0, 3)));
    server::onmasterline("addgban 10.0.0.3", 7, "10.0.0.3");
    ASSERT_EQ(drops.size(), 1u);
    // Dave was already dropped once above: the harness records a drop but leaves the player in the
    // list, so he can be matched again.
    EXPECT_EQ(drops[0].cn, 3);
    EXPECT_TRUE(server::isbanned(ip(10, 0, 0, 3)));
    EXPECT_FALSE(server::isbanned(ip(10, 0, 0, 4)));
    // Clearing the timed bans leaves the mask lists alone.
    server::clearbans();
    EXPECT_TRUE(server::isbanned(ip(10, 0, 0, 3)));
    server::onmasterline("cleargbans", 10, "");
    EXPECT_FALSE(server::isbanned(ip(10, 0, 0, 3)));
}

TEST_F(privileges, timedbansexpireinorder)
{
    uint a = ip(1, 1, 1, 1), b = ip(2, 2, 2, 2), c = ip(3, 3, 3, 3);
    // An address that is banned must also lose its place on the allowed list, which is checked
    // right after the bans.
    server::allowedips.add(b);
    // Added out of order of expiry. From the start time of 1000 the bans end at 6000, 2000 and
    // 4000.
    __real__ZN6server6addbanEji(a, 5000);
    __real__ZN6server6addbanEji(b, 1000);
    __real__ZN6server6addbanEji(c, 3000);
    EXPECT_FALSE(server::isallowedip(b));
    // The clock now reads 2000, exactly the end of the second ban, which must count as expired.
    totalmillis += 1000;
    server::expirebans();
    EXPECT_FALSE(server::isbanned(b));
    EXPECT_TRUE(server::isbanned(a));
    EXPECT_TRUE(server::isbanned(c));
    // At 4500 the third ban is over and the first still has 1500 milliseconds to run.
    totalmillis += 2500;
    server::expirebans();
    EXPECT_FALSE(server::isbanned(c));
    EXPECT_TRUE(server::isbanned(a));
    sent.clear();
    server::clearbans();
    EXPECT_FALSE(server::isbanned(a));
    EXPECT_EQ(texts(), (std::vector<std::pair<int, std::string>>{{-1, "cleared all bans"}}));
    // The last human leaving clears the timed bans too.
    __real__ZN6server6addbanEji(a, 5000);
    server::onserverempty();
    EXPECT_FALSE(server::isbanned(a));
}

TEST_F(privileges, pauseendswhennobodymaykeepit)
{
    servplayer *a = named(0, "alice");
    named(1, "bob");
    a->privilege = server::privadmin;
    server::pausegame(true, 0);
    ASSERT_TRUE(server::ispaused());
    // Forgets the message sent by the pause itself, so that the count below covers the release
    // alone.
    sent.clear();
    ASSERT_TRUE(release(a));
    EXPECT_FALSE(server::ispaused());
    ASSERT_EQ(sentoftype(msgpausegame).size(), 1u);
    // The 0 is the new state and -1 stands where a client's number would be, as no client asked
    // for the pause to end.
    EXPECT_EQ(sentoftype(msgpausegame)[0].values, (std::vector<int>{msgpausegame, 0, -1}));

    // With `restrictpausegame 0` a master keeps it paused.
    runscript("restrictpausegame 0");
    a->privilege = server::privadmin;
    server::pausegame(true, 0);
    servplayer *b = server::playerbynumber(1);
    // Bob's master privilege is what now holds the pause; in the first half he had none.
    b->privilege = server::privmaster;
    ASSERT_TRUE(release(a));
    EXPECT_TRUE(server::ispaused());
    // The pause is global, so it is lifted before the next test runs.
    server::pausegame(false);
}
