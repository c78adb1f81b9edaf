// The games the new-game menu offers (data/menus.cfg), for checks that go
// through every one of them.
#pragma once

#include <regex>
#include <string>
#include <vector>

namespace
{
    struct menugame
    {
        int mode;
        std::string map;
    };

    // The games of the new-game menu and its per-map menus: the buttons that
    // call startnewgame and the mode lists given to newgamemodes.
    std::vector<menugame> menugames(const std::string &menus)
    {
        std::vector<menugame> games;
        auto add = [&](int mode, const std::string &map) {
            for(const menugame &g : games) if(g.mode == mode && g.map == map) return;
            games.push_back({mode, map});
        };
        std::regex button(R"(\[startnewgame (-?\d+) (\w+)\])");
        for(std::sregex_iterator m(menus.begin(), menus.end(), button), end; m != end; ++m)
            add(std::stoi((*m)[1]), (*m)[2]);
        std::regex list(R"(newgamemodes (\w+) \[([^\]]*)\])");
        std::regex pair(R"((-?\d+) ("[^"]*"|\w+))");
        for(std::sregex_iterator m(menus.begin(), menus.end(), list), end; m != end; ++m)
        {
            std::string map = (*m)[1], pairs = (*m)[2];
            for(std::sregex_iterator p(pairs.begin(), pairs.end(), pair); p != end; ++p) add(std::stoi((*p)[1]), map);
        }
        return games;
    }

}
