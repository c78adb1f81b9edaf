/*
 * Checks that bounded formatting, copying and appending cut at the buffer's size yet still end in
 * a null, and that duplicated strings belong to the caller until deletearray frees them and clears
 * the pointer.
 */
#include <gtest/gtest.h>

#include <string>

#include "shared/strings.h"

TEST(strings, formatcutsat259)
{
    std::string longtext(300, 'x');
    fixedstring buf;
    // The fill clears out stray zeros, so the length check below holds only if formatfixed writes
    // the terminator itself.
    memset(buf, 'q', sizeof(buf));
    EXPECT_LT(formatfixed(buf, "%s", longtext.c_str()), 0);
    EXPECT_EQ(strlen(buf), 259u);
    EXPECT_EQ(buf[259], '\0');
    EXPECT_EQ(formatfixed(buf, "%d-%s", 42, "ok"), 5);
    EXPECT_STREQ(buf, "42-ok");

    char small[4];
    EXPECT_LT(formatbounded(small, sizeof(small), "%s", "abcdef"), 0);
    EXPECT_STREQ(small, "abc");
    char one[1];
    formatbounded(one, 1, "x");
    EXPECT_EQ(one[0], '\0');
}

TEST(strings, copyandappend)
{
    fixedstring buf;
    copybounded(buf, "");
    EXPECT_EQ(buf[0], '\0');
    std::string longtext(400, 'y');
    copybounded(buf, longtext.c_str());
    EXPECT_EQ(strlen(buf), 259u);
    char tiny[3];
    // Size 3 counts the terminator, so two characters of "hello" remain.
    copybounded(tiny, "hello", sizeof(tiny));
    EXPECT_STREQ(tiny, "he");

    char dst[12];
    copybounded(dst, "123456789", sizeof(dst));
    // size 10 with 9 characters held: no room, unchanged, the destination itself.
    EXPECT_EQ(appendbounded(dst, "abc", 10), dst);
    EXPECT_STREQ(dst, "123456789");
    // size 12: two characters fit, the result points at the old end.
    EXPECT_EQ(appendbounded(dst, "abc", 12), dst + 9);
    EXPECT_STREQ(dst, "123456789ab");
}

TEST(strings, ownedcopies)
{
    char *empty = dupstring("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], '\0');
    deletearray(empty);
    EXPECT_EQ(empty, nullptr);
    deletearray(empty); // null: nothing

    char *part = dupstringn("abcdef", 3);
    EXPECT_STREQ(part, "abc");
    deletearray(part);
    // The count is an upper limit: copying stops at the source's own end, after two characters.
    char *whole = dupstringn("ab", 10);
    EXPECT_STREQ(whole, "ab");
    deletearray(whole);
}
