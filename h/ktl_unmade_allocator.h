// An allocator whose vectors leave the new elements of resize(n) unmade:
// their owner makes them (placement new, or plain writes for trivial types),
// typically on several threads, which then take the first touches of the
// memory. Elements made with arguments are made as usual.
#pragma once

#include <memory>
#include <new>
#include <utility>

template <class T>
struct KTL_UNMADE_ALLOCATOR : std::allocator<T>
{
    template <class U>
    struct rebind
    {
        using other = KTL_UNMADE_ALLOCATOR<U>;
    };
    KTL_UNMADE_ALLOCATOR() = default;
    template <class U>
    KTL_UNMADE_ALLOCATOR(const KTL_UNMADE_ALLOCATOR<U>&)
    {}
    template <class U>
    void construct(U*) noexcept
    {}
    template <class U, class... A>
    void construct(U* p, A&&... a)
    {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
};
