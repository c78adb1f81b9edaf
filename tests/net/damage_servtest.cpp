/*
 * Plays hits, suicides and team kills through the real damage code with harness clients, and
 * checks the players' state and the messages the server sends. The harness collects messages in
 * sent, kicks in drops and bans in bans, while the mode, the clock and the mode object are globals
 * that a case sets before the first hit. The loops over hits renew the fixture for each row of
 * their table. A team kill is only recorded during the hit; checkteamkills acts on the record
 * afterwards. The last test needs no players and checks how words select game modes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/modeinterface.h"
#include "net/damage.h"
#include "net/messages.h"
#include "net/modemask.h"
#include "net/server.h"
#include "physics/physics.h"
#include "script/script.h"
#include "serverharness.h"

using namespace serverharness;
using server::servplayer;

namespace
{
    // Adds nothing to the harness fixture; it gives these tests a suite name of their own with the
    // inherited SetUp and TearDown.
    struct damage : fixture
    {
    };

    // Mode numbers as server::gamemode takes them; the mask test also turns them into bit
    // positions.
    enum { teamplay = 2, ctf = 11, instactf = 12 };
}

// Armour types 0, 1 and 2 take a quarter, a half and three quarters of a hit, rounded down and
// limited to the armour left; health pays the rest. With 200 points of type 2, a hit of 100 costs
// 75 armour and 25 health, leaving 125 and 75.
TEST_F(damage, armourtakesitsshare)
{
    struct armourcase
    {
        int health, armour, armourtype, damage;
        int wantarmour, wanthealth;
    } cases[] = {
        {100, 50, 1, 100, 0, 50},    // a half, all of the armour left
        {100, 200, 2, 100, 125, 75}, // three quarters
        {100, 1, 0, 10, 0, 91},      // a quarter would be 2; only 1 is left
        {100, 0, 0, 30, 0, 70},
        {100, 100, 0, 3, 100, 97},   // 3 x 25 / 100 truncates to 0
    };
    for(const armourcase &c : cases)
    {
        // The cases share one test body, so the fixture is renewed by hand. Otherwise clients 0
        // and 1 would be added twice, and messages and damage totals would pile up from case to
        // case.
        TearDown();
        SetUp();
        servplayer *a = addclient(0), *t = addclient(1);
        t->life.health = c.health;
        t->life.armour = c.armour;
        t->life.armourtype = c.armourtype;
        t->takedamage(a, c.damage, gunchaingun, vec3f());
        EXPECT_EQ(t->life.armour, c.wantarmour);
        EXPECT_EQ(t->life.health, c.wanthealth);
        // The direction is zero and the target survives in every row, so neither a push nor a
        // death message may join the damage message.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].values, (std::vector<int>{msgdamage, 1, 0, c.damage, c.wantarmour, c.wanthealth}));
        EXPECT_EQ(sent[0].cn, -1);
        // The attacker is credited with the whole hit, including what armour absorbed: 100 in the
        // first row, although health fell by only 50.
        EXPECT_EQ(a->damagedealt, c.damage);
    }
}

// Kills and suicides with and without a mode object, in free-for-all and in a
// team mode: frags, rating, team total, team kills and what is announced.
TEST_F(damage, fragsdeathsandteamkills)
{
    // A suicide goes through killself. An own rocket goes through takedamage with attacker and
    // victim the same, so it costs a frag like a suicide but leaves the body like a kill.
    enum { kill, suicide, ownrocket };
    struct fragcase
    {
        const char *name;
        int mode;
        bool modeobject;
        int how;
        const char *victimteam;
        bool privileged, local, botvictim;
        int wantfrags;
        // Matches the size of the killer's side over the number of opponents: one against two in
        // free-for-all gives 1 / 2, two against one in a team mode gives 2 / 1. Where a frag is
        // lost the rating stays 0.
        float wantrating;
        // Every team kill raises teamkills, but a record, which can lead to a kick, is kept only
        // if the killer is neither privileged nor local and the victim is no bot.
        int wantteamkills, wantrecords, wanttotal;
    } cases[] = {
        {"free-for-all kill", 0, false, kill, "good", false, false, false, 1, 1.0f / 2, 0, 0, 0},
        {"enemy kill in a team mode", teamplay, false, kill, "evil", false, false, false, 1, 2.0f / 1, 0, 0, 6},
        {"team kill", teamplay, false, kill, "good", false, false, false, -1, 0, 1, 1, 4},
        {"team kill by a privileged player", teamplay, false, kill, "good", true, false, false, -1, 0, 1, 0, 4},
        {"team kill by the local player", teamplay, false, kill, "good", false, true, false, -1, 0, 1, 0, 4},
        {"team kill of a bot", teamplay, false, kill, "good", false, false, true, -1, 0, 1, 0, 4},
        {"team kill with a mode object", teamplay, true, kill, "good", false, false, false, -1, 0, 1, 1, 4},
        {"enemy kill with a mode object", ctf, true, kill, "evil", false, false, false, 1, 2.0f / 1, 0, 0, 6},
        {"suicide", teamplay, false, suicide, "evil", false, false, false, -1, 0, 0, 0, 4},
        {"suicide with a mode object", ctf, true, suicide, "evil", false, false, false, -1, 0, 0, 0, 4},
        {"own rocket", 0, false, ownrocket, "evil", false, false, false, -1, 0, 0, 0, 0},
    };
    struct countingmode : server::servmode
    {
        int deaths = 0;
        server::servplayer *lastactor = nullptr;
        void ondied(servplayer *victim, servplayer *actor) override
        {
            // The mode object is told while the victim still counts as alive, but after its
            // buffered positions have been discarded. Moving the call past the change of state
            // would break this order.
            EXPECT_EQ(victim->playstate, statealive) << "told before the victim is dead";
            EXPECT_TRUE(victim->posbuffer.empty());
            deaths++;
            lastactor = actor;
        }
    };
    for(const fragcase &c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        countingmode mode;
        server::gamemode = c.mode;
        if(c.modeobject) server::activemode = &mode;
        server::gametime = 7000;
        // Starting from 5 shows the change in both directions: an enemy kill announces 6, a team
        // kill or suicide 4. Free-for-all rows announce 0 instead of a team total.
        server::addteamscore("good")->score = 5;
        servplayer *a = addclient(0, "good"), *friendly = addclient(1, "good");
        servplayer *v = c.botvictim ? addbot(0, 1, c.victimteam) : addclient(2, c.victimteam);
        if(!c.botvictim && !strcmp(c.victimteam, "good")) friendly->playstate = statespectator;
        a->privilege = c.privileged ? server::privmaster : server::privnone;
        a->islocal = c.local;
        servplayer *victim = c.how == kill ? v : a;
        // One byte waiting in the buffer makes the later checks for an empty buffer prove that
        // dying clears it.
        victim->posbuffer.add(1);
        victim->life.health = 50;
        switch(c.how)
        {
            case kill: victim->takedamage(a, 60, gunrifle, vec3f()); break;
            case suicide: server::killself(a); break;
            case ownrocket: a->takedamage(a, 60, gunrocket, vec3f(0, 0, 1)); break;
        }
        EXPECT_EQ(a->frags, c.wantfrags);
        EXPECT_FLOAT_EQ(a->fragrating, c.wantrating);
        EXPECT_EQ(a->teamkills, c.wantteamkills);
        EXPECT_EQ(server::teamkillrecords.length, c.wantrecords);
        if(c.wantrecords)
        {
            EXPECT_EQ(server::teamkillrecords[0].address, addressof(0));
            EXPECT_TRUE(server::teamkillcheckdue);
        }
        EXPECT_EQ(victim->deaths, 1);
        EXPECT_EQ(victim->playstate, statedead);
        EXPECT_EQ(victim->deathtime, 7000);
        EXPECT_TRUE(victim->posbuffer.empty());
        // A suicide gives a fresh life at once; a kill leaves the life for the respawn.
        EXPECT_EQ(victim->flushuntil, c.how == suicide ? 0 : 7300);
        // Health is not cut off at 0 on a kill: 50 - 60 stays -10. The flush time of a kill is the
        // time of death plus 300 ms.
        EXPECT_EQ(victim->life.health, c.how == suicide ? 100 : -10);
        if(c.modeobject)
        {
            EXPECT_EQ(mode.deaths, 1);
            // The mode object gets no actor for a suicide, whereas the death message below names
            // client 0 as the actor in every row.
            EXPECT_EQ(mode.lastactor, c.how == suicide ? nullptr : a);
        }
        std::vector<sentmessage> died = sentoftype(msgdied);
        ASSERT_EQ(died.size(), 1u);
        EXPECT_EQ(died[0].values, (std::vector<int>{msgdied, victim->clientnumber, 0, c.wantfrags, c.wanttotal}));
        EXPECT_TRUE(sentoftype(msghitpush).empty());
        if(c.how == ownrocket)
        {
            EXPECT_EQ(a->pushtime, 7000) << "hurting oneself is a push";
        }
    }
}

TEST_F(damage, hitpushgoestothetargetshostunlessthehitkills)
{
    struct pushcase
    {
        const char *name;
        bool bot, hostless;
        int health;
        vec3f direction;
        // Client number the push is addressed to; -1 is everybody and -2 means that no push
        // message is expected.
        int wantcn;
        // The direction is normalised and sent as whole hundredths: (3, 4, 0) has length 5 and
        // becomes 60, 80, 0. A direction too short to normalise is still sent, here as zeros.
        std::vector<int> wantdir;
    } cases[] = {
        {"to the target's host", false, false, 100, vec3f(0, 0, 1), 1, {0, 0, 100}},
        {"scaled to 100", false, false, 100, vec3f(3, 4, 0), 1, {60, 80, 0}},
        {"a tiny direction stays as it is", false, false, 100, vec3f(1e-7f, 0, 0), 1, {0, 0, 0}},
        {"to everybody when the hit kills", false, false, 20, vec3f(0, 1, 0), -1, {0, 100, 0}},
        {"a bot's push goes to its host", true, false, 100, vec3f(0, -1, 0), 1, {0, -100, 0}},
        {"a bot without host is pushed silently", true, true, 100, vec3f(0, -1, 0), -2, {}},
        {"no direction, no push", false, false, 100, vec3f(), -2, {}},
    };
    for(const pushcase &c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        server::gametime = 4000;
        servplayer *a = addclient(0);
        addclient(1);
        servplayer *t = c.bot ? addbot(3, c.hostless ? -1 : 1) : server::playerbynumber(1);
        t->life.health = c.health;
        t->takedamage(a, 30, gunrifle, c.direction);
        std::vector<sentmessage> pushes = sentoftype(msghitpush);
        if(c.wantcn == -2)
        {
            EXPECT_TRUE(pushes.empty());
            // A bot without a host gets its push time even though nobody is sent a message; only a
            // zero direction leaves the time untouched.
            EXPECT_EQ(t->pushtime, c.direction.iszero() ? 0 : 4000);
            continue;
        }
        ASSERT_EQ(pushes.size(), 1u);
        EXPECT_EQ(pushes[0].cn, c.wantcn);
        std::vector<int> want = {msghitpush, t->clientnumber, gunrifle, 30};
        want.insert(want.end(), c.wantdir.begin(), c.wantdir.end());
        EXPECT_EQ(pushes[0].values, want);
        EXPECT_EQ(t->pushtime, 4000);
        // The damage is announced before the push.
        EXPECT_EQ(sent[0].type(), msgdamage);
    }
}

TEST_F(damage, teamscoresarekeptperteamupto128)
{
    EXPECT_EQ(server::addteamscore(""), nullptr);
    // Team names are cut to four characters, so the long name and "very" must lead to the same
    // record.
    server::teamscoreentry *e = server::addteamscore("verylongteam");
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->team, "very");
    EXPECT_EQ(server::addteamscore("very"), e);
    // Records that scored or that a joined player bears stay when the list
    // is full; only the others make room.
    addclient(0, "1");
    // Adds 127 records to "very", which fills the list to exactly 128 without forcing anything
    // out. Only "very" and "1" are left without a score.
    for(int i = 1; i < server::maxteamscores; i++)
    {
        server::teamscoreentry *t = server::addteamscore(std::to_string(i).c_str());
        ASSERT_NE(t, nullptr);
        t->score = i == 1 ? 0 : i;
    }
    e->score = 0;
    EXPECT_NE(server::addteamscore("full"), nullptr);  // "very" went
    EXPECT_EQ(server::teamscores.find("very"), nullptr);
    EXPECT_NE(server::teamscores.find("1"), nullptr);  // borne by client 0
    server::teamscores.find("full")->score = 1;
    // With "full" scored as well, no record may be given up, so the new team is refused and the
    // count stays at the limit.
    EXPECT_EQ(server::addteamscore("more"), nullptr);
    EXPECT_EQ(server::teamscores.count, int(server::maxteamscores));
}

// Team kills counted per address and kicked by the rules of `teamkillkick`.
TEST_F(damage, teamkillkickrules)
{
    initargidents();
    struct rulecase
    {
        const char *name;
        const char *rules;
        int mode;
        // Four team kills are tried at most, so 0 means no kick within those four.
        int kickedat; // team kill at which the address is kicked; 0 never
        // The rule gives minutes: 10 becomes 600000 ms, 0 stands for 30 minutes and -1 for no ban.
        // 100000 minutes would be 6000000000 ms, more than an int holds, so the largest int is
        // used.
        int ban;      // ms; 0 none
    } cases[] = {
        {"ctf, limit 3, ban 0: kicked at the third and banned for 30 minutes", "teamkillkick ctf 3 0", ctf, 3, 1800000},
        {"ban -1 kicks without a ban", "teamkillkick ctf 3 -1", ctf, 3, 0},
        {"ban in minutes", "teamkillkick ctf 2 10", ctf, 2, 600000},
        {"another mode's rule does not apply", "teamkillkick ctf 1 0", instactf, 0, 0},
        {"the single-mode rule decides over a wider one", "teamkillkick \"ctf teamplay\" 5 0; teamkillkick ctf 2 -1", ctf, 2, 0},
        {"also when the wider one comes later", "teamkillkick ctf 2 -1; teamkillkick \"ctf teamplay\" 1 0", ctf, 2, 0},
        {"the wider rule where the single one does not apply", "teamkillkick \"ctf teamplay\" 1 0; teamkillkick ctf 2 -1", teamplay, 1, 1800000},
        {"reset removes the rules", "teamkillkick ctf 1 0; teamkillkickreset", ctf, 0, 0},
        {"more minutes than ms fit ban for as long as an int lasts", "teamkillkick ctf 1 100000", ctf, 1, 2147483647},
    };
    for(const rulecase &c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        server::gamemode = c.mode;
        runscript(c.rules);
        uint address = addressof(0);
        servplayer *a = addclient(0, "good"), *v = addclient(1, "good");
        // Others behind the same address: a second player and one still
        // connecting go with the killer; an admin and the local player stay.
        addclient(2, "evil", -1, 0, address);
        addclient(3, "evil", -1, 0, address)->privilege = server::privadmin;
        addclient(4, "evil", -1, 0, address)->islocal = true;
        addconnecting(5, address);
        addclient(6, "evil");
        int kickedat = 0;
        for(int kills = 1; kills <= 4 && !kickedat; kills++)
        {
            // The victim is revived by hand, since each round needs a living team mate whom a
            // single hit of 50 kills.
            v->playstate = statealive;
            v->life.health = 10;
            v->takedamage(a, 50, gunrifle, vec3f());
            // The hit only raises the flag; the kick must wait for checkteamkills, which lowers
            // the flag whether or not a rule acted.
            ASSERT_TRUE(server::teamkillcheckdue);
            server::checkteamkills();
            EXPECT_FALSE(server::teamkillcheckdue);
            if(!drops.empty()) kickedat = kills;
        }
        EXPECT_EQ(kickedat, c.kickedat);
        if(!kickedat) continue;
        std::vector<int> kicked;
        for(const drop &d : drops)
        {
            kicked.push_back(d.cn);
            EXPECT_EQ(d.reason, disconnectkicked);
        }
        // Sorting keeps the test independent of the order in which the clients are dropped.
        std::sort(kicked.begin(), kicked.end());
        EXPECT_EQ(kicked, (std::vector<int>{0, 2, 5}));
        EXPECT_TRUE(server::teamkillrecords.empty()) << "the record goes when its rule acted";
        if(c.ban)
        {
            ASSERT_EQ(bans.size(), 1u);
            EXPECT_EQ(bans[0].address, address);
            EXPECT_EQ(bans[0].duration, c.ban);
        }
        else EXPECT_TRUE(bans.empty());
    }
    // Removes the last case's rules so that later tests in the same process do not meet them.
    runscript("teamkillkickreset");
}

TEST_F(damage, modewordsmakemasks)
{
    // The offset of 3 gives negative mode numbers down to -3 a valid bit: mode 0 is bit 3 and ctf,
    // mode 11, is bit 14.
    auto bit = [](int mode) { return 1 << (mode + 3); };
    int playable = 0;
    for(int m = firstgamemode; m <= lastgamemode; m++)
        if(!(modeflags(m) & 0x7000)) playable |= bit(m);
    struct maskcase
    {
        // A plain word or number picks a single mode, "?" takes all modes whose names match, and
        // "!" removes modes from those gathered so far. Thus "?ctf !?insta" collects 11, 12 and
        // 17, then loses 12. Unknown words and numbers add nothing.
        const char *words;
        int want;
    } cases[] = {
        {"ctf", bit(ctf)},
        {"instactf", bit(instactf)},
        {"?ctf", bit(11) | bit(12) | bit(17)},
        {".ctf.", bit(ctf)},
        {"?.insta", bit(3) | bit(4) | bit(12) | bit(14) | bit(16) | bit(21)},
        {"?tf.", bit(11) | bit(12) | bit(17)},
        {"12", bit(12)},
        {"99 nosuchmode", 0},
        {"ffa teamplay", bit(0) | bit(2)},
        {"*", playable | server::wildcardmodebit},
        {"* !ffa", (playable | server::wildcardmodebit) & ~bit(0)},
        {"?ctf !?insta", bit(11) | bit(17)},
        {"", 0},
    };
    for(const maskcase &c : cases) EXPECT_EQ(server::genmodemask(c.words), c.want) << c.words;

    struct matchcase
    {
        // A pattern may match anywhere in the name, with spaces ignored, so "pedit" is found in
        // "coop edit". A dot ties it to the start or end of the whole name, not of a word: ".team"
        // fails on "tac team" while "team." fits. An empty pattern matches.
        const char *name, *pattern;
        bool want;
    } matches[] = {
        {"ctf", "ctf", true}, {"insta ctf", "ctf", true}, {"effic ctf", "ctf", true}, {"insta ctf", "instactf", true},
        {"insta ctf", ".ctf.", false}, {"ctf", ".ctf.", true}, {"capture", "ctf", false}, {"ctf", "", true},
        {"insta team", ".insta", true}, {"tac team", ".team", false}, {"tac team", "team.", true},
        {"teamplay", "team.", false}, {"hold", "hol", true}, {"coop edit", "pedit", true},
    };
    for(const matchcase &c : matches) EXPECT_EQ(server::modenamematch(c.name, c.pattern), c.want) << c.name << " / " << c.pattern;
}
