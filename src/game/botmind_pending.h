// Bot minds as the game's player records own them.
//
// pending: the bot subsystem replaces this interim header and its placeholder.
#pragma once

struct botmind;

// Frees a bot mind (null does nothing).
void destroybotmind(botmind *b);
