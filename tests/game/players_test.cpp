/*
 * Checks the shared player records: finding or creating a client by number, removing clients,
 * building display names and resetting a player for a new life. The tests work on global state,
 * namely the table indexed by client number, the list that starts with the local player, the game
 * mode and the console lines. The fixture therefore gives the local player a known number before
 * each test and puts the globals it covers back afterwards. Console checks read the newest line or
 * compare line counts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "edit/copybuffers.h"
#include "game/game.h"
#include "ui/console.h"

namespace
{
    // The local player exists; every test leaves no remote players behind.
    struct players : testing::Test
    {
        // Number 3 is one no test hands to a remote player, so a lookup of 3 can only mean the
        // local player.
        void SetUp() override
        {
            game::createlocalplayer();
            game::localgameplayer->clientnum = 3;
            game::activemode = 0;
        }
        void TearDown() override
        {
            game::clearclients(false);
            // Clearing the clients nulls the table's entries but keeps its length, so it is cut
            // here; clientslotsbynumber expects to start from length 0.
            game::playersbynum.shrink(0);
            game::playerlist.shrink(0);
            game::playerlist.add(game::localgameplayer);
            copybounded(game::localgameplayer->name, "unnamed");
            copybounded(game::localgameplayer->team, "");
            game::localgameplayer->clientnum = -1;
            game::activemode = 0;
        }
    };

    const char *lastline() { return conlines.count ? conlines.line(0).text : ""; }
}

TEST_F(players, localplayerisfirstandkeepsitsname)
{
    gameplayer *me = game::localgameplayer;
    ASSERT_NE(me, nullptr);
    copybounded(me->name, "keeper");
    // SetUp has already created the player, so this is a repeat call: it must return with the same
    // object and the name intact, not build a second one.
    game::createlocalplayer();
    EXPECT_EQ(game::localgameplayer, me);
    ASSERT_GE(game::playerlist.length, 1);
    EXPECT_EQ(game::playerlist[0], me);
    EXPECT_STREQ(me->name, "keeper");
    EXPECT_EQ(game::dynentbyindex(0), me);
    EXPECT_EQ(me->state, statealive);
    EXPECT_EQ(me->kind, physplayer);
}

TEST_F(players, clientslotsbynumber)
{
    // Counted relative to the start because earlier tests may have left lines; 256 and -1 must add
    // one error line each.
    int before = conlines.count;
    EXPECT_EQ(game::clientslot(256), nullptr);
    EXPECT_STREQ(lastline(), "\f3illegal network message (clientnum)");
    EXPECT_EQ(conlines.line(0).type, conmsgerror);
    EXPECT_EQ(game::clientslot(-1), nullptr);
    EXPECT_EQ(conlines.count, before + 2);
    EXPECT_EQ(game::playersbynum.length, 0);
    EXPECT_EQ(game::playerlist.length, 1);

    // The own number finds the local player and creates nothing.
    EXPECT_EQ(game::clientslot(3), game::localgameplayer);
    EXPECT_EQ(game::playerlist.length, 1);

    // 255 is the highest number accepted. The table grows to 255 + 1 = 256 entries while the list
    // gains just one player, and the gaps stay null, as the lookup of 7 below shows.
    gameplayer *last = game::clientslot(255);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(game::playersbynum.length, 256);
    EXPECT_EQ(last->clientnum, 255);
    EXPECT_EQ(game::clientslot(255), last);
    EXPECT_EQ(game::playerlist.length, 2);
    EXPECT_EQ(game::playerlist[1], last);
    EXPECT_EQ(game::numdynents(), 2);
    EXPECT_EQ(game::dynentbyindex(1), last);
    EXPECT_EQ(game::dynentbyindex(2), nullptr);
    EXPECT_EQ(game::dynentbyindex(-1), nullptr);

    // Looking up never creates.
    EXPECT_EQ(game::playerbynum(3), game::localgameplayer);
    EXPECT_EQ(game::playerbynum(255), last);
    EXPECT_EQ(game::playerbynum(7), nullptr);
    EXPECT_EQ(game::playerbynum(256), nullptr);
    EXPECT_EQ(game::playerbynum(-1), nullptr);
    EXPECT_EQ(game::playerlist.length, 2);
}

// The list reads local, a, a, b before the first removal and local, b after it: both entries of a
// go, and the rest keep their order.
TEST_F(players, leavingremoveseveryentry)
{
    gameplayer *a = game::clientslot(5);
    copybounded(a->name, "ann");
    game::playerlist.add(a); // stands twice
    gameplayer *b = game::clientslot(6);
    game::clientdisconnected(5);
    EXPECT_EQ(std::string(lastline()), "\f4leave:\f7 ann");
    EXPECT_EQ(game::playersbynum[5], nullptr);
    ASSERT_EQ(game::playerlist.length, 2);
    EXPECT_EQ(game::playerlist[0], game::localgameplayer);
    EXPECT_EQ(game::playerlist[1], b);
    // Numbers outside the table or without a record are ignored.
    game::clientdisconnected(5);
    // Number 6 was the highest created, so the table has 7 entries: 5 is inside it but already
    // null, while 200 and -1 lie outside.
    game::clientdisconnected(200);
    game::clientdisconnected(-1);
    EXPECT_EQ(game::playerlist.length, 2);

    // A nameless player leaves quietly.
    int before = conlines.count;
    game::clientdisconnected(6);
    EXPECT_EQ(conlines.count, before);
    EXPECT_EQ(game::playerlist.length, 1);
}

TEST_F(players, clearclientskeepsthetablelength)
{
    // The highest number, not the count or the last one, sets the length: 9 makes it 10, and 4
    // then fits without growth.
    for(int cn : {0, 9, 4}) game::clientslot(cn);
    game::clearclients(false);
    EXPECT_EQ(game::playersbynum.length, 10);
    for(gameplayer *d : game::playersbynum) EXPECT_EQ(d, nullptr);
    ASSERT_EQ(game::playerlist.length, 1);
    EXPECT_EQ(game::playerlist[0], game::localgameplayer);
}

TEST_F(players, displaynames)
{
    gameplayer *me = game::localgameplayer;
    copybounded(me->name, "zed");
    gameplayer *a = game::clientslot(10), *b = game::clientslot(11), *bot = game::clientslot(12), *none = game::clientslot(13);
    copybounded(a->name, "twin");
    copybounded(b->name, "twin");
    copybounded(bot->name, "robo");
    bot->bottype = 1;
    // The number appears in round brackets when the name is shared or empty, and in square ones
    // for a bot even if its name is unique. Prefix and suffix enclose the whole, number included.
    struct
    {
        const gameplayer *d;
        const char *prefix, *suffix, *alt;
        const char *want;
    } cases[] = {
        {me, "", "", nullptr, "zed"},
        {me, "<", ">", nullptr, "<zed>"},
        {a, "", "", nullptr, "twin \fs\f5(10)\fr"},
        {b, "[", "]", nullptr, "[twin \fs\f5(11)\fr]"},
        {bot, "", "", nullptr, "robo \fs\f5[12]\fr"},
        {none, "", "", nullptr, " \fs\f5(13)\fr"},
        {me, "", "", "you", "you"},
        {a, "", "", "twin", "twin \fs\f5(10)\fr"},
    };
    for(const auto &c : cases) EXPECT_EQ(std::string(game::colorname(c.d, nullptr, c.prefix, c.suffix, c.alt)), c.want);

    // Another player named like the alternative shows its number too.
    copybounded(none->name, "you");
    EXPECT_STREQ(game::colorname(none, nullptr, "", "", "you"), "you \fs\f5(13)\fr");
    EXPECT_TRUE(game::duplicatename(none, nullptr, "you"));
    EXPECT_TRUE(game::duplicatename(me, "you", "you"));
    // For the local player, matching the alternative is not enough; the line above is true because
    // another player bears that name. For a remote player the match alone counts.
    EXPECT_FALSE(game::duplicatename(me, "nobody", "nobody"));
    EXPECT_FALSE(game::duplicatename(me));

    // Three results can be held at once.
    const char *x = game::colorname(me), *y = game::colorname(a), *z = game::colorname(bot);
    EXPECT_STREQ(x, "zed");
    EXPECT_STREQ(y, "twin \fs\f5(10)\fr");
    EXPECT_STREQ(z, "robo \fs\f5[12]\fr");
}

TEST_F(players, teamcolournames)
{
    gameplayer *me = game::localgameplayer, *mate = game::clientslot(20), *enemy = game::clientslot(21);
    copybounded(me->team, "good");
    copybounded(mate->name, "mate");
    copybounded(mate->team, "good");
    copybounded(enemy->name, "foe");
    copybounded(enemy->team, "evil");
    EXPECT_STREQ(game::teamcolorname(mate), "mate");
    // Mode 0 ignored the shared team; in mode 2 names are coloured by comparison with the local
    // player's team, 1 for the same and 3 for another.
    game::activemode = 2;
    EXPECT_STREQ(game::teamcolorname(mate), "\fs\f1mate\fr");
    EXPECT_STREQ(game::teamcolorname(enemy), "\fs\f3foe\fr");
    enemy->state = statespectator;
    EXPECT_STREQ(game::teamcolorname(enemy), "foe");
    // TearDown does not restore this setting, so the test does it itself.
    int old = game::teamcolortext;
    game::teamcolortext = 0;
    EXPECT_STREQ(game::teamcolorname(mate), "mate");
    game::teamcolortext = old;
}

// Each field first gets a value that differs from its reset value, so a field that reset skips
// shows up. Name, team, scores, client number, position and yaw survive; health, weapon, movement
// and mode fields go back to their starting values.
TEST_F(players, resetkeepsscoresandnames)
{
    gameplayer *d = game::clientslot(30);
    copybounded(d->name, "kept");
    copybounded(d->team, "evil");
    d->frags = 7;
    d->deaths = 2;
    d->health = 3;
    d->maxhealth = 200;
    d->gunselect = gunrifle;
    d->carriedflags = 3;
    d->modefield1 = 4;
    d->lastcollectpos = vec3f(1, 2, 3);
    d->keyforward = true;
    d->move = 1;
    d->vel = vec3f(5, 0, 0);
    d->pos = vec3f(10, 20, 30);
    d->yaw = 90;
    d->physstate = physfloor;
    d->animblends[1].switchtime = 500;
    d->reset();
    EXPECT_STREQ(d->name, "kept");
    EXPECT_STREQ(d->team, "evil");
    EXPECT_EQ(d->frags, 7);
    EXPECT_EQ(d->deaths, 2);
    EXPECT_EQ(d->clientnum, 30);
    EXPECT_EQ(d->health, 100);
    EXPECT_EQ(d->maxhealth, 100);
    EXPECT_EQ(d->gunselect, gunpistol);
    EXPECT_EQ(d->lastattackgun, gunpistol);
    EXPECT_EQ(d->carriedflags, 0);
    EXPECT_EQ(d->modefield1, -1);
    EXPECT_EQ(d->lastcollectpos, vec3f(-1e10f, -1e10f, -1e10f));
    EXPECT_FALSE(d->keyforward);
    EXPECT_EQ(d->move, 0);
    EXPECT_EQ(d->vel, vec3f(0, 0, 0));
    EXPECT_EQ(d->physstate, physfall);
    EXPECT_EQ(d->animblends[1].switchtime, -1);
    EXPECT_EQ(d->pos, vec3f(10, 20, 30));
    EXPECT_EQ(d->yaw, 90);
}

// The player's buffer stands in the list twice, between and after two foreign ones; both entries
// must go and the others keep their order.
TEST_F(players, freeingaplayerdropsitscopybuffer)
{
    copybufferholder other1, other2;
    gameplayer *d = game::clientslot(40);
    d->copybuffer = new copybufferholder;
    copybuffers.add(&other1);
    copybuffers.add(d->copybuffer);
    copybuffers.add(&other2);
    copybuffers.add(d->copybuffer);
    game::clientdisconnected(40, false);
    ASSERT_EQ(copybuffers.length, 2);
    EXPECT_EQ(copybuffers[0], &other1);
    EXPECT_EQ(copybuffers[1], &other2);
    // The two remaining entries point at locals of this test, so the list must be emptied before
    // they go out of scope.
    copybuffers.shrink(0);
}
