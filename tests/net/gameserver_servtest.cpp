/*
 * Exercises the server's match control: map rotation, votes, team dealing, the game clock, pause
 * and speed, item respawns, start options and shown names. The tests add players through the
 * fixture, set server state directly or by script commands, call the server function in question
 * and then read the sent messages and the changed state. Changing the map sends messages itself,
 * so tests clear the sent list just before the step they measure. Tests about time go through
 * realframe, which keeps real time and scaled game time apart.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/menugames.h"
#include "game/modeinterface.h"
#include "game/tables.h"
#include "net/gameserver.h"
#include "net/joining.h"
#include "net/messages.h"
#include "net/modemask.h"
#include "net/privileges.h"
#include "net/server.h"
#include "net/servplayer.h"
#include "physics/physics.h"
#include "script/script.h"
#include "serverharness.h"
#include "shell/clock.h"
#include "shell/startup.h"
#include "testfiles.h"
#include "world/entities.h"

using namespace serverharness;
using server::servplayer;

namespace
{
    enum { ffa = 0, coopedit = 1, teamplay = 2, ctf = 11 };
    // Modes start at -3, so the shift is raised by 3 to keep it from going negative: ffa (0)
    // becomes bit 3, or 8, and ctf (11) becomes bit 14.
    int bit(int mode) { return 1 << (mode + 3); }


    // The map name and mode of every map change sent.
    std::vector<std::pair<std::string, int>> mapchanges()
    {
        std::vector<std::pair<std::string, int>> out;
        for(const sentmessage &m : sentoftype(msgmapchange))
        {
            std::string s;
            // Value 0 is the message type. The map name follows as one value per character up to a
            // zero, and the mode comes right after that zero; -99 marks a message that ended too
            // early.
            size_t i = 1;
            for(; i < m.values.size() && m.values[i]; i++) s += char(m.values[i]);
            out.push_back({s, i + 1 < m.values.size() ? m.values[i + 1] : -99});
        }
        return out;
    }

    struct gameserver : fixture
    {
        void SetUp() override
        {
            initargidents();
            fixture::SetUp();
        }
        servplayer *named(int cn, const char *name)
        {
            servplayer *ci = addclient(cn);
            copybounded(ci->name, name);
            return ci;
        }
        // The rotation is reset first because the command adds to the list. The arguments are
        // script text in pairs of modes and maps, so a list with spaces needs its own quotes.
        void rotation(const char *args)
        {
            runscript("maprotationreset");
            runscript((std::string("maprotation ") + args).c_str());
        }
        // Frames of a dedicated server: `elapsed` real ms each, scaled by the
        // game speed as the dedicated clock does.
        int carry = 0;
        // The real clock moves by the full amount even when paused, while framestep is the scaled
        // game time. At speed 1000 a frame of 50 real ms is worth 500 game ms, at speed 10 only 5.
        void realframe(int elapsed)
        {
            totalmillis += elapsed;
            framestep = gametimestep(elapsed, server::scaletime(), carry, true, server::ispaused());
            server::advanceframe();
        }
        void TearDown() override
        {
            // The rotation list belongs to the server, not to the fixture, so it is emptied here
            // to keep it from steering the next test.
            runscript("maprotationreset");
            fixture::TearDown();
        }
    };

    // A mode object that scores teams by itself.
    struct scoringmode : server::servmode
    {
        bool hasteamscores() const override { return true; }
    };
}

TEST_F(gameserver, rotationtables)
{
    // (rotation, entries as (mask, map))
    struct rotationcase
    {
        const char *args;
        // A list that is not empty ends with an entry of mask 0 and an empty name. Each map of a
        // pair gets its own entry with the pair's whole mask, so two modes and two maps give two
        // entries, not four.
        std::vector<std::pair<int, std::string>> want;
    } cases[] = {
        {"\"ffa teamplay\" \"a b\" ctf c",
         {{bit(ffa) | bit(teamplay), "a"}, {bit(ffa) | bit(teamplay), "b"}, {bit(ctf), "c"}, {0, ""}}},
        {"\"coop\" \"\"", {{bit(coopedit), ""}, {0, ""}}},
        {"ffa \"\"", {}},
        {"ffa \"\" ctf c", {{bit(ctf), "c"}, {0, ""}}},
        {"* \"\"", {}}, // "*" names no edit mode: nothing is left for an empty map
    };
    for(const rotationcase &c : cases)
    {
        rotation(c.args);
        std::vector<std::pair<int, std::string>> got;
        for(const server::rotationentry &e : server::maprotationlist) got.push_back({e.modemask, e.map});
        EXPECT_EQ(got, c.want) << c.args;
    }

    // "*" stands for the modes no other entry names: ctf goes to its own map.
    rotation("* \"x y\" ctf c");
    ASSERT_EQ(server::maprotationlist.length, 4);
    EXPECT_TRUE(server::maprotationlist[0].modemask & bit(ctf));
    // The stored mask of a "*" entry still has the ctf bit. It is effectivemask that takes out
    // modes named elsewhere, so code choosing a map has to ask it and not the raw mask.
    EXPECT_FALSE(server::effectivemask(server::maprotationlist[0]) & bit(ctf));
    EXPECT_TRUE(server::effectivemask(server::maprotationlist[0]) & bit(ffa));
    // The indices are x 0, y 1 and c 2. An empty name finds the first entry open to the mode, and
    // -1 means there is none, as for ctf on x or for cooperative edit, which "*" leaves out.
    struct findcase
    {
        int mode;
        const char *map;
        int want;
    } finds[] = {
        {ctf, "", 2}, {ctf, "x", -1}, {ffa, "", 0}, {ffa, "y", 1}, {ffa, "c", -1}, {teamplay, "x", 0}, {coopedit, "", -1},
    };
    for(const findcase &f : finds) EXPECT_EQ(server::findrotationentry(f.mode, f.map), f.want) << f.mode << " " << f.map;
}

TEST_F(gameserver, rotationwalksthegroupandchangesmodewhentheentryasks)
{
    named(0, "a");
    rotation("ffa \"m1 m2\" ctf c1");
    // With false the rotation starts at the current entry, m1; with true it first steps on. The
    // third step meets the ctf entry and takes its mode as well, and the fourth wraps round to m1.
    server::rotatemap(false);
    server::rotatemap(true);
    server::rotatemap(true);
    server::rotatemap(true);
    std::vector<std::pair<std::string, int>> want = {{"m1", ffa}, {"m2", ffa}, {"c1", ctf}, {"m1", ffa}};
    EXPECT_EQ(mapchanges(), want);

    // Without a rotation the next match is an empty cooperative edit.
    rotation("");
    sent.clear();
    server::rotatemap(true);
    want = {{"", coopedit}};
    EXPECT_EQ(mapchanges(), want);
}

TEST_F(gameserver, theshippedlocalrotationgoesonwitheverymenugamesmode)
{
    // The rotation lines of the client's game script, as the local server
    // reads them at start.
    runscript("maprotationreset");
    std::string cfg = readfile(GLIMMERHAVN_SOURCE "/data/game_fps.cfg");
    int lines = 0;
    // The search includes the line break before the command, so only lines that start with it
    // count, not mentions inside a line. Each one is cut at its end and run as a script of its
    // own.
    for(size_t at = cfg.find("\nmaprotation "); at != std::string::npos; at = cfg.find("\nmaprotation ", at + 1), lines++)
        runscript(cfg.substr(at + 1, cfg.find('\n', at + 1) - at - 1).c_str());
    ASSERT_GT(lines, 0);
    named(0, "a");
    std::vector<menugame> games = menugames(readfile(GLIMMERHAVN_SOURCE "/data/menus.cfg"));
    // Guards against a menu that yields too few games, in which case the loop below would pass
    // without having checked much.
    ASSERT_GE(games.size(), size_t(20));
    for(const menugame &g : games)
    {
        // Local-only modes end without a next match.
        if(g.mode < 0) continue;
        SCOPED_TRACE(g.map + " " + std::to_string(g.mode));
        // Starting the game sends a map change too, so the list is cleared afterwards and the
        // single change found later is the rotation's.
        server::changemap(g.map.c_str(), g.mode);
        sent.clear();
        server::rotatemap(true);
        std::vector<std::pair<std::string, int>> changes = mapchanges();
        ASSERT_EQ(changes.size(), 1u);
        // The mode has to survive the step: a rotation without an entry for it would move the
        // players to another mode.
        EXPECT_EQ(changes[0].second, g.mode);
        EXPECT_TRUE(changes[0].first == "havnhall" || changes[0].first == "twinbastion") << changes[0].first;
    }
}

TEST_F(gameserver, mapchangeresetsthematch)
{
    servplayer *a = named(0, "a");
    a->frags = 5;
    a->votedmode = ffa;
    copybounded(a->votedmap, "x");
    // This and the settings around it are leftovers of an old match, chosen to differ from the
    // fresh values so that a reset left out shows up.
    server::gametime = 12345;
    server::intermission = 1;
    server::pausegame(true);
    server::setgamespeed(300);
    server::savedscores.add();
    sent.clear();
    server::changemap("m1", ffa);
    EXPECT_EQ(server::gametime, 0);
    // Ten minutes in milliseconds; the time-left message carries the same limit in seconds, 600.
    EXPECT_EQ(server::timelimit, 600000);
    EXPECT_EQ(server::intermission, 0);
    EXPECT_FALSE(server::ispaused());
    EXPECT_EQ(server::scaletime(), 100);
    EXPECT_EQ(server::savedscores.length, 0);
    EXPECT_EQ(a->frags, 0);
    EXPECT_EQ(a->votedmode, int(server::novotedmode));
    EXPECT_STREQ(server::mapname, "m1");
    // Unpause, normal speed, the change, the time left, the new life.
    std::vector<int> types;
    for(const sentmessage &m : sent) types.push_back(m.type());
    std::vector<int> want = {msgpausegame, msggamespeed, msgmapchange, msgtimeleft, msgspawnstate};
    EXPECT_EQ(types, want);
    EXPECT_EQ(sentoftype(msgtimeleft)[0].values[1], 600);
    // The map file is missing: the first client's item list will be taken.
    EXPECT_TRUE(server::waitingforitems);
}

TEST_F(gameserver, autoteamdealsbyrating)
{
    // (ratings, mode scores teams, teams wanted)
    struct teamcase
    {
        // In the first case 3 goes to good and both 2s to evil, 3 against 4. In the second the
        // best player is not the first in the list but still goes to good.
        std::vector<float> ratings;
        bool modescores;
        std::vector<std::string> want;
    } cases[] = {
        {{3, 2, 2}, false, {"good", "evil", "evil"}},
        {{2, 3, 2}, false, {"evil", "good", "evil"}},
        {{1, 1, 1, 1, 1, 1}, true, {"good", "evil", "evil", "good", "good", "evil"}},
        // Each pass takes its first pick whatever the rating.
        {{0, 0, 0, 0}, false, {"good", "evil", "good", "evil"}},
    };
    for(const teamcase &c : cases)
    {
        TearDown();
        SetUp();
        scoringmode mode;
        server::activemode = c.modescores ? &mode : nullptr;
        std::vector<servplayer *> players;
        for(size_t i = 0; i < c.ratings.size(); i++)
        {
            servplayer *ci = addclient(int(i));
            // Play time is the same for all players here, so the ratings alone set the order in
            // which they are picked.
            ci->fragrating = c.ratings[i] * 1000;
            ci->playtime = 1000;
            players.push_back(ci);
        }
        server::autoteam();
        std::vector<std::string> got;
        for(servplayer *ci : players) got.push_back(ci->team);
        EXPECT_EQ(got, c.want) << c.ratings.size() << " players";
        // Only players whose team changed are announced.
        int changed = 0;
        for(const std::string &t : c.want) changed += !t.empty();
        EXPECT_EQ(int(sentoftype(msgsetteam).size()), changed);
        // The mode object lives only for this pass of the loop, so the server must not keep
        // pointing at it.
        server::activemode = nullptr;
    }
}

TEST_F(gameserver, playerwhojoinedmidmatchgetsateamatthemapchange)
{
    // Play time runs to the end of the old clock; one counted from the new
    // clock would be negative, which marks a player as already dealt.
    servplayer *early = addclient(0);
    servplayer *late = addclient(1);
    early->fragrating = 100;
    // By the old clock this player has been in for 10000 - 9000 = 1000 ms. Counted after the reset
    // to 0 it would be -9000, and the player would be left without a team.
    late->playstart = 9000;
    server::gametime = 10000;
    server::changemap("m1", teamplay);
    EXPECT_STREQ(early->team, "good");
    EXPECT_STREQ(late->team, "evil");
}

TEST_F(gameserver, votespassbymajority)
{
    named(0, "alice");
    named(1, "bob");
    named(2, "carol");
    rotation("ffa \"m1 m2\"");
    server::changemap("m1", ffa);
    sent.clear();
    // One vote of three is no majority, so it is announced and nothing changes; the second vote,
    // two of three, changes the map at once.
    server::onmapvote("m2", ffa, 0);
    EXPECT_EQ(servertexts(), std::vector<std::string>{"alice suggests ffa on map m2 (select map to vote)"});
    EXPECT_TRUE(mapchanges().empty());
    server::onmapvote("m2", ffa, 1);
    std::vector<std::string> texts = {"alice suggests ffa on map m2 (select map to vote)",
                                      "bob suggests ffa on map m2 (select map to vote)", "vote passed by majority"};
    EXPECT_EQ(servertexts(), texts);
    std::vector<std::pair<std::string, int>> want = {{"m2", ffa}};
    EXPECT_EQ(mapchanges(), want);

    // An empty name takes the rotation's map; a bad mode is ignored.
    sent.clear();
    // The map change cleared the earlier votes, so this one stands alone and passes nothing.
    server::onmapvote("", ffa, 2);
    server::onmapvote("m1", 99, 2);
    EXPECT_EQ(servertexts(), std::vector<std::string>{"carol suggests ffa on map m2 (select map to vote)"});
}

TEST_F(gameserver, privilegedvotesforceonlyoutsideopenmode)
{
    // (master mode, privilege, forced)
    struct forcecase
    {
        int mastermode, privilege;
        bool forced;
    } cases[] = {
        {0, server::privmaster, false},
        {1, server::privmaster, true},
        {1, server::privnone, false},
        {-1, server::privadmin, false},
    };
    for(const forcecase &c : cases)
    {
        TearDown();
        SetUp();
        // With three players a single vote cannot win by majority, so a map change after it can
        // only come from the forcing.
        servplayer *m = named(0, "boss");
        named(1, "other");
        named(2, "third");
        m->privilege = c.privilege;
        server::mastermode = c.mastermode;
        server::changemap("m1", ffa);
        sent.clear();
        server::onmapvote("m9", ffa, 0);
        EXPECT_EQ(!mapchanges().empty(), c.forced) << c.mastermode << " " << c.privilege;
        std::vector<std::string> texts = servertexts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], c.forced ? "boss forced ffa on map m9" : "boss suggests ffa on map m9 (select map to vote)");
    }
}

TEST_F(gameserver, lockedrotationrefusesothermaps)
{
    named(0, "alice");
    named(1, "bob");
    rotation("ffa \"m1 m2\"");
    server::changemap("m1", ffa);
    server::lockmaprotation = 1;
    sent.clear();
    server::onmapvote("elsewhere", ffa, 0);
    // The refusal is addressed to the voter alone, and the vote must not be stored, or a later
    // tally would still count it.
    std::vector<sentmessage> got = sentoftype(msgservertext);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].cn, 0);
    EXPECT_EQ(textof(got[0]), "This server has locked the map rotation.");
    EXPECT_EQ(server::playerbynumber(0)->votedmode, int(server::novotedmode));
    // A rotation map is still open to a vote.
    server::onmapvote("m2", ffa, 0);
    EXPECT_EQ(server::playerbynumber(0)->votedmode, ffa);
}

TEST_F(gameserver, intermissiontallyneedstwovotes)
{
    // (votes for m3, next map)
    struct tallycase
    {
        int votes;
        const char *next;
        const char *text;
    } cases[] = {
        {0, "m2", nullptr},
        {1, "m2", nullptr},
        {2, "m3", "vote passed by default"},
    };
    for(const tallycase &c : cases)
    {
        TearDown();
        SetUp();
        // Among five players two votes are less than a majority, so the text for the third case is
        // "by default" and not "by majority".
        for(int i = 0; i < 5; i++) named(i, "p");
        rotation("ffa \"m1 m2 m3\"");
        server::changemap("m1", ffa);
        for(int i = 0; i < c.votes; i++)
        {
            servplayer *ci = server::playerbynumber(i);
            // The votes are written straight into the players, because going through onmapvote
            // would announce them and tally at once.
            copybounded(ci->votedmap, "m3");
            ci->votedmode = ffa;
        }
        sent.clear();
        // With true a map change has to follow whatever the votes: with none or one for m3 the
        // rotation moves on to m2.
        server::tallyvotes(true);
        ASSERT_EQ(mapchanges().size(), 1u) << c.votes;
        EXPECT_EQ(mapchanges()[0].first, c.next) << c.votes;
        std::vector<std::string> texts = servertexts();
        EXPECT_EQ(texts.size(), c.text ? 1u : 0u);
        if(c.text && !texts.empty())
        {
            EXPECT_EQ(texts[0], c.text);
        }
    }
}

// The limit counts game time: 600000 game ms pass in 600 real seconds at speed 100, in 60 at 1000
// and in 6000 at 10.
TEST_F(gameserver, gamespeedthousandendsthematchtentimessooner)
{
    // (speed, real seconds until the intermission)
    struct speedcase
    {
        int speed, seconds;
    } cases[] = {{100, 600}, {1000, 60}, {10, 6000}};
    for(const speedcase &c : cases)
    {
        TearDown();
        SetUp();
        carry = 0;
        totalmillis = 1;
        named(0, "a");
        rotation("ffa \"m1 m2\"");
        server::changemap("m1", ffa);
        server::setgamespeed(c.speed);
        server::shouldstep = true;
        sent.clear();
        int real = 0;
        // The bound of 10000 seconds lies above the slowest case and only stops a match that does
        // not end. The tolerance below allows for whole frames: 100 ms at normal speed, 550 at
        // speed 10.
        while(sentoftype(msgtimeleft).empty() && real < 10000000)
        {
            realframe(50);
            real += 50;
        }
        // The intermission begins in the first frame past the limit.
        EXPECT_NEAR(real, c.seconds * 1000, 50 * 100 / c.speed + 50) << c.speed;
        EXPECT_EQ(sentoftype(msgtimeleft)[0].values[1], 0);
        // Speed back to normal for the intermission, which lasts 10 s.
        EXPECT_EQ(server::scaletime(), 100);
        // The list was cleared after the speed was set, so what is counted is the reset at the
        // intermission; at speed 100 there is nothing to reset and no message.
        EXPECT_EQ(int(sentoftype(msggamespeed).size()), c.speed != 100 ? 1 : 0);
        int intermission = real;
        while(mapchanges().empty() && real - intermission < 60000)
        {
            realframe(50);
            real += 50;
        }
        EXPECT_NEAR(real - intermission, 10000, 100) << c.speed;
        std::vector<std::pair<std::string, int>> want = {{"m2", ffa}};
        EXPECT_EQ(mapchanges(), want);
    }
}

TEST_F(gameserver, pausefreezestheclockbutnotrealtimers)
{
    named(0, "a");
    server::changemap("m1", ffa);
    server::shouldstep = true;
    totalmillis = 1000;
    servplayer *waiting = addconnecting(1, addressof(1));
    waiting->connecttime = totalmillis;
    server::serveritems.add().type = entshells;
    server::serveritems[0].respawntime = 100;
    server::pausegame(true);
    server::pausegame(true);
    EXPECT_EQ(sentoftype(msgpausegame).size(), 1u);
    // The clock is put past the limit on purpose: a paused server must not end the match even
    // then.
    server::gametime = server::timelimit + 1;
    // These frames add 20 real seconds and no game time. The client still connecting runs into its
    // timeout, while the item's 100 ms stay untouched.
    for(int i = 0; i < 200; i++) realframe(100);
    EXPECT_EQ(server::gametime, server::timelimit + 1);
    EXPECT_TRUE(sentoftype(msgtimeleft).size() == 1u); // only the map change's
    EXPECT_EQ(server::serveritems[0].respawntime, 100);
    ASSERT_FALSE(drops.empty());
    EXPECT_EQ(drops[0].cn, 1);
    EXPECT_EQ(drops[0].reason, int(disconnecttimeout));
    server::gametime = 1000;
    server::pausegame(false);
    // The first 100 ms after the pause move the clock from 1000 to 1100 and use up the item's
    // wait, so it spawns in this frame.
    realframe(100);
    EXPECT_EQ(server::gametime, 1100);
    EXPECT_EQ(sentoftype(msgitemspawn).size(), 1u);
}

TEST_F(gameserver, emptyserverkeepsitsclockstill)
{
    server::changemap("m1", ffa);
    // A frame uses the value the previous one left, and settles it anew from whether players are
    // present. The first frame after a join therefore still adds no time.
    server::shouldstep = false;
    realframe(100);
    EXPECT_EQ(server::gametime, 0);
    EXPECT_FALSE(server::shouldstep);
    named(0, "a");
    realframe(100);
    EXPECT_EQ(server::gametime, 0); // this frame began empty
    EXPECT_TRUE(server::shouldstep);
    realframe(100);
    EXPECT_EQ(server::gametime, 100);
}

TEST_F(gameserver, itemsrespawnandthebigonesareannounced)
{
    named(0, "a");
    server::changemap("m1", ffa);
    server::shouldstep = true;
    // (type, time left, announced)
    struct itemcase
    {
        // The announcement belongs to the frame that crosses 10000 ms left: 12000 drops to 9000
        // and 11000 to 8000. An item that begins at 10000 has nothing to cross, and shells are not
        // announced at all.
        int type, left;
        bool announced;
    } cases[] = {
        {entquaddamage, 12000, true},
        {entquaddamage, 10000, false},
        {enthealthboost, 11000, true},
        {entshells, 12000, false},
    };
    for(const itemcase &c : cases)
    {
        server::serveritems.setlength(0);
        server::serveritem &it = server::serveritems.add();
        it.type = c.type;
        it.respawntime = c.left;
        sent.clear();
        // Three frames take off 9000 ms, which leaves even the shortest wait at 1000. The fourth
        // reaches or passes zero in all the cases, and the item spawns.
        for(int i = 0; i < 3; i++)
        {
            framestep = 3000;
            server::advanceframe();
        }
        EXPECT_EQ(sentoftype(msgannounce).size(), c.announced ? 1u : 0u) << c.type << " " << c.left;
        EXPECT_TRUE(sentoftype(msgitemspawn).empty());
        framestep = 3000;
        server::advanceframe();
        ASSERT_EQ(sentoftype(msgitemspawn).size(), 1u);
        EXPECT_EQ(sentoftype(msgitemspawn)[0].values[1], 0);
        EXPECT_TRUE(server::serveritems[0].spawned);
    }
}

TEST_F(gameserver, speedandpausesettersclampandsendchangesonly)
{
    struct speedcase
    {
        // The cases form a chain, each starting from the speed the one before left: 5 is raised to
        // 10, so asking for 10 next changes nothing and sends nothing.
        int set, want;
        bool sent;
    } cases[] = {{5, 10, true}, {10, 10, false}, {2000, 1000, true}, {100, 100, true}, {100, 100, false}};
    for(const speedcase &c : cases)
    {
        sent.clear();
        server::setgamespeed(c.set);
        EXPECT_EQ(server::scaletime(), c.want);
        ASSERT_EQ(sentoftype(msggamespeed).size(), c.sent ? 1u : 0u) << c.set;
        if(c.sent)
        {
            std::vector<int> want = {msggamespeed, c.want, -1};
            EXPECT_EQ(sentoftype(msggamespeed)[0].values, want);
        }
    }
}

TEST_F(gameserver, commandlinepasswordsareblankedafterreading)
{
    // These are arrays and not string literals, because the server overwrites the password
    // arguments in place.
    char desc[] = "-nMy server";
    char admin[] = "-psecret";
    char pass[] = "-yhidden";
    char bad[] = "-zwhat";
    gameargs.setlength(0);
    for(char *a : {desc, admin, pass, bad}) gameargs.add(a);
    server::parsegameoptions();
    EXPECT_STREQ(serverdesc, "My server");
    EXPECT_STREQ(adminpass, "secret");
    EXPECT_STREQ(serverpass, "hidden");
    // The arguments' memory is what the process list shows.
    for(const char *a : {admin, pass})
        for(int i = 2; i < 8; i++) EXPECT_EQ(a[i], '\0') << a;
    EXPECT_STREQ(desc, "-nMy server");
    EXPECT_FALSE(server::parsegameoption(bad));
    // The list points into this function's arrays, so it is emptied before they go. The variables
    // are global as well, and a password left set would apply to later tests.
    gameargs.setlength(0);
    setsvar("serverdesc", "");
    setsvar("adminpass", "");
    setsvar("serverpass", "");
}

TEST_F(gameserver, displaynamesmarkbotsandtwins)
{
    servplayer *a = named(0, "ann");
    servplayer *b = named(1, "bo");
    servplayer *c = named(2, "bo");
    // The bot has a name of its own and still gets its number, in square brackets; players get
    // theirs, in round ones, only when another shares the name.
    servplayer *bot = addbot(0, 0);
    copybounded(bot->name, "robo");
    EXPECT_STREQ(server::displayname(a), "ann");
    EXPECT_STREQ(server::displayname(b), "bo \fs\f5(1)\fr");
    EXPECT_STREQ(server::displayname(c), "bo \fs\f5(2)\fr");
    EXPECT_STREQ(server::displayname(bot), "robo \fs\f5[128]\fr");
}
