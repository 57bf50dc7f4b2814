#include "tests/Allocations.h"

#include <cstdlib>
#include <new>

#if defined(_WIN32)
 #include <malloc.h>
#endif

namespace
{
    thread_local bool compter = false;
    thread_local long nombre = 0;

    void* allouer (std::size_t taille)
    {
        if (compter)
            ++nombre;
        // malloc may return null for zero bytes, which would look like a failure, so one byte is
        // requested.
        if (void* p = std::malloc (taille == 0 ? 1 : taille))
            return p;
        throw std::bad_alloc();
    }

    void* allouerAligne (std::size_t taille, std::align_val_t alignement)
    {
        if (compter)
            ++nombre;
        const auto a = static_cast<std::size_t> (alignement);
#if defined(_WIN32)
        // Windows' C library has no aligned_alloc; its aligned blocks have a free of their own.
        if (void* p = ::_aligned_malloc (taille == 0 ? 1 : taille, a))
#else
        if (void* p = std::aligned_alloc (a, (taille + a - 1) / a * a))
#endif
            return p;
        throw std::bad_alloc();
    }

    void libererAligne (void* p) noexcept
    {
#if defined(_WIN32)
        ::_aligned_free (p);
#else
        std::free (p);
#endif
    }
}

void* operator new (std::size_t taille) { return allouer (taille); }
void* operator new[] (std::size_t taille) { return allouer (taille); }
void* operator new (std::size_t taille, const std::nothrow_t&) noexcept
{
    try
    {
        return allouer (taille);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t taille, const std::nothrow_t&) noexcept
{
    try
    {
        return allouer (taille);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t taille, std::align_val_t a) { return allouerAligne (taille, a); }
void* operator new[] (std::size_t taille, std::align_val_t a) { return allouerAligne (taille, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { libererAligne (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { libererAligne (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { libererAligne (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { libererAligne (p); }

namespace essai
{
    CompteurAllocations::CompteurAllocations()
    {
        nombre = 0;
        compter = true;
    }
    CompteurAllocations::~CompteurAllocations() { compter = false; }
    long CompteurAllocations::compte() const { return nombre; }
}
