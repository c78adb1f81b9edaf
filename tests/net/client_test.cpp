// The client connection in this process against a python3-enet server run
// beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>
#include <enet/enet.h>

#include "net/client.h"
#include "shared/strings.h"
#include "net/server.h"
#include "script/script.h"
#include "shell/clock.h"
#include "ui/console.h"
#include "peerrun.h"

extern char *connectname;
extern int connectport;

namespace
{
    // Console lines since the last clear, oldest first.
    std::vector<std::string> consolelines()
    {
        std::vector<std::string> out;
        for(int i = conlines.count - 1; i >= 0; i--) out.push_back(conlines.line(i).text);
        return out;
    }

    int countline(const std::string &text)
    {
        int n = 0;
        for(const std::string &l : consolelines()) n += l == text;
        return n;
    }

    // Steps the connection as the game's frame does, on the real clock.
    bool pumpuntil(const std::function<bool()> &done, int millis = 10000)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
        while(std::chrono::steady_clock::now() < end)
        {
            if(done()) return true;
            totalmillis = clockmillis();
            serviceclientconnection();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    std::string runscripttext(const char *text)
    {
        char *s = runscriptstr(text);
        std::string out = s ? s : "";
        deletearray(s);
        return out;
    }

    struct clienttest : testing::Test
    {
        int port = 0;

        void SetUp() override
        {
            enet_initialize();
            initargidents();
            clearconsole();
            port = testport(0);
        }

        void TearDown() override
        {
            cancelconnectattempt();
            closeconnection(false, true);
            droplocalclients(true);
        }

        // Starts the python server and waits until it listens.
        void startserver(peerrun &server, int dropdata)
        {
            port = server.startserver("15 " + std::to_string(dropdata));
            ASSERT_EQ(server.lines(), std::vector<std::string>{ "ready" });
        }
    };
}

TEST_F(clienttest, connectsroutesanddisconnects)
{
    peerrun server;
    startserver(server, -1);
    runscript(("connect 127.0.0.1 " + std::to_string(port)).c_str());
    EXPECT_EQ(countline("attempting to connect to 127.0.0.1:" + std::to_string(port)), 1);
    ASSERT_TRUE(pumpuntil([] { return serverpeer != nullptr; }));
    EXPECT_EQ(countline("connected to server"), 1);
    EXPECT_STREQ(connectname, "127.0.0.1");
    EXPECT_EQ(connectport, port);
    EXPECT_EQ(runscripttext("connectedip"), "127.0.0.1");
    EXPECT_EQ(runscripttext("connectedport"), std::to_string(port));
    EXPECT_EQ(runscripttext("isconnected"), "1");

    // Out through the peer; the server's first packet arrived meanwhile.
    ENetPacket *packet = enet_packet_create("\x0a\x0b", 2, ENET_PACKET_FLAG_RELIABLE);
    sendpackettoserver(packet, 1);
    flushclient();
    ASSERT_TRUE(pumpuntil([&] {
        for(const std::string &l : server.lines()) if(l == "1 0a0b") return true;
        return false;
    }));

    // The first disconnect waits for the server's answer.
    runscript("disconnect");
    EXPECT_EQ(countline("attempting to disconnect..."), 1);
    ASSERT_TRUE(pumpuntil([] { return serverpeer == nullptr; }));
    EXPECT_EQ(countline("disconnected"), 1);
    EXPECT_EQ(clientnethost, nullptr);
    for(const std::string &l : consolelines()) EXPECT_EQ(l.find("server network error"), std::string::npos) << l;
    ASSERT_TRUE(pumpuntil([&] { return !server.running(); }, 5000));
    EXPECT_EQ(server.lines(), (std::vector<std::string>{ "ready", "connected 3", "1 0a0b", "gone" }));
}

TEST_F(clienttest, serverdropsareexplained)
{
    struct { int data; const char *line; } cases[] = {
        { 7, "\f3server network error, disconnecting (server FULL) ..." },
        { 1, "\f3server network error, disconnecting (end of packet) ..." },
        { 12, "\f3server network error, disconnecting..." },  // beyond the table: as 0
        { 0, "\f3server network error, disconnecting..." },
    };
    for(auto &c : cases)
    {
        clearconsole();
        peerrun server;
        startserver(server, c.data);
        connectserver("127.0.0.1", port, "");
        ASSERT_TRUE(pumpuntil([] { return serverpeer != nullptr; }));
        ASSERT_TRUE(pumpuntil([] { return serverpeer == nullptr; })) << c.data;
        EXPECT_EQ(countline(c.line), 1) << c.data;
        EXPECT_EQ(clientnethost, nullptr);
        port++;
    }
}

// Ticks fall on whole multiples of 3000 ms of the frame clock; the fourth
// gives up. Nobody answers on the port: the test holds it, bound and never
// read (a port merely unused by this test may be another test's server).
TEST_F(clienttest, attemptsgiveupatthefourthtick)
{
    ENetSocket silent = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    ASSERT_NE(silent, ENET_SOCKET_NULL);
    ENetAddress held = { 0, 0 };
    enet_address_set_host_ip(&held, "127.0.0.1");
    ASSERT_EQ(enet_socket_bind(silent, &held), 0);
    ASSERT_EQ(enet_socket_get_address(silent, &held), 0);
    ASSERT_GT(held.port, 30000);
    totalmillis = 2999;
    connectserver("127.0.0.1", held.port, "");
    ASSERT_NE(connectingpeer, nullptr);
    EXPECT_EQ(runscripttext("isconnected 1 0"), "1");
    EXPECT_EQ(runscripttext("isconnected 0 0"), "0");
    struct { int at; int ticks; bool pending; } steps[] = {
        { 2999, 0, true }, { 3000, 1, true }, { 5999, 1, true }, { 6000, 2, true }, { 9000, 3, true }, { 12000, 4, false },
    };
    for(auto &s : steps)
    {
        totalmillis = s.at;
        serviceclientconnection();
        EXPECT_EQ(countline("attempting to connect..."), s.ticks) << s.at;
        EXPECT_EQ(connectingpeer != nullptr, s.pending) << s.at;
    }
    EXPECT_EQ(countline("\f3could not connect to server"), 1);
    EXPECT_EQ(clientnethost, nullptr);
    enet_socket_destroy(silent);
}

TEST_F(clienttest, commandswithoutaserver)
{
    // A new attempt replaces a pending one; port 0 means the default port.
    connectserver("127.0.0.1", port, "");
    runscript("connect 127.0.0.1 0");
    EXPECT_EQ(countline("aborting connection attempt"), 1);
    EXPECT_EQ(connectport, 28785);
    runscript("disconnect");
    EXPECT_EQ(countline("aborting connection attempt"), 2);
    EXPECT_EQ(connectingpeer, nullptr);
    EXPECT_EQ(clientnethost, nullptr);

    runscript("disconnect");
    EXPECT_EQ(countline("not connected"), 1);
    setsvar("connectname", "");
    runscript("reconnect");
    EXPECT_EQ(countline("no previous connection"), 1);
    EXPECT_EQ(runscripttext("connectedip"), "");
    EXPECT_EQ(runscripttext("connectedport"), "-1");

    // Local play is a slot of the own server.
    EXPECT_EQ(runscripttext("isconnected"), "0");
    runscript("localconnect");
    EXPECT_EQ(localclientcount, 1);
    runscript("localconnect");
    EXPECT_EQ(localclientcount, 1);
    EXPECT_EQ(runscripttext("isconnected"), "1");
    EXPECT_EQ(runscripttext("isconnected 0 0"), "0");
    runscript("localdisconnect");
    EXPECT_EQ(localclientcount, 0);
}

// The program as a headless client (-e, no display): connects by name, shows
// the server's address and explains the server's drop.
TEST(headlessclient, connectsandexplainsthedrop)
{
    std::string out = commandoutput("cd '" GLIMMERHAVN_SOURCE "/tests/net' && GLIMMERHAVN_PROGRAM='" GLIMMERHAVN_PROGRAM
                                    "' PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -W ignore client_check.py 2>&1; echo rc=$?");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}
