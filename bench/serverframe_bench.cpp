// One server step (as the main loop runs it, without waiting) with 64 remote
// clients connected and idle, in microseconds. The clients are ENet peers of
// one client host in this process on 127.0.0.1, serviced between the timed
// steps so that they stay connected.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>

#include <enet/enet.h>

#include "net/server.h"
#include "script/script.h"

namespace
{
    enum { idlepeers = 64 };

    void BM_serverframe_idlepeers(benchmark::State &state)
    {
        enet_initialize();
        initargidents();
        setvar("maxclients", 128);
        for(int tries = 0; tries < 20 && !serverhost; tries++)
        {
            setvar("serverport", 30000 + int((getpid() * 131 + tries * 977 + rand()) % 29000));
            createserverhost(false);
        }
        if(!serverhost)
        {
            state.SkipWithError("no free port for the server");
            return;
        }
        ENetHost *clients = enet_host_create(nullptr, idlepeers, 3, 0, 0);
        ENetAddress address;
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = enet_uint16(serverport);
        for(int i = 0; i < idlepeers; i++) enet_host_connect(clients, &address, 3, 0);
        ENetEvent event;
        for(int i = 0; i < 2000 && remoteclientcount < idlepeers; i++)
        {
            while(enet_host_service(clients, &event, 0) > 0) {}
            serverframe(false, 1);
        }
        if(remoteclientcount < idlepeers)
        {
            state.SkipWithError("the peers did not connect");
            return;
        }
        for(auto _ : state)
        {
            serverframe(false, 0);
            state.PauseTiming();
            while(enet_host_service(clients, &event, 0) > 0) {}
            state.ResumeTiming();
        }
        state.counters["peers"] = remoteclientcount;
        enet_host_destroy(clients);
        dropremoteclients(0);
        shutdownserverhost();
    }
}

BENCHMARK(BM_serverframe_idlepeers)->Unit(benchmark::kMicrosecond);
