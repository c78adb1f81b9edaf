// Points of P-192 in Jacobian coordinates.
#include "shared/crypto.h"

namespace
{
    ecpoint makepoint(const char *x, const char *y, const char *z)
    {
        ecpoint p;
        p.x.parsehex(x);
        p.y.parsehex(y);
        p.z.parsehex(z);
        return p;
    }
}

const ecpoint pointatinfinity = makepoint("1", "1", "0");
const ecpoint curvegenerator = makepoint("188da80eb03090f67cbf20eb43a18800f4ff0afd82ff1012",
                                         "07192b95ffc8da78631011ed6b24cdd573f977a11e794811", "1");

void ecpoint::setinfinity()
{
    x.setsmall(1);
    y.setsmall(1);
    z.setzero();
}

void ecpoint::doublepoint()
{
    if(isinfinity()) return;
    if(y.iszero())
    {
        setinfinity();
        return;
    }
    // Jacobian doubling for a = -3: M = 3 (x - z^2)(x + z^2).
    bignum zz, t, m, yy, s;
    zz.mulmodp(z, z);
    t.submodp(x, zz);
    m.addmodp(x, zz);
    m.mulmodp(m, t);
    t.addmodp(m, m);
    m.addmodp(m, t);
    // S = 4 x y^2
    yy.mulmodp(y, y);
    s.mulmodp(x, yy);
    s.addmodp(s, s);
    s.addmodp(s, s);
    // z' = 2 y z, before y changes.
    z.mulmodp(y, z);
    z.addmodp(z, z);
    // x' = M^2 - 2S
    x.mulmodp(m, m);
    x.submodp(x, s);
    x.submodp(x, s);
    // y' = M (S - x') - 8 y^4
    t.submodp(s, x);
    y.mulmodp(m, t);
    yy.mulmodp(yy, yy);
    yy.addmodp(yy, yy);
    yy.addmodp(yy, yy);
    yy.addmodp(yy, yy);
    y.submodp(y, yy);
}

void ecpoint::addpoint(const ecpoint &other)
{
    if(other.isinfinity()) return;
    if(isinfinity())
    {
        *this = other;
        return;
    }
    if(&other == this)
    {
        doublepoint();
        return;
    }
    bool otheraffine = other.z.isone();
    bignum u1, u2, s1, s2, t;
    if(otheraffine)
    {
        u1 = x;
        s1 = y;
    }
    else
    {
        t.mulmodp(other.z, other.z);
        u1.mulmodp(x, t);
        s1.mulmodp(y, t);
        s1.mulmodp(s1, other.z);
    }
    t.mulmodp(z, z);
    u2.mulmodp(other.x, t);
    s2.mulmodp(other.y, t);
    s2.mulmodp(s2, z);
    if(u1 == u2)
    {
        if(s1 != s2) setinfinity();
        else doublepoint();
        return;
    }
    // H = U2 - U1, R = S2 - S1; x3 = R^2 - H^3 - 2 U1 H^2,
    // y3 = R (U1 H^2 - x3) - S1 H^3, z3 = H z1 z2.
    bignum h, r, hh, hhh;
    h.submodp(u2, u1);
    r.submodp(s2, s1);
    hh.mulmodp(h, h);
    hhh.mulmodp(hh, h);
    u1.mulmodp(u1, hh);
    x.mulmodp(r, r);
    x.submodp(x, hhh);
    x.submodp(x, u1);
    x.submodp(x, u1);
    t.submodp(u1, x);
    y.mulmodp(r, t);
    s1.mulmodp(s1, hhh);
    y.submodp(y, s1);
    z.mulmodp(z, h);
    if(!otheraffine) z.mulmodp(z, other.z);
}

void ecpoint::multiply(const bignum &scalar)
{
    ecpoint base = *this;
    bignum k = scalar;
    setinfinity();
    int top = 16 * k.len - 1;
    while(top >= 0 && !((k.digits[top / 16] >> (top % 16)) & 1)) top--;
    for(int i = top; i >= 0; i--)
    {
        doublepoint();
        if((k.digits[i / 16] >> (i % 16)) & 1) addpoint(base);
    }
}

void ecpoint::toaffine()
{
    if(z.iszero() || z.isone()) return;
    bignum i, t;
    i.modinverse(z);
    t.mulmodp(i, i);
    x.mulmodp(x, t);
    y.mulmodp(y, t);
    y.mulmodp(y, i);
    z.setsmall(1);
}

bool ecpoint::solvey(bool odd)
{
    // s = x^3 - 3x + b
    bignum s, t;
    s.mulmodp(x, x);
    s.mulmodp(s, x);
    t.addmodp(x, x);
    t.addmodp(t, x);
    s.submodp(s, t);
    s.addmodp(s, curveb);
    if(!y.modsqrt(s))
    {
        y.setzero();
        return false;
    }
    // A zero y is its own negation.
    if(y.isodd() != odd && !y.iszero()) y.sub(curveprime, y);
    return true;
}
