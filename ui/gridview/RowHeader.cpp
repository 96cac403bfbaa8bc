/*
 * Answers size requests from two stored numbers, without measuring any text.
 */
#include "RowHeader.h"

RowHeader::RowHeader(QWidget* parent)
    : QHeaderView(Qt::Vertical, parent)
{}

QSize RowHeader::sizeHint() const
{
    return {minimumWidth(), defaultSectionSize()};
}
