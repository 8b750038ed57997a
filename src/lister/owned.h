// Small owners of the viewer's resources: a file descriptor, and a block of the allocator.
#pragma once
#include <memory>

#include "common/yewalloc.h"
#include "platform/uniquefd.h"

// A block of the (tracked or plain) allocator, given back with its free.
struct YewFreeDeleter {
    void operator()(void* p) const { YEW_FREE(p); }
};
template <typename T>
using YewPtr = std::unique_ptr<T, YewFreeDeleter>;
