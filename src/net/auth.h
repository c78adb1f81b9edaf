// Authentication on the game server: local users and the master server's.
//
// Players prove who they are by a challenge on their public key (P-192,
// shared/crypto.h) without a secret crossing the network. A request names a
// user and a domain. The empty domain is the master server's: the request,
// the challenge and the answer are relayed over the master link and the
// master's verdict ("succauth", "failauth") decides; success gives the auth
// privilege. A non-empty domain is answered from the server's own users
// (`adduser` lines of its configuration): the server makes the challenge,
// checks the answer and gives the privilege stored with the user. A success
// can also admit a client refused at connect (when its domain is
// `serverauth`) and carry out a kick that the user's privilege allows.
//
// Each player runs at most one request (`servplayer::authrequest`, 0 none);
// ids are unique over the server's life. Main thread only.
#pragma once

namespace server
{
    struct servplayer;

    // Starts a request for the user in the domain: a local user gets a
    // challenge, a master-domain user is asked for at the master. True while
    // it runs; otherwise a client waiting to join is dropped with its held
    // refusal and the answer is false.
    bool startauth(servplayer *p, const char *user, const char *domain);
    // The client's answer to request `id`. False means that p waits to join
    // and failed: the caller drops it with `pendingrefusal`.
    bool onauthanswer(servplayer *p, unsigned int id, const char *answer, const char *domain);
    // The master's lines for a request: its challenge for the client, its
    // verdicts. Ids nobody holds are ignored.
    void relaychallenge(unsigned int id, const char *challenge);
    void onauthsuccess(unsigned int id);
    void onauthfailure(unsigned int id);
    // Ends p's request; a client waiting to join is dropped with its refusal.
    void abortauth(servplayer *p);
    // The joined or waiting player whose request has the id, or null.
    servplayer *playerbyauthrequest(unsigned int id);
    // The privilege a local user holds (0 none, 2 auth, 3 admin), or -1 for
    // a user that is not in the list.
    int localuserprivilege(const char *user, const char *domain);
}
