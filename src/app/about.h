#pragma once

// The addresses on the "About" tab. The home page also names the program to
// the tile servers (tilepolicy.h).
namespace app {

inline constexpr char homePage[] = "https://drovanta.example";
inline constexpr char channel[] = "https://t.me/drovanta_example";

} // namespace app
