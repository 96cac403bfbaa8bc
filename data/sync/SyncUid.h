#pragma once

#include "Contact.h"

#include <QString>

// The UIDs and card names the sync gives what it sends. A new entry's card
// name is made from its content and its place among entries of the same
// content, so that a sync that failed half-way and runs again sends the
// same card under the same name, where the server refuses a second one
// (its UID is the one an export gives the row, see TableState).
class SyncUid final
{
public:
    SyncUid() = delete;

    // For the `occurrence`-th (from 0) new entry with this content: what
    // its card's name is made of.
    static QString forNew(const Contact& contact, int occurrence);
    // For the entry of its own that keeps the server's side of a conflict.
    static QString forConflict(const QString& uid, const Contact& serverSide);
    // The `n`-th (from 2) UID in place of `uid` where another card
    // carries that one already.
    static QString another(const QString& uid, int n);
    // For a card that came without one: made from where it lies.
    static QString forHref(const QString& href);

    // The name a card with this UID is stored under: safe in any path.
    static QString fileName(const QString& uid);
    // The last part of an href, percent-decoded.
    static QString lastPart(const QString& href);
};
