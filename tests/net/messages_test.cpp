/*
 * Checks the network message tables, the server's message filter and the integer and string
 * packing against outside references: a catalogue text file and a Python tool run through the
 * shell. The catalogue is parsed once per test that needs it, and its rows supply both the
 * expected sizes and channels and the set of types that clients may not send. The filter tests set
 * the global server::gamemode, which decides whether edit messages pass, and put the old value
 * back at the end. The packing tests compare bytes as hex text, since that is what the tool reads
 * and prints.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "net/messages.h"
#include "net/servplayer.h"
#include "shared/packing.h"
#include "testfiles.h"

namespace
{
    struct catalogueentry
    {
        int type;
        std::string name, dir, channel, size;
    };

    // Strips spaces and backticks from both ends. A cell made only of those has no first character
    // to find, so it gives an empty string instead of a substr call that would throw.
    std::string trim(const std::string &s)
    {
        size_t a = s.find_first_not_of(" `"), b = s.find_last_not_of(" `");
        return a == std::string::npos ? "" : s.substr(a, b - a + 1);
    }

    // The catalogue's rows: type, name, direction, channel, size, fields.
    std::vector<catalogueentry> catalogue()
    {
        std::vector<catalogueentry> out;
        std::ifstream in(GLIMMERHAVN_SOURCE "/tests/net/fixtures/catalogue.txt");
        for(std::string line; std::getline(in, line);)
        {
            std::vector<std::string> cells;
            // Dropping the line's first character, the opening bar, makes the type number cell 0
            // rather than an empty cell.
            std::stringstream ss(line.substr(1));
            for(std::string cell; std::getline(ss, cell, '|');) cells.push_back(trim(cell));
            // Lines with fewer than six cells are not rows and are skipped before stoi, which
            // throws on text without a number. The sixth cell is required but not kept.
            if(cells.size() < 6) continue;
            out.push_back({std::stoi(cells[0]), cells[1], cells[2], cells[3], cells[4]});
        }
        return out;
    }

    // Matches a direction of exactly S or one starting with S and a space, so a longer word that
    // merely begins with S does not count.
    bool serveronly(const catalogueentry &e) { return e.dir == "S" || e.dir.compare(0, 2, "S ") == 0; }
}

TEST(messages, catalogueconstantschannelsandsizes)
{
    std::vector<catalogueentry> rows = catalogue();
    // Stops the test here on a missing or short catalogue, since the loop below would otherwise
    // check few rows or none and still pass.
    ASSERT_EQ(rows.size(), size_t(nummessagetypes));
    EXPECT_EQ(nummessagetypes, 115);
    for(const catalogueentry &e : rows)
    {
        int size = e.size == "none" ? -1 : std::stoi(e.size); // "16 + data" counts its fixed part
        EXPECT_EQ(server::messagesize(e.type), size) << e.name;
        int channel = e.channel == "any" ? -1 : std::stoi(e.channel);
        EXPECT_EQ(messagechannel(e.type), channel) << e.name;
    }
    EXPECT_EQ(msgposition, 4);
    EXPECT_EQ(msgremip, 49);
    EXPECT_EQ(msgnewmap, 53);
    EXPECT_EQ(msgdemopacket, 114);
    for(int type : {28, 29, 56, 115, 200, -1, -200}) EXPECT_EQ(server::messagesize(type), -1) << type;
    EXPECT_EQ(server::messagesize(msgwelcome), 1);
    EXPECT_EQ(server::messagesize(msgtext), 0);
    EXPECT_EQ(messagechannel(115), -1);
    EXPECT_EQ(messagechannel(-1), -1);
    EXPECT_EQ(protocolversion, 260);
}

namespace
{
    enum { connecting, connectingauth, remote, local, nosender };

    // What the filter should answer, from the class rules: the server's own
    // messages (and a repeated connect) are refused from clients, the map and
    // clipboard transfers and the edit messages need an edit mode.
    int expected(int who, int type, bool edit, const std::set<int> &serversends)
    {
        const std::set<int> transfers = {msgremip, msgnewmap, msggetmap, msgsendmap, msgclipboard};
        const std::set<int> edits = {msgeditent, msgeditface, msgedittex, msgeditmat, msgflip, msgcopy, msgpaste,
                                     msgrotate, msgreplace, msgdelcube, msgeditvslot, msgundo, msgredo, msgeditvar};
        switch(who)
        {
            case connecting: return type == msgconnect || type == msgping ? type : -1;
            case connectingauth: return type == msgauthanswer || type == msgping ? type : -1;
            case local: return type;
        }
        // Only remote and nosender get this far. Edit mode is looked at before serversends, so a
        // type in both sets is judged by the mode alone, and without edit mode even a null sender
        // is refused.
        if(transfers.count(type) || edits.count(type)) return edit ? type : -1;
        if(serversends.count(type)) return who == nosender ? type : -1;
        return type;
    }
}

TEST(messages, filtermatrix)
{
    std::set<int> serversends = {msgconnect};
    for(const catalogueentry &e : catalogue())
        if(serveronly(e)) serversends.insert(e.type);
    // The server never sends msgrequestauth, and the class list leaves it to
    // the parser, which has no case for it.
    serversends.erase(msgrequestauth);

    int oldmode = server::gamemode;
    for(int mode : {0, 1})
    {
        server::gamemode = mode;
        bool edit = mode == 1;
        for(int who : {connecting, connectingauth, remote, local, nosender})
            for(int type = -2; type <= 116; type++)
            {
                // A new sender for each call keeps the flood count of one type from affecting the
                // next.
                server::servplayer ci;
                ci.joined = who == remote || who == local;
                ci.islocal = who == local;
                ci.pendingrefusal = who == connectingauth ? 5 : 0;
                // The unsigned cast turns negative types into huge numbers, so one comparison
                // covers both ends. Out of range types are refused while connecting and otherwise
                // come back unchanged: 115 from a remote sender gives 115.
                int want = unsigned(type) < unsigned(nummessagetypes) ? expected(who, type, edit, serversends)
                           : who == connecting || who == connectingauth ? -1 : type;
                EXPECT_EQ(server::filtermessage(type, who == nosender ? nullptr : &ci), want)
                    << "mode " << mode << " sender " << who << " type " << type;
            }
    }
    server::gamemode = oldmode;
}

TEST(messages, floodcounter)
{
    int oldmode = server::gamemode;
    server::gamemode = 1;
    server::servplayer ci;
    ci.joined = true;
    // Positions and edit messages are never counted; transfers in edit modes are.
    for(int i = 0; i < 1000; i++)
    {
        EXPECT_EQ(server::filtermessage(msgposition, &ci), msgposition);
        EXPECT_EQ(server::filtermessage(msgeditface, &ci), msgeditface);
    }
    EXPECT_EQ(ci.floodcount, 0);
    EXPECT_EQ(server::filtermessage(msgnewmap, &ci), msgnewmap);
    EXPECT_EQ(ci.floodcount, 1);
    // The transfer above was the first counted message, so these 198 bring the count to 199, the
    // last value at which messages still pass.
    for(int i = 1; i < 199; i++) ASSERT_EQ(server::filtermessage(msgtext, &ci), msgtext) << i;
    EXPECT_EQ(ci.floodcount, 199);
    EXPECT_EQ(server::filtermessage(msgtext, &ci), -2);
    // Type 200 would come back unchanged below the limit; here the flood answer takes its place.
    EXPECT_EQ(server::filtermessage(200, &ci), -2);
    // Refused types are not counted.
    int count = ci.floodcount;
    // The answer is -1 and not -2 although the limit is reached, so refusal comes before counting.
    EXPECT_EQ(server::filtermessage(msgdamage, &ci), -1);
    EXPECT_EQ(ci.floodcount, count);

    server::servplayer own;
    own.joined = own.islocal = true;
    for(int i = 0; i < 500; i++) EXPECT_EQ(server::filtermessage(msgtext, &own), msgtext);
    EXPECT_EQ(own.floodcount, 0);
    for(int i = 0; i < 500; i++) EXPECT_EQ(server::filtermessage(msgtext, nullptr), msgtext);
    server::gamemode = oldmode;
}

namespace
{
    std::string hex(const growarray<uchar> &b)
    {
        std::string s;
        char buf[4];
        for(uchar c : b)
        {
            snprintf(buf, sizeof(buf), "%02x", c);
            s += buf;
        }
        return s;
    }

    std::string kit(const std::string &args)
    {
        return commandoutput("cd '" GLIMMERHAVN_SOURCE "/tests/net/kit' && PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 packtool.py " + args);
    }
}

// The test kit's codec and ours agree byte for byte, both ways.
TEST(messages, packedbytesagreewiththetestkit)
{
    // Values from -126 to 127 take one byte. Others start with a marker, 80 before two bytes or 81
    // before four, low byte first: 70000 is hex 00011170 and becomes 81 70 11 01 00. As single
    // bytes -128 and -127 would equal the markers, so they need the longer form.
    struct
    {
        int value;
        const char *bytes;
    } ints[] = {
        {-126, "82"}, {127, "7f"}, {-127, "8081ff"}, {128, "808000"}, {32767, "80ff7f"}, {70000, "8170110100"},
        {0, "00"}, {-32768, "800080"}, {-70000, "8190eefeff"},
    };
    std::string encodeargs, decodeargs, want;
    // Collects every value in the same order as the argument strings, so that one call to the kit
    // covers the whole sequence.
    growarray<uchar> all;
    for(const auto &c : ints)
    {
        growarray<uchar> one;
        appendpackedint(one, c.value);
        EXPECT_EQ(hex(one), c.bytes) << c.value;
        appendpackedint(all, c.value);
        encodeargs += " int:" + std::to_string(c.value);
        decodeargs += " int";
        want += std::to_string(c.value) + "\n";
    }
    // Characters 128 and 129 go as the signed values -128 and -127.
    growarray<uchar> str;
    appendpackedstring(str, "\x80\x81");
    EXPECT_EQ(hex(str), "8080ff8081ff00");
    appendpackedstring(all, "\x80\x81");
    encodeargs += " str:8081";
    decodeargs += " str";
    want += "8081\n";

    EXPECT_EQ(kit("encode" + encodeargs), hex(all) + "\n");
    // The packed bytes do not say what they hold, so the kit is given the list of types to read
    // them by.
    EXPECT_EQ(kit("decode " + hex(all) + decodeargs), want);

    // And the kit's bytes read back here.
    std::string kitbytes = kit("encode int:-127 int:70000 uint:300 str:41ff");
    ASSERT_GT(kitbytes.size(), 1u);
    growarray<uchar> raw;
    // The kit's output ends in a newline. Testing i + 1 against the size leaves that odd last
    // character out of the digit pairs.
    for(size_t i = 0; i + 1 < kitbytes.size(); i += 2) raw.add(uchar(std::stoi(kitbytes.substr(i, 2), nullptr, 16)));
    bytebuf p(raw.buf, raw.length);
    EXPECT_EQ(p.unpackint(), -127);
    EXPECT_EQ(p.unpackint(), 70000);
    EXPECT_EQ(p.unpackuint(), 300);
    char text[8];
    unpackstring(text, p);
    EXPECT_STREQ(text, "A\xff");
    // With nothing left and no overread, the four reads used exactly the bytes the kit wrote.
    EXPECT_EQ(p.remaining(), 0);
    EXPECT_FALSE(p.overread());
}

// The kit's own checks: codec, catalogue, ENet peers, fake master, and the
// launcher starting our dedicated server.
TEST(messages, testkitselfcheck)
{
    std::string out = commandoutput("cd '" GLIMMERHAVN_SOURCE "/tests/net/kit' && GLIMMERHAVN_PROGRAM='" GLIMMERHAVN_PROGRAM
                                    "' PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 selftest.py 2>&1; echo rc=$?");
    // The echoed exit code follows the script's output, so this match needs both a final OK line
    // and a zero exit code.
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}
