// Map and demo transfers on the dedicated server as protocol peers meet
// them (tests/net/transfers_check.py).
#include <gtest/gtest.h>

#include <string>

#include "testfiles.h"

namespace
{
    std::string runcheck(const char *name)
    {
        return commandoutput("cd '" GLIMMERHAVN_SOURCE "/tests/net' && GLIMMERHAVN_PROGRAM='" GLIMMERHAVN_PROGRAM
                             "' PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -W ignore transfers_check.py " +
                             std::string(name) + " 2>&1; echo rc=$?");
    }
}

// In cooperative editing an upload of 4 MiB is kept and announced, one byte
// more is ignored, and a download returns the kept bytes behind their type.
TEST(transferpeers, mapuploadlimitsanddownload)
{
    std::string out = runcheck("Transfers.test_map_upload_limits_and_download");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}

// Sixteen downloads of one 4 MiB map on their way at once cost the server
// one copy of it, not sixteen, and each download is the whole map.
TEST(transferpeers, manydownloadsofonemapshareitsmemory)
{
    std::string out = runcheck("Transfers.test_many_downloads_of_one_map_share_its_memory");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}

// An admin has the next match recorded; another peer lists it and downloads
// a gzip file that starts with the demo header.
TEST(transferpeers, anadminrecordsamatchthatapeerdownloads)
{
    std::string out = runcheck("Demos.test_an_admin_records_a_match_that_a_peer_downloads");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}

TEST(transferpeers, nomaptosendandanemptydemolist)
{
    std::string out = runcheck("Transfers.test_no_map_to_send_and_an_empty_demo_list");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}

// The headless client plays a demo file in the demo mode; its listen server
// turns a peer away meanwhile.
TEST(transferpeers, thedemomodeplaysafiletothelocalclient)
{
    std::string out = runcheck("Playback.test_the_demo_mode_plays_a_file_to_the_local_client");
    EXPECT_NE(out.find("\nOK\nrc=0"), std::string::npos) << out;
}
