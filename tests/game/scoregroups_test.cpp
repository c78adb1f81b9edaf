// Players grouped by team and sorted, the team-score table and the name
// colours by privilege.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game.h"
#include "game/scoreboard.h"
#include "physics/physics.h"
#include "script/script.h"

namespace
{
    // Checks the rules that order the scoreboard, first one comparison at a time and then
    // together. The comparisons of players, groups and team scores are each asked both ways round,
    // since a sort needs exactly one of two different items to come first. groupplayers then
    // applies them to a small game and leaves its result in the global group and spectator lists.
    // The team-score table and the name colours are tested on their own.
    struct scoregroups : testing::Test
    {
        void SetUp() override
        {
            initargidents();
            game::createlocalplayer();
            game::localgameplayer->clientnum = 0;
            copybounded(game::localgameplayer->name, "me");
            game::activemode = 0;
            game::clearteaminfos();
        }
        void TearDown() override
        {
            game::clearclients(false);
            game::playersbynum.shrink(0);
            gameplayer *me = game::localgameplayer;
            me->reset();
            me->state = statealive;
            me->frags = me->flags = 0;
            copybounded(me->name, "unnamed");
            copybounded(me->team, "");
            me->clientnum = -1;
            game::activemode = 0;
            game::clearteaminfos();
            // The grouping test turns this on and leaves it on.
            runscript("showconnecting 0");
        }

        // Using a client number again overwrites these five fields of its slot, which lets a table
        // of cases run on the same two slots.
        static gameplayer *add(int cn, const char *name, const char *team, int frags, int flags = 0, int state = statealive)
        {
            gameplayer *d = game::clientslot(cn);
            copybounded(d->name, name);
            copybounded(d->team, team);
            d->frags = frags;
            d->flags = flags;
            d->state = state;
            return d;
        }
        // Keeps the order of the list, so one comparison checks both who is in it and how they are
        // sorted.
        static std::vector<std::string> names(const growarray<gameplayer *> &list)
        {
            std::vector<std::string> out;
            for(const gameplayer *d : list) out.push_back(d->name);
            return out;
        }
    };
}

// Players come before spectators, then flags decide in the modes that count them, then frags, then
// the name. Spectators go by name alone.
TEST_F(scoregroups, playersortranksbyflagsfragsandname)
{
    struct player
    {
        const char *name;
        int frags, flags, state;
    };
    // In the last case the byte 0xE9 is 233 unsigned and sorts after 'z' (122); as a signed char
    // it would be -23 and sort before it.
    const struct
    {
        const char *what;
        int mode;
        player a, b;
        bool abeforeb;
    } cases[] = {
        {"more frags first", 0, {"zed", 5, 0, statealive}, {"amy", 3, 0, statealive}, true},
        {"equal frags by name", 0, {"amy", 3, 0, statealive}, {"bob", 3, 0, statealive}, true},
        {"flags ignored outside ctf", 0, {"amy", 3, 9, statealive}, {"bob", 4, 0, statealive}, false},
        {"flags first in ctf", 11, {"amy", 3, 2, statealive}, {"bob", 9, 1, statealive}, true},
        {"flags first in collect", 20, {"amy", 0, 1, statealive}, {"bob", 9, 0, statealive}, true},
        {"players before spectators", 0, {"zed", -5, 0, statedead}, {"amy", 50, 0, statespectator}, true},
        {"spectators by name only", 0, {"bob", 50, 0, statespectator}, {"amy", 0, 0, statespectator}, false},
        {"names as unsigned bytes", 0, {"zed", 1, 0, statealive}, {"\xe9t\xe9", 1, 0, statealive}, true},
    };
    for(const auto &c : cases)
    {
        game::activemode = c.mode;
        gameplayer *a = add(1, c.a.name, "", c.a.frags, c.a.flags, c.a.state);
        gameplayer *b = add(2, c.b.name, "", c.b.frags, c.b.flags, c.b.state);
        EXPECT_EQ(game::playersort(a, b), c.abeforeb) << c.what;
        // The reverse question must give the opposite answer; true both ways would break the sort.
        EXPECT_EQ(game::playersort(b, a), !c.abeforeb) << c.what;
    }
}

// A group with a team beats one without, even at -5 against 0 and with 1 player against 9. After
// that come score, number of players and name.
TEST_F(scoregroups, groupsorderbyteamscoresizeandname)
{
    const struct
    {
        const char *what;
        // Null stands for the group of players without a team.
        const char *ateam;
        int ascore, aplayers;
        const char *bteam;
        int bscore, bplayers;
        bool abeforeb;
    } cases[] = {
        {"a team before none", "red", -5, 1, nullptr, 0, 9, true},
        {"higher score", "blue", 3, 1, "red", 7, 1, false},
        {"more players", "red", 3, 4, "blue", 3, 2, true},
        {"then the name", "blue", 3, 2, "red", 3, 2, true},
        {"names as unsigned bytes", "zulu", 3, 2, "\xe4rger", 3, 2, true},
    };
    // The same player is added repeatedly, because only the length of the list counts in this
    // comparison.
    gameplayer *dummy = game::localgameplayer;
    for(const auto &c : cases)
    {
        game::scoregroup a, b;
        a.team = c.ateam;
        a.score = c.ascore;
        for(int i = 0; i < c.aplayers; i++) a.players.add(dummy);
        b.team = c.bteam;
        b.score = c.bscore;
        for(int i = 0; i < c.bplayers; i++) b.players.add(dummy);
        EXPECT_EQ(game::scoregroupcmp(&a, &b), c.abeforeb) << c.what;
        EXPECT_EQ(game::scoregroupcmp(&b, &a), !c.abeforeb) << c.what;
    }
}

// The higher score goes first, so -1 loses to 0 whatever the names; equal scores fall back to the
// name, compared as unsigned bytes.
TEST_F(scoregroups, teamscoresorderbyscorethenname)
{
    const struct
    {
        teamscore a, b;
        bool abeforeb;
    } cases[] = {
        {{"zulu", 5}, {"alfa", 3}, true},
        {{"alfa", -1}, {"zulu", 0}, false},
        {{"alfa", 3}, {"bravo", 3}, true},
        {{"zulu", 3}, {"\xe4rger", 3}, true},
    };
    for(const auto &c : cases)
    {
        EXPECT_EQ(game::teamscorecmp(c.a, c.b), c.abeforeb) << c.a.team << " " << c.b.team;
        EXPECT_EQ(game::teamscorecmp(c.b, c.a), !c.abeforeb) << c.a.team << " " << c.b.team;
    }
}

TEST_F(scoregroups, playersgroupbyteaminteammodes)
{
    add(1, "ann", "red", 4);
    add(2, "bea", "blue", 9);
    add(3, "cid", "red", 7);
    add(4, "dan", "", 1);
    // Watches, so goes to the spectator list and does not add to the size of blue.
    add(5, "eve", "blue", 0, 0, statespectator);
    // An empty name marks a player who is still connecting. The 20 frags would put this one on top
    // of red if listed.
    add(6, "", "red", 20);
    copybounded(game::localgameplayer->team, "blue");
    // Blue and red tie at 12 with two listed players each, which leaves the name to decide.
    game::setteamscore("red", 12);
    game::setteamscore("blue", 12);

    game::activemode = 2;
    // Stops here on a wrong count, since the lines below index the groups.
    ASSERT_EQ(game::groupplayers(), 3);
    // Equal scores and sizes: by team name; the group without a team last;
    // the player still connecting is left out.
    EXPECT_STREQ(game::scoregroups[0]->team, "blue");
    EXPECT_EQ(names(game::scoregroups[0]->players), (std::vector<std::string>{"bea", "me"}));
    EXPECT_STREQ(game::scoregroups[1]->team, "red");
    EXPECT_EQ(game::scoregroups[1]->score, 12);
    EXPECT_EQ(names(game::scoregroups[1]->players), (std::vector<std::string>{"cid", "ann"}));
    EXPECT_EQ(game::scoregroups[2]->team, nullptr);
    EXPECT_EQ(game::scoregroups[2]->score, 0);
    EXPECT_EQ(names(game::scoregroups[2]->players), (std::vector<std::string>{"dan"}));
    EXPECT_EQ(names(game::spectatorlist), (std::vector<std::string>{"eve"}));

    // Listing it makes the red group the larger one.
    runscript("showconnecting 1");
    // Red now has three players against two, and size is compared before the name, so it overtakes
    // blue.
    ASSERT_EQ(game::groupplayers(), 3);
    EXPECT_STREQ(game::scoregroups[0]->team, "red");
    EXPECT_EQ(names(game::scoregroups[0]->players), (std::vector<std::string>{"", "cid", "ann"}));

    // Outside team modes everybody plays in one group without a team.
    game::activemode = 0;
    ASSERT_EQ(game::groupplayers(), 1);
    EXPECT_EQ(game::scoregroups[0]->team, nullptr);
    // Sorted by frags across the former teams: 20, 9, 7, 4, 1, 0. The spectator eve is still left
    // out.
    EXPECT_EQ(names(game::scoregroups[0]->players), (std::vector<std::string>{"", "bea", "cid", "ann", "dan", "me"}));
}

TEST_F(scoregroups, teamscoretablekeepsfourcharacters)
{
    game::setteamscore("good", 3);
    // Cut to four characters this is "good" again, so it replaces the 3 with 5 and adds no entry:
    // the count stays at 2.
    game::setteamscore("goodness", 5);
    game::setteamscore("evil", -2);
    EXPECT_EQ(game::teaminfos.count, 2);
    // The next line dereferences the entry, so a missing one has to end the test here.
    ASSERT_NE(game::teaminfos.find("good"), nullptr);
    EXPECT_EQ(game::teaminfos.find("good")->score, 5);
    EXPECT_EQ(game::teaminfos.find("evil")->score, -2);
    game::clearteaminfos();
    EXPECT_EQ(game::teaminfos.find("good"), nullptr);
    EXPECT_EQ(game::teaminfos.count, 0);
}

TEST_F(scoregroups, namecoloursbyprivilege)
{
    // Death halves each channel of a privilege colour: 0x40FF80 becomes 0x207F40. Without
    // privilege the caller's colour is returned, or a fixed grey when dead. A privilege of 7 gets
    // the colour of 3, and spectators are not dimmed.
    const struct
    {
        int privilege, state, colour;
    } cases[] = {
        {0, statealive, 0xFFFFDD}, {0, statedead, 0x606060}, {1, statealive, 0x40FF80}, {1, statedead, 0x207F40},
        {2, statealive, 0xC040C0}, {2, statedead, 0x602060}, {3, statealive, 0xFF8000}, {3, statedead, 0x7F4000},
        {7, statespectator, 0xFF8000},
    };
    gameplayer *d = add(1, "p", "", 0);
    for(const auto &c : cases)
    {
        d->privilege = c.privilege;
        d->state = c.state;
        EXPECT_EQ(game::statuscolor(d, 0xFFFFDD), c.colour) << c.privilege << " " << c.state;
    }
}
