// The client's message handler and session state, fed packets as a server
// would send them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/authkeys.h"
#include "game/game.h"
#include "game/mapchange.h"
#include "game/messagequeue.h"
#include "game/session.h"
#include "net/messages.h"
#include "packetbuilder.h"
#include "script/script.h"
#include "shared/packing.h"
#include "shell/clock.h"
#include "ui/console.h"
#include "ui/consolelines.h"

namespace
{
    // This program's keys: one for the domain "home".
    game::authkey &testkey()
    {
        if(!game::findauthkey("home")) game::addauthkey("alice", "0123456789abcdef", "home");
        return *game::findauthkey("home");
    }
}

namespace
{
    // One packet built field by field.
    struct packet : packetbuilder<packet>
    {
        packet &raw(const packet &o) { return packetbuilder::raw(o.b.buf, o.b.length); }
        // A block of messages of client cn.
        packet &block(int cn, const packet &o)
        {
            i(msgfromclient).i(cn).u(uint(o.b.length));
            return raw(o);
        }
        void deliver()
        {
            bytebuf p(b.buf, b.length);
            game::handlemessages(-1, nullptr, p);
        }
    };

    bool hasline(const std::string &text)
    {
        for(const std::string &l : consolelines())
            if(l == text) return true;
        return false;
    }

    struct session : testing::Test
    {
        void SetUp() override
        {
            initargidents();
            game::createlocalplayer();
            clearconsole();
            // The greeting gives this client number 0; the welcome opens the queue.
            packet p;
            p.i(msgwelcome).i(msgservertext).s("ready");
            p.deliver();
            game::localgameplayer->clientnum = 0;
            game::activemode = 0;
            clearconsole();
        }
        void TearDown() override
        {
            game::resetonleave(true);
            game::activemode = 0;
            copybounded(game::localgameplayer->name, "unnamed");
        }
    };
}

TEST_F(session, namesarefilteredcutandshownwithnumbers)
{
    struct
    {
        int cn;
        const char *sent, *team, *stored, *storedteam, *line;
    } cases[] = {
        // colour codes go with the character after them, white space goes,
        // then the name is cut at 15
        {1, "\f3ab\t" "cdefghijklmnopqrstuvwxyz", "go\tod!", "abcdefghijklmno", "good", "join: abcdefghijklmno"},
        // the same name again: both are shown with their numbers
        {2, "abcdefghijklmnop", "evil", "abcdefghijklmno", "evil", "join: abcdefghijklmno (2)"},
        {3, "\f4\r\n", "", "unnamed", "", "join: unnamed (3)"},
        {4, "carol", "good", "carol", "good", "join: carol"},
    };
    for(const auto &c : cases)
    {
        clearconsole();
        packet p;
        p.i(msginitclient).i(c.cn).s(c.sent).s(c.team).i(2);
        p.deliver();
        gameplayer *d = game::playerbynum(c.cn);
        ASSERT_NE(d, nullptr) << c.cn;
        EXPECT_STREQ(d->name, c.stored) << c.cn;
        EXPECT_STREQ(d->team, c.storedteam) << c.cn;
        EXPECT_EQ(d->playermodelindex, 2);
        ASSERT_EQ(conlines.count, 1) << c.cn;
        // The console keeps the colour codes; the log and this test read it
        // without them.
        std::string shown;
        for(const char *t = conlines.line(0).text; *t; t++)
        {
            if(*t == '\f')
            {
                if(t[1]) t++;
                continue;
            }
            shown += *t;
        }
        EXPECT_EQ(shown, c.line) << c.cn;
    }
    // A rename of a known player, and a number outside the table that still
    // consumes its fields.
    clearconsole();
    packet p;
    p.i(msginitclient).i(4).s("dave").s("good").i(0);
    p.i(msginitclient).i(300).s("nobody").s("x").i(0);
    p.i(msgservertext).s("after");
    p.deliver();
    EXPECT_TRUE(hasline("carol is now known as dave"));
    EXPECT_TRUE(hasline("\f3illegal network message (clientnum)"));
    EXPECT_TRUE(hasline("after"));
    // A rename from inside a player's block acts on that player.
    packet inner, outer;
    inner.i(msgswitchname).s("\f1");
    outer.block(4, inner);
    outer.deliver();
    EXPECT_STREQ(game::playerbynum(4)->name, "unnamed");
}

TEST_F(session, illegaltypesendablockoronlythetoplevel)
{
    packet p;
    p.i(msginitclient).i(5).s("eve").s("").i(0);
    p.deliver();
    struct
    {
        std::vector<int> block;  // types after a chat line inside the block
        bool seconddelivered;
    } cases[] = {
        {{msgposition}, false},   // a client-only type ends the block
        {{0}, false},             // so does 0
        {{nummessagetypes}, false},
        {{-5}, false},
        {{msgfromclient, 5, 0}, false},  // a block never holds another
        {{msgtaunt}, true},       // a legal message in between
    };
    for(const auto &c : cases)
    {
        clearconsole();
        packet inner, outer;
        inner.i(msgtext).s("one");
        for(int t : c.block) inner.i(t);
        inner.i(msgtext).s("two");
        outer.block(5, inner).i(msgservertext).s("still here");
        outer.deliver();
        EXPECT_TRUE(hasline("eve:\f0 one"));
        EXPECT_EQ(hasline("eve:\f0 two"), c.seconddelivered) << c.block[0];
        EXPECT_EQ(hasline("\f3illegal network message (type)"), !c.seconddelivered) << c.block[0];
        EXPECT_TRUE(hasline("still here")) << c.block[0];
    }
    // At the top level the same type ends the packet (and the connection).
    clearconsole();
    packet top;
    top.i(msgposition).i(msgservertext).s("never");
    top.deliver();
    EXPECT_TRUE(hasline("\f3illegal network message (type)"));
    EXPECT_FALSE(hasline("never"));
}

TEST_F(session, blocksneedtheirsenderandstaywithintheirlength)
{
    packet p;
    p.i(msginitclient).i(6).s("frank").s("").i(0);
    p.deliver();
    clearconsole();
    // A chat line without a sender ends the packet silently.
    packet top;
    top.i(msgtext).s("lost").i(msgservertext).s("lost too");
    top.deliver();
    EXPECT_EQ(conlines.count, 0);
    // A block for an unknown client: its chat ends it, the rest goes on.
    packet inner, outer;
    inner.i(msgtext).s("nobody");
    outer.block(77, inner).i(msgservertext).s("next");
    outer.deliver();
    EXPECT_TRUE(hasline("next"));
    EXPECT_EQ(conlines.count, 1);
    // A length past the end takes only what is there.
    clearconsole();
    packet cut;
    cut.i(msgfromclient).i(6).u(100000).i(msgtext).s("short");
    cut.deliver();
    EXPECT_TRUE(hasline("frank:\f0 short"));
    // A player leaving inside its own block takes the block's sender along.
    clearconsole();
    packet leave, wrap;
    leave.i(msgclientleft).i(6).i(msgtext).s("ghost");
    wrap.block(6, leave).i(msgservertext).s("done");
    wrap.deliver();
    EXPECT_EQ(game::playerbynum(6), nullptr);
    EXPECT_FALSE(hasline("frank:\f0 ghost"));
    EXPECT_TRUE(hasline("done"));
}

TEST_F(session, textsarefilteredascoloursaremeant)
{
    struct
    {
        int type;
        const char *sent, *shown;
    } cases[] = {
        // the server's own text keeps colour codes, nothing else
        {msgservertext, "\f2green \fsx\fr\v[2J\x01", "\f2green \fsx\fr [2J\x01"},
        {msgservertext, "\fQbad\fz", "bad"},
        {msgservertext, "tab\there\nend", "tab here end"},
        {msgservertext, "ends in \f", "ends in "},
        // chat loses every colour code, white space becomes blanks
        {msgtext, "\f3red\tand\r plain", "gina:\f0 red and  plain"},
    };
    packet p;
    p.i(msginitclient).i(7).s("gina").s("").i(0);
    p.deliver();
    for(const auto &c : cases)
    {
        clearconsole();
        packet inner, outer;
        inner.i(c.type).s(c.sent);
        if(c.type == msgtext) outer.block(7, inner);
        else outer.raw(inner);
        outer.deliver();
        ASSERT_EQ(conlines.count, 1) << c.sent;
        EXPECT_STREQ(conlines.line(0).text, c.shown) << c.sent;
    }
    // The server description and domain are stored filtered and cut.
    std::string longdesc(400, 'd');
    packet info;
    info.i(msgserverinfo).i(0).i(protocolversion).i(1234).i(0).s(("\f1" + longdesc).c_str()).s("ho\tme");
    info.deliver();
    EXPECT_EQ(game::sessionid, 1234);
    EXPECT_EQ(std::string(game::servdesc), std::string(259, 'd'));
    EXPECT_STREQ(game::servauth, "home");
}

TEST_F(session, protocolmismatchisreportedbeforeanythingelse)
{
    packet p;
    p.i(msgserverinfo).i(9).i(259).i(1234).i(0).s("desc").s("");
    p.deliver();
    EXPECT_TRUE(hasline("you are using a different game protocol (you: 260, server: 259)"));
    EXPECT_EQ(conlines.line(0).type, conmsgerror);
    EXPECT_EQ(game::sessionid, 0);
    EXPECT_EQ(game::localgameplayer->clientnum, 0);
}

TEST_F(session, privilegesmastermodepauseandspeed)
{
    packet p;
    p.i(msginitclient).i(8).s("hank").s("").i(0);
    p.i(msgprivileges).i(2).i(8).i(1).i(0).i(3).i(-1);
    p.deliver();
    EXPECT_EQ(game::playerbynum(8)->privilege, 1);
    EXPECT_EQ(game::localgameplayer->privilege, 3);
    EXPECT_EQ(game::curmastermode, 2);
    EXPECT_TRUE(hasline("mastermode is locked (2)"));
    clearconsole();
    packet q;
    q.i(msgprivileges).i(2).i(-1).i(msgmastermode).i(7);
    q.deliver();
    EXPECT_EQ(game::playerbynum(8)->privilege, 0);
    EXPECT_EQ(game::localgameplayer->privilege, 0);
    // The same master mode again prints nothing; an unknown one its number.
    EXPECT_EQ(consolelines(), std::vector<std::string>{"mastermode is unknown (7)"});

    struct
    {
        bool demo;
        int paused, speed, cn;
        bool wantpaused;
        int wantspeed;
        const char *pauseline, *speedline;
    } cases[] = {
        {false, 1, 50, 8, true, 50, "hank paused the game", "hank set gamespeed to 50"},
        {false, 0, 5000, -1, false, 1000, "game is resumed", "gamespeed is 1000"},
        // in a demo the notices show but change nothing
        {true, 1, 10, -1, false, 100, "game is paused", "gamespeed is 10"},
    };
    for(const auto &c : cases)
    {
        game::ispaused = false;
        gamespeed = 100;
        clearconsole();
        packet m;
        if(c.demo) m.i(msgdemopacket);
        m.i(msgpausegame).i(c.paused).i(c.cn).i(msggamespeed).i(c.speed).i(c.cn);
        m.deliver();
        EXPECT_EQ(game::ispaused, c.wantpaused) << c.speed;
        EXPECT_EQ(gamespeed, c.wantspeed) << c.speed;
        EXPECT_EQ(consolelines(), (std::vector<std::string>{c.pauseline, c.speedline}));
    }
}

TEST_F(session, authenticationisofferedonlyfortheannounceddomain)
{
    struct
    {
        const char *announced, *asked;
        bool offered;
    } cases[] = {
        {"home", "home", true},
        {"home", "elsewhere", false},
        {"elsewhere", "home", false},  // a key exists, but the server named another domain
        {"", "home", false},
        {"home", "", false},
    };
    for(const auto &c : cases)
    {
        copybounded(game::servauth, c.announced);
        game::resetmessagequeue();
        testkey().lastauth = 0;
        clearconsole();
        packet p;
        p.i(msgrequestauth).s(c.asked);
        p.deliver();
        EXPECT_EQ(!game::messagequeue.empty(), c.offered) << c.announced << " " << c.asked;
        EXPECT_EQ(testkey().lastauth != 0, c.offered);
        EXPECT_EQ(hasline("server requested authkey \"home\""), c.offered);
    }
}

TEST_F(session, leavingresetsthesession)
{
    packet p;
    p.i(msginitclient).i(9).s("ivy").s("").i(0);
    p.i(msgpausegame).i(1).i(-1).i(msggamespeed).i(300).i(-1);
    p.i(msgspectator).i(0).i(1);
    p.deliver();
    EXPECT_EQ(game::localgameplayer->state, statespectator);
    game::ignorelist.add(9);
    game::setconnectpassword(std::string(300, 'p').c_str());
    EXPECT_EQ(strlen(game::connectpassword), 259u);
    // The intro answers with the password once and wipes it.
    game::sendintro();
    for(char ch : game::connectpassword) EXPECT_EQ(ch, 0);
    game::activemode = 1;
    copybounded(game::curmapname, "somewhere");
    game::resetonleave(false);
    EXPECT_FALSE(game::isconnected());
    EXPECT_FALSE(game::composemessage(msgtaunt, "r"));
    EXPECT_EQ(game::playerbynum(9), nullptr);
    EXPECT_EQ(game::localgameplayer->clientnum, -1);
    EXPECT_EQ(game::localgameplayer->state, statealive);
    EXPECT_FALSE(game::ispaused);
    EXPECT_EQ(gamespeed, 100);
    EXPECT_TRUE(game::ignorelist.empty());
    // Without cleanup the mode and the map stay; with it they go.
    EXPECT_EQ(game::activemode, 1);
    EXPECT_STREQ(game::curmapname, "somewhere");
    game::resetonleave(true);
    EXPECT_FALSE(validmode(game::activemode));
    EXPECT_STREQ(game::curmapname, "");
}

TEST_F(session, pongsmoothsthepingandreportsit)
{
    // (5 x ping + clock - stamp) / 6, in whole milliseconds.
    struct pongcase
    {
        int ping, clock, stamp, want;
    };
    const pongcase cases[] = {
        {60, 10000, 9400, 150},
        {150, 20000, 19000, 291},  // 1750 / 6 rounds down
        {0, 5000, 5000, 0},
        {600, 8000, 7994, 501},
    };
    int savedclock = totalmillis;
    for(const pongcase &c : cases)
    {
        game::localgameplayer->ping = c.ping;
        totalmillis = c.clock;
        game::resetmessagequeue();
        packet p;
        p.i(msgpong).i(c.stamp);
        p.deliver();
        EXPECT_EQ(game::localgameplayer->ping, c.want) << c.stamp;
        // The answer is the new ping, unreliable, alone in the queue.
        bytebuf q(game::messagequeue.buf, game::messagequeue.length);
        EXPECT_EQ(q.unpackint(), int(msgclientping)) << c.stamp;
        EXPECT_EQ(q.unpackint(), c.want) << c.stamp;
        EXPECT_FALSE(q.overread());
        EXPECT_EQ(q.remaining(), 0) << c.stamp;
        EXPECT_FALSE(game::messagereliable) << c.stamp;
    }
    totalmillis = savedclock;
}

TEST_F(session, countsandstampsfromtheserverstaybounded)
{
    // A demo list's count is only a bound on the descriptions present.
    packet p;
    p.i(msgdemolist).i(2000000000).s("one").s("two");
    p.deliver();
    EXPECT_EQ(consolelines(), (std::vector<std::string>{"1. one", "2. two"}));
    // A mangled pong stamp counts as a round trip of at most a minute.
    for(int stamp : {-2000000000, 2000000000, 0})
    {
        game::localgameplayer->ping = 0;
        packet q;
        q.i(msgpong).i(stamp);
        q.deliver();
        EXPECT_GE(game::localgameplayer->ping, 0) << stamp;
        EXPECT_LE(game::localgameplayer->ping, 10000) << stamp;
    }
    // A time limit beyond the clock's range ends at its end.
    packet t;
    t.i(msgtimeleft).i(2000000000);
    t.deliver();
    EXPECT_GT(game::maplimit, gamemillis);
}
