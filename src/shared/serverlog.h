// The log: one line per message of the channel and per server report.
//
// The log is a sink of the message channel (shared/channel.h), so every
// message ends up here, and so does every report of the server. A line goes
// to the log file only when one was opened (the "-g" option); the file is UTF-8
// and never holds colour codes. On the dedicated server the last 200 lines are
// also kept in a ring that its console window shows, filled from the moment the
// window exists. Text handed in is 8-bit text in the game character set.
// Main thread only.
#pragma once

#include <cstdarg>
#include <cstdio>

// One log line, printf-style; cut at 511 characters. Without a log file and
// without the dedicated server's console the line is dropped.
void serverlog(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Writes one line of 8-bit text to the file as UTF-8, colour codes dropped, and
// ends it with a line feed. An empty text writes nothing.
void writeserverlog(FILE *file, const char *text);

// Formats a line (cut at 511 characters) for the log file only.
void writelogfilev(const char *fmt, va_list args);

// Closes the open log file, then opens the named one for writing (truncated,
// line-buffered): a relative name in the home folder, whose missing folders
// are created; an absolute one as given. Null, an empty name or a failed open
// leave no log file.
void openserverlog(const char *name);
void closeserverlog();

// Tools print the log to their own standard output.
void logtostdout();

// The open log file or null; shader error listings are written straight to it.
FILE *getserverlogfile();

// The dedicated server's console ring: 200 slots of at most 510 characters and
// a line feed each, oldest overwritten first.
enum { serverconsolesize = 200, serverconsoletext = 512 };
struct serverconsoleslot
{
    int length;                   // bytes of text, the line feed included
    char text[serverconsoletext]; // terminated
};

// Called once the dedicated server's window exists: from then on every log line
// also fills the ring and is passed to `show` (null shows nothing).
void startserverconsole(void (*show)(const serverconsoleslot &slot));

// Lines kept in the ring, and line i of them, 0 being the oldest.
int serverconsolecount();
const serverconsoleslot &serverconsoleline(int i);
