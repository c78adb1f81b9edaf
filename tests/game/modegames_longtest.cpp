// Every game the new-game menu offers, played as its button starts it with 3
// bots (a game that does not score is played again, longer and with 7, the
// menu's other choice): the program runs two minutes of game time (at ten times the normal
// speed) on the shipped map and the mode's score moves, as the console's
// score lines tell: frags in the frag modes, flags scored in the flag modes,
// bases taken in capture and skulls collected in collect; the invasion, a
// local-only mode, takes no bots and is checked for its monsters. The games are
// read from the menu file itself, so a mode added to the menu is played here
// too. Each run ends on the game's own clock, never on a wall-clock wait;
// only a game played again may end early, on a bound of real time.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <future>
#include <regex>
#include <string>
#include <vector>

#include "game/menugames.h"
#include "game/tables.h"
#include "testfiles.h"

namespace
{
    // The mode's score moved: a console line of the mode's scoring. The
    // invasion is local-only, so no bots join it, and its score (the monsters
    // killed) moves only when the player fights: there the monsters must have
    // come and fought instead.
    bool scored(int mode, const std::string &log)
    {
        if(m_dmsp(mode))
            return log.find("The invasion has begun!") != std::string::npos &&
                   std::regex_search(log, std::regex(R"(\S got killed by (a|an) \S)"));
        std::regex line;
        if(m_capture(mode)) line = std::regex(R"(\S captured base)");
        else if(m_ctf(mode)) line = std::regex(R"(\S scored for )");
        else if(m_collect(mode)) line = std::regex(R"(collected \d+ skulls? for )");
        // A frag of a teammate takes a point away: only a frag of an enemy counts.
        else line = std::regex(R"(\S (got )?fragged (by )?(?!a teammate)\S)");
        return std::regex_search(log, line);
    }
}

TEST(NewGameModes, EveryOfferedGamePlaysTwoMinutesWithBotsAndScores)
{
    std::vector<menugame> games = menugames(readfile(GLIMMERHAVN_SOURCE "/data/menus.cfg"));
    // The three maps' buttons and the two per-map lists.
    ASSERT_GE(games.size(), size_t(20));
    auto homeof = [](const menugame &g) {
        return std::string(testing::TempDir()) + "modegame_" + std::to_string(getpid()) + "_" + g.map + "_" +
               std::to_string(g.mode) + "/";
    };
    // Game time runs ten times as fast; the watch counts it with getmillis,
    // which is game time. A frame adds at most 200 ms of game time, so on slow
    // frames (the sanitizer build with seven bots on a loaded machine) a long
    // game may take longer than the ten minutes the program is given: a game
    // with `wall` seconds of real time (`getmillis 1`) behind it also ends.
    auto play = [&](const menugame &g, int bots, int seconds, int wall) {
        std::string home = homeof(g);
        if(system(("rm -rf '" + home + "' && mkdir -p '" + home + "'").c_str())) return -1;
        std::string script = "newgamebots = " + std::to_string(bots) + "; startnewgame " + std::to_string(g.mode) + " " + g.map +
                             "; gamespeed 1000; started = (getmillis); startedreal = (getmillis 1); "
                             "watch = [if (|| (>= (- (getmillis) $started) " + std::to_string(seconds * 1000) + ") (>= (- (getmillis 1) $startedreal) " +
                             std::to_string(wall * 1000) + ")) [echo played (div (- (getmillis) $started) "
                             "1000) seconds; quit] [sleep 250 watch]]; sleep 250 watch";
        // Ten minutes of wall time at most, for a loaded machine.
        std::string cmd = "cd '" + home + "' && SDL_AUDIODRIVER=dummy LSAN_OPTIONS=detect_leaks=0 timeout -k 10 600 '" GLIMMERHAVN_PROGRAM
                          "' '-q" + home + "' -glog.txt -t0 -w320 -h240 '-x" + script + "' >/dev/null 2>&1";
        return system(cmd.c_str());
    };
    // A few games at a time: each is one program on the shared display.
    const int firstseconds = 120;
    std::vector<int> status(games.size(), -1), plays(games.size(), 0), bots(games.size(), 3),
        seconds(games.size(), firstseconds), wall(games.size(), 540);
    auto playall = [&](const std::vector<size_t> &which) {
        const size_t together = 4;
        for(size_t first = 0; first < which.size(); first += together)
        {
            std::vector<std::future<int>> running;
            for(size_t k = first; k < which.size() && k < first + together; k++)
                running.push_back(std::async(std::launch::async, play, games[which[k]], bots[which[k]],
                                             seconds[which[k]], wall[which[k]]));
            for(size_t k = 0; k < running.size(); k++)
            {
                status[which[first + k]] = running[k].get();
                plays[which[first + k]]++;
            }
        }
    };
    std::vector<size_t> all;
    for(size_t i = 0; i < games.size(); i++) all.push_back(i);
    playall(all);
    // Whether a bot brings a flag home, holds one or takes a base within two
    // minutes depends on the fights on the way: with three bots most games
    // score, not all of them (in instagib flags two against two, a lone bot
    // guarding its flag kills every attacker, and about half the games go
    // without a flag home). Even with seven bots about a quarter of five-minute
    // flag games score nothing (in protect both teams may carry their own
    // flags all game), more on a loaded machine. A game that did not score is
    // played again for ten minutes with seven bots, up to three times, each
    // time for at most six minutes of real time (three rounds of them stay
    // inside the test's time with the first round's games); how many games
    // each took is printed.
    for(int again = 0; again < 3; again++)
    {
        std::vector<size_t> unlucky;
        for(size_t i = 0; i < games.size(); i++)
            if(!status[i] && !scored(games[i].mode, readfile(homeof(games[i]) + "log.txt"))) unlucky.push_back(i);
        if(unlucky.empty()) break;
        for(size_t i : unlucky)
        {
            bots[i] = 7;
            seconds[i] = 600;
            wall[i] = 360;
        }
        playall(unlucky);
    }
    for(size_t i = 0; i < games.size(); i++)
        if(plays[i] > 1)
            printf("mode %d in %s: %d games, the last with %d bots\n", games[i].mode, games[i].map.c_str(), plays[i],
                   bots[i]);
    for(size_t i = 0; i < games.size(); i++)
    {
        const menugame &g = games[i];
        SCOPED_TRACE("mode " + std::to_string(g.mode) + " in " + g.map);
        const testing::TestResult *result = testing::UnitTest::GetInstance()->current_test_info()->result();
        int failuresbefore = result->total_part_count();
        EXPECT_TRUE(validmode(g.mode));
        EXPECT_EQ(status[i], 0);
        std::string home = homeof(g), log = readfile(home + "log.txt");
        EXPECT_NE(log.find("read map packages/base/" + g.map + ".ogz"), std::string::npos) << log;
        int joins = 0;
        for(size_t at = log.find("join: bot"); at != std::string::npos; at = log.find("join: bot", at + 1)) joins++;
        // The local-only modes (the invasion) take no bots.
        EXPECT_EQ(joins, modehas(g.mode, modeflaglocal) ? 0 : bots[i]) << log;
        std::smatch played;
        // A game played again may end on its real-time bound, though never
        // shorter than the first game.
        EXPECT_TRUE(std::regex_search(log, played, std::regex(R"(played (\d+) seconds)")) &&
                    std::stoi(played[1]) >= (plays[i] > 1 ? firstseconds : seconds[i]) && std::stoi(played[1]) < seconds[i] + 60)
            << log;
        EXPECT_EQ(log.find("could not"), std::string::npos) << log;
        EXPECT_EQ(log.find("error"), std::string::npos) << log;
        EXPECT_TRUE(scored(g.mode, log)) << "the score did not move in " << plays[i] << " games\n" << log;
        // The logs of a failed game stay for a look.
        if(result->total_part_count() == failuresbefore && system(("rm -rf '" + home + "'").c_str())) {}
    }
}
