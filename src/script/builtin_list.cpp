// Builtins: list commands. Lists are parsed afresh by parselistitem each time;
// commands that hand elements to scripts give their content, commands that
// build new lists copy the quoted form so that quoting survives.
#include "script/builtinlocal.h"
#include "script/scriptlocal.h"

namespace
{
    void addquoted(growarray<char> &out, const char *qstart, const char *qend)
    {
        if(out.length) out.add(' ');
        out.putbytes(qstart, int(qend - qstart));
    }

    // The walk shared by the loops over a list: `step` gets each element
    // after the variable holds its content and returns false to stop.
    template<class F> void eachelement(ident &id, const char *list, F step)
    {
        loopvariable var(id);
        const char *start, *end, *qstart, *qend;
        for(const char *p = list; !scriptstopping() && parselistitem(p, start, end, qstart, qend);)
        {
            var.setstring(dupstringn(start, size_t(end - start)));
            if(!step(qstart, qend)) break;
        }
    }

    void looplistconcat(ident *id, const char *list, codeword *body, bool spaced)
    {
        if(id->kind != kindalias) return;
        growarray<char> text;
        bool first = true;
        eachelement(*id, list, [&](const char *, const char *) {
            appendbodyresult(text, body, spaced, first);
            return true;
        });
        returnbuffer(text);
    }

    struct sortitem
    {
        const char *content;   // terminated in place inside the copy
        const char *qstart;    // the quoted form in the list as given
        int qlen;
    };

    // The alias holds a text it does not own; what the compare code stored
    // there meanwhile is freed.
    void setborrowed(ident &id, const char *text)
    {
        if(id.valtype == valstring) freevaluestring(id.val.s);
        id.val.s = const_cast<char *>(text);
        id.valtype = valliteral;
        if(id.code)
        {
            releasecode(id.code);
            id.code = nullptr;
        }
    }
}

ICOMMAND(listlen, "s", (char *list), returnint(listlength(list)));

// at list i j ...: element i, then element j counted from that element's
// content on, and so on; with no index the list itself.
ICOMMAND(at, "si1V", (scriptvalue *args, int n), {
    if(n < 1) return;
    const char *start = valuestr(args[0]), *end = start + strlen(start);
    for(int i = 1; i < n; i++)
    {
        const char *p = start;
        int pos = valueint(args[i]);
        for(; pos > 0; pos--) if(!parselistitem(p)) break;
        if(pos > 0 || !parselistitem(p, start, end)) start = end = "";
    }
    returnstring(dupstringn(start, size_t(end - start)));
});

ICOMMAND(sublist, "siiN", (char *list, int *skip, int *count, int *numargs), {
    const char *p = list;
    int offset = maximum(*skip, 0);
    for(int i = 0; i < offset; i++) if(!parselistitem(p)) break;
    if(*numargs < 3)
    {
        if(offset > 0) skiplistseparators(p);
        returncopy(p);
        return;
    }
    int len = maximum(*count, 0);
    const char *first = p, *last = p, *start, *end, *qstart;
    if(len > 0 && parselistitem(p, start, end, first, last))
    {
        while(--len > 0 && parselistitem(p, start, end, qstart, last)) {}
    }
    returnstring(dupstringn(first, size_t(last - first)));
});

ICOMMAND(indexof, "ss", (char *list, char *text), returnint(listincludes(list, text, int(strlen(text)))));

ICOMMAND(listdel, "ss", (char *list, char *remove), {
    growarray<char> out;
    const char *start, *end, *qstart, *qend;
    for(const char *p = list; parselistitem(p, start, end, qstart, qend);)
    {
        if(listincludes(remove, start, int(end - start)) < 0) addquoted(out, qstart, qend);
    }
    returnbuffer(out);
});

// listsplice list insert skip count: the first skip elements as written, the
// insert, then the list after the count elements that follow.
ICOMMAND(listsplice, "ssii", (char *list, char *insert, int *skip, int *count), {
    int offset = maximum(*skip, 0), len = maximum(*count, 0);
    const char *p = list, *start, *end, *qstart, *qend = list;
    for(int i = 0; i < offset; i++) if(!parselistitem(p, start, end, qstart, qend)) break;
    growarray<char> out;
    out.putbytes(list, int(qend - list));
    if(*insert)
    {
        if(out.length) out.add(' ');
        out.putbytes(insert, int(strlen(insert)));
    }
    for(int i = 0; i < len; i++) if(!parselistitem(p)) break;
    skiplistseparators(p);
    if(*p && *p != ')' && *p != ']')
    {
        if(out.length) out.add(' ');
        out.putbytes(p, int(strlen(p)));
    }
    returnbuffer(out);
});

// prettylist list conjunction: "a, b, and c", "a and b", "a, b, c".
ICOMMAND(prettylist, "ss", (char *list, char *conj), {
    growarray<char> out;
    int len = listlength(list), n = 0, conjlen = int(strlen(conj));
    const char *start, *end;
    for(const char *p = list; parselistitem(p, start, end); n++)
    {
        out.putbytes(start, int(end - start));
        if(n + 1 >= len) continue;
        if(len > 2 || !conjlen) out.add(',');
        if(n + 2 == len && conjlen)
        {
            out.add(' ');
            out.putbytes(conj, conjlen);
        }
        out.add(' ');
    }
    returnbuffer(out);
});

ICOMMAND(looplist, "rse", (ident *id, char *list, codeword *body), {
    if(id->kind != kindalias) return;
    eachelement(*id, list, [body](const char *, const char *) { runforeffect(body); return true; });
});

ICOMMAND(listfind, "rse", (ident *id, char *list, codeword *body), {
    int found = -1;
    if(id->kind == kindalias)
    {
        int n = 0;
        eachelement(*id, list, [&](const char *, const char *) {
            if(runcodebool(body))
            {
                found = n;
                return false;
            }
            n++;
            return true;
        });
    }
    returnint(found);
});

ICOMMAND(listfilter, "rse", (ident *id, char *list, codeword *body), {
    if(id->kind != kindalias) return;
    growarray<char> out;
    eachelement(*id, list, [&](const char *qstart, const char *qend) {
        if(runcodebool(body)) addquoted(out, qstart, qend);
        return true;
    });
    returnbuffer(out);
});

ICOMMAND(looplistconcat, "rse", (ident *id, char *list, codeword *body), looplistconcat(id, list, body, true));
ICOMMAND(looplistconcatword, "rse", (ident *id, char *list, codeword *body), looplistconcat(id, list, body, false));

// sortlist list x y compare: x and y hold the two contents being compared
// (texts borrowed from a copy of the list); the result is the quoted forms in
// sorted order. The sort is bounded, so a compare that is no strict order
// gives some order but never runs off the list.
ICOMMAND(sortlist, "srre", (char *list, ident *x, ident *y, codeword *body), {
    if(x == y || x->kind != kindalias || y->kind != kindalias) return;
    size_t listlen = strlen(list);
    char *copy = dupstringn(list, listlen);
    growarray<sortitem> items;
    const char *start, *end, *qstart, *qend;
    for(const char *p = list; parselistitem(p, start, end, qstart, qend);)
    {
        copy[end - list] = '\0';
        sortitem &item = items.add();
        item.content = copy + (start - list);
        item.qstart = qstart;
        item.qlen = int(qend - qstart);
    }
    scriptvalue none;
    none.setnull();
    savedvalue xentry, yentry;
    pushaliasvalue(*x, none, xentry);
    none.setnull();
    pushaliasvalue(*y, none, yentry);
    sortrange(items.begin(), items.end(), [x, y, body](const sortitem &a, const sortitem &b) {
        setborrowed(*x, a.content);
        setborrowed(*y, b.content);
        return runcodebool(body);
    });
    popaliasvalue(*x);
    popaliasvalue(*y);
    growarray<char> out;
    for(int i = 0; i < items.length; i++)
    {
        if(i) out.add(' ');
        out.putbytes(items[i].qstart, items[i].qlen);
    }
    delete[] copy;
    returnbuffer(out);
});
