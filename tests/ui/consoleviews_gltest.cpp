// The console views on screen: fading of the normal console, the full
// console that keeps every line, the mini console and its filter, line
// fitting, and the open command line.
#include "hudcanvas.h"

#include "shell/clock.h"
#include "ui/commandline.h"
#include "ui/console.h"
#include "ui/consoleviews.h"

using namespace hudcanvas;

namespace
{
    const float scale = 0.33f;
    const int cw = int(width / scale), ch = int(height / scale);

    struct consoleviews : testing::Test
    {
        int savedmillis = 0;
        void SetUp() override
        {
            if(!hudcanvas::start()) SKIP_MISSING("no GL frame or font");
            savedmillis = totalmillis;
            clearconsole();
            conscroll = miniconscroll = 0;
            fullconsole = 0;
            consize = 5;
            confade = 30;
            miniconsize = 5;
            miniconwidth = 40;
            miniconfilter = 0;
        }
        void TearDown() override
        {
            totalmillis = savedmillis;
            fullconsole = 0;
            miniconfilter = 0;
            clearconsole();
        }
        // Draws the views as the HUD does and returns the frame.
        std::vector<unsigned char> drawviews(int abovehud)
        {
            begin(scale);
            drawconsole(cw, ch, abovehud);
            return pixels();
        }
    };

    // A rectangle of text units as pixels of the frame.
    int px(int units) { return int(units * scale); }
}

TEST_F(consoleviews, normalconsolefadeswhilethefullconsolekeeps)
{
    totalmillis = 100000;
    conprintf(conmsginfo, "old line of text");
    totalmillis += 31000;
    std::vector<unsigned char> p = drawviews(ch - FONTH);
    EXPECT_EQ(countlit(p), 0) << "a 31 s old line is still shown";

    fullconsole = 1;
    p = drawviews(ch - FONTH);
    EXPECT_GT(countlit(p, 0, 0, width, px(3 * FONTH)), 0);
    ASSERT_TRUE(hastesseract()) << "tesseract-ocr is needed (scripts/setup.sh installs it)";
    std::string text = ocr("fullconsole");
    EXPECT_NE(text.find("old line of text"), std::string::npos) << "tesseract read: " << text;

    // 29 s old: the normal console still shows it; confade 0 keeps lines.
    fullconsole = 0;
    totalmillis -= 2000;
    p = drawviews(ch - FONTH);
    EXPECT_GT(countlit(p), 0);
    totalmillis += 100000;
    confade = 0;
    p = drawviews(ch - FONTH);
    EXPECT_GT(countlit(p), 0);
}

TEST_F(consoleviews, fadingandthecommandlineoutlivetheclockrebase)
{
    // A line printed just before the clock moves back keeps its age: still
    // shown 6 s later, gone 31 s later. The open command line stays open.
    totalmillis = clockrebaselimit - 1000;
    conprintf(conmsginfo, "line before the rebase");
    opencommandline("typed before", nullptr, nullptr, "");
    totalmillis = clockrebaselimit + 5000;
    ASSERT_EQ(checkclockrebase(), clockrebaselimit);
    ASSERT_EQ(totalmillis, 5000);
    begin(scale);
    EXPECT_EQ(drawcommandline(FONTH / 2, ch - FONTH, cw - FONTH), FONTH);
    opencommandline(nullptr, nullptr, nullptr, "");
    EXPECT_GT(countlit(drawviews(ch - FONTH)), 0) << "a 6 s old line is not shown";
    totalmillis += 25000;
    EXPECT_EQ(countlit(drawviews(ch - FONTH)), 0) << "a 31 s old line is still shown";
    // Lines older than one re-base stay faded through the next ones.
    for(int i = 0; i < 3; i++)
    {
        totalmillis += clockrebaselimit;
        checkclockrebase();
        EXPECT_EQ(countlit(drawviews(ch - FONTH)), 0) << "rebase " << i;
    }
    resetclocks();
}

TEST_F(consoleviews, miniconsoleshowsonlyitsfilter)
{
    totalmillis = 5000;
    conprintf(conmsgchat, "chat line");
    consize = 0;                       // keep the normal console out of the way
    int abovehud = ch - FONTH;
    std::vector<unsigned char> p = drawviews(abovehud);
    EXPECT_EQ(countlit(p), 0) << "miniconfilter 0 shows nothing";

    miniconfilter = conmsgchat;
    p = drawviews(abovehud);
    int lit = countlit(p);
    EXPECT_GT(lit, 0);
    // The line ends at abovehud and stays within the mini console's width.
    EXPECT_EQ(lit, countlit(p, 0, px(abovehud - FONTH) - 1, px(cw * miniconwidth / 100) + 1, px(abovehud) + 1));

    miniconfilter = conmsginfo;
    p = drawviews(abovehud);
    EXPECT_EQ(countlit(p), 0);
}

TEST_F(consoleviews, linesarefittedbytheirwrappedheight)
{
    totalmillis = 1000;
    const int fh = FONTH;
    conprintf(conmsginfo, "first");
    conprintf(conmsginfo, "one\ntwo");
    begin(scale);
    // A line with a newline is one console line of two rows.
    EXPECT_EQ(drawconlines(0, 0, cw, 10 * fh, 7, conmsginfo, 0, 1), 3 * fh + 7);
    // Two rows of room: only the newest line fits.
    EXPECT_EQ(drawconlines(0, 0, cw, 2 * fh, 0, conmsginfo, 0, 1), 2 * fh);
    // Scrolled back by one, the run is still filled from the newer end
    // when there is room; without room only the older line shows.
    EXPECT_EQ(drawconlines(1, 0, cw, 10 * fh, 0, conmsginfo, 0, 1), 3 * fh);
    EXPECT_EQ(drawconlines(1, 0, cw, 2 * fh, 0, conmsginfo, 0, 1), fh);
    // Filtered out lines take no room.
    EXPECT_EQ(drawconlines(0, 0, cw, 10 * fh, 0, conmsgerror, 0, 1), 0);
    // Upwards from y.
    EXPECT_EQ(drawconlines(0, 0, cw, 10 * fh, 0, conmsginfo, 1000, -1), 1000 - 3 * fh);

    // The normal console returns the height it took at the top.
    int inset = fh / 3 + fh / 4;
    EXPECT_EQ(drawconsole(cw, ch, ch - fh), 3 * fh + inset);
    fullconsole = 1;
    int height = fullconsize * ch / 100 / fh * fh;
    EXPECT_EQ(drawconsole(cw, ch, ch - fh), 2 * fh + height);
}

TEST_F(consoleviews, commandlineshowspromptandtext)
{
    begin(scale);
    EXPECT_EQ(drawcommandline(FONTH / 2, ch - FONTH, cw - FONTH), 0);
    opencommandline("hello there", nullptr, nullptr, "");
    int h = drawcommandline(FONTH / 2, ch - FONTH, cw - FONTH);
    EXPECT_EQ(h, FONTH);
    std::vector<unsigned char> p = pixels();
    EXPECT_GT(countlit(p, 0, px(ch - 2 * FONTH), width, px(ch - FONTH) + 1), 0);
    EXPECT_EQ(countlit(p, 0, 0, width, px(ch - 2 * FONTH) - 1), 0);
    ASSERT_TRUE(hastesseract()) << "tesseract-ocr is needed (scripts/setup.sh installs it)";
    begin(1);
    drawcommandline(FONTH / 2, 3 * FONTH, width);
    std::string text = ocr("commandline");
    EXPECT_NE(text.find("hello there"), std::string::npos) << "tesseract read: " << text;
    // Narrow lines wrap and grow.
    EXPECT_EQ(drawcommandline(0, ch, 6 * FONTH), 2 * FONTH);
    opencommandline(nullptr, nullptr, nullptr, "");
}

TEST_F(consoleviews, toggleconsoleflipsthefullconsole)
{
    runscript("toggleconsole");
    EXPECT_EQ(fullconsole, 1);
    runscript("toggleconsole");
    EXPECT_EQ(fullconsole, 0);
}
