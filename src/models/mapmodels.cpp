// The map-model table: the rows map-model entities index, rebuilt by each
// map's configuration script.
#include "models/model.h"

#include "game/editing.h"
#include "script/script.h"

growarray<mapmodelentry> mapmodels;

const mapmodelentry *getmminfo(int index)
{
    return mapmodels.inrange(index) ? &mapmodels[index] : nullptr;
}

static void mmodel(char *name)
{
    mapmodelentry &mmi = mapmodels.add();
    copybounded(mmi.name, name);
    mmi.m = nullptr;
}
COMMAND(mmodel, "s");

// The older form: three ignored numbers before the name and a text after it.
ICOMMAND(mapmodel, "iiiss", (int *, int *, int *, char *name, char *), mmodel(name));

// Only a map or model configuration, or a player who may edit, cuts the table.
ICOMMAND(mapmodelreset, "i", (int *count), {
    if(!(identflags & identoverridden) && !game::mayedit()) return;
    mapmodels.shrink(maximum(*count, 0));
});

ICOMMAND(mapmodelname, "i", (int *index), returncopy(mapmodels.inrange(*index) ? mapmodels[*index].name : ""));
ICOMMAND(mapmodelloaded, "i", (int *index), returnint(mapmodels.inrange(*index) && mapmodels[*index].m ? 1 : 0));
ICOMMAND(nummapmodels, "", (), returnint(mapmodels.length));
