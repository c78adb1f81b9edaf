// pending: until projectiles exist a launched one is not made.
#include "game/projectiles_pending.h"

// Weak no-op bodies: a launched shot leaves nothing behind and the per-frame steps move nothing. A
// strong definition with the same signature elsewhere in the program wins at link time, with no
// duplicate symbol error, so callers need no change.
#define PENDING __attribute__((weak))

namespace game
{
    PENDING void addprojectile(const vec3f &from, const vec3f &to, float speed, bool local, int id, gameplayer &owner, int gun)
    {
        (void)from;
        (void)to;
        (void)speed;
        (void)local;
        (void)id;
        (void)owner;
        (void)gun;
    }
    PENDING void addbouncer(const vec3f &from, const vec3f &to, bool local, int id, gameplayer &owner, int kind, int lifetime, int speed)
    {
        (void)from;
        (void)to;
        (void)local;
        (void)id;
        (void)owner;
        (void)kind;
        (void)lifetime;
        (void)speed;
    }
    PENDING void moveprojectiles(int millis) { (void)millis; }
    PENDING void movebouncers(int millis) { (void)millis; }
}
