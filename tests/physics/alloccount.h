// Counts the program's heap allocations (malloc, calloc, realloc and every
// operator new that goes through them), so tests can show that a stretch of
// code allocates nothing. Under AddressSanitizer its allocator hooks count;
// otherwise the test program puts its own malloc in front of the C library's.
//
// One test file per program defines ALLOCCOUNT_DEFINE before including this.
#pragma once

#include <atomic>
#include <cstddef>

long heapallocations();

#ifdef ALLOCCOUNT_DEFINE
static std::atomic<long> allocationcount{0};

long heapallocations() { return allocationcount.load(); }

#ifdef __SANITIZE_ADDRESS__
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallochook)(const volatile void *, size_t),
                                                         void (*freehook)(const volatile void *));
static void countmalloc(const volatile void *, size_t) { allocationcount++; }
static void countfree(const volatile void *) {}
static const int allocationhooks = __sanitizer_install_malloc_and_free_hooks(countmalloc, countfree);
#else
extern "C"
{
    void *__libc_malloc(size_t size);
    void *__libc_calloc(size_t count, size_t size);
    void *__libc_realloc(void *p, size_t size);
    void __libc_free(void *p);

    void *malloc(size_t size)
    {
        allocationcount++;
        return __libc_malloc(size);
    }
    void *calloc(size_t count, size_t size)
    {
        allocationcount++;
        return __libc_calloc(count, size);
    }
    void *realloc(void *p, size_t size)
    {
        allocationcount++;
        return __libc_realloc(p, size);
    }
    void free(void *p) { __libc_free(p); }
}
#endif
#endif
