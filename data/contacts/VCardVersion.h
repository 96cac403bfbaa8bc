/*
 * Names the vCard version whose escaping and encoding rules apply.
 */
#pragma once

#include <cstdint>

enum class VCardVersion : std::uint8_t
{
    V21,
    V30,
    V40,
};
