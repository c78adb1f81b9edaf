/*
 * Draws through the immediate-mode layer and reads the window back to see what arrived. A drawing
 * test clears, binds the plain hud shader, defines a vertex format, opens a batch, writes the
 * attributes of each vertex in the order of the format and closes the batch with endimmediate,
 * which returns the number of vertices. Batches follow each other in one shared buffer, so several
 * tests draw a first batch merely to make the next one start further on. The format stays defined
 * until a new one replaces it, and disableattribs ends the drawing.
 */
#include "glcontext.h"

#include "gl/gl_local.h"

namespace
{
    // The hud shader with an identity matrix and a white texture on unit 0,
    // so vertex colours reach the screen as they are.
    void bindplainhud()
    {
        static GLuint white = 0;
        // The static name starts at 0, which is not a texture, so the first call creates it. If
        // the context has been replaced since and does not know the name, the texture is made
        // again.
        if(!glIsTexture(white))
        {
            glGenTextures(1, &white);
            glBindTexture(GL_TEXTURE_2D, white);
            const unsigned char texel[4] = {255, 255, 255, 255};
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, white);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        GLOBALPARAMV(hudmatrix, identity, 16);
        bindshader(hudshader);
        flushshaderparams();
    }

    void clear()
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // A vertex in window pixels (centres), coloured.
    void pixelvertex(float x, float y, uchar r, uchar g, uchar b)
    {
        // Adding half a pixel makes whole coordinates mean pixel centres and halves mean pixel
        // edges: x = -0.5 gives -1, the left border, and x = 159.5 gives 0, the middle of the 320
        // pixels. The three attributes must follow the order set in defhudformat.
        attribf(2 * (x + 0.5f) / gltest::width - 1, 2 * (y + 0.5f) / gltest::height - 1, 0);
        attribub(r, g, b, 255);
        attribf(0, 0);
    }

    // One vertex takes 24 bytes: three floats for the position, four colour bytes and two floats
    // for the texture coordinate.
    void defhudformat()
    {
        defvertex(3);
        defcolor(4, GL_UNSIGNED_BYTE);
        deftexcoord0(2);
    }

    void expectpixel(int x, int y, int r, int g, int b, const char *what)
    {
        unsigned char p[4];
        gltest::readpixel(x, y, p);
        EXPECT_EQ(int(p[0]), r) << what << " at " << x << "," << y;
        EXPECT_EQ(int(p[1]), g) << what << " at " << x << "," << y;
        EXPECT_EQ(int(p[2]), b) << what << " at " << x << "," << y;
    }

    // Counts each pixel with a colour channel above zero once, however often it was drawn over;
    // alpha is ignored because the clear sets it to opaque.
    int countlit()
    {
        std::vector<unsigned char> pixels(gltest::width * gltest::height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, gltest::width, gltest::height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        int lit = 0;
        for(size_t i = 0; i < pixels.size(); i += 4) if(pixels[i] || pixels[i + 1] || pixels[i + 2]) lit++;
        return lit;
    }
}

TEST(Immediate, TriangleThroughTheHudShader)
{
    REQUIRE_GL();
    clear();
    bindplainhud();
    defhudformat();
    beginimmediate(GL_TRIANGLES, 3);
    // The corners lie outside the window on purpose. The slanted edge passes x = 10 at about y =
    // 111 and x = 300 at about y = 7, so (10, 10) is covered and (300, 230) is not.
    pixelvertex(-100, -100, 255, 0, 0);
    pixelvertex(600, -100, 255, 0, 0);
    pixelvertex(-100, 150, 255, 0, 0);
    EXPECT_EQ(endimmediate(), 3);
    expectpixel(10, 10, 255, 0, 0, "inside");
    expectpixel(300, 230, 0, 0, 0, "outside");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    disableattribs();
}

TEST(Immediate, EmptyBatchDrawsNothing)
{
    REQUIRE_GL();
    defhudformat();
    beginimmediate(GL_TRIANGLES, 30);
    EXPECT_EQ(endimmediate(), 0);
    beginprim(GL_TRIANGLES);
    EXPECT_EQ(endimmediate(), 0);
    EXPECT_EQ(immediatebuf.position, 0);
    // A batch opened without a vertex count has the whole 4 MiB buffer as its room.
    EXPECT_EQ(immediatebuf.size, 0x400000);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(Immediate, ConsecutiveQuadBatches)
{
    REQUIRE_GL();
    clear();
    bindplainhud();
    defhudformat();
    // Three batches in one format: starts at vertex 0, 4 (reused pointers)
    // and then after a triangle batch of 3 vertices (not a multiple of 4).
    struct { int x; uchar g; } quads[] = {{10, 255}, {40, 128}};
    for(auto &q : quads)
    {
        beginprim(GL_QUADS);
        // The corners sit on pixel edges, so the first quad fills exactly the pixels 10 to 19 both
        // ways and the second 40 to 49 across; x = 30 stays black between them.
        pixelvertex(q.x - 0.5f, 9.5f, 0, q.g, 0);
        pixelvertex(q.x + 9.5f, 9.5f, 0, q.g, 0);
        pixelvertex(q.x + 9.5f, 19.5f, 0, q.g, 0);
        pixelvertex(q.x - 0.5f, 19.5f, 0, q.g, 0);
        EXPECT_EQ(endimmediate(), 4);
    }
    beginprim(GL_TRIANGLES);
    // Black on black leaves no trace; the batch is there to move the next start to vertex 4 + 4 +
    // 3 = 11.
    pixelvertex(200, 200, 0, 0, 0);
    pixelvertex(201, 200, 0, 0, 0);
    pixelvertex(200, 201, 0, 0, 0);
    endimmediate();
    beginprim(GL_QUADS);
    pixelvertex(69.5f, 9.5f, 0, 0, 255);
    pixelvertex(79.5f, 9.5f, 0, 0, 255);
    pixelvertex(79.5f, 19.5f, 0, 0, 255);
    pixelvertex(69.5f, 19.5f, 0, 0, 255);
    EXPECT_EQ(endimmediate(), 4);
    expectpixel(14, 14, 0, 255, 0, "first quad");
    expectpixel(44, 14, 0, 128, 0, "second quad");
    expectpixel(74, 14, 0, 0, 255, "quad after an odd batch");
    expectpixel(30, 14, 0, 0, 0, "between");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    disableattribs();
}

TEST(Immediate, QuadLimitPerBatch)
{
    REQUIRE_GL();
    clear();
    bindplainhud();
    defhudformat();
    beginprim(GL_QUADS);
    // One quad more than the 0x4000 whose 65536 vertices a 16-bit index can reach.
    const int total = 0x4001;
    for(int q = 0; q < total; q++)
    {
        // Each quad covers one pixel of its own, filling rows of 320 from the bottom, so the
        // number of lit pixels equals the number of quads drawn. The last one, q = 16384, lands at
        // x = 64, y = 51.
        float x = float(q % gltest::width), y = float(q / gltest::width);
        pixelvertex(x - 0.5f, y - 0.5f, 255, 255, 255);
        pixelvertex(x + 0.5f, y - 0.5f, 255, 255, 255);
        pixelvertex(x + 0.5f, y + 0.5f, 255, 255, 255);
        pixelvertex(x - 0.5f, y + 0.5f, 255, 255, 255);
    }
    // The return value counts the vertices written, even when the last quad is not drawn.
    EXPECT_EQ(endimmediate(), total * 4);
    // The shared 16-bit index buffer holds 0x4000 quads; below GL 3.0 quads
    // are drawn natively and all of them appear.
    EXPECT_EQ(countlit(), glversion >= 300 ? 0x4000 : total);
    disableattribs();
}

TEST(Immediate, FullBufferDrawsWholeVerticesOnly)
{
    REQUIRE_GL();
    clear();
    bindplainhud();
    // 20-byte vertices: the 4 MiB buffer ends 4 bytes into a vertex.
    defvertex(3);
    defcolor(4, GL_UNSIGNED_BYTE);
    defineattrib(attribtexcoord0, 1, 'f');
    EXPECT_EQ(immediatevertexsize(), 20);
    // 4194304 / 20 gives 209715 whole vertices with 4 bytes left over.
    const int fits = 0x400000 / 20;
    beginprim(GL_POINTS);
    // Runs once more than fits, so the last vertex is cut off by the end of the buffer. The points
    // lie outside the clip volume and light no pixel.
    for(int i = 0; i <= fits; i++)
    {
        attribf(-2, -2, 0);
        attribub(255, 255, 255, 255);
        attribf(0);
    }
    // Writing stops at the end of the buffer: the position includes the 4 bytes of the cut vertex,
    // while endimmediate counts whole vertices only.
    EXPECT_EQ(immediatebuf.position, 0x400000);
    EXPECT_EQ(endimmediate(), fits);
    // The next batch in the same format starts on a whole vertex.
    beginprim(GL_TRIANGLES);
    attribf(-1, -1, 0); attribub(255, 0, 255, 255); attribf(0);
    attribf(1, -1, 0); attribub(255, 0, 255, 255); attribf(0);
    attribf(-1, 1, 0); attribub(255, 0, 255, 255); attribf(0);
    EXPECT_EQ(endimmediate(), 3);
    expectpixel(5, 5, 255, 0, 255, "triangle after a full batch");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    disableattribs();
}

TEST(Immediate, MultiDrawRanges)
{
    REQUIRE_GL();
    clear();
    bindplainhud();
    defhudformat();
    // A first batch so the multi-draw batch starts at a non-zero vertex.
    beginprim(GL_TRIANGLES);
    pixelvertex(300, 230, 0, 0, 0);
    pixelvertex(301, 230, 0, 0, 0);
    pixelvertex(300, 231, 0, 0, 0);
    endimmediate();
    beginprim(GL_TRIANGLES);
    const int xs[3] = {10, 60, 110};
    for(int x : xs)
    {
        pixelvertex(float(x), 10, 255, 255, 0);
        pixelvertex(float(x + 30), 10, 255, 255, 0);
        pixelvertex(float(x), 40, 255, 255, 0);
        // Closes the range of the three vertices just written. The ranges still belong to one
        // batch, so endimmediate reports all 9 vertices.
        markmultidraw();
    }
    EXPECT_EQ(endimmediate(), 9);
    for(int x : xs) expectpixel(x + 3, 13, 255, 255, 0, "range");
    expectpixel(50, 13, 0, 0, 0, "between ranges");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    disableattribs();
}

TEST(Immediate, DefineAttribTypes)
{
    // Only sizes are checked, so no context is asked for. Defining the vertex attribute starts a
    // new format, while other attributes add to it: 3 bytes, then nothing for the unknown type
    // 'x', then 3 shorts make 9. The second vertex definition drops those and leaves 2 doubles, 16
    // bytes.
    defineattrib(attribvertex, 3, 'b');
    EXPECT_EQ(immediatevertexsize(), 3);
    defineattrib(attribcolor, 4, 'x');
    EXPECT_EQ(immediatevertexsize(), 3);
    defineattrib(attribnormal, 3, GL_SHORT);
    EXPECT_EQ(immediatevertexsize(), 9);
    defineattrib(attribvertex, 2, 'd');
    EXPECT_EQ(immediatevertexsize(), 16);
}

TEST(Immediate, UploadsWithoutMappedRanges)
{
    REQUIRE_GL();
    // The work-around path: vertices stay in client memory and are uploaded
    // with glBufferSubData, also for batches opened with a vertex count.
    int old = intel_mapbufferrange_bug;
    // Must be set before a batch is opened, since the size check right after opening already
    // depends on it.
    intel_mapbufferrange_bug = 1;
    for(int pass = 0; pass < 2; pass++)
    {
        clear();
        bindplainhud();
        defhudformat();
        // Each pass has its own shade, so a triangle left over from the first pass cannot satisfy
        // the second.
        uchar blue = pass ? 255 : 128;
        if(pass) beginimmediate(GL_TRIANGLES, 3);
        else beginprim(GL_TRIANGLES);
        // On this path the room is the full buffer even when a vertex count was given.
        EXPECT_EQ(immediatebuf.size, 0x400000);
        pixelvertex(-100, -100, 0, 0, blue);
        pixelvertex(600, -100, 0, 0, blue);
        pixelvertex(-100, 150, 0, 0, blue);
        EXPECT_EQ(endimmediate(), 3);
        expectpixel(10, 10, 0, 0, blue, "uploaded triangle");
    }
    intel_mapbufferrange_bug = old;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    disableattribs();
}
