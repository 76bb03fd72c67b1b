// The global allocation functions of a sanitized program whose tests limit its memory. The address sanitizer's own
// operator new ends the process where its allocator refuses a request, even where allocator_may_return_null lets
// malloc return null; these take their memory from the sanitizer's malloc instead and, where it returns null, ask
// the new-handler and try again, and throw std::bad_alloc once there is no handler, as a program without the
// sanitizer does. Every form takes its memory from malloc or posix_memalign and gives it back to free, so that the
// sanitizer sees matching pairs throughout. Only the sanitized build of such a program links this file.
#if !defined(__SANITIZE_ADDRESS__)
#error "only a program built with the address sanitizer replaces its operator new"
#endif

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

/// `size` bytes at `alignment`, through the new-handler loop; null only where no handler is left.
void* AllocateOrNull(std::size_t size, std::size_t alignment) {
    if (size == 0)
        size = 1; // a distinct pointer for each request of nothing
    for (;;) {
        void* memory = nullptr;
        if (alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__)
            memory = std::malloc(size);
        else if (::posix_memalign(&memory, alignment, size) != 0)
            memory = nullptr;
        if (memory)
            return memory;
        const std::new_handler handler = std::get_new_handler();
        if (!handler)
            return nullptr;
        handler(); // frees memory, or throws
    }
}

void* Allocate(std::size_t size, std::size_t alignment) {
    if (void* memory = AllocateOrNull(size, alignment))
        return memory;
    throw std::bad_alloc();
}

void* AllocateNoThrow(std::size_t size, std::size_t alignment) noexcept {
    try {
        return Allocate(size, alignment);
    } catch (...) { // the handler may throw what it likes; the caller asked for null
        return nullptr;
    }
}

constexpr std::size_t c_Default = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

} // namespace

void* operator new(std::size_t size) {
    return Allocate(size, c_Default);
}
void* operator new[](std::size_t size) {
    return Allocate(size, c_Default);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return Allocate(size, std::size_t(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return Allocate(size, std::size_t(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateNoThrow(size, c_Default);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateNoThrow(size, c_Default);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AllocateNoThrow(size, std::size_t(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AllocateNoThrow(size, std::size_t(alignment));
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(memory);
}
