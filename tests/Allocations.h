#pragma once

#include <atomic>

// Counts heap allocations made by the current thread while a CompteurAllocations
// is alive. The global operator new is replaced in Allocations.cpp.
namespace essai
{
    struct CompteurAllocations
    {
        CompteurAllocations();
        ~CompteurAllocations();
        long compte() const;
    };
}
