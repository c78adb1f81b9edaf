// Bounded text helpers.
//
// Text inside the program is NUL-terminated 8-bit text in the game character
// set. Short-lived text lives in `fixedstring` buffers (259 characters and a
// terminator); every copy, append and formatted print into a fixed buffer is cut
// at its size and always terminated, never overrun. Long-lived names are owned
// copies made with `dupstring` and released with `deletearray`.
#pragma once

#include <cstdarg>
#include <cstddef>

enum { fixedstringsize = 260 };
typedef char fixedstring[fixedstringsize];

// A new heap copy of the text (strlen + 1 bytes) owned by the caller; running
// out of memory ends the program.
char *dupstring(const char *text);
// A new heap copy of at most n bytes of the text, terminated.
char *dupstringn(const char *text, size_t n);

// Frees storage from dupstring (or any new[]) and clears the pointer; does
// nothing for null.
template<class T> inline void deletearray(T *&p)
{
    delete[] p;
    p = nullptr;
}

// Copies min(strlen(text), size - 1) bytes and terminates. Returns dst.
char *copybounded(char *dst, const char *text, size_t size = fixedstringsize);

// Appends as much of the text as fits in size, terminated. Returns the first
// appended byte, or dst itself when there was no room for even one character.
char *appendbounded(char *dst, const char *text, size_t size = fixedstringsize);

// printf into a fixed or caller buffer; the last byte is always NUL. Return the
// character count, or a negative value when the text was cut.
int formatfixed(fixedstring dst, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int formatbounded(char *dst, size_t size, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
int vformatbounded(char *dst, const char *fmt, va_list args, size_t size);
