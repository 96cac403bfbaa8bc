#pragma once

#include "Contact.h"

// A row and a card that the import's rule calls the same person, brought
// together when there is no earlier sync to tell which side changed: no
// text may be lost. What the row lacks comes from the card (its further
// numbers, an address or a birthday where the row has none, info lines
// the row does not hold); where the card says something else than the
// row, the row's text stays and the card's is kept in info, labelled.
class FirstSync final
{
public:
    FirstSync() = delete;

    // Both in the address file's form.
    static Contact combined(const Contact& row, const Contact& card);

    // The labels of what info keeps from the card.
    static QString nameLabel();
    static QString addressLabel();
    static QString birthdayLabel();
    static QString noteLabel();
};
