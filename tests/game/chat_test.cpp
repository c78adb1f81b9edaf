// The local name and team, chat, the ignore list, and the script queries
// about the players of the current game.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/clientqueries.h"
#include "game/game.h"
#include "game/messagequeue.h"
#include "game/players.h"
#include "game/session.h"
#include "net/messages.h"
#include "packetbuilder.h"
#include "script/script.h"
#include "shared/packing.h"
#include "ui/console.h"

namespace
{
    struct packet : packetbuilder<packet>
    {
        // A message of client cn, as the server relays it.
        packet &from(int cn, int type, const char *text)
        {
            packet o;
            o.i(type).s(text);
            i(msgfromclient).i(cn).u(uint(o.b.length));
            return raw(o.b.buf, o.b.length);
        }
        void deliver()
        {
            bytebuf p(b.buf, b.length);
            game::handlemessages(-1, nullptr, p);
        }
        std::vector<uchar> bytes() const { return std::vector<uchar>(b.buf, b.buf + b.length); }
    };

    // Console lines with their types, oldest first.
    std::vector<std::pair<std::string, int>> lines()
    {
        std::vector<std::pair<std::string, int>> out;
        for(int i = conlines.count - 1; i >= 0; i--) out.push_back({conlines.line(i).text, conlines.line(i).type});
        return out;
    }

    std::vector<std::string> texts()
    {
        std::vector<std::string> out;
        for(const auto &l : lines()) out.push_back(l.first);
        return out;
    }

    std::string result(const char *script)
    {
        scriptvalue v;
        runscriptvalue(script, v);
        std::string text = valuestr(v);
        freevalue(v);
        return text;
    }

    std::vector<uchar> queued()
    {
        return std::vector<uchar>(game::messagequeue.buf, game::messagequeue.buf + game::messagequeue.length);
    }

    // The local player is "me" with number 0 in a game with "bob" (1),
    // "Eve" (2) and the table's fourth entry (3) free.
    struct chat : testing::Test
    {
        gameplayer *me = nullptr, *bob = nullptr, *eve = nullptr;

        void SetUp() override
        {
            initargidents();
            game::createlocalplayer();
            me = game::localgameplayer;
            packet p;
            p.i(msgwelcome);
            p.deliver();
            me->clientnum = 0;
            copybounded(me->name, "me");
            bob = game::clientslot(1);
            eve = game::clientslot(2);
            game::clientslot(3);
            game::clientdisconnected(3, false);
            copybounded(bob->name, "bob");
            copybounded(eve->name, "Eve");
            game::activemode = 0;
            game::resetmessagequeue();
            clearconsole();
        }
        void TearDown() override
        {
            game::resetonleave(true);
            game::activemode = 0;
            copybounded(me->name, "unnamed");
            me->team[0] = '\0';
            setvar("teamcolorchat", 1);
        }
    };
}

TEST_F(chat, nameisfilteredkeptandsent)
{
    struct
    {
        const char *arg, *kept;
    } cases[] = {
        {"\f3 \t \f1  ", "unnamed"},
        {"abcdefghijklmnopqrst", "abcdefghijklmno"},
        {"\f2a b\tc\f", "abc"},
        {"bob", "bob"},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.arg);
        game::resetmessagequeue();
        scriptvalue v;
        v.setstring(dupstring(c.arg));
        setalias("arg", v);
        runscript("name $arg");
        EXPECT_STREQ(me->name, c.kept);
        EXPECT_EQ(result("getname"), c.kept);
        packet want;
        want.i(msgswitchname).s(c.kept);
        EXPECT_EQ(queued(), want.bytes());
        EXPECT_TRUE(game::messagereliable);
    }
    // Shown and returned as the display name: bob's name is taken, so the
    // number is added.
    clearconsole();
    runscript("name");
    ASSERT_EQ(conlines.count, 1);
    EXPECT_STREQ(conlines.line(0).text, "your name is: bob \fs\f5(0)\fr");
    EXPECT_EQ(result("result $name"), "bob \fs\f5(0)\fr");

    // Outside a game the name is kept and nothing queued.
    game::resetonleave(false);
    runscript("name carol");
    EXPECT_STREQ(me->name, "carol");
    EXPECT_TRUE(game::messagequeue.empty());
}

TEST_F(chat, teamgoestotheserveronceithasanumber)
{
    // With a number the server decides: the text goes as typed.
    copybounded(me->team, "good");
    runscript("team \"\f3evil doers\"");
    packet want;
    want.i(msgswitchteam).s("\f3evil doers");
    EXPECT_EQ(queued(), want.bytes());
    EXPECT_STREQ(me->team, "good");
    runscript("team");
    ASSERT_EQ(conlines.count, 1);
    EXPECT_STREQ(conlines.line(0).text, "your team is: good");
    EXPECT_EQ(result("result $team"), "good");
    EXPECT_EQ(result("getteam"), "good");

    // Without one it is filtered and kept at once.
    game::resetonleave(false);
    runscript("team \"\f3ev il doers\"");
    EXPECT_STREQ(me->team, "evil");
    EXPECT_EQ(result("getteam"), "evil");
}

TEST_F(chat, sayandsayteamshowthelineandsendit)
{
    struct
    {
        const char *script;
        int type;
        const char *line, *sent;
        int ctype;
    } cases[] = {
        {"say hello  there", msgtext, "me:\f0 hello there", "hello there", conmsgchat},
        {"say", msgtext, "me:\f0 ", "", conmsgchat},
        {"say \"a\tb\f3c\"", msgtext, "me:\f0 a bc", "a bc", conmsgchat},
        {"sayteam go go", msgteamtext, "\fs\f8[team]\fr me: \f8go go", "go go", conmsgteamchat},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.script);
        clearconsole();
        game::resetmessagequeue();
        runscript(c.script);
        ASSERT_EQ(conlines.count, 1);
        EXPECT_STREQ(conlines.line(0).text, c.line);
        EXPECT_EQ(conlines.line(0).type, c.ctype);
        packet want;
        want.i(c.type).s(c.sent);
        EXPECT_EQ(queued(), want.bytes());
        EXPECT_TRUE(game::messagereliable);
    }
    // The sender's name is the team-coloured one unless switched off.
    game::activemode = 2;
    ASSERT_TRUE(m_teammode(game::activemode));
    copybounded(me->team, "good");
    clearconsole();
    runscript("say x");
    EXPECT_STREQ(conlines.line(0).text, "\fs\f1me\fr:\f0 x");
    setvar("teamcolorchat", 0);
    clearconsole();
    runscript("say x");
    EXPECT_STREQ(conlines.line(0).text, "me:\f0 x");
}

TEST_F(chat, ignoredplayersarenotheard)
{
    runscript("ignore bob; ignore 1");
    EXPECT_EQ(texts(), (std::vector<std::string>{"ignoring bob", "ignoring bob"}));
    ASSERT_EQ(game::ignorelist.length, 1);
    EXPECT_EQ(game::ignorelist[0], 1);
    // Not oneself, not a free or unknown number.
    clearconsole();
    runscript("ignore me; ignore 0; ignore 3; ignore nobody");
    EXPECT_TRUE(texts().empty());
    EXPECT_EQ(game::ignorelist.length, 1);
    EXPECT_EQ(result("isignored bob"), "1");
    EXPECT_EQ(result("isignored 2"), "0");

    // bob's chat and renames go unseen, Eve's chat is shown.
    clearconsole();
    packet p;
    p.from(1, msgtext, "secret").from(2, msgtext, "hello").from(1, msgswitchname, "al");
    p.deliver();
    EXPECT_EQ(texts(), (std::vector<std::string>{"Eve:\f0 hello"}));
    EXPECT_STREQ(bob->name, "al");

    clearconsole();
    runscript("unignore al; unignore al");
    EXPECT_EQ(texts(), (std::vector<std::string>{"stopped ignoring al"}));
    EXPECT_EQ(result("isignored 1"), "0");

    // Leaving takes the number off the list: a newcomer given it is heard.
    runscript("ignore al; ignore Eve");
    packet left;
    left.i(msgclientleft).i(1);
    left.deliver();
    ASSERT_EQ(game::ignorelist.length, 1);
    EXPECT_EQ(game::ignorelist[0], 2);
    // A number whose player has gone goes quietly.
    game::ignorelist.add(3);
    clearconsole();
    runscript("unignore 3");
    EXPECT_TRUE(texts().empty());
    EXPECT_EQ(game::ignorelist.length, 1);
}

TEST_F(chat, playerreferences)
{
    gameplayer *dup = game::clientslot(5);
    copybounded(dup->name, "eve");
    struct
    {
        const char *arg;
        int cn;
    } cases[] = {
        {"3", 3},      // within the table, though free
        {"5", 5},
        {"6", -1},     // beyond it
        {"99", -1},
        {"-1", -1},
        {" +2", 2},    // leading blanks and a sign
        {"2 ", -1},    // a trailing blank is not a number, nor a name
        {"0", 0},
        {"", 0},       // the own number
        {"bob", 1},
        {"BOB", 1},    // another case after the exact names
        {"eve", 5},    // exact wins over an earlier player in another case
        {"EVE", 2},    // first in list order among the case-blind
        {"me", 0},
        {"4294967296", -1},
        {"nobody", -1},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.arg);
        scriptvalue v;
        v.setstring(dupstring(c.arg));
        setalias("arg", v);
        EXPECT_EQ(result("getclientnum $arg"), std::to_string(c.cn));
    }
    // Before the server gives a number, -1 is the local player.
    me->clientnum = -1;
    EXPECT_EQ(result("getclientnum \"\""), "-1");
    EXPECT_EQ(result("getclientnum -1"), "-1");
    EXPECT_EQ(result("getclientname -1"), "me");
    EXPECT_EQ(result("getclientname 0"), "");  // a free entry of the table
}

TEST_F(chat, clientqueries)
{
    gameplayer *bot = game::clientslot(4);
    copybounded(bot->name, "tin");
    copybounded(bot->team, "evil");
    bot->bottype = 1;
    bot->playermodelindex = 3;
    bob->privilege = 1;
    eve->privilege = 3;
    eve->state = statespectator;
    me->privilege = 2;
    struct
    {
        const char *script, *want;
    } cases[] = {
        {"getclientname 0", "me"},
        {"getclientname 4", "tin"},
        {"getclientname 3", ""},
        {"getclientname 300", ""},
        {"getclientteam 4", "evil"},
        {"getclientteam 3", ""},
        {"getclientmodel 4", "3"},
        {"getclientmodel 3", "-1"},
        {"isspectator 2", "1"},
        {"isspectator 1", "0"},
        {"isspectator 3", "0"},
        {"isai 4 1", "1"},
        {"isai 4 0", "1"},     // no other kind of bot: any type asks for it
        {"isai 4", "1"},
        {"isai 1 1", "0"},
        {"isai 3 1", "0"},
        {"ismaster 1", "1"},
        {"isauth 1", "0"},
        {"isauth 0", "1"},
        {"isadmin 0", "0"},
        {"isadmin 2", "1"},
        {"ismaster 3", "0"},
        {"mastermodename -1", "auth"},
        {"mastermodename 0", "open"},
        {"mastermodename 4", "password"},
        {"mastermodename 5", ""},
        {"mastermodename -2", ""},
        {"listclients", "1 2 4"},
        {"listclients 1", "0 1 2 4"},
        {"listclients 1 0", "0 1 2"},
        {"listclients 0 0", "1 2"},
    };
    for(const auto &c : cases) EXPECT_EQ(result(c.script), c.want) << c.script;
    // Icons: by the player's own model, team-coloured in team modes; the
    // local player is shown with the local choice.
    me->playermodelindex = 4;
    struct
    {
        int mode, cn;
        const char *want;
    } icons[] = {
        {0, 4, "inky"}, {0, 0, "mrfixit"}, {0, 2, "spectator"}, {0, 3, "spectator"}, {0, 9, "spectator"},
        {2, 4, "inky_red"}, {2, 0, "mrfixit_blue"},
    };
    copybounded(me->team, "good");
    for(const auto &c : icons)
    {
        game::activemode = c.mode;
        EXPECT_EQ(result(("getclienticon " + std::to_string(c.cn)).c_str()), c.want) << c.mode << " " << c.cn;
    }
    copybounded(bot->team, "good");
    EXPECT_EQ(result("getclienticon 4"), "inky_blue");
    game::activemode = 0;

    game::curmastermode = 2;
    EXPECT_EQ(result("getmastermode"), "2");
    // Outside a game there is no own number to list.
    game::resetonleave(false);
    EXPECT_EQ(result("listclients 1"), "");
}
