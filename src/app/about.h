#pragma once

// The program's home page, which names it to the tile servers
// (tilepolicy.h). Not shown on the "About" tab, as it is not a real address
// yet.
namespace app {

inline constexpr char homePage[] = "https://drovanta.example";

} // namespace app
