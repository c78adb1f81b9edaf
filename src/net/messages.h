// The game protocol's message catalogue: the 115 message types, the ENet
// channel each travels on, the size table of the fixed-size messages, and the
// server's filter that decides whether a client may send a type now.
//
// Every message starts with its type as a packed integer; its fields follow
// as packed integers, strings and raw floats. The tables are constant after
// start-up; the filter and size lookup belong to the server's main thread.
#pragma once

// The protocol version sent in the server info, the info reply and demos.
enum { protocolversion = 260 };

enum
{
    msgconnect = 0, msgserverinfo, msgwelcome, msginitclient, msgposition, msgtext, msgsound, msgclientleft,
    msgfire, msgexplode, msgsuicide, msgdied, msgdamage, msghitpush, msgshotfx, msgexplodefx, msgtryspawn,
    msgspawnstate, msgspawn, msgforcedead, msggunselect, msgtaunt, msgmapchange, msgmapvote, msgteamscores,
    msgitemspawn, msgitempickup, msgitemacquired, msgrelaythree, msgrelaytwo, msgping, msgpong, msgclientping,
    msgtimeleft, msgforceintermission, msgservertext, msgitemlist, msgresume, msgeditmode, msgeditent,
    msgeditface, msgedittex, msgeditmat, msgflip, msgcopy, msgpaste, msgrotate, msgreplace, msgdelcube,
    msgremip, msgeditvslot, msgundo, msgredo, msgnewmap, msggetmap, msgsendmap, msgclipboard, msgeditvar,
    msgmastermode, msgkick, msgclearbans, msgprivileges, msgspectator, msgsetmaster, msgsetteam, msgbaselist,
    msgbaseinfo, msgbasescore, msgrepammo, msgbaseregen, msgannounce, msglistdemos, msgdemolist, msggetdemo,
    msgsenddemo, msgdemoplayback, msgrecorddemo, msgstopdemo, msgcleardemos, msgtakeflag, msgreturnflag,
    msgresetflag, msgflagvisibility, msgdropflag, msgflagdropped, msgflagscore, msgflaglist, msgteamtext,
    msgfromclient, msgauthtry, msgauthkick, msgauthchallenge, msgauthanswer, msgrequestauth, msgpausegame,
    msggamespeed, msgaddbot, msgdelbot, msginitbot, msgfrombot, msgbotlimit, msgbotbalance, msgmapcrc,
    msgcheckmaps, msgswitchname, msgswitchmodel, msgswitchteam, msgtokenlist, msgtaketoken, msgexpiretokens,
    msgdroptokens, msgdeposittokens, msgstealtokens, msgservcmd, msgdemopacket,
    nummessagetypes
};

// ENet channels: position records and the teleport and jump-pad notices;
// every other message; files.
enum { channelpositions = 0, channelmessages = 1, channelfiles = 2, numchannels = 3 };

// The channel a type travels on; -1 for a demo packet, which goes on the
// channel it was recorded on, and for numbers outside the catalogue.
int messagechannel(int type);

// (type, size) pairs in type order, ended by a pair of type -1: the number of
// packed integers of a message counting its type, 0 for variable size. Types
// 28, 29 and 56 have no entry.
struct messagesizeentry
{
    int type, size;
};
extern const messagesizeentry messagesizetable[];

// Message classes for joined clients and for clients still connecting, by type.
extern unsigned char clientmsgclasses[nummessagetypes], connectmsgclasses[nummessagetypes];

namespace server
{
    struct servplayer;

    // A type's expected number of packed integers (type included); 0 for a
    // message of variable size; -1 for types without an entry and numbers
    // outside 0..114.
    int messagesize(int type);
    // Whether the sender may send the type now: the type when accepted, -1
    // when it is not allowed (a protocol violation), -2 when the sender
    // flooded. Counts the sender's ordinary messages. ci null: the server's
    // own messages, which pass unless only clients may send them.
    int filtermessage(int type, servplayer *ci);
}
