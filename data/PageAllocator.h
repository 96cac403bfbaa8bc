#pragma once

#include <cstddef>
#include <new>
#include <sys/mman.h>

// Memory for large, short-lived arrays straight from the system, handed
// back as soon as it is freed. The C library keeps freed blocks of a few
// megabytes for reuse, so that arrays made and dropped one after another
// (a search's places, at every keystroke) would add up to the peak
// memory of the program. Not final: containers derive from allocators.
template<typename T>
class PageAllocator
{
public:
    using value_type = T;

    PageAllocator() noexcept = default;
    template<typename U>
    PageAllocator(const PageAllocator<U>&) noexcept
    {}

    T* allocate(std::size_t n)
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < Threshold)
            return static_cast<T*>(::operator new(bytes));
        void* p =
            ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }

    void deallocate(T* p, std::size_t n) noexcept
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < Threshold)
            ::operator delete(p);
        else
            ::munmap(p, bytes);
    }

    template<typename U>
    bool operator==(const PageAllocator<U>&) const noexcept
    {
        return true;
    }

private:
    static constexpr std::size_t Threshold = std::size_t(1) << 20;
};
