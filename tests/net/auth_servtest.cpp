#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/auth.h"
#include "net/messages.h"
#include "net/privileges.h"
#include "net/server.h"
#include "net/servplayer.h"
#include "script/script.h"
#include "serverharness.h"
#include "shared/crypto.h"

using namespace serverharness;
using server::servplayer;

namespace
{
    // The texts of a message's string fields and its ints, in order.
    struct fields
    {
        std::vector<std::string> texts;
        std::vector<int> ints;
    };
    // Reads a message as its letters say ("s" string, "i" int) after the type.
    fields readas(const sentmessage &m, const char *format)
    {
        fields out;
        size_t i = 1;
        for(const char *f = format; *f && i <= m.values.size(); f++)
        {
            if(*f == 'i')
            {
                if(i < m.values.size()) out.ints.push_back(m.values[i]);
                i++;
                continue;
            }
            std::string s;
            for(; i < m.values.size() && m.values[i]; i++) s += char(m.values[i]);
            out.texts.push_back(s);
            i++;
        }
        return out;
    }

    struct keypair
    {
        growarray<char> priv, pub;
        explicit keypair(const char *secret) { makekeypair(secret, priv, pub); }
    };

    struct auth : fixture
    {
        keypair bob{"bob's secret"}, carl{"carl's secret"};

        void SetUp() override
        {
            initargidents();
            fixture::SetUp();
            runscript("clearusers; publicserver 0");
            runscript(("adduser bob dom " + std::string(bob.pub.buf) + " a").c_str());
            runscript(("adduser carl dom " + std::string(carl.pub.buf) + " m").c_str());
            runscript(("adduser nora dom " + std::string(carl.pub.buf) + " n").c_str());
        }
        void TearDown() override
        {
            runscript("clearusers");
            fixture::TearDown();
        }
        servplayer *named(int cn, const char *name)
        {
            servplayer *ci = addclient(cn);
            copybounded(ci->name, name);
            return ci;
        }
        // The last challenge sent to cn: (domain, id, challenge text).
        bool challenge(int cn, std::string &domain, int &id, std::string &text)
        {
            std::vector<sentmessage> got = sentoftype(msgauthchallenge);
            for(auto m = got.rbegin(); m != got.rend(); ++m)
                if(m->cn == cn)
                {
                    fields f = readas(*m, "sis");
                    if(f.texts.size() != 2 || f.ints.size() != 1) return false;
                    domain = f.texts[0];
                    id = f.ints[0];
                    text = f.texts[1];
                    return true;
                }
            return false;
        }
        // Starts a request (and holds a kick of `kick` when that is 0 or
        // more) and answers its challenge with the private key.
        bool authenticate(servplayer *p, const char *user, const keypair &key, int kick = -1)
        {
            if(!server::startauth(p, user, "dom")) return false;
            if(kick >= 0)
            {
                p->authkicktarget = kick;
                p->authkickreason = dupstring("spam");
            }
            std::string domain, text;
            int id = 0;
            if(!challenge(p->clientnumber, domain, id, text)) return false;
            growarray<char> answer;
            if(!solvechallenge(key.priv.buf, text.c_str(), answer)) return false;
            return server::onauthanswer(p, uint(id), answer.buf, domain.c_str());
        }
        std::vector<std::string> texts()
        {
            std::vector<std::string> out;
            for(const sentmessage &m : sentoftype(msgservertext)) out.push_back(readas(m, "s").texts[0]);
            return out;
        }
    };
}

TEST_F(auth, localusersgettheirprivilege)
{
    // (user, key answering, privilege after, announcement)
    struct usercase
    {
        const char *user;
        const keypair *key;
        int privilege;
        const char *announced;
    } cases[] = {
        {"bob", &bob, server::privadmin, "al claimed admin as '\fs\f5bob\fr' [\fs\f0dom\fr]"},
        {"carl", &carl, server::privauth, "al claimed auth as '\fs\f5carl\fr' [\fs\f0dom\fr]"},
        {"nora", &carl, server::privnone, nullptr},   // authenticates, claims nothing
        {"bob", &carl, server::privnone, nullptr},    // a wrong answer
    };
    for(const usercase &c : cases)
    {
        SCOPED_TRACE(c.user);
        sent.clear();
        servplayer *p = named(0, "al");
        EXPECT_TRUE(authenticate(p, c.user, *c.key));
        EXPECT_EQ(p->privilege, c.privilege);
        EXPECT_EQ(p->authrequest, 0u);
        EXPECT_EQ(texts(), c.announced ? std::vector<std::string>{c.announced} : std::vector<std::string>{});
        server::servplayers.setlength(0);
    }
}

TEST_F(auth, requestsendorarerefused)
{
    servplayer *p = named(0, "al");
    // An unknown user ends the request without a word.
    EXPECT_FALSE(server::startauth(p, "zed", "dom"));
    EXPECT_EQ(p->authrequest, 0u);
    EXPECT_TRUE(sent.empty());

    // A stale id or another domain clears the running request.
    ASSERT_TRUE(server::startauth(p, "bob", "dom"));
    uint first = p->authrequest;
    ASSERT_TRUE(server::startauth(p, "bob", "dom"));
    EXPECT_NE(p->authrequest, first);
    growarray<char> answer;
    std::string domain, text;
    int id = 0;
    ASSERT_TRUE(challenge(0, domain, id, text));
    ASSERT_TRUE(solvechallenge(bob.priv.buf, text.c_str(), answer));
    EXPECT_TRUE(server::onauthanswer(p, first, answer.buf, "dom"));
    EXPECT_EQ(p->authrequest, 0u);
    EXPECT_EQ(p->privilege, server::privnone);
    ASSERT_TRUE(server::startauth(p, "bob", "dom"));
    EXPECT_TRUE(server::onauthanswer(p, p->authrequest, answer.buf, "other"));
    EXPECT_EQ(p->privilege, server::privnone);

    // The user name is cut to printable characters before it is looked up or
    // sent on, so a line feed cannot start a master line.
    server::startauth(p, "b\no\fb", "dom");
    EXPECT_STREQ(p->authuser, "bo");

    // Without a master server a master-domain request ends at once.
    sent.clear();
    EXPECT_FALSE(server::startauth(p, "bob", ""));
    EXPECT_EQ(texts(), std::vector<std::string>{"not connected to authentication server"});

    // A waiting client that fails is dropped with the refusal it holds.
    servplayer *w = addconnecting(1, addressof(1));
    w->pendingrefusal = disconnectfull;
    EXPECT_FALSE(server::startauth(w, "zed", "dom"));
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].reason, disconnectfull);
}

TEST_F(auth, masterverdicts)
{
    servplayer *p = named(0, "al");
    p->authrequest = 7;
    copybounded(p->authuser, "bob");
    server::relaychallenge(7, "+abc");
    server::relaychallenge(8, "+def");
    ASSERT_EQ(sentoftype(msgauthchallenge).size(), 1u);
    fields f = readas(sentoftype(msgauthchallenge)[0], "sis");
    EXPECT_EQ(f.texts, (std::vector<std::string>{"", "+abc"}));
    EXPECT_EQ(f.ints, std::vector<int>{7});
    server::onauthsuccess(8);
    EXPECT_EQ(p->privilege, server::privnone);
    server::onauthsuccess(7);
    EXPECT_EQ(p->privilege, server::privauth);
    EXPECT_EQ(texts(), std::vector<std::string>{"al claimed auth as '\fs\f5bob\fr'"});

    servplayer *q = named(1, "cy");
    q->authrequest = 9;
    server::onauthfailure(9);
    EXPECT_EQ(q->authrequest, 0u);
    EXPECT_EQ(q->privilege, server::privnone);
}

TEST_F(auth, heldkickhappensonsuccess)
{
    servplayer *p = named(0, "al");
    servplayer *t = named(1, "ty");
    (void)t;
    ASSERT_TRUE(authenticate(p, "carl", carl, 1));
    // The kick used the user's privilege; the claim itself was only a trial.
    EXPECT_EQ(p->privilege, server::privnone);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].cn, 1);
    EXPECT_EQ(drops[0].reason, disconnectkicked);
    ASSERT_EQ(bans.size(), 1u);
    EXPECT_EQ(texts(), std::vector<std::string>{"al as '\fs\f5carl\fr' [\fs\f0dom\fr] kicked ty because: spam"});
    EXPECT_EQ(p->authkicktarget, -1);
    EXPECT_EQ(p->authkickreason, nullptr);
    EXPECT_EQ(server::localuserprivilege("carl", "dom"), server::privauth);
    EXPECT_EQ(server::localuserprivilege("carl", "elsewhere"), -1);
}
