// Cooperative editing through the dedicated server between headless
// clients and a protocol peer (tests/net/edits_check.py).
#include <gtest/gtest.h>

#include <string>

#include "testfiles.h"

namespace
{
    std::string runcheck(const char *name)
    {
        return commandoutput("cd '" GLIMMERHAVN_SOURCE "/tests/net' && GLIMMERHAVN_PROGRAM='" GLIMMERHAVN_PROGRAM
                             "' PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -W ignore edits_check.py " +
                             std::string(name) + " 2>&1; echo rc=$?");
    }
}

// A new map, an entity and a map variable made on one client appear on the
// other; both save the same bytes.
TEST(editpeers, editsofoneclientreachanotherandbothsavethesamemap)
{
    std::string out = runcheck("Editing.test_edits_of_one_client_reach_another_and_both_save_the_same_map");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}

// Entity edits of one client and their undo and redo reach the other; both
// save the same bytes each time.
TEST(editpeers, entityeditsandtheirundoreachanotherclient)
{
    std::string out = runcheck("Editing.test_entity_edits_and_their_undo_reach_another_client");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}

// Copy, paste, delete and undo on one client (windowed on the test's
// display) reach another: both save the same map after each step, the undo
// arriving as a packed step.
TEST(editpeers, copypastedeleteandundogivebothclientsthesamemap)
{
    std::string out = runcheck("Editing.test_copy_paste_delete_and_undo_give_both_clients_the_same_map");
    EXPECT_NE(out.find("\nOK"), std::string::npos) << out;
    EXPECT_NE(out.find("rc=0"), std::string::npos) << out;
}

// A client that joined after a copy gets the whole clipboard before the
// next paste, so its map after the paste equals the editor's.
TEST(editpeers, alatejoinergetstheclipboardbeforethenextpaste)
{
    std::string out = runcheck("Editing.test_a_client_joining_after_a_copy_gets_the_clipboard_before_the_next_paste");
    EXPECT_NE(out.find("\nOK"), std::string::npos) << out;
    EXPECT_NE(out.find("rc=0"), std::string::npos) << out;
}

// A clipboard and undo steps that claim 2 GiB are read past; the client
// stays in step and small.
TEST(editpeers, hostilerelayedblocksarereadpast)
{
    std::string out = runcheck("Editing.test_hostile_relayed_blocks_are_read_past");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}

// A variant colour one client gives a face (client A's vcolor) is what the
// other client's face then shows.
TEST(editpeers, avariantcolourreadsbackontheotherclient)
{
    std::string out = runcheck("Editing.test_a_variant_colour_made_by_one_client_reads_back_on_another");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}

// In a mode without cooperative editing the server's players may not edit:
// the toggle is refused with the game's reason and edit mode stays off.
TEST(editpeers, editmodeisrefusedoutsidecooperativeediting)
{
    std::string out = runcheck("Editing.test_edit_mode_is_refused_outside_cooperative_editing");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}
