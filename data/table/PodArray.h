#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <type_traits>
#include <utility>

// A growing array of plain values that grows without copying.
//
// A std::vector grows by allocating the larger block, copying and freeing
// the old one: for a moment both are resident, and the arrays of a large
// table grow by hundreds of megabytes at a time while a file of unknown row
// count loads. A large array here is a mapping of its own, in whole 2 MiB
// pages, which the kernel moves to a larger place by remapping its pages:
// growing costs neither the copy nor a second block. (A block from malloc
// would be remapped too, but it does not start on a 2 MiB boundary, and a
// block in huge pages that is moved off that boundary is copied.) Reserved
// but unused room costs address space only, not memory, until it is
// written. Small arrays live in malloc's blocks.
template<typename T>
class PodArray final
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    PodArray() noexcept = default;
    PodArray(const PodArray& other) { append(other.begin(), other.end()); }
    PodArray(PodArray&& other) noexcept { swap(other); }
    PodArray& operator=(const PodArray& other)
    {
        if (this != &other) {
            PodArray copy(other);
            swap(copy);
        }
        return *this;
    }
    PodArray& operator=(PodArray&& other) noexcept
    {
        PodArray gone(std::move(other));
        swap(gone);
        return *this;
    }
    ~PodArray() { release(m_data, m_capacity); }

    size_t size() const noexcept { return m_size; }
    size_t capacity() const noexcept { return m_capacity; }
    bool empty() const noexcept { return m_size == 0; }
    T* data() noexcept { return m_data; }
    const T* data() const noexcept { return m_data; }
    T* begin() noexcept { return m_data; }
    T* end() noexcept { return m_data + m_size; }
    const T* begin() const noexcept { return m_data; }
    const T* end() const noexcept { return m_data + m_size; }
    T& operator[](size_t i) noexcept { return m_data[i]; }
    const T& operator[](size_t i) const noexcept { return m_data[i]; }

    void swap(PodArray& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }

    // Room for `count` values in all; never shrinks.
    void reserve(size_t count)
    {
        if (count <= m_capacity)
            return;
        if (count > (size_t(-1) - MappedUnit) / sizeof(T))
            throw std::bad_alloc();
        size_t bytes = count * sizeof(T);
        void* grown = nullptr;
        if (bytes < MappedUnit) {
            grown = std::realloc(m_data, bytes);
            if (!grown)
                throw std::bad_alloc();
        } else {
            bytes = (bytes + MappedUnit - 1) / MappedUnit * MappedUnit;
            const size_t oldBytes = m_capacity * sizeof(T);
            if (oldBytes >= MappedUnit) {
                grown = ::mremap(m_data, oldBytes, bytes, MREMAP_MAYMOVE);
            } else {
                grown = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                               -1, 0);
                if (grown != MAP_FAILED) {
                    if (m_size > 0)
                        std::memcpy(grown, m_data, m_size * sizeof(T));
                    std::free(m_data);
                }
            }
            if (grown == MAP_FAILED)
                throw std::bad_alloc();
        }
        m_data = static_cast<T*>(grown);
        m_capacity = bytes / sizeof(T);
    }

    // Writes to every page of the room past the values: the memory is
    // then there before the values come, and a thread that may not wait
    // leaves the page faults to the one that called this.
    void touchRoom() noexcept
    {
        constexpr size_t Page = 4096;
        auto* const room = reinterpret_cast<volatile unsigned char*>(m_data + m_size);
        const size_t bytes = (m_capacity - m_size) * sizeof(T);
        for (size_t at = 0; at < bytes; at += Page)
            room[at] = 0;
    }

    // New values are `value`.
    void resize(size_t count, const T& value = T())
    {
        if (count > m_size) {
            const T copy = value; // `value` may lie in this array
            grow(count - m_size);
            std::fill(m_data + m_size, m_data + count, copy);
        }
        m_size = count;
    }

    void push_back(const T& value)
    {
        const T copy = value;
        grow(1);
        m_data[m_size++] = copy;
    }

    // [first, last) may lie in this array.
    void append(const T* first, const T* last)
    {
        const size_t count = size_t(last - first);
        if (count == 0)
            return;
        const bool inside = first >= m_data && first < m_data + m_size;
        const size_t offset = inside ? size_t(first - m_data) : 0;
        grow(count);
        if (inside)
            first = m_data + offset;
        std::memmove(m_data + m_size, first, count * sizeof(T));
        m_size += count;
    }

    void append(size_t count, const T& value) { resize(m_size + count, value); }

    // Room for `more` further values, growing as appending does.
    void grow(size_t more)
    {
        if (m_capacity - m_size >= more)
            return;
        reserve(std::max(m_size + more, m_capacity * 2));
    }

private:
    // Arrays of this size and more are mappings of their own.
    static constexpr size_t MappedUnit = size_t(2) << 20;

    static void release(T* data, size_t capacity) noexcept
    {
        if (capacity * sizeof(T) >= MappedUnit)
            ::munmap(data, capacity * sizeof(T));
        else
            std::free(data);
    }

    // Room for `more` values past the end, doubling as a vector does so
    // that appending one at a time stays cheap.
    T* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};
