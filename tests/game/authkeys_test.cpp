/*
 * Runs the client's auth key commands from script and checks the list they leave, the key a domain
 * lookup picks and the public key derived from a stored private one. The fixture empties the
 * shared key list before and after each test, and puts the player's name back to "unnamed" because
 * that name steers the lookup. Within the first test the steps build on each other, so their order
 * matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/authkeys.h"
#include "game/game.h"
#include "script/script.h"
#include "shared/crypto.h"

namespace
{
    struct clientkeys : testing::Test
    {
        void SetUp() override
        {
            initargidents();
            game::createlocalplayer();
            game::clearauthkeys();
        }
        void TearDown() override
        {
            game::clearauthkeys();
            copybounded(game::localgameplayer->name, "unnamed");
        }
        // "name/domain" of every key, in list order.
        static std::vector<std::string> list()
        {
            std::vector<std::string> out;
            for(const game::authkey *k : game::authkeys) out.push_back(std::string(k->name) + "/" + k->domain);
            return out;
        }
        static int ask(const char *script) { return runscript(script); }
    };
}

TEST_F(clientkeys, replacedeleteandfind)
{
    EXPECT_EQ(ask("hasauthkey \"\" \"\""), 0);
    // Name and domain together identify a key: bob with the empty domain stands beside bob/dom, so
    // 0d replaces only 0a.
    runscript("authkey bob 0a dom; authkey Ann 0b dom; authkey bob 0c \"\"; authkey bob 0d dom");
    // A replaced key goes to the end; an empty key deletes.
    EXPECT_EQ(list(), (std::vector<std::string>{"Ann/dom", "bob/", "bob/dom"}));
    EXPECT_STREQ(game::findauthkey("dom")->privkey, "0b");
    runscript("authkey bob \"\" \"\"");
    EXPECT_EQ(list(), (std::vector<std::string>{"Ann/dom", "bob/dom"}));
    EXPECT_EQ(ask("hasauthkey bob \"\""), 0);
    EXPECT_EQ(ask("hasauthkey bob dom"), 1);
    // With both arguments empty the answer is whether the list holds a key. With a name given, as
    // in the check for bob above, the empty domain is taken literally.
    EXPECT_EQ(ask("hasauthkey \"\" \"\""), 1);
    EXPECT_EQ(ask("hasauthkey BOB dom"), 0);

    // The key whose name is the player's (in any case) wins, else the first.
    copybounded(game::localgameplayer->name, "BOB");
    EXPECT_STREQ(game::findauthkey("dom")->name, "bob");
    copybounded(game::localgameplayer->name, "carl");
    EXPECT_STREQ(game::findauthkey("dom")->name, "Ann");
    EXPECT_EQ(game::findauthkey(""), nullptr);
    EXPECT_EQ(game::findauthkey("elsewhere"), nullptr);
}

TEST_F(clientkeys, publickeyofthelistskey)
{
    char *priv = runscriptstr("genauthkey mysecret");
    ASSERT_NE(priv, nullptr);
    runscript((std::string("authkey bob ") + priv + " dom").c_str());
    growarray<char> want;
    // The expected text is derived straight from the private key, without the list.
    ASSERT_TRUE(pubkeyfromprivtext(priv, want));
    char *pub = runscriptstr("getpubkey dom");
    ASSERT_NE(pub, nullptr);
    EXPECT_STREQ(pub, want.buf);
    deletearray(priv);
    deletearray(pub);
    char *none = runscriptstr("getpubkey nowhere");
    EXPECT_TRUE(!none || !none[0]);
    deletearray(none);
}
