// Containers used by every subsystem.
//
// `growarray` is a growable array of plain elements: {element pointer, capacity,
// length}. It grows to max(8, needed) on first use and then by half again until
// the needed count fits; elements move by plain byte copy, so element types must
// be trivially relocatable (no self-pointers). Indexing is unchecked.
//
// `chainedhash` is a hash table with a fixed power-of-two bucket count, chained
// buckets and nodes pooled in chunks of 64 with a free list. The element type
// begins with its key (a member named `key`); string keys use the h*33^c hash.
//
// Both belong to one thread (the main thread unless the owner says otherwise).
// An allocation failure ends the program at once: callers never check.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

typedef unsigned char uchar;
typedef unsigned short ushort;
typedef unsigned int uint;

// Allocation that never returns null: the program cannot go on without memory.
inline void *allocorexit(size_t size)
{
    void *p = malloc(size ? size : 1);
    if(!p) abort();
    return p;
}

template<class T> inline T minimum(T a, T b) { return a < b ? a : b; }
template<class T> inline T maximum(T a, T b) { return b < a ? a : b; }
// Limited to hi first, then raised to lo: when lo > hi the result is lo.
template<class T> inline T clampvalue(T x, T lo, T hi) { return maximum(minimum(x, hi), lo); }
template<class T> inline void swapvalues(T &a, T &b) { T t = a; a = b; b = t; }

// In-place quicksort by the strict comparison `less` (median-of-three pivot,
// insertion sort at 10 elements or fewer). Not stable. The partition scans are
// bounded by the range, so a comparator that is not a strict weak order (a
// script's comparator, say) gives an unspecified order but never runs off it.
template<class T, class F> void sortrange(T *first, T *last, F less)
{
    while(last - first > 10)
    {
        T *middle = first + (last - first) / 2, *end = last - 1;
        if(less(*middle, *first)) swapvalues(*middle, *first);
        if(less(*end, *first)) swapvalues(*end, *first);
        if(less(*end, *middle)) swapvalues(*end, *middle);
        // The median goes to last - 2, which stops the left scan for a proper
        // order; the explicit bounds only matter for a broken comparator.
        T pivot = *middle;
        *middle = *(last - 2);
        *(last - 2) = pivot;
        T *i = first, *j = last - 2;
        for(;;)
        {
            do ++i; while(i < last - 2 && less(*i, pivot));
            do --j; while(j > first && less(pivot, *j));
            if(i >= j) break;
            swapvalues(*i, *j);
        }
        swapvalues(*i, *(last - 2));
        if(i - first < last - (i + 1))
        {
            sortrange(first, i, less);
            first = i + 1;
        }
        else
        {
            sortrange(i + 1, last, less);
            last = i;
        }
    }
    // An empty array's range may be two null pointers: no arithmetic on them.
    if(last - first < 2) return;
    for(T *i = first + 1; i < last; i++)
    {
        T val = *i;
        T *j = i;
        while(j > first && less(val, *(j - 1)))
        {
            *j = *(j - 1);
            --j;
        }
        *j = val;
    }
}

template<class T> void sortrange(T *first, T *last)
{
    sortrange(first, last, [](const T &a, const T &b) { return a < b; });
}

template<class T> struct growarray
{
    T *buf = nullptr;
    int capacity = 0;
    int length = 0;

    growarray() {}
    growarray(const growarray &o) { *this = o; }
    growarray &operator=(const growarray &o)
    {
        if(this == &o) return *this;
        shrink(0);
        reserve(o.length);
        for(int i = 0; i < o.length; i++) new(&buf[i]) T(o.buf[i]);
        length = o.length;
        return *this;
    }
    ~growarray() { destroy(); }

    void init() { buf = nullptr; capacity = length = 0; }

    // Makes the capacity at least n by the growth rule; the length is unchanged.
    void reserve(int n)
    {
        int newcap = capacity;
        if(newcap <= 0) newcap = maximum(8, n);
        else while(newcap < n) newcap += newcap / 2;
        if(newcap <= capacity) return;
        T *newbuf = static_cast<T *>(allocorexit(size_t(newcap) * sizeof(T)));
        if(length > 0) memcpy(static_cast<void *>(newbuf), static_cast<const void *>(buf), size_t(length) * sizeof(T));
        free(static_cast<void *>(buf));
        buf = newbuf;
        capacity = newcap;
    }
    // Room for n more elements after the last one.
    void reservemore(int n) { if(capacity - length < n) reserve(length + n); }

    T *add(const T &e)
    {
        if(length == capacity) reserve(length + 1);
        new(&buf[length]) T(e);
        return &buf[length++];
    }
    T &add()
    {
        if(length == capacity) reserve(length + 1);
        new(&buf[length]) T();
        return buf[length++];
    }
    T &addbyte(uchar c) { return *add(T(c)); }
    void addushort(ushort v) { addbyte(v & 0xFF); addbyte(v >> 8); }

    // Appends n elements copied byte for byte (byte arrays above all).
    void putbytes(const T *p, int n)
    {
        if(n <= 0) return;
        reservemore(n);
        memcpy(static_cast<void *>(&buf[length]), static_cast<const void *>(p), size_t(n) * sizeof(T));
        length += n;
    }

    T &insert(int i, const T &e)
    {
        add(T());
        for(int p = length - 1; p > i; p--) buf[p] = buf[p - 1];
        buf[i] = e;
        return buf[i];
    }

    // Removes element i and keeps the order of the rest.
    T remove(int i)
    {
        T e = buf[i];
        for(int p = i + 1; p < length; p++) buf[p - 1] = buf[p];
        pop();
        return e;
    }
    // Removes every element equal to v, keeping the order of the others.
    void removevalue(const T &v)
    {
        int kept = 0;
        for(int i = 0; i < length; i++) if(!(buf[i] == v)) buf[kept++] = buf[i];
        shrink(kept);
    }

    T pop() { T e = buf[length - 1]; buf[--length].~T(); return e; }
    T &last() { return buf[length - 1]; }
    const T &last() const { return buf[length - 1]; }
    bool empty() const { return length == 0; }
    bool inrange(int i) const { return i >= 0 && i < length; }
    int find(const T &v) const { for(int i = 0; i < length; i++) if(buf[i] == v) return i; return -1; }

    // Lowers the length (never raises it); the storage stays.
    void shrink(int n)
    {
        if(n < 0) n = 0;
        while(length > n) buf[--length].~T();
    }
    void setlength(int n) { shrink(n); }

    T &operator[](int i) { return buf[i]; }
    const T &operator[](int i) const { return buf[i]; }
    T *begin() { return buf; }
    T *end() { return buf + length; }
    const T *begin() const { return buf; }
    const T *end() const { return buf + length; }

    // Destroys the elements from the last to the first, then frees the buffer.
    void destroy()
    {
        shrink(0);
        free(static_cast<void *>(buf));
        init();
    }
    // For plain elements: forgets them and frees the buffer.
    void destroypod()
    {
        length = 0;
        free(static_cast<void *>(buf));
        init();
    }
};

// The string key hash: h = h*33 XOR c from 5381, each byte taken as a signed
// 8-bit value widened to 32 bits.
inline uint hashstring(const char *key)
{
    uint h = 5381;
    for(const signed char *c = reinterpret_cast<const signed char *>(key); *c; c++) h = (h * 33) ^ uint(int(*c));
    return h;
}

struct stringkeyhash
{
    uint operator()(const char *key) const { return hashstring(key); }
};
struct stringkeyequal
{
    bool operator()(const char *a, const char *b) const { return !strcmp(a, b); }
};
// Plain integer keys hash to themselves.
struct intkeyhash
{
    uint operator()(int key) const { return uint(key); }
};
struct intkeyequal
{
    bool operator()(int a, int b) const { return a == b; }
};

template<class T, class K = const char *, class H = stringkeyhash, class E = stringkeyequal> struct chainedhash
{
    enum { chunksize = 64 };

    struct node
    {
        T elem;
        node *next;
    };
    struct chunk
    {
        node nodes[chunksize];
        chunk *prev;
    };

    uint buckets;
    int count = 0;
    node **table;
    chunk *chunks = nullptr;
    node *unused = nullptr;

    explicit chainedhash(uint bucketcount = 1024) : buckets(bucketcount)
    {
        table = static_cast<node **>(allocorexit(sizeof(node *) * buckets));
        memset(table, 0, sizeof(node *) * buckets);
    }
    chainedhash(const chainedhash &) = delete;
    chainedhash &operator=(const chainedhash &) = delete;
    ~chainedhash()
    {
        freechunks();
        free(table);
    }

    uint bucketof(const K &key) const { return H()(key) & (buckets - 1); }

    // Takes a node from the free list (a new chunk when it is empty) and links it
    // at the head of the bucket's chain: newer elements stand before older ones.
    T *insertnode(uint bucket)
    {
        if(!unused)
        {
            chunk *c = static_cast<chunk *>(allocorexit(sizeof(chunk)));
            for(int i = 0; i < chunksize; i++)
            {
                new(&c->nodes[i].elem) T();
                c->nodes[i].next = i + 1 < chunksize ? &c->nodes[i + 1] : unused;
            }
            c->prev = chunks;
            chunks = c;
            unused = c->nodes;
        }
        node *n = unused;
        unused = n->next;
        n->next = table[bucket];
        table[bucket] = n;
        count++;
        return &n->elem;
    }

    T *find(const K &key) const
    {
        for(node *n = table[bucketof(key)]; n; n = n->next) if(E()(n->elem.key, key)) return &n->elem;
        return nullptr;
    }

    // The element for the key, inserted (with the key stored) when absent.
    T &access(const K &key)
    {
        if(T *e = find(key)) return *e;
        T *e = insertnode(bucketof(key));
        e->key = key;
        return *e;
    }

    // Unlinks the key's node and puts it on the free list, its element reset.
    bool remove(const K &key)
    {
        for(node **p = &table[bucketof(key)]; *p; p = &(*p)->next)
        {
            node *n = *p;
            if(!E()(n->elem.key, key)) continue;
            *p = n->next;
            n->elem.~T();
            new(&n->elem) T();
            n->next = unused;
            unused = n;
            count--;
            return true;
        }
        return false;
    }

    // Empties every bucket and releases the node chunks; the table stays usable.
    void clear()
    {
        memset(table, 0, sizeof(node *) * buckets);
        freechunks();
    }

    struct iterator
    {
        const chainedhash *h;
        uint bucket;
        node *n;
        void settle() { while(!n && ++bucket < h->buckets) n = h->table[bucket]; }
        T &operator*() const { return n->elem; }
        T *operator->() const { return &n->elem; }
        iterator &operator++() { n = n->next; settle(); return *this; }
        bool operator!=(const iterator &o) const { return n != o.n; }
    };
    iterator begin() const
    {
        iterator it{this, 0, buckets ? table[0] : nullptr};
        if(buckets) it.settle();
        return it;
    }
    iterator end() const { return iterator{this, buckets, nullptr}; }

private:
    void freechunks()
    {
        while(chunks)
        {
            chunk *c = chunks;
            chunks = c->prev;
            for(int i = 0; i < chunksize; i++) c->nodes[i].elem.~T();
            free(c);
        }
        unused = nullptr;
        count = 0;
    }
};
