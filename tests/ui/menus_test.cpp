// Menus against a recording panel: what the widget commands add, what a
// click or a moved slider queues, and how the queue and the stack behave
// across frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/messagequeue.h"
#include "game/players.h"
#include "script/script.h"
#include "shared/stream.h"
#include "shell/window.h"
#include "ui/menus.h"
#include "ui/nullgui.h"
#include "uitest.h"

namespace
{
    // Records every item as "kind:text:colour:icon" and answers clicks and
    // slider moves the test asks for.
    struct recordinggui : nullgui
    {
        std::vector<std::string> items;
        std::string click;          // text of the item to answer guiup for
        std::string rollover;       // text of the item to answer guirollover for
        int slidervalue = -1;       // moves the next slider there when >= 0
        // Returned by field and keyfield: null for no edit, otherwise the text just entered. Tests
        // point it at string literals, so it must not be written to or freed.
        const char *fieldresult = nullptr;
        // The tab pointer from the last start, null when the menu hides its tab; pass does not
        // reset it.
        int *tabptr = nullptr;

        void add(const std::string &s) { items.push_back(s); }
        int answer(const char *text)
        {
            // The result is a set of bits, as one item can be both clicked and hovered. A null
            // text matches nothing; comparing it with a std::string would be undefined.
            int r = 0;
            if(text && click == text) r |= guiup;
            if(text && rollover == text) r |= guirollover;
            return r;
        }
        static std::string hex(int c) { char b[16]; snprintf(b, sizeof(b), "%06X", c); return b; }
        // Shows a missing icon or label as "(null)", apart from an empty one; a null pointer must
        // not be appended to a std::string.
        static std::string str(const char *s) { return s ? s : "(null)"; }

        void start(int, float, int *t, bool) override { tabptr = t; add("start"); }
        void end() override { add("end"); }
        int text(const char *t, int c, const char *icon) override { add("text:" + str(t) + ":" + hex(c) + ":" + str(icon)); return answer(t); }
        int button(const char *t, int c, const char *icon) override { add("button:" + str(t) + ":" + hex(c) + ":" + str(icon)); return answer(t); }
        int title(const char *t, int c, const char *) override { add("title:" + str(t) + ":" + hex(c)); return 0; }
        void pushlist() override { add("push"); }
        void poplist() override { add("pop"); }
        bool allowautotab(bool) override { return true; }
        void tab(const char *name, int c) override { add("tab:" + str(name) + ":" + hex(c)); }
        int image(gltexture *, float, bool) override { add("image"); return 0; }
        int modelpreview(const char *name, int anim, float, bool) override { add("model:" + str(name) + ":" + std::to_string(anim)); return 0; }
        void slider(int &value, int min, int max, int, const char *label) override
        {
            add("slider:" + std::to_string(value) + ":" + std::to_string(min) + ":" + std::to_string(max) + ":" + str(label));
            // value is a reference, so writing to it is the drag the menu code sees. The item
            // recorded above holds the old value, and the new one is not clamped here, which
            // leaves range checks to the code under test.
            if(slidervalue >= 0) value = slidervalue;
        }
        void separator() override { add("bar"); }
        void spring(int w) override { add("spring:" + std::to_string(w)); }
        char *keyfield(const char *name, int, int length, int, const char *init, int) override
        {
            add("keyfield:" + str(name) + ":" + std::to_string(length) + ":" + str(init));
            return const_cast<char *>(fieldresult);
        }
        char *field(const char *name, int, int length, int, const char *init, int) override
        {
            add("field:" + str(name) + ":" + std::to_string(length) + ":" + str(init));
            return const_cast<char *>(fieldresult);
        }
        void textbox(const char *t, int w, int h, int c) override { add("textbox:" + str(t) + ":" + std::to_string(w) + ":" + std::to_string(h) + ":" + hex(c)); }
    };

    // Shows menus through script, builds the top one with pass and lets menuprocess run what was
    // queued. Building and running are separate steps, so a test can look at the state between
    // them.
    struct menus : testing::Test
    {
        recordinggui g;

        void SetUp() override
        {
            initargidents();
            clearconsole();
            uitestlog.clear();
            // mainmenu goes to 0 before menuprocess, which could otherwise open the menu "main" on
            // the empty stack. popmenus empties the stack, and menuprocess then works off what an
            // earlier test left queued.
            mainmenu = 0;
            popmenus(0);
            menuprocess();
        }
        void TearDown() override
        {
            mainmenu = 0;
            clearpendingchanges(~0);
            popmenus(0);
            menuprocess();
            mainmenu = 1;
        }
        // One pass of the GUI over the top menu, with the answers set in g.
        std::vector<std::string> pass()
        {
            g.items.clear();
            if(menu *m = topmenu()) m->gui(g, false);
            return g.items;
        }
        std::string value(const char *expr)
        {
            char *s = runscriptstr(expr);
            std::string out = s ? s : "";
            deletearray(s);
            return out;
        }
    };
}

TEST_F(menus, widgetsaddtheiritemswithcoloursandicons)
{
    runscript("menutestvar = 5; newgui wtest [ guititle T; guitext plain; guitext noicon 0; guitext withicon star; "
              "guibutton b1 [echo x]; guibutton b2 [showgui other]; guibutton b3 [] 0; guicolor 0x123456; "
              "guitextbox tb; guitextbox \"\"; guibar; guispring 0; guialign 0 [guitext in 0]; "
              "guifield menutestvar; guikeyfield menutestvar 0; guitab two ] \"0\"");
    runscript("showgui wtest");
    // A button gets the icon "menu" when its action is a showgui, else "action", and icon 0 gives
    // none. The empty textbox adds nothing, so only tb is listed. guispring 0 becomes a spring of
    // 1, and guialign 0 centres its content between two springs inside a list. The field length
    // defaults to 12, while the key field's 0 becomes -8.
    std::vector<std::string> expected = {
        "start", "title:T:FFDD88", "text:plain:DDFFDD:info", "text:noicon:DDFFDD:(null)", "text:withicon:FFFFFF:star",
        "button:b1:FFFFFF:action", "button:b2:FFFFFF:menu", "button:b3:FFFFFF:(null)", "text:0x123456:123456:(null)",
        "textbox:tb:12:1:FFFFFF", "bar", "spring:1", "push", "spring:1", "text:in:DDFFDD:(null)", "spring:1", "pop",
        "field:menutestvar:12:5", "keyfield:menutestvar:-8:5", "tab:two:FFDD88", "end"};
    EXPECT_EQ(pass(), expected);
    // Header "0" hides the tab; a text header names it; none uses the name.
    EXPECT_EQ(g.tabptr, nullptr);
    // A numeric header only switches the tab: 0 hides it, 0x1 shows it under the menu's own name.
    // The tab is item 1, after "start"; without it the guibar takes that place.
    struct { const char *header; const char *tab; } cases[] = { {"\"0\"", nullptr}, {"\"0x1\"", "tab:htest:FFDD88"}, {"Title", "tab:Title:FFDD88"}, {"\"\"", "tab:htest:FFDD88"} };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.header);
        runscript((std::string("newgui htest [guibar] ") + c.header).c_str());
        runscript("showgui htest");
        std::vector<std::string> items = pass();
        if(c.tab) { EXPECT_EQ(items.at(1), c.tab); EXPECT_NE(g.tabptr, nullptr); }
        else { EXPECT_EQ(items.at(1), "bar"); EXPECT_EQ(g.tabptr, nullptr); }
    }
    // Outside a panel the widgets add nothing and queue nothing.
    g.items.clear();
    runscript("guibutton x [echo no]; guitext y; guislider fov");
    EXPECT_TRUE(g.items.empty());
}

TEST_F(menus, clickedactionsrunnextframeandclosethemenusaframelater)
{
    // The three buttons cover an action of its own, an empty action, for which the button's text
    // is run, and guistayopen, which keeps the menu after the click.
    runscript("newgui ctest [ guibutton go [uitestlog clicked]; guibutton \"uitestlog self\" []; "
              "guistayopen [ guibutton stay [uitestlog stayed] ] ]");
    struct { const char *click; const char *log; bool closes; } cases[] = {
        {"go", "clicked;", true},
        {"uitestlog self", "self;", true},
        {"stay", "stayed;", false},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.click);
        uitestlog.clear();
        runscript("showgui ctest");
        ASSERT_EQ(menustack.length, 1);
        g.click = c.click;
        pass();
        g.click.clear();
        EXPECT_EQ(uitestlog, "") << "queued, not run while the panel is built";
        menuprocess();
        EXPECT_EQ(uitestlog, c.log);
        EXPECT_EQ(menustack.length, c.closes ? 0 : 1);
        popmenus(0);
    }
    // A menu opened by the action keeps the stack from closing.
    runscript("newgui other [guibar]; showgui ctest");
    // The showgui sits behind an alias, so the action's text does not show that it opens a menu.
    // ctest is redefined while open, and the next pass already uses the new contents.
    runscript("alias goaction [showgui other]");
    runscript("newgui ctest [ guibutton go [goaction] ]");
    g.click = "go";
    pass();
    menuprocess();
    EXPECT_EQ(menustack.length, 2);
    EXPECT_STREQ(topmenu()->name, "other");
}

TEST_F(menus, slidersandboxesqueueclampedvalues)
{
    runscript("newgui stest [ guislider fov; guilistslider menulisttest \"1 2 4 8\"; guislider menufloattest; "
              "guicheckbox check invmouse; guiradio r2 menulisttest 2 ] 0");
    runscript("menulisttest = 3; menufloattest = 2.5; showgui stest; invmouse 0; fov 100");
    std::vector<std::string> items = pass();
    // fov's own range; the list slider at the first value >= 3 with the
    // label 3; no range for an alias.
    EXPECT_EQ(items.at(1), "slider:100:10:150:(null)");
    // The slider works on indexes into the list: in 1 2 4 8 the first value not below 3 is 4, at
    // index 2 of 0..3, while the label shows the real 3. The 2.5 in the next check appears as the
    // integer 2.
    EXPECT_EQ(items.at(2), "slider:2:0:3:3");
    EXPECT_EQ(items.at(3), "slider:2:0:0:(null)");
    EXPECT_EQ(items.at(4), "button:check:FFFFFF:checkbox_off");
    EXPECT_EQ(items.at(5), "button:r2:FFFFFF:radio_off");

    // Every slider moved to 0: fov is clamped to 10 with the range message,
    // the list slider takes the value at index 0.
    g.slidervalue = 0;
    pass();
    g.slidervalue = -1;
    // The pass only queued the change, so fov holds its old value until menuprocess runs.
    EXPECT_EQ(value("result $fov"), "100");
    menuprocess();
    EXPECT_EQ(value("result $fov"), "10");
    EXPECT_NE(conlinesoftype(conmsgerror).find("valid range for fov is 10..150"), std::string::npos) << conlinesoftype(conmsgerror);
    EXPECT_EQ(value("result $menulisttest"), "1");
    EXPECT_EQ(value("result $menufloattest"), "0");

    // Two passes queue one click each and a single menuprocess applies both. The pass after it
    // still finds item 4, so these clicks leave the menu open.
    g.click = "check";
    pass();
    g.click = "r2";
    pass();
    menuprocess();
    EXPECT_EQ(value("result $invmouse"), "1");
    EXPECT_EQ(value("result $menulisttest"), "2");
    EXPECT_EQ(pass().at(4), "button:check:FFFFFF:checkbox_on");
    runscript("fov 100");
}

TEST_F(menus, fieldsqueuetheirtextwithonchange)
{
    runscript("newgui ftest [ guifield menufieldtest 20 [uitestlog (concat changed $menufieldtest)] ]");
    runscript("menufieldtest = old; showgui ftest");
    EXPECT_EQ(pass().at(2), "field:menufieldtest:20:old");
    g.fieldresult = "new text";
    pass();
    g.fieldresult = nullptr;
    menuprocess();
    EXPECT_EQ(value("result $menufieldtest"), "new text");
    // The on-change code reads the variable itself and logs the new text, so the value must be
    // stored before that code runs.
    EXPECT_EQ(uitestlog, "changed new text;");
}

TEST_F(menus, stackcleargandmainmenu)
{
    runscript("newgui main [guibar]; newgui a [guibar]; newgui b [guibar] \"\" [uitestlog opened]");
    mainmenu = 1;
    // With mainmenu set and nothing open, menuprocess shows the menu named "main" without a
    // showgui.
    menuprocess();
    ASSERT_EQ(menustack.length, 1);
    EXPECT_STREQ(topmenu()->name, "main");
    // Only "main" open: 1, nothing closed.
    EXPECT_EQ(runscript("cleargui"), 1);
    EXPECT_EQ(menustack.length, 1);
    runscript("showgui a; showgui b");
    // The fourth argument of newgui is code that runs when the menu is shown.
    EXPECT_EQ(uitestlog, "opened;");
    EXPECT_EQ(menustack.length, 3);
    // Back to a menu already open: the ones above it close.
    runscript("showgui a");
    EXPECT_EQ(menustack.length, 2);
    // hidegui can take a menu out of the middle: main, a, b becomes main, b.
    runscript("showgui b; hidegui a");
    EXPECT_EQ(menustack.length, 2);
    EXPECT_STREQ(topmenu()->name, "b");
    EXPECT_EQ(runscript("cleargui"), 1);
    ASSERT_EQ(menustack.length, 1);
    EXPECT_STREQ(topmenu()->name, "main");
    runscript("showgui nosuch; hidegui nosuch");
    EXPECT_EQ(menustack.length, 1);

    // onclear code runs when a clicked action closes the menus.
    runscript("newgui a [guionclear [uitestlog cleared]; guibutton go [uitestlog went]]");
    runscript("showgui a");
    uitestlog.clear();
    g.click = "go";
    pass();
    menuprocess();
    EXPECT_EQ(uitestlog, "went;cleared;");
    EXPECT_EQ(menustack.length, 1);
}

TEST_F(menus, recursionlimitissaidoncepermenushown)
{
    // Counts the message over the whole console, which is not cleared in between, so the numbers
    // below are running totals. at++ moves past the match just found, or find would return it
    // forever.
    auto said = [] {
        std::string lines = conlinesoftype(conmsgerror);
        int n = 0;
        for(size_t at = 0; (at = lines.find("exceeded recursion limit", at)) != std::string::npos; at++) n++;
        return n;
    };
    // nestedlists calls itself inside guilist without end, so every pass over these menus meets
    // the recursion limit.
    runscript("alias nestedlists [guilist [nestedlists]]; newgui deep [guitext top; nestedlists]; newgui deep2 [nestedlists]");
    runscript("showgui deep");
    for(int i = 0; i < 100; i++) pass();
    EXPECT_EQ(said(), 1);
    EXPECT_EQ(g.items.at(2), "text:top:DDFFDD:info") << "the menu still shows what lies within the limit";
    // Another menu on top says it for itself; shown again, a menu says it again.
    runscript("showgui deep2");
    for(int i = 0; i < 10; i++) pass();
    EXPECT_EQ(said(), 2);
    // deep is still open under deep2; returning to it closes deep2 and counts as showing deep
    // again.
    runscript("showgui deep");
    for(int i = 0; i < 10; i++) pass();
    EXPECT_EQ(said(), 3);
    popmenus(0);
    runscript("showgui deep");
    for(int i = 0; i < 10; i++) pass();
    EXPECT_EQ(said(), 4);
    // Outside menus every run says it.
    runscript("alias endless [endless]; endless; endless");
    EXPECT_EQ(said(), 6);
}

TEST_F(menus, pendingchangesandtheapplymenu)
{
    runscript("newgui a [guibar]; showgui a");
    addpendingchange("screen resolution", pendingdisplay);
    addpendingchange("screen resolution", pendingdisplay);
    addpendingchange("anti-aliasing", pendingdisplay);
    // The repeated description is not added again, and the stack holds a and one apply menu,
    // however many changes were added.
    ASSERT_EQ(pendingchanges.length, 2);
    ASSERT_EQ(menustack.length, 2);
    std::vector<std::string> expected = {
        "start", "text:the following settings have changed::DDFFDD:info", "text:screen resolution:DDFFDD:info",
        "text:anti-aliasing:DDFFDD:info", "bar", "text:apply changes now?:DDFFDD:info", "button:yes:FFFFFF:action",
        "button:no:FFFFFF:action", "end"};
    EXPECT_EQ(pass(), expected);

    // "yes" queues one reset for the two display entries; the reset itself
    // is stood in for by an alias here.
    g.click = "no";
    pass();
    menuprocess();
    EXPECT_EQ(menustack.length, 0);
    EXPECT_TRUE(pendingchanges.empty()) << "closing the apply menu forgets the changes";

    runscript("applydialog 0");
    addpendingchange("screen resolution", pendingdisplay);
    EXPECT_TRUE(pendingchanges.empty());
    runscript("applydialog 1");

    addpendingchange("sound configuration", pendingsound);
    addpendingchange("screen resolution", pendingdisplay);
    // Clearing one kind keeps the others: the sound entry goes, the display entry and the menu
    // stay.
    clearpendingchanges(pendingsound);
    ASSERT_EQ(pendingchanges.length, 1);
    EXPECT_EQ(menustack.length, 1);
    clearpendingchanges(pendingdisplay);
    EXPECT_EQ(menustack.length, 0) << "the apply menu closes with its last entry";
}

TEST_F(menus, valuesasthewidgetsreadthem)
{
    runscript("menuvaltest = \"0x10\"");
    // The text 0x10 reads as 16 in both number forms but stays as written as a string. An unknown
    // name, a command such as echo and an argument such as arg1 read as 0 and an empty string, not
    // null.
    struct { const char *name; int i; float f; const char *s; } cases[] = {
        {"fov", 100, 100.0f, "100"},
        {"menuvaltest", 16, 16.0f, "0x10"},
        {"nosuchmenuvalue", 0, 0.0f, ""},
        {"echo", 0, 0.0f, ""},
        {"arg1", 0, 0.0f, ""},
    };
    runscript("fov 100");
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(menuvalueint(c.name), c.i);
        EXPECT_EQ(menuvaluefloat(c.name), c.f);
        EXPECT_STREQ(menuvaluestring(c.name), c.s);
    }
    // A model preview's animation: a number within the ids, looping.
    runscript("newgui mtest [guimodelpreview m 300 []; guimodelpreview m \"\" []; guimodelpreview m -5 []] 0; showgui mtest");
    std::vector<std::string> items = pass();
    // 300 is 2 * 127 + 46, and 46 + 128 gives the expected 174. An empty and a negative animation
    // both give 255, which is 127 + 128.
    EXPECT_EQ(items.at(1), "model:m:174");
    EXPECT_EQ(items.at(2), "model:m:255");
    EXPECT_EQ(items.at(3), "model:m:255");
}

// The shipped player menu: its name field opens on the name in use, and what
// is typed there becomes the name.
TEST_F(menus, playermenunamefieldshowsthecurrentname)
{
    char *text = loadutf8text(GLIMMERHAVN_SOURCE "/data/menus.cfg");
    ASSERT_NE(text, nullptr);
    runscript(text);
    deletearray(text);
    game::createlocalplayer();
    auto field = [&] {
        // Each call builds the menu anew and finds the item by its prefix, so its place in the
        // shipped menu does not matter; "keyfield:" does not match.
        for(const std::string &item : pass())
            if(!item.compare(0, 6, "field:")) return item;
        return std::string("no field");
    };
    runscript("name alva; showgui player");
    EXPECT_EQ(field(), "field:playername:16:alva");
    g.fieldresult = "bryn";
    pass();
    g.fieldresult = nullptr;
    menuprocess();
    EXPECT_EQ(value("getname"), "bryn");
    // Renamed from the console meanwhile: the next opening shows that.
    popmenus(0);
    menuprocess();
    // The field must be filled from the player at each opening: a value kept from the last one
    // would still read bryn.
    runscript("name cato; showgui player");
    EXPECT_EQ(field(), "field:playername:16:cato");
    // The player's name and the message queue outlive this test, so both are reset for the tests
    // that follow.
    runscript("name unnamed");
    game::resetmessagequeue();
}
