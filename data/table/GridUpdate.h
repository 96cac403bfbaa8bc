#pragma once

#include "AddressGrid.h"

// An update of the grid for the length of a scope, ended however the scope
// ends: the views hear of all its changes once, at its end.
class GridUpdate final
{
public:
    explicit GridUpdate(AddressGrid& grid)
        : m_grid(grid)
    {
        m_grid.beginUpdate();
    }
    ~GridUpdate()
    {
        if (!m_ended)
            m_grid.endUpdate();
    }
    GridUpdate(const GridUpdate&) = delete;
    GridUpdate& operator=(const GridUpdate&) = delete;

    // Ends the update before the scope does: what the views do about the
    // changes may run out of memory, and a destructor cannot pass that on.
    void end()
    {
        m_ended = true;
        m_grid.endUpdate();
    }

private:
    AddressGrid& m_grid;
    bool m_ended = false;
};
