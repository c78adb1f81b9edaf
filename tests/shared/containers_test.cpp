/*
 * Exercises a growing array, a chained hash table, small value helpers and an in-place sort. The
 * array tests fix exact capacities and show when storage stays put, while the hash tests use
 * element types made to expose construction, node reuse and colliding keys. The sort is compared
 * with std::sort on several input shapes, then run with comparators that give contradictory
 * answers, where only the set of elements can be checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "shared/containers.h"

TEST(growarray, growthsteps)
{
    growarray<int> a;
    std::vector<int> caps;
    for(int i = 0; i < 41; i++)
    {
        a.add(i);
        if(caps.empty() || caps.back() != a.capacity) caps.push_back(a.capacity);
    }
    // The first add gives room for 8, and each growth adds half, rounded down: 27 + 13 is 40, and
    // the 41st element takes that to 60.
    EXPECT_EQ(caps, (std::vector<int>{8, 12, 18, 27, 40, 60}));
    for(int i = 0; i < 41; i++) ASSERT_EQ(a[i], i);

    growarray<int> b;
    b.reserve(100);
    EXPECT_EQ(b.capacity, 100);
    EXPECT_EQ(b.length, 0);
    growarray<int> c;
    c.add(1);
    int *before = c.buf;
    // A request that already fits must leave the storage alone, so pointers into the array stay
    // valid.
    c.reserve(5);
    EXPECT_EQ(c.capacity, 8);
    EXPECT_EQ(c.buf, before);
}

TEST(growarray, bytesremovalandorder)
{
    growarray<uchar> bytes;
    const uchar data[3] = {1, 2, 3};
    bytes.putbytes(data, 3);
    bytes.addushort(0x1234);
    EXPECT_EQ(bytes.length, 5);
    // The 16-bit value is stored low byte first.
    EXPECT_EQ(bytes[3], 0x34);
    EXPECT_EQ(bytes[4], 0x12);

    int x, y;
    growarray<int *> ptrs;
    for(int *p : {&x, &y, &x, &y, &x}) ptrs.add(p);
    // All three copies of &x go in one call, and the remaining elements close up.
    ptrs.removevalue(&x);
    ASSERT_EQ(ptrs.length, 2);
    EXPECT_EQ(ptrs[0], &y);
    EXPECT_EQ(ptrs[1], &y);
    ptrs.removevalue(&x); // absent: nothing happens
    EXPECT_EQ(ptrs.length, 2);

    growarray<int> v;
    for(int i = 0; i < 5; i++) v.add(i);
    // Removal returns the element and shifts the rest down in order: 0 2 3 4, before 9 goes in
    // front.
    EXPECT_EQ(v.remove(1), 1);
    v.insert(0, 9);
    EXPECT_EQ(std::vector<int>(v.begin(), v.end()), (std::vector<int>{9, 0, 2, 3, 4}));
    v.setlength(2);
    EXPECT_EQ(v.length, 2);
    // Shrinking the length keeps the storage; only destroy gives it back.
    EXPECT_GE(v.capacity, 5);
    v.destroy();
    EXPECT_EQ(v.buf, nullptr);
    EXPECT_EQ(v.capacity, 0);
}

namespace
{
    struct named
    {
        const char *key = nullptr;
        int value = 0;
    };
    // Counts its living instances, which shows when the table constructs and destroys its
    // elements.
    struct counted
    {
        static int live;
        const char *key = nullptr;
        counted() { live++; }
        ~counted() { live--; }
    };
    int counted::live = 0;

    struct triple
    {
        uint a, b, c;
        bool operator==(const triple &o) const { return a == o.a && b == o.b && c == o.c; }
    };
    struct triplehash
    {
        uint operator()(const triple &t) const { return t.a ^ t.b ^ t.c; }
    };
    struct tripleequal
    {
        bool operator()(const triple &x, const triple &y) const { return x == y; }
    };
    struct weld
    {
        triple key;
        int index;
    };
}

TEST(chainedhash, keysbucketsandchunks)
{
    // Bytes from 0x80 on enter the hash sign-extended.
    uint expect = 5381;
    expect = (expect * 33) ^ uint('a');
    // 0x80 is -128 as a signed char, so it enters the hash as 0xFFFFFF80, not as 0x80.
    expect = (expect * 33) ^ uint(-128);
    expect = (expect * 33) ^ uint(-1);
    EXPECT_EQ(hashstring("a\x80\xff"), expect);
    EXPECT_NE(hashstring("\x80"), (5381u * 33) ^ 0x80u);

    chainedhash<counted> table(512);
    // Each key needs a buffer of its own that stays unchanged, since the elements hold their key
    // as a plain pointer.
    static char names[65][16];
    // 65 entries are one more than a chunk holds, which forces a second one.
    for(int i = 0; i < 65; i++)
    {
        snprintf(names[i], sizeof(names[i]), "k%d", i);
        table.access(names[i]);
    }
    EXPECT_EQ(table.count, 65);
    EXPECT_EQ(counted::live, 128); // exactly two chunks of 64 constructed nodes
    int seen = 0;
    for(auto &e : table) { (void)e; seen++; }
    EXPECT_EQ(seen, 65);
    EXPECT_EQ(&table.access("k3"), table.find("k3")); // never inserted twice
    EXPECT_EQ(table.count, 65);
    table.clear();
    EXPECT_EQ(counted::live, 0);
    EXPECT_EQ(table.find("k3"), nullptr);
}

TEST(chainedhash, newestfirstremovalandcustomkeys)
{
    chainedhash<named> table(1); // one bucket: every key in one chain
    table.access("old").value = 1;
    table.access("new").value = 2;
    // A new entry goes to the front of its chain, so iteration meets it first.
    EXPECT_EQ(table.begin()->value, 2);
    EXPECT_TRUE(table.remove("new"));
    EXPECT_FALSE(table.remove("new"));
    EXPECT_EQ(table.count, 1);
    EXPECT_EQ(table.find("old")->value, 1);
    named &again = table.access("again"); // reuses the freed node
    // The reused node held 2 before, so its value must have been reset.
    EXPECT_EQ(again.value, 0);

    chainedhash<weld, triple, triplehash, tripleequal> welds(1024);
    welds.access({1, 2, 3}).index = 7;
    EXPECT_EQ(welds.bucketof({1, 2, 3}), (1u ^ 2u ^ 3u) & 1023u);
    ASSERT_NE(welds.find({1, 2, 3}), nullptr);
    EXPECT_EQ(welds.find({1, 2, 3})->index, 7);
    // This key has the same hash as {1, 2, 3}, namely 0, so only the equality test can tell the
    // two apart.
    EXPECT_EQ(welds.find({3, 2, 1}), nullptr);
}

TEST(helpers, clampminmax)
{
    // With the bounds the wrong way round, the lower bound wins: 5 is first cut to 0, then raised
    // to 10.
    EXPECT_EQ(clampvalue(5, 10, 0), 10);
    EXPECT_EQ(clampvalue(5, 0, 10), 5);
    EXPECT_EQ(clampvalue(-3.5f, -1.0f, 1.0f), -1.0f);
    EXPECT_EQ(minimum(2u, 3u), 2u);
    EXPECT_EQ(maximum<long long>(-2, -3), -2);
    int a = 1, b = 2;
    swapvalues(a, b);
    EXPECT_EQ(a * 10 + b, 21);
}

TEST(sortrange, matchesstdsort)
{
    std::mt19937 rng(12345);
    for(int n : {0, 1, 2, 10, 11, 12, 100, 5000})
    {
        for(int shape = 0; shape < 4; shape++)
        {
            std::vector<int> v(n);
            for(int i = 0; i < n; i++)
            {
                // The shapes are random, ascending, descending and all equal; the ordered and
                // equal ones are the classic hard inputs for a quicksort.
                switch(shape)
                {
                    case 0: v[i] = int(rng() % 1000); break;
                    case 1: v[i] = i; break;
                    case 2: v[i] = n - i; break;
                    default: v[i] = 7; break;
                }
            }
            std::vector<int> expect = v;
            std::sort(expect.begin(), expect.end());
            sortrange(v.data(), v.data() + n);
            ASSERT_EQ(v, expect) << "n=" << n << " shape=" << shape;
        }
    }
}

TEST(sortrange, emptyarraywithoutstorage)
{
    // An array that never held anything has no storage: its range is null to null.
    growarray<int> none;
    sortrange(none.buf, none.buf + none.length);
    sortrange(none.buf, none.buf + none.length, [](int a, int b) { return a > b; });
    EXPECT_EQ(none.buf, nullptr);
}

TEST(sortrange, brokencomparatorstaysinrange)
{
    // Not a strict weak order: the result order is unspecified, but every
    // element must still be there (and the sanitizer build sees no overrun).
    std::mt19937 rng(7);
    for(int n : {11, 50, 1000})
    {
        std::vector<int> v(n);
        for(int i = 0; i < n; i++) v[i] = int(rng() % 100);
        // Sorting both sides afterwards compares the contents and ignores the order, so a lost or
        // duplicated element still shows.
        std::vector<int> sorted = v;
        std::sort(sorted.begin(), sorted.end());
        sortrange(v.data(), v.data() + n, [](int, int) { return true; });
        std::sort(v.begin(), v.end());
        EXPECT_EQ(v, sorted);
        // This comparator can answer differently for the same pair, so the sort cannot rely on any
        // earlier answer.
        sortrange(v.data(), v.data() + n, [&rng](int, int) { return rng() & 1; });
        std::sort(v.begin(), v.end());
        EXPECT_EQ(v, sorted);
    }
}
