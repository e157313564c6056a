// The world's doubly linked lists (lights, queued images, shades, effects): each record
// has prev/next, each list a first/last pair of globals.
#pragma once

#include "trv_vars.h"

TRV_BEGIN

template <class T>
void ListAppend(T* e, T*& first, T*& last) {
    e->prev = last;
    e->next = nullptr;
    if (last)
        last->next = e;
    else
        first = e;
    last = e;
}

// Unlinks e, keeping its record.
template <class T>
void ListUnlink(T* e, T*& first, T*& last) {
    if (e->prev)
        e->prev->next = e->next;
    else
        first = e->next;
    if (e->next)
        e->next->prev = e->prev;
    else
        last = e->prev;
}

// Unlinks e and releases its record.
template <class T>
void ListErase(T* e, T*& first, T*& last) {
    ListUnlink(e, first, last);
    delete e;
}

TRV_END
