// The window and tab skin: one image cut into 28 records, drawn with their
// stretched records spread over the room between the fixed ones.
#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/texture.h"
#include "render/geometry.h"
#include "render/hud.h"
#include "ui/font.h"
#include "ui/gui_local.h"

namespace
{
    // Record edges index two tables of the skin's coordinates, in quarters
    // of the 1024 x 512 skin units.
    const int skinacross[] = {0, 11, 23, 37, 105, 119, 137, 151, 215, 229, 246, 256};
    const int skindown[] = {0, 7, 21, 34, 43, 48, 56, 104, 111, 117, 128, 0};

    enum { stretchacross = 0x1, stretchdown = 0x10 };

    struct skinrecord
    {
        ushort left, right, top, bottom;   // indices into skinacross / skindown
        uchar flags;
    };

    const skinrecord skinrecords[28] = {
        {1, 2, 3, 6, 0},                            // window top-left
        {2, 9, 3, 6, stretchacross},                // window top
        {9, 10, 3, 6, 0},                           // window top-right
        {1, 2, 6, 7, stretchdown},                  // window left
        {2, 9, 6, 7, stretchacross | stretchdown},  // window centre
        {9, 10, 6, 7, stretchdown},                 // window right
        {1, 2, 7, 9, 0},                            // window bottom-left
        {2, 9, 7, 9, stretchacross},                // window bottom
        {9, 10, 7, 9, 0},                           // window bottom-right
        {5, 6, 3, 5, stretchacross},                // header strip
        {2, 3, 1, 2, 0},                            // selected tab top-left
        {3, 4, 1, 2, stretchacross},
        {4, 5, 1, 2, 0},
        {2, 3, 2, 3, stretchdown},
        {3, 4, 2, 3, stretchacross | stretchdown},
        {4, 5, 2, 3, stretchdown},
        {2, 3, 3, 5, 0},
        {3, 4, 3, 5, stretchacross},
        {4, 5, 3, 5, 0},                            // selected tab bottom-right
        {6, 7, 1, 2, 0},                            // other tab top-left
        {7, 8, 1, 2, stretchacross},
        {8, 9, 1, 2, 0},
        {6, 7, 2, 3, stretchdown},
        {7, 8, 2, 3, stretchacross | stretchdown},
        {8, 9, 2, 3, stretchdown},
        {6, 7, 3, 5, 0},
        {7, 8, 3, 5, stretchacross},
        {8, 9, 3, 5, 0},                            // other tab bottom-right
    };

    bool batchopen = false;

    void skinquad(float x1, float y1, float x2, float y2, float u1, float v1, float u2, float v2)
    {
        if(!batchopen)
        {
            defvertex(2);
            deftexcoord0();
            beginprim(GL_QUADS);
            batchopen = true;
        }
        attribf(x1, y1); attribf(u1, v1);
        attribf(x2, y1); attribf(u2, v1);
        attribf(x2, y2); attribf(u2, v2);
        attribf(x1, y2); attribf(u1, v2);
    }

    // A gap that would take more copies than this gets this many, each
    // stretched: a skin costs the same however wide a panel grows.
    enum { maxskintiles = 256 };

    // Copies of the texture span [t0, t1) from p over `gap` units; the last
    // copy is cut to fit. Calls f(from, to, tex from, tex to) per copy.
    template<class F> void tile(int p, int t0, int t1, int gap, F f)
    {
        int span = t1 - t0;
        if(span <= 0) return;
        if(gap / span >= maxskintiles)
        {
            for(int i = 0; i < maxskintiles; i++)
                f(p + int((long long)gap * i / maxskintiles), p + int((long long)gap * (i + 1) / maxskintiles), t0, t1);
            return;
        }
        for(int done = 0; done < gap; done += span)
        {
            int n = minimum(span, gap - done);
            f(p + done, p + done + n, t0, t0 + n);
        }
    }
}

void drawskin(int x, int y, int gapw, int gaph, int start, int count, int passes, const vec3f &colour, float alpha)
{
    gltexture *t = guiskintex();
    glBindTexture(GL_TEXTURE_2D, t->id);
    if(start < 0) start = 0;
    if(start + count > 28) count = 28 - start;
    for(int pass = 0; pass < passes; pass++)
    {
        if(passes > 1) glDepthFunc(pass ? GL_LEQUAL : GL_GREATER);
        if(passes > 1 && !pass) guicolour(1, 1, 1, alpha * 0.5f);
        else if(passes > 1) guicolour(colour.x, colour.y, colour.z, alpha);
        else guicolour(1, 1, 1, alpha);
        if(count < 1) break;

        // The span of the last stretched record across and down; fixed
        // records past it move by the room the stretched one takes.
        int sx0 = 0, sx1 = 0x7FFFFFFF, sy0 = 0, sy1 = 0x7FFFFFFF;
        batchopen = false;
        for(int i = start; i < start + count; i++)
        {
            const skinrecord &r = skinrecords[i];
            int x0 = skinacross[r.left] * 4, x1 = skinacross[r.right] * 4;
            int y0 = skindown[r.top] * 4, y1 = skindown[r.bottom] * 4;
            int left = x0, right = x1, top = y0, bottom = y1;
            if(r.flags & stretchacross)
            {
                sx0 = x0;
                sx1 = x1;
            }
            else if(x0 >= sx1)
            {
                left += sx0 + gapw - sx1;
                right += sx0 + gapw - sx1;
            }
            if(r.flags & stretchdown)
            {
                sy0 = y0;
                sy1 = y1;
            }
            else if(y0 >= sy1)
            {
                top += sy0 + gaph - sy1;
                bottom += sy0 + gaph - sy1;
            }
            auto down = [&](int ax1, int ax2, int tx1, int tx2) {
                auto quad = [&](int ay1, int ay2, int ty1, int ty2) {
                    skinquad(x + ax1, y + ay1, x + ax2, y + ay2, tx1 / 1024.0f, ty1 / 512.0f, tx2 / 1024.0f, ty2 / 512.0f);
                };
                if(r.flags & stretchdown) tile(top, y0, y1, gaph, quad);
                else quad(top, bottom, y0, y1);
            };
            if(r.flags & stretchacross) tile(left, x0, x1, gapw, down);
            else down(left, right, x0, x1);
        }
        if(!batchopen) break;
        othertris += endimmediate();
        batchopen = false;
    }
    if(passes > 1) glDepthFunc(GL_ALWAYS);
}

void drawskinbox(int x1, int y1, int x2, int y2)
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    pushhudmatrix();
    float f = FONTH * 4 / 512.0f;
    int w = int((x2 - x1) * f), h = int((y2 - y1) * f);
    matrixtranslate(hudmatrix, vec3f(float(x1), float(y1), 0));
    hudmatrix.a *= (x2 - x1) / float(w + 116);
    hudmatrix.b *= (y2 - y1) / float(h + 104);
    flushhudmatrix();
    const vec3f white(1, 1, 1);
    drawskin(-44, -172, w, h, 0, 9, 1, white, 0.6f);
    drawskin(-428, -172, w, 0, 9, 1, 1, white, 0.6f);
    pophudmatrix();
}
