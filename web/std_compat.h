// What the C++20 library of Emscripten 3.1.6 (libc++ 13) lacks and the engine uses: std::bit_cast.
// Included before every file of the WebAssembly build; where the library has it, nothing.
#pragma once

#include <bit>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
    requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
