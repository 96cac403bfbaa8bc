#pragma once

#include <vector>

class StringGridView;

// The grid rows a view shows selected, ascending, whatever rows a search
// hides.
class SelectedRows final
{
public:
    static std::vector<int> of(const StringGridView& view);
};
