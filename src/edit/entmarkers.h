// Line markers that edit mode draws at entities: rings about an axis and
// arrows. The caller has the world's matrices and a colour set; the
// primitives go through the immediate-mode layer and count their vertices
// in the frame's `extraverts`. Main thread only.
#pragma once

struct vec3f;
struct worldent;

// A ring of 15 points about the entity's position across axis k (0 x, 1 y,
// 2 z: a horizontal ring); nothing for a radius of 0 or less.
void drawaxisring(const worldent &e, float radius, int axis);
// Rings about all three axes; nothing for a radius of 0 or less.
void drawentsphere(const worldent &e, float radius);
// A cone from the apex entity along unit u: 8 lines to a rim at distance
// radius, half-angle in degrees, then the rim; nothing for radius 0 or less.
void drawspotcone(const worldent &apex, const vec3f &u, float radius, float angle);
// The 12 edges of the box o..o + s as 24 vertices of the caller's GL_LINES
// batch.
void drawentbox(const vec3f &o, const vec3f &s);
// A line from the entity along the unit direction u, length `length`, with a
// small four-sided head at its tip; nothing for a length of 0 or less.
void drawentarrow(const worldent &e, const vec3f &u, float length);
