// The input pump with SDL's dummy video driver and events pushed by hand.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "keyrecorder.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "shell/input.h"
#include "ui/commandline.h"

// Feeds hand-made SDL events through the input pump and checks what comes out the other end: key
// codes, camera turn, grab flags and command line text. Each test queues events, calls
// pumpevents(), then compares the shared key list or the camera with the expected result. The key
// list, the camera and the input flags are globals that outlive a test, so the fixture resets them
// before each one. A key shows up in the list only if recordkeys() has bound it.
static std::vector<std::pair<int, bool>> &keyspressed = recordedkeys();

// What the pump hands on is read back from the camera it turns: with a
// sensitivity of 33 one pixel turns one degree, so the turn is the motion.
static physobj turncamera;
static void resetturn()
{
    sensitivity = 33;
    sensitivityscale = 1;
    mouseaccel = 0;
    invmouse = 0;
    zoom = 0;
    turncamera.yaw = 180;
    turncamera.pitch = 0;
    curcamera = &turncamera;
}
// Takes the starting yaw of 180 off again, so a yaw of 195 reads as a turn of 15.
static float turnx() { return turncamera.yaw - 180; }
// The sign is flipped because downward motion, positive in SDL, lowers the pitch: a pitch of -18
// reads as 18.
static float turny() { return -turncamera.pitch; }

namespace
{
    struct inputpump : testing::Test
    {
        static void SetUpTestSuite()
        {
            // Must come before SDL_Init, which picks the video driver.
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
            recordkeys({ -1, -2, -3, -4, -5, -6, -7, SDLK_a, SDLK_b, SDLK_c, SDLK_x });
        }
        static void TearDownTestSuite() { SDL_Quit(); }
        void SetUp() override
        {
            // The order matters: leftovers are dropped and the pump run once before the list and
            // camera are reset, so whatever that run still delivers is wiped too.
            SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
            pumpevents();
            keyspressed.clear();
            resetturn();
            keyrepeatmask = 0;
            inputgrabbed = false;
            shouldgrab = false;
        }

        // Only queues the event; nothing is recorded until the pump runs. A held key is a further
        // press with the repeat flag set, not a new event type.
        static void key(int sym, bool down, bool repeat = false)
        {
            SDL_Event e;
            memset(&e, 0, sizeof(e));
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.key.repeat = repeat;
            e.key.keysym.sym = sym;
            SDL_PushEvent(&e);
        }
        static void button(int b, bool down)
        {
            SDL_Event e;
            memset(&e, 0, sizeof(e));
            e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.button.button = Uint8(b);
            SDL_PushEvent(&e);
        }
        static void wheel(int y)
        {
            SDL_Event e;
            memset(&e, 0, sizeof(e));
            e.type = SDL_MOUSEWHEEL;
            e.wheel.y = y;
            SDL_PushEvent(&e);
        }
        static void motion(int dx, int dy)
        {
            SDL_Event e;
            memset(&e, 0, sizeof(e));
            e.type = SDL_MOUSEMOTION;
            e.motion.xrel = dx;
            e.motion.yrel = dy;
            e.motion.x = 1;
            e.motion.y = 1;
            SDL_PushEvent(&e);
        }
    };
    using keylist = std::vector<std::pair<int, bool>>;
}

TEST_F(inputpump, mousebuttonsandwheelbecomenegativecodes)
{
    for(int b = 1; b <= 7; b++)
    {
        button(b, true);
        button(b, false);
    }
    // The wheel's sign picks the code and its size does not count: 3 gives a single press and
    // release of -4, -1 gives one pair of -5, and 0 gives nothing.
    wheel(3);
    wheel(-1);
    wheel(0);
    pumpevents();
    // Buttons 4 and 5 leave no entries of their own; the -4 and -5 pairs at the end come from the
    // wheel.
    EXPECT_EQ(keyspressed, (keylist{ { -1, true }, { -1, false }, { -2, true }, { -2, false }, { -3, true }, { -3, false },
                                     { -6, true }, { -6, false }, { -7, true }, { -7, false },
                                     { -4, true }, { -4, false }, { -5, true }, { -5, false } }));
}

TEST_F(inputpump, keyrepeatonlywhenasked)
{
    key(SDLK_a, true);
    key(SDLK_a, true, true);
    key(SDLK_a, true, true);
    key(SDLK_a, false);
    pumpevents();
    // Both repeats are swallowed, while the first press and the release still arrive.
    EXPECT_EQ(keyspressed, (keylist{ { SDLK_a, true }, { SDLK_a, false } }));

    keyspressed.clear();
    keyrepeat(true, 4);
    key(SDLK_b, true);
    key(SDLK_b, true, true);
    key(SDLK_b, false);
    pumpevents();
    EXPECT_EQ(keyspressed, (keylist{ { SDLK_b, true }, { SDLK_b, true }, { SDLK_b, false } }));
    // Clearing the same bit that was set must bring the mask back to 0.
    keyrepeat(false, 4);
    EXPECT_EQ(keyrepeatmask, 0);
}

TEST_F(inputpump, pollescapekeepsothereventsinorder)
{
    key(SDLK_a, true);
    motion(5, 5);
    key(SDLK_ESCAPE, true);
    key(SDLK_b, true);
    EXPECT_TRUE(pollescape());
    // The first call consumed the escape press, so a second one finds none, yet the other keys
    // stay queued for the pump.
    EXPECT_FALSE(pollescape());
    key(SDLK_c, true);
    EXPECT_FALSE(pollescape());
    pumpevents();
    EXPECT_EQ(keyspressed, (keylist{ { SDLK_a, true }, { SDLK_b, true }, { SDLK_c, true } }));
    EXPECT_EQ(turnx(), 0);   // motion seen while polling is lost
}

TEST_F(inputpump, motionismergedintooneturn)
{
    inputgrabbed = true;
    motion(3, 1);
    motion(4, 2);
    motion(-2, 5);
    key(SDLK_x, true);
    motion(10, 10);
    pumpevents();
    // 3 + 4 - 2 + 10 = 15 across and 1 + 2 + 5 + 10 = 18 down: the key press in between loses no
    // motion.
    EXPECT_EQ(turnx(), 15);
    EXPECT_EQ(turny(), 18);
    EXPECT_EQ(keyspressed, (keylist{ { SDLK_x, true } }));
}

TEST_F(inputpump, motionwhilenotgrabbedgrabsonlyafterfocus)
{
    motion(3, 3);
    pumpevents();
    EXPECT_FALSE(inputgrabbed);
    // With this flag set, the next motion takes the grab and clears the flag again.
    shouldgrab = true;
    motion(3, 3);
    pumpevents();
    EXPECT_TRUE(inputgrabbed);
    EXPECT_FALSE(shouldgrab);
    EXPECT_EQ(turnx(), 0);   // the grabbing motion itself does not turn
    grabinput(false);
    inputgrabbed = false;
}

TEST_F(inputpump, textgoestocommandlinecutat259)
{
    textinput(true, 1);
    SDL_Delay(10);   // past the filter (SDL stamps pushed events itself)
    commandmillis = 0;
    // A cursor of -1 stands for the end of the text, so the input is appended.
    commandcursor = -1;
    memset(commandtext, 'a', 250);
    commandtext[250] = '\0';
    SDL_Event e;
    memset(&e, 0, sizeof(e));
    e.type = SDL_TEXTINPUT;
    strcpy(e.text.text, "0123456789xyz");
    SDL_PushEvent(&e);
    pumpevents();
    // 250 characters leave room for 9 of the 13 sent, so "9xyz" is cut off.
    EXPECT_EQ(strlen(commandtext), 259u);
    EXPECT_EQ(strcmp(commandtext + 250, "012345678"), 0);

    // Inserted at the cursor, which moves behind the text.
    strcpy(commandtext, "ab");
    // Two characters inserted at 1 turn "ab" into "aXYb" and move the cursor to 3.
    commandcursor = 1;
    strcpy(e.text.text, "XY");
    // SDL copies the event into its queue, so the same struct can be refilled and pushed again.
    SDL_PushEvent(&e);
    pumpevents();
    EXPECT_STREQ(commandtext, "aXYb");
    EXPECT_EQ(commandcursor, 3);

    // Text right after text input was switched on is dropped (the key that
    // opened the command line).
    textinput(false, 1);
    textinput(true, 1);
    strcpy(e.text.text, "Q");
    SDL_PushEvent(&e);
    pumpevents();
    EXPECT_STREQ(commandtext, "aXYb");
    textinput(false, 1);
    commandmillis = -1;
}
