// Game speed and pause as the client asks for them, free text commands for
// the server, and view jumps of an editing or spectating player.
//
// Speed and pause belong to the server: in local play these drive the own
// server directly, remotely they ask the server; either way the client
// applies what the server then announces. Main thread only.
#pragma once

struct stream;
struct vec3f;

namespace game
{
    // Asks for the game to pause (true) or resume; nothing while not
    // connected, and nothing in local play when it already is so.
    void pausegame(bool paused);
    // Moves the local player to the point and then 32 units back along its
    // view direction; its motion smoothing starts afresh there.
    void jumpviewto(const vec3f &target);

    // Whether the mouse may turn the view: not while a remote game is
    // paused, unless the mode is cooperative editing.
    bool mayturnview();
    // The pause the server announced.
    bool querypaused();
    // The local player takes the `playermodel` setting and tells the server.
    void switchplayermodel();
    // The configuration file's client line: the local player's name.
    void writeclientinfo(stream *f);
}
