// Undo in the running program: maps saved before an edit and after its undo
// hold the same bytes, on a new map and on a shipped one.
#include "editprogram.h"

using namespace editprogram;

TEST(undo, savedmapsbeforeaneditandafteritsundoareequal)
{
    std::string home = freshhome("undo_");
    // The lower half of a new map is solid. The cubes an edit touches (and
    // their neighbours) lose their lighting and are saved with the bright
    // default surfaces, which a new map's cubes lack: a first delete and undo
    // makes the region so before the first save.
    std::string script = std::string(framestepsscript) +
                         "first = [setselpos 512 512 0; delcube; undo; afterframes 2 second]; "
                         "second = [savemap t0; delcube; delcube; savemap t1; undo; savemap t2; delcube; redo; quit]; "
                         "newmap 10; edittoggle; editinview 0; afterframes 5 first";
    std::string log = runprogram(home, script);
    EXPECT_TRUE(samemap(home, "t0", "t2")) << log;
    EXPECT_FALSE(samemap(home, "t0", "t1")) << log;
    EXPECT_NE(log.find("nothing more to redo"), std::string::npos) << log;
    if(!HasFailure()) (void)system(("rm -rf '" + home + "'").c_str());
}

TEST(undo, deleteandpulledfaceundoneonashippedmap)
{
    std::string home = freshhome("undoship_");
    // A delete at the bottom of the map under the camera, in a later frame a
    // layer pulled out of the top face of the cube at the camera; two undos.
    // As on the new map, both regions lose their baked light once first.
    std::string script = std::string(framestepsscript) +
                         "starting = [edittoggle; editinview 0; gridpower 4; p = (getcampos); afterframes 2 first]; "
                         "first = [setselpos (at $p 0) (at $p 1) 0; delcube; setselpos (at $p 0) (at $p 1) (at $p 2); "
                         "editface -1 1; undo; savemap s0; afterframes 5 deleting]; "
                         "deleting = [setselpos (at $p 0) (at $p 1) 0; delcube; afterframes 2 pulling]; "
                         "pulling = [setselpos (at $p 0) (at $p 1) (at $p 2); editface -1 1; savemap s1; "
                         "afterframes 5 undoing]; "
                         "undoing = [undo; undo; savemap s2; undo; quit]; "
                         "map havnhall; afterframes 20 starting";
    std::string log = runprogram(home, script);
    EXPECT_TRUE(samemap(home, "s0", "s2")) << log;
    EXPECT_FALSE(samemap(home, "s0", "s1")) << log;
    EXPECT_NE(log.find("nothing more to undo"), std::string::npos) << log;
    if(!HasFailure()) (void)system(("rm -rf '" + home + "'").c_str());
}
