// Script services the shell calls: sleep timers, the configuration writer and
// the release of every alias at exit.
//
// pending: the script engine's runners, timers and configuration persistence
// replace this interim header and its placeholders.
#pragma once

// Runs the sleep timers that are due; once a frame.
void runsleeps();
// Writes the configuration ("config.cfg" when the name is null or empty).
void writecfg(const char *name);
// Exit: releases every alias's name, value and compiled code.
void clearaliases();
